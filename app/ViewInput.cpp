/*
 * Turns pointer, click, wheel and key commands into changes to the shared ViewState, or hands them
 * to the frame inspector and the movie player. It owns two overlays on the view: the help card,
 * and the movie's position line, which MoviePlayer::positionChanged feeds. An application-wide
 * event filter takes the movie's keys from whatever control has the focus, while the pointer is
 * over the view and a movie is loaded.
 */
#include "app/ViewInput.h"

#include "app/FrameInspector.h"
#include "app/MoviePlayer.h"
#include "app/ViewState.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdlib>

namespace {

// Zoom units added or taken away by one click, one wheel notch or one + or - key.
constexpr float kZoomStep = 10.0f;
constexpr int kNeutralMouse = 256; // the mouse position where both angles are 0

} // namespace

ViewInput::ViewInput(ViewState &state, QWidget *view, MoviePlayer &movie, FrameInspector &inspector,
                     QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_view(qobject_cast<OpenGLAPPanel *>(view))
    , m_movie(movie)
    , m_inspector(inspector)
    , m_help(new ViewOverlay(view, ViewOverlay::Placement::TopRight, ViewOverlay::Priority::Low))
    , m_moviePosition(new ViewOverlay(view, ViewOverlay::Placement::BottomLeft))
{
    m_help->setObjectName(QStringLiteral("helpOverlay"));
    m_moviePosition->setObjectName(QStringLiteral("moviePositionOverlay"));
    m_moviePosition->setKind(ViewOverlay::Kind::Line);
    connect(&m_movie, &MoviePlayer::positionChanged, this, &ViewInput::showMoviePosition);
    // A filter on the application sees every object's events, so eventFilter has to narrow them
    // down to the focused control of the view's window.
    qApp->installEventFilter(this); // keys reach the focused control first
}

bool ViewInput::eventFilter(QObject *watched, QEvent *event)
{
    // m_view is null when the view passed in is not an OpenGLAPPanel, and then nothing is
    // filtered. Presses sent to the view itself pass through untouched.
    if (event->type() == QEvent::KeyPress && m_view && watched != m_view
        && watched == m_view->window()->focusWidget() && m_view->pointerInside()
        && m_movie.loaded()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (ViewKeys::isMovieKey(*key)) {
            const ViewKeys::Command command = ViewKeys::command(*key, false, true);
            if (command != ViewKeys::Command::None)
                emit movieKeyTaken(command);
            // Every movie key is swallowed, even one that yields no command, such as a held key's
            // repeat, so the focused control never acts on it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ViewInput::pointerAt(int x, int y)
{
    if (m_state.flatImage)
        return; // the inspector names the pixel under the pointer
    // Each pixel is one degree away from the neutral point. The pointer at (300, 200) gives rotX
    // -56 and rotY 44, which replaces any angles that keys had set.
    m_state.rotX = float(y - kNeutralMouse);
    m_state.rotY = float(x - kNeutralMouse);
}

void ViewInput::click(Qt::MouseButton button)
{
    if (m_state.flatImage)
        return;
    // Other buttons leave the zoom alone. Starting at -20, one left click gives -10.
    if (button == Qt::LeftButton)
        m_state.zoom += kZoomStep;
    else if (button == Qt::RightButton)
        m_state.zoom -= kZoomStep;
}

void ViewInput::wheel(int notches)
{
    // Zero notches picks the right button, but the loop then runs no times. -3 gives three right
    // clicks, so the zoom drops by 30.
    const Qt::MouseButton button = notches > 0 ? Qt::LeftButton : Qt::RightButton;
    for (int i = std::abs(notches); i > 0; --i)
        click(button);
}

void ViewInput::turn(int down, int right)
{
    m_state.rotX += float(down);
    m_state.rotY += float(right);
}

void ViewInput::key(ViewKeys::Command command)
{
    using ViewKeys::kFineTurnStep;
    using ViewKeys::kTurnStep;
    switch (command) {
    case ViewKeys::Command::Reset: {
        // A default ViewState holds the start view. Only rotation and zoom are copied back, so
        // auto-rotation, the colour map and the sliders stay as they are.
        const ViewState start;
        m_state.rotX = start.rotX;
        m_state.rotY = start.rotY;
        m_state.zoom = start.zoom;
        break;
    }
    case ViewKeys::Command::TurnUp:
        turn(-kTurnStep, 0);
        break;
    case ViewKeys::Command::TurnDown:
        turn(kTurnStep, 0);
        break;
    case ViewKeys::Command::TurnLeft:
        turn(0, -kTurnStep);
        break;
    case ViewKeys::Command::TurnRight:
        turn(0, kTurnStep);
        break;
    case ViewKeys::Command::TurnUpFine:
        turn(-kFineTurnStep, 0);
        break;
    case ViewKeys::Command::TurnDownFine:
        turn(kFineTurnStep, 0);
        break;
    case ViewKeys::Command::TurnLeftFine:
        turn(0, -kFineTurnStep);
        break;
    case ViewKeys::Command::TurnRightFine:
        turn(0, kFineTurnStep);
        break;
    case ViewKeys::Command::ZoomIn:
        wheel(1);
        break;
    case ViewKeys::Command::ZoomOut:
        wheel(-1);
        break;
    case ViewKeys::Command::Dismiss:
        // Only direct children of kind Note are hidden. The constructor set the movie line to
        // Kind::Line, so it stays.
        for (ViewOverlay *box : m_view->findChildren<ViewOverlay *>(Qt::FindDirectChildrenOnly)) {
            if (box->kind() == ViewOverlay::Kind::Note)
                box->hide();
        }
        break;
    case ViewKeys::Command::ColourMap:
        m_state.colourMap = !m_state.colourMap;
        break;
    case ViewKeys::Command::Help:
        if (m_help->isShown())
            m_help->hide();
        else
            m_help->showText(ViewKeys::helpText());
        break;
    case ViewKeys::Command::FlatImage:
        m_inspector.toggleFlatImage();
        break;
    case ViewKeys::Command::Histogram:
        m_inspector.toggleHistogram();
        break;
    case ViewKeys::Command::LogScale:
        m_inspector.toggleLogScale();
        break;
    case ViewKeys::Command::PlayPause:
        m_movie.togglePause();
        break;
    case ViewKeys::Command::NextFrame:
        m_movie.showNext();
        break;
    case ViewKeys::Command::PreviousFrame:
        m_movie.showPrevious();
        break;
    case ViewKeys::Command::FirstFrame:
        m_movie.showFirst();
        break;
    case ViewKeys::Command::LastFrame:
        m_movie.showLast();
        break;
    case ViewKeys::Command::Faster:
        m_movie.faster();
        break;
    case ViewKeys::Command::Slower:
        m_movie.slower();
        break;
    case ViewKeys::Command::None:
        break;
    }
}

void ViewInput::showMoviePosition(const QString &line)
{
    // An empty line means there is no position to show, so the overlay is hidden.
    if (line.isEmpty())
        m_moviePosition->hide();
    else
        m_moviePosition->showText(line);
}
