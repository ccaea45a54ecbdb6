#pragma once

// The window's starting size on a given screen. The client area is 595 x 775 pixels; with a
// title bar that does not fit a 1366 x 768 screen. On a screen too low for it only the view
// gets shorter, just enough for the whole window with its frame to fit; every other control
// keeps its size and its place relative to the bottom edge. On a large enough screen nothing
// changes. All sizes in device-independent pixels.
class WindowFit
{
public:
    struct Size
    {
        int width = 0;
        int height = 0;
        bool operator==(const Size &) const = default;
    };
    // The window frame's thickness on each side (the top one holds the title bar).
    struct Margins
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    static constexpr Size kDesignClient {595, 775};
    static constexpr int kDesignViewHeight = 579; // sPanel1, the view's frame
    // The view is never made shorter than this: on a smaller screen the window overhangs.
    static constexpr int kMinViewHeight = 200;
    // Assumed when the frame is not known yet (before the window manager has framed the
    // window, or without a window manager, as under Xvfb): a common title bar and border.
    static constexpr Margins kAssumedFrame {4, 32, 4, 4};
    // Left to the desktop's panels where the window system does not say where they are
    // (Wayland tells a window only its output's size): a GNOME top bar is 32 pixels high, a
    // Plasma panel 44.
    static constexpr int kUnknownPanels = 48;

    // The smallest client size the layout allows: the view at kMinViewHeight.
    static constexpr Size kSmallestClient {
        kDesignClient.width, kDesignClient.height - (kDesignViewHeight - kMinViewHeight)};

    // The client size for a screen whose free area (without panels and docks) is available,
    // with the given frame. The width is always the design width: the two control panels
    // below the view need all of it. The height is the design height, or less on a low
    // screen, but never so little that the view gets shorter than kMinViewHeight.
    static Size clientSize(Size available, Margins frame);
    // The same for a whole output whose panels are not known: kUnknownPanels of its height
    // are left to them.
    static Size clientSizeOnOutput(Size output, Margins frame);
};
