#include "app/MoviePlayer.h"

#include "app/CurrentFrame.h"
#include "app/FileNames.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"

#include <QDir>
#include <QTimer>

#include <stdexcept>

namespace {

const QString kMovieCaption = QStringLiteral("Load &Movie");
const QString kStopMovieCaption = QStringLiteral("Stop &Movie");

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
    m_state.moviePlaying = !m_state.moviePlaying;
    if (!m_state.moviePlaying) {
        emit buttonTextChanged(kMovieCaption);
        m_timer->stop();
        return;
    }
    m_frame.movieBegun();

    const std::optional<QString> path
        = m_prompts.openFile(UiPrompts::openDialogTitle(), QDir::currentPath(),
                             {QStringLiteral("Kelvra Data Files (*.kvr)")}, -1);
    if (!path) {
        emit fileShown(QString());
        m_frame.movieCancelled();
        m_state.moviePlaying = false; // nothing plays: the next click asks again
        return;
    }
    startSeries(*path);
}

void MoviePlayer::play(const QString &path)
{
    stop();
    m_state.moviePlaying = true;
    m_frame.movieBegun();
    startSeries(path);
}

void MoviePlayer::startSeries(const QString &path)
{
    const std::optional<MovieSeries> series = parseMovieSeries(FileNames::toFileName(path));
    if (!series) {
        m_state.moviePlaying = false; // nothing plays: the next click asks again
        m_prompts.showNotice(QStringLiteral("Only live_xx.kvr format is allowed"));
        return;
    }
    m_series = *series;
    m_number = 0;
    m_clock.start();
    m_nextStepMs = 0;
    emit buttonTextChanged(kStopMovieCaption);
    m_frame.movieStarted();
    step();
}

void MoviePlayer::step()
{
    if (!m_state.moviePlaying)
        return;
    const std::string name = m_series.frameName(m_number);
    FrameBuffer bytes;
    const FrameReadResult read = readFrameFile(name, bytes.data());
    if (!read.ok()) {
        // The last frame shown stays current, and panel 3 keeps naming it: a frozen save
        // writes what is on screen.
        m_frame.movieStepFailed();
        stop();
        throw std::runtime_error(QStringLiteral("Can't play %1; the movie stopped")
                                     .arg(FileNames::fileFailure(name, read.reason))
                                     .toStdString());
    }
    m_frame.movieStep(bytes);
    emit frameShown(m_number);
    emit fileShown(FileNames::fromFileName(name));

    // The refresh timer shows the frame; the next one follows after the pause.
    m_number = m_series.next(m_number);
    m_nextStepMs += kPauseMs;
    qint64 wait = m_nextStepMs - m_clock.elapsed();
    if (wait < kPauseMs - kMaxCatchUpMs) {
        wait = kPauseMs;
        m_nextStepMs = m_clock.elapsed() + wait;
    }
    m_timer->start(int(wait));
}

void MoviePlayer::stop()
{
    m_timer->stop();
    if (m_state.moviePlaying) {
        m_state.moviePlaying = false;
        emit buttonTextChanged(kMovieCaption);
    }
}
