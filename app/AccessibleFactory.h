#pragma once

// The window's own answers to screen readers, where Qt's defaults say too little: the main
// window is a window (not a filler), its three panels are panels (not frames, which screen
// readers take for windows), the view is a canvas with a name and a description that follow
// the picture (ViewPanelAccessible), and the text boxes over the view are notifications or
// static text (ViewOverlayAccessible). Everything else keeps Qt's interfaces.
namespace AccessibleFactory {

// Installs the factory, once per process; later calls do nothing. Call it before the window's
// widgets are made: Qt keeps the interface it made first for an object.
void install();

} // namespace AccessibleFactory
