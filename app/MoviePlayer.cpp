/*
 * Plays a numbered series of live files as a loop on one single-shot timer whose timeout emits
 * stepDue, the cue for step(). startSeries resets the counters and shows the first file; each step
 * shows m_number, and schedule() restarts the timer from that step's due time. show() alone reads
 * files, hands them to CurrentFrame, advances m_number and emits the position line. Pausing,
 * stepping and jumping stop or restart the timer around it, and stop or unload clear the line.
 */
#include "app/MoviePlayer.h"

#include "app/CurrentFrame.h"
#include "app/FileNames.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <stdexcept>

namespace {

const QString kMovieCaption = QStringLiteral("Load &Movie");
const QString kStopMovieCaption = QStringLiteral("Stop &Movie");
constexpr qint64 kUsPerMs = 1000;

} // namespace

MoviePlayer::MoviePlayer(ViewState &state, UiPrompts &prompts, CurrentFrame &frame, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_prompts(prompts)
    , m_frame(frame)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("movieTimer"));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kPauseMs);
    connect(m_timer, &QTimer::timeout, this, &MoviePlayer::stepDue);
}

void MoviePlayer::click()
{
    // Flipped before anything else; turning off stops the timer so no stepDue fires after the
    // unload.
    m_state.moviePlaying = !m_state.moviePlaying;
    if (!m_state.moviePlaying) {
        emit buttonTextChanged(kMovieCaption);
        m_timer->stop();
        unload();
        return;
    }
    m_frame.movieBegun();

    const std::optional<QString> path
        = m_prompts.openFile(UiPrompts::openDialogTitle(), QDir::currentPath(),
                             {QStringLiteral("Kelvra Data Files (*.kvr)")}, -1);
    if (!path) {
        m_frame.movieCancelled();
        emit shownChanged();
        m_state.moviePlaying = false; // nothing plays: the next click asks again
        return;
    }
    startSeries(FileNames::toFileName(*path));
}

void MoviePlayer::play(const std::string &fileName)
{
    stop();
    m_state.moviePlaying = true;
    m_frame.movieBegun();
    startSeries(fileName);
}

void MoviePlayer::startSeries(const std::string &fileName)
{
    const std::optional<MovieSeries> series = parseMovieSeries(fileName);
    if (!series) {
        m_state.moviePlaying = false; // nothing plays: the next click asks again
        // As after a cancel: the frame shown before is gone (movieBegun), so the title and
        // the view say so, and a frozen save writes nothing.
        m_frame.movieCancelled();
        emit shownChanged();
        m_prompts.showNotice(QStringLiteral("Only live_xx.kvr format is allowed"));
        return;
    }
    m_series = *series;
    m_number = 0;
    m_position = MoviePosition();
    m_scan = scanMovieFolder(m_series);
    // Set before step(), whose guard would otherwise return; m_stepsShown at 0 lets show() treat a
    // failing first file as a cancel.
    m_loaded = true;
    m_stepsShown = 0;
    // The clock restarts with the next due time at 0, so the first step is due at once and the
    // pace is measured from here.
    m_clock.start();
    m_nextDueUs = 0;
    emit buttonTextChanged(kStopMovieCaption);
    step();
}

void MoviePlayer::step()
{
    if (!m_state.moviePlaying || !m_loaded || m_position.paused)
        return;
    // The schedule counts from when this step was due, not from when the timer fired, so a timer
    // firing late does not push later steps back.
    m_dueUs = m_nextDueUs;
    show(m_number);
    // The refresh timer shows the frame; the next one follows after the pause.
    schedule();
}

void MoviePlayer::show(std::int32_t k)
{
    const std::string name = m_series.frameName(k);
    FrameBuffer bytes;
    const FrameReadResult read = readFrameFile(name, bytes.data());
    if (!read.ok()) {
        // The last frame shown stays current, and panel 3 keeps naming it: a frozen save
        // writes what is on screen. Before the first frame nothing is shown, as after a cancel.
        if (m_stepsShown == 0) {
            m_frame.movieCancelled();
            emit shownChanged();
        } else {
            m_frame.movieStepFailed();
        }
        // Stopped before the throw: the timer no longer fires and the button reads Load Movie
        // again.
        stop();
        throw std::runtime_error(QStringLiteral("Can't play %1; the movie stopped")
                                     .arg(FileNames::fileFailure(name, read.reason))
                                     .toStdString());
    }
    m_frame.movieStep(bytes, name, k);
    ++m_stepsShown;
    m_position.shown = k;
    m_number = m_series.next(k);
    const QString path = FileNames::fromFileName(name);
    // No slash: lastIndexOf gives -1 and mid(0) keeps the whole path.
    m_shownName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    emit shownChanged();
    emitPosition();
}

