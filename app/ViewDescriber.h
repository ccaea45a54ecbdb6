#pragma once

#include "app/ViewDescription.h"

#include <QObject>
#include <QString>

class CurrentFrame;
class MoviePlayer;
class OpenGLAPPanel;
struct ViewState;

// Tells screen readers what the view is and what it shows (ViewDescription), and when that
// changed in a way worth hearing: a key that turned or zoomed it, a new source (the camera,
// another file, a movie), auto-rotation or the movie switched on or off. A turn by the mouse,
// auto-rotation's own steps, a live frame from the same port and a movie's steps change the
// description without telling them, so a screen reader reading the view is not flooded.
class ViewDescriber : public QObject
{
    Q_OBJECT

public:
    ViewDescriber(const ViewState &state, const CurrentFrame &frame, const MoviePlayer &movie,
                  OpenGLAPPanel *view, QObject *parent);

    // The view's name and its description now.
    QString name() const;
    QString description() const;

    // The port that live frames come from from now on.
    void portOpened(const QString &name) { m_port = name; }
    // A live frame is on the view.
    void liveFrame();
    // The file Load Image (or the command line) shows; empty: none.
    void fileShown(const QString &path);
    // The movie's file on the view; empty: none.
    void movieFileShown(const QString &path);
    void moviePositionChanged(const QString &line) { m_moviePosition = line; }

    // Tells screen readers, if the name or the description changed.
    void changed();

private:
    void setSource(ViewDescription::Source source, const QString &where);

    const ViewState &m_state;
    const CurrentFrame &m_frame;
    const MoviePlayer &m_movie;
    OpenGLAPPanel *m_view;
    QString m_port;
    ViewDescription::Source m_source = ViewDescription::Source::None;
    QString m_where;
    QString m_moviePosition;
};
