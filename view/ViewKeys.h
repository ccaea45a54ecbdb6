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
};

// The command of a key press: R, C, H or F1, alone or with Shift. With Ctrl, Alt or Meta
// it is None, so Alt+C stays the capture button's key; so is a held key's repeat of C, H
// or F1, which would otherwise flicker.
Command command(const QKeyEvent &event);

// The help card's text (rich text).
QString helpText();

} // namespace ViewKeys
