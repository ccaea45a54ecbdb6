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
    // The frame on the view comes from elsewhere now (CurrentFrame::source, its file).
    void frameShown();
    void moviePositionChanged(const QString &line) { m_moviePosition = line; }

    // Tells screen readers, if the name or the description changed.
    void changed();

private:
    const ViewState &m_state;
    const CurrentFrame &m_frame;
    const MoviePlayer &m_movie;
    OpenGLAPPanel *m_view;
    QString m_port;
    int m_lastSource = -1; // the CurrentFrame::Source last told of
    QString m_moviePosition;
};
