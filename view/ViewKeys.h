#pragma once

#include <QString>

class QKeyEvent;

// The keys of the view and the help card that lists them with the mouse and the wheel.
namespace ViewKeys {

enum class Command {
    None,
    Reset, // R: rotX 0, rotY 0, zoom -20
    ColourMap, // C: colour map on and off
    Help, // H or F1: the help card on and off
    FlatImage, // V: the flat image and back to the relief
    Histogram, // I: the histogram and statistics box on and off
    LogScale, // L: the histogram's scale, linear or logarithmic
    // The movie's keys, which act while a movie is loaded:
    PlayPause, // P, or Space on the view
    NextFrame, // .
    PreviousFrame, // ,
    FirstFrame, // Home
    LastFrame, // End
    Faster, // ]
    Slower, // [
    // Keys for the keyboard's own way of turning and zooming:
    TurnUp, // Up arrow: as the pointer moving kTurnStep pixels up (rotX - kTurnStep)
    TurnDown, // Down arrow: rotX + kTurnStep
    TurnLeft, // Left arrow: rotY - kTurnStep
    TurnRight, // Right arrow: rotY + kTurnStep
    TurnUpFine, // the same with Shift, by kFineTurnStep
    TurnDownFine,
    TurnLeftFine,
    TurnRightFine,
    ZoomIn, // + or = (the keypad's + too): one wheel notch forward, nearer
    ZoomOut, // - (the keypad's - too): one wheel notch back, farther
    Dismiss, // Escape: hides the notes over the view (the help card, a notice)
};

// Degrees an arrow key turns the relief by, and with Shift. Whole degrees, as the pointer
// gives them (one degree per pixel).
constexpr int kTurnStep = 5;
constexpr int kFineTurnStep = 1;

// The command of a key press: R, C, H, F1, V, I, L, P, Space, '.', ',', Home, End, ']', '[',
// '+', '=', '-' or Escape, alone or with Shift (where the layout needs it), the keypad's too;
// the arrows alone or with Shift. With Ctrl, Alt or Meta it is None, so Alt+C stays the capture
// button's key (and Alt+L Load Image's); so is a held key's repeat of C, H, F1, V, I, L, P,
// Space or Escape, which would otherwise flicker. Space counts only when it is the view's (the
// view has the keyboard focus or the pointer), the arrows only when the view has the keyboard
// focus: elsewhere they stay the focused control's (a button's click, a slider's step).
Command command(const QKeyEvent &event, bool viewHasFocus, bool pointerOverView);
// Whether the key is one of the movie's (P, Space, '.', ',', Home, End, ']', '['), a held
// key's repeat included, without Ctrl, Alt or Meta.
bool isMovieKey(const QKeyEvent &event);

// The help card's text (rich text).
QString helpText();

} // namespace ViewKeys
