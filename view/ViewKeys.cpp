/*
 * Turns a Qt key event into one of the view's commands, and builds the help card that lists them.
 * command filters in a fixed order: Ctrl, Alt or Meta first, then per key the auto-repeat of
 * toggles and whether the view has the focus or the pointer. isMovieKey asks command about a
 * rebuilt press of the same key, so held keys and any focus count.
 */
#include "view/ViewKeys.h"

#include <QKeyEvent>

namespace ViewKeys {

namespace {

// Called only for the four arrows, so any key reaching the default is Right; Shift chooses the
// fine step.
Command turn(const QKeyEvent &event)
{
    const bool fine = event.modifiers() & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Up:
        return fine ? Command::TurnUpFine : Command::TurnUp;
    case Qt::Key_Down:
        return fine ? Command::TurnDownFine : Command::TurnDown;
    case Qt::Key_Left:
        return fine ? Command::TurnLeftFine : Command::TurnLeft;
    default:
        return fine ? Command::TurnRightFine : Command::TurnRight;
    }
}

} // namespace

Command command(const QKeyEvent &event, bool viewHasFocus, bool pointerOverView)
{
    constexpr Qt::KeyboardModifiers kTaken
        = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift and the keypad modifier are not in the mask, so '+' typed with Shift and the keypad's
    // keys still give their commands.
    if (event.modifiers() & kTaken)
        return Command::None;
    switch (event.key()) {
    case Qt::Key_R:
        return Command::Reset;
    case Qt::Key_C:
        // Toggles drop a held key's repeats, so holding C does not switch the map on and off;
        // Reset, frame, speed and zoom keys do repeat.
        return event.isAutoRepeat() ? Command::None : Command::ColourMap;
    case Qt::Key_H:
    case Qt::Key_F1:
        return event.isAutoRepeat() ? Command::None : Command::Help;
    case Qt::Key_V:
        return event.isAutoRepeat() ? Command::None : Command::FlatImage;
    case Qt::Key_I:
        return event.isAutoRepeat() ? Command::None : Command::Histogram;
    case Qt::Key_L:
        return event.isAutoRepeat() ? Command::None : Command::LogScale;
    case Qt::Key_Space:
        // Space off the view gives None; on the view it falls through to P's case and shares its
        // repeat check.
        if (!viewHasFocus && !pointerOverView)
            return Command::None;
        [[fallthrough]];
    case Qt::Key_P:
        return event.isAutoRepeat() ? Command::None : Command::PlayPause;
    case Qt::Key_Period:
        return Command::NextFrame;
    case Qt::Key_Comma:
        return Command::PreviousFrame;
    case Qt::Key_Home:
        return Command::FirstFrame;
    case Qt::Key_End:
        return Command::LastFrame;
    case Qt::Key_BracketRight:
        return Command::Faster;
    case Qt::Key_BracketLeft:
        return Command::Slower;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return Command::ZoomIn;
    case Qt::Key_Minus:
        return Command::ZoomOut;
    case Qt::Key_Escape:
        return event.isAutoRepeat() ? Command::None : Command::Dismiss;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The pointer alone is not enough for the arrows: without the focus, a slider or other
        // control keeps them.
        return viewHasFocus ? turn(event) : Command::None;
    default:
        return Command::None;
    }
}

bool isMovieKey(const QKeyEvent &event)
{
    // The rebuilt event has auto-repeat false by default, so a repeat counts too; passing
    // pointerOverView true makes Space count wherever the focus is.
    const QKeyEvent pressed(QEvent::KeyPress, event.key(), event.modifiers(), event.text());
    switch (command(pressed, false, true)) {
    case Command::PlayPause:
    case Command::NextFrame:
    case Command::PreviousFrame:
    case Command::FirstFrame:
    case Command::LastFrame:
    case Command::Faster:
    case Command::Slower:
        return true;
    default:
        return false;
    }
}

QString helpText()
{
    // One table, so that the groups line up; compact, so that the card in its corner stays
    // clear of the middle of the view, where the relief is.
    // %1 and %2: the arrows' steps.
    const QString card = QStringLiteral(
        "<table cellspacing='0' cellpadding='1'>"
        "<tr><td colspan='2'><b>Mouse, over the view</b></td></tr>"
        "<tr><td>Move; middle button held&nbsp;&nbsp;</td><td>turn the relief; drag beyond the "
        "view</td></tr>"
        "<tr><td>Left / right click, wheel&nbsp;&nbsp;</td><td>nearer / farther</td></tr>"
        "<tr><td colspan='2'><b>Keys</b>, with the pointer over the view or after a click or Tab "
        "to it</td></tr>"
        "<tr><td>Arrows, Shift+arrows&nbsp;&nbsp;</td><td>turn by %1&deg; / %2&deg;</td></tr>"
        "<tr><td>+ and &minus;; R</td><td>nearer / farther; start view</td></tr>"
        "<tr><td>C, V</td><td>colour map on / off, flat image / relief</td></tr>"
        "<tr><td>I, L</td><td>histogram on / off, linear / log scale</td></tr>"
        "<tr><td>H or F1 (Esc: off)&nbsp;&nbsp;</td><td>this help on / off</td></tr>"
        "<tr><td>Ctrl+S</td><td>save the view as a picture</td></tr>"
        "<tr><td colspan='2'><b>Keys while a movie is loaded</b></td></tr>"
        "<tr><td>P, or Space on the view</td><td>pause / play</td></tr>"
        "<tr><td>.&nbsp;&nbsp;and&nbsp;&nbsp;,</td><td>next / previous frame (pauses)</td></tr>"
        "<tr><td>Home / End</td><td>first / last frame</td></tr>"
        "<tr><td>]&nbsp;&nbsp;and&nbsp;&nbsp;[</td><td>faster / slower, &frac14;&times; to "
        "4&times;</td></tr>"
        "</table>");
    // Each arg fills the lowest-numbered marker left, so %1 becomes kTurnStep and %2
    // kFineTurnStep, giving "turn by 5° / 1°".
    return card.arg(kTurnStep).arg(kFineTurnStep);
}

} // namespace ViewKeys
