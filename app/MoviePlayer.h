#pragma once

#include "frames/MoviePosition.h"
#include "frames/MovieSeries.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

class CurrentFrame;
class QTimer;
class UiPrompts;
struct ViewState;

// Movie playback, the work of btnMov's handler and of each step: a series of live files
// chosen by its last file plays as a loop, kPauseMs after each step. Its toggle is the shared
// ViewState::moviePlaying. Each step is due kPauseMs after the last one was due, so a late
// timer does not slow the movie down; a step far behind (a modal box held the window) starts
// the pace afresh instead of a burst. What the window says of the frame follows CurrentFrame
// (shownChanged), and the movie's line shows only while the movie's frame is on screen.
// While a movie is loaded (it plays or is paused; the button reads "Stop Movie") it can be
// paused and resumed, stepped by one frame either way (a step pauses it), sent to its first or
// last frame, and played from a quarter to four times its pace. These do nothing otherwise.
class MoviePlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPauseMs = 250;
    static constexpr int kMaxCatchUpMs = 20; // how much of a late step the next pause makes up

    MoviePlayer(ViewState &state, UiPrompts &prompts, CurrentFrame &frame, QObject *parent);

    // A click on btnMov: flips moviePlaying. Off: playback ends. On: asks for a file; a cancel
    // clears the view, and so does a name without "live_" and a number, which also gets a
    // notice (moviePlaying goes back off either way, so the button does what its caption says
    // and the next click asks again); a series plays from live_0 at once. Throws what the
    // first step throws; a first step that fails clears the view as a cancel does.
    void click();
    // Plays the series that path ends, as a click that chose it does (a file named on the
    // command line); a movie that plays already ends first.
    void play(const std::string &fileName);
    // The step that is due: reads and shows the next file. Throws, with playback ended, when
    // the file cannot be read; the frame shown before stays current.
    void step();
    // Playback ends now (the window closes).
    void stop();
    // The working folder's <stem>n files were moved into folder (the first recording of this
    // run moved an earlier series aside). A movie of that series plays on from there.
    void seriesMoved(const QString &stem, const QString &folder);
    // The frame on screen changed (a live frame, a load): the line shows, or goes, as the
    // frame on screen is the movie's or not.
    void updatePosition() { emitPosition(); }

    bool loaded() const { return m_loaded; }
    bool paused() const { return m_position.paused; }
    void togglePause(); // resuming, the next frame follows after one pause
    // Show the next or the previous frame of the loop, paused. Throws as step() does.
    void showNext();
    void showPrevious();
    // Show the first or the last frame; playing, the movie goes on from there.
    void showFirst();
    void showLast();
    void faster();
    void slower();

signals:
    void buttonTextChanged(const QString &text); // btnMov's caption
    // The frame on screen changed (CurrentFrame::source and its file): a step, or nothing
    // shown after a cancel or a failed first step.
    void shownChanged();
    void stepDue();
    // Where the movie stands, for example "live_12.kvr · 13 / 240 · paused · 2×"; empty when
    // no movie is loaded or its frame is not on screen. Emitted when it changes.
    void positionChanged(const QString &line);

private:
    // Reads and shows frame k; throws, with playback ended, when it cannot be read.
    void show(std::int32_t k);
    void jumpTo(std::int32_t k);
    // The next step is due one pause after the last one was.
    void schedule();
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }
    void emitPosition();
    void unload();
    // Playback is on and the buffers are new: starts the series fileName (the bytes of its
    // name) ends, or gives the notice.
    void startSeries(const std::string &fileName);

    ViewState &m_state;
    UiPrompts &m_prompts;
    CurrentFrame &m_frame;
    QTimer *m_timer;
    MovieSeries m_series;
    std::int32_t m_number = 0; // the frame the next step shows
    std::int64_t m_stepsShown = 0; // frames this playback has shown
    QElapsedTimer m_clock;
    qint64 m_dueUs = 0; // when the step shown last was due, on m_clock
    qint64 m_nextDueUs = 0; // when the next step is due
    bool m_loaded = false;
    MoviePosition m_position;
    std::optional<MovieFolderScan> m_scan; // the series' folder at the movie's start
    QString m_shownName; // the file shown, without its folder
    QString m_line; // the line as last emitted
};