void MoviePlayer::schedule()
{
    const qint64 pause = m_position.pauseUs(kPauseMs * kUsPerMs);
    const qint64 now = nowUs();
    // With a 250 ms pause, due at 0 and now at 10 ms, wait is 240 ms and the lag is made up; at
    // now 30 ms wait would be 220 ms, under the 230 ms floor, so it becomes 250 ms.
    qint64 wait = m_dueUs + pause - now;
    if (wait < pause - kMaxCatchUpMs * kUsPerMs)
        wait = pause; // far behind: the pace starts afresh rather than in a burst
    m_nextDueUs = now + wait;
    m_timer->start(int((wait + kUsPerMs / 2) / kUsPerMs));
}

void MoviePlayer::togglePause()
{
    if (!m_loaded)
        return;
    m_position.paused = !m_position.paused;
    if (m_position.paused) {
        m_timer->stop();
    } else {
        // Resuming counts from now, so the time spent paused is not made up as a burst.
        m_dueUs = nowUs();
        schedule();
    }
    emitPosition();
}

void MoviePlayer::showNext()
{
    if (!m_loaded)
        return;
    // Paused first, so the timer cannot also move the movie; the neighbour is taken from the frame
    // shown, not from m_number.
    m_position.paused = true;
    m_timer->stop();
    show(m_series.next(m_position.shown));
}

void MoviePlayer::showPrevious()
{
    if (!m_loaded)
        return;
    m_position.paused = true;
    m_timer->stop();
    show(m_series.previous(m_position.shown));
}

void MoviePlayer::showFirst()
{
    jumpTo(0);
}

void MoviePlayer::showLast()
{
    jumpTo(m_series.lastFrame);
}

void MoviePlayer::jumpTo(std::int32_t k)
{
    if (!m_loaded)
        return;
    show(k);
    if (!m_position.paused) {
        m_dueUs = nowUs();
        schedule();
    }
}

void MoviePlayer::faster()
{
    if (m_loaded && m_position.faster()) {
        // Rescheduled from the same m_dueUs, so the new pace applies to the step already waiting.
        if (!m_position.paused)
            schedule();
        emitPosition();
    }
}

void MoviePlayer::slower()
{
    if (m_loaded && m_position.slower()) {
        if (!m_position.paused)
            schedule();
        emitPosition();
    }
}

void MoviePlayer::emitPosition()
{
    QString line;
    // Empty unless a movie is loaded and its frame is on screen; missing counts 0 without a scan.
    if (m_loaded && m_frame.source() == CurrentFrame::Source::Movie) {
        const std::int64_t missing = m_scan ? m_scan->missing(m_series) : 0;
        line = QString::fromStdString(
            m_position.line(m_shownName.toStdString(), m_series.length(), missing));
    }
    // Emitted only on change, so updatePosition may be called for every frame without repeating
    // the signal.
    if (line == m_line)
        return;
    m_line = line;
    emit positionChanged(line);
}

void MoviePlayer::unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    emitPosition();
}

void MoviePlayer::stop()
{
    m_timer->stop();
    unload();
    if (m_state.moviePlaying) {
        m_state.moviePlaying = false;
        emit buttonTextChanged(kMovieCaption);
    }
}

void MoviePlayer::seriesMoved(const QString &stem, const QString &folder)
{
    if (!m_state.moviePlaying || stem != QStringLiteral("live_"))
        return;
    // Only a series named live_n.kvr in the working folder is moved (run2_live_n.kvr is not).
    const QFileInfo first(FileNames::fromFileName(m_series.frameName(0)));
    if (first.fileName() != QStringLiteral("live_0.kvr")
        || first.absoluteDir().canonicalPath() != QDir::current().canonicalPath())
        return;
    // Later steps build their names from the new prefix, and the rescan counts missing files in
    // the new folder.
    m_series.prefix = FileNames::toFileName(QDir(folder).filePath(QStringLiteral("live_")));
    m_scan = scanMovieFolder(m_series);
    emitPosition();
}
