/*
 * Answers a screen reader's questions about the view by gathering plain facts from ViewState,
 * CurrentFrame and MoviePlayer, plus the last port name and movie line it was handed, then letting
 * ViewDescription put them into words. The view holds two callbacks into this object and re-reads
 * them when changed() tells it to. frameShown decides whether a new frame is worth that call.
 */
#include "app/ViewDescriber.h"

#include "app/CurrentFrame.h"
#include "app/FileNames.h"
#include "app/MoviePlayer.h"
#include "app/ViewState.h"
#include "view/OpenGLAPPanel.h"

#include <QFileInfo>

ViewDescriber::ViewDescriber(const ViewState &state, const CurrentFrame &frame,
                             const MoviePlayer &movie, OpenGLAPPanel *view, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_frame(frame)
    , m_movie(movie)
    , m_view(view)
{
    // The view reads the name and the description through these callbacks each time it asks, so
    // they reflect the state at that moment rather than a stored copy.
    m_view->setAccessibleTexts([this] { return name(); }, [this] { return description(); });
}

QString ViewDescriber::name() const
{
    return QString::fromStdString(ViewDescription::name(m_state.flatImage));
}

QString ViewDescriber::description() const
{
    using Source = CurrentFrame::Source;
    ViewDescription::Facts facts;
    // Without a frame the view shows the axes only, whatever brought it there.
    switch (m_frame.imagePresent() ? m_frame.source() : Source::None) {
    case Source::Live:
        facts.source = ViewDescription::Source::Live;
        // The port name is the one last passed to portOpened, and stays empty if none was.
        facts.where = m_port.toStdString();
        break;
    case Source::File:
        facts.source = ViewDescription::Source::File;
        break;
    case Source::Movie:
        facts.source = ViewDescription::Source::Movie;
        break;
    case Source::None:
        facts.source = ViewDescription::Source::None;
        break;
    }
    if (facts.source == ViewDescription::Source::File
        || facts.source == ViewDescription::Source::Movie)
        facts.where
            = QFileInfo(FileNames::fromFileName(m_frame.shownFile())).fileName().toStdString();
    facts.flatImage = m_state.flatImage;
    facts.rotX = m_state.rotX;
    facts.rotY = m_state.rotY;
    facts.zoom = m_state.zoom;
    facts.autoRotate = m_state.autoRotate;
    facts.movieLoaded = m_movie.loaded();
    facts.moviePaused = m_movie.paused();
    facts.moviePosition = m_moviePosition.toStdString();
    return QString::fromStdString(ViewDescription::describe(facts));
}

void ViewDescriber::frameShown()
{
    // A movie's next file is not worth telling: it plays on. Anything else is.
    const int source = int(m_frame.source());
    // The only silent case is a movie frame after a movie frame. Because m_lastSource starts at
    // -1, the first call always tells.
    const bool worthTelling = source != m_lastSource || source != int(CurrentFrame::Source::Movie);
    m_lastSource = source;
    if (worthTelling)
        changed();
}

void ViewDescriber::changed()
{
    m_view->accessibleTextsChanged();
}
