#pragma once

#include "frames/MovieSeries.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class CurrentFrame;
class QTimer;
class UiPrompts;
struct ViewState;

// Movie playback, the work of btnMov's handler and of each step: a series of live files
// chosen by its last file plays as a loop, kPauseMs after each step. Its toggle is the shared
// ViewState::moviePlaying. Each step is due kPauseMs after the last one was due, so a late
// timer does not slow the movie down; a step far behind (a modal box held the window) starts
// the pace afresh instead of a burst. What the window shows follows the signals.
class MoviePlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPauseMs = 250;
    static constexpr int kMaxCatchUpMs = 20; // how much of a late step the next pause makes up

    MoviePlayer(ViewState &state, UiPrompts &prompts, CurrentFrame &frame, QObject *parent);

    // A click on btnMov: flips moviePlaying. Off: playback ends. On: asks for a file; a cancel
    // clears the view, a name without "live_" and a number gets a notice (moviePlaying goes
    // back off either way, so the button does what its caption says and the next click asks
    // again); a series plays from live_0 at once. Throws what the first step throws.
    void click();
    // Plays the series that path ends, as a click that chose it does (a file named on the
    // command line); a movie that plays already ends first.
    void play(const QString &path);
    // The step that is due: reads and shows the next file. Throws, with playback ended, when
    // the file cannot be read; the frame shown before stays current.
    void step();
    // Playback ends now (the window closes).
    void stop();

signals:
    void buttonTextChanged(const QString &text); // btnMov's caption
    void frameShown(std::int32_t number); // the number of the file just shown
    void fileShown(const QString &path); // the file on screen; empty: none
    void stepDue();

private:
    // Playback is on and the buffers are new: starts the series path names, or gives the notice.
    void startSeries(const QString &path);

    ViewState &m_state;
    UiPrompts &m_prompts;
    CurrentFrame &m_frame;
    QTimer *m_timer;
    MovieSeries m_series;
    std::int32_t m_number = 0; // the frame the next step shows
    QElapsedTimer m_clock;
    qint64 m_nextStepMs = 0; // when the next step is due, on m_clock
};
