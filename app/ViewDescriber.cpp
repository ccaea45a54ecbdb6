#include "app/ViewDescriber.h"

#include "app/CurrentFrame.h"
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
    m_view->setAccessibleTexts([this] { return name(); }, [this] { return description(); });
}

QString ViewDescriber::name() const
{
    return QString::fromStdString(ViewDescription::name());
}

QString ViewDescriber::description() const
{
    ViewDescription::Facts facts;
    // Without a frame the view shows the axes only, whatever brought it there.
    facts.source = m_frame.imagePresent() ? m_source : ViewDescription::Source::None;
    facts.where = m_where.toStdString();
    facts.rotX = m_state.rotX;
    facts.rotY = m_state.rotY;
    facts.zoom = m_state.zoom;
    facts.autoRotate = m_state.autoRotate;
    facts.movieLoaded = m_movie.loaded();
    facts.moviePaused = m_movie.paused();
    facts.moviePosition = m_moviePosition.toStdString();
    return QString::fromStdString(ViewDescription::describe(facts));
}

void ViewDescriber::liveFrame()
{
    setSource(ViewDescription::Source::Live, m_port);
}

void ViewDescriber::fileShown(const QString &path)
{
    setSource(path.isEmpty() ? ViewDescription::Source::None : ViewDescription::Source::File,
              QFileInfo(path).fileName());
}

void ViewDescriber::movieFileShown(const QString &path)
{
    setSource(path.isEmpty() ? ViewDescription::Source::None : ViewDescription::Source::Movie,
              QFileInfo(path).fileName());
}

void ViewDescriber::setSource(ViewDescription::Source source, const QString &where)
{
    // Every live frame and every movie step comes here: cheap unless something changed.
    if (source == m_source && where == m_where)
        return;
    const bool worthTelling = source != m_source || source != ViewDescription::Source::Movie;
    m_source = source;
    m_where = where;
    if (worthTelling)
        changed(); // a movie's next file is not: it plays on
}

void ViewDescriber::changed()
{
    m_view->accessibleTextsChanged();
}
