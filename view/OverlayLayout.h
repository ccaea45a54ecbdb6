#pragma once

#include <cstddef>
#include <vector>

// Where the text boxes over the view go: one rule for all of them (the help card, the notices,
// the movie's line, and any box added later). Every box placed
//  - lies inside the view, kMargin from its edges;
//  - is at least kGap away from every other box placed: boxes never overlap;
//  - is at least kGap away from the clear centre (clearCentre), where the relief is;
//  - takes the first of its forms (a width to wrap at, a smaller font) that fits, in the place
//    nearest its anchor (a corner, or the middle of the top edge) where it fits.
// A box for which no form fits is cut to the height there is room for, down to its
// minCutHeight, or, without one, not shown until the view or the other boxes leave room.
// Boxes are placed one after the other, each around those placed before it; of every order
// of placing them (up to kMaxSearched boxes; more are placed in the order of their
// priorities), the one that shows most boxes, those of higher priority first, then most of
// them whole, then in the forms they prefer most, then nearest their anchors. On a tie the
// order of their priorities, then the order given, wins, so that the result depends on the
// boxes alone and does not change while they do not.
// All sizes are in the view's logical pixels; a Rect's right and bottom are exclusive.
namespace OverlayLayout {

constexpr int kMargin = 12;
constexpr int kGap = 6;
constexpr int kMaxSearched = 6; // boxes whose every order of placing is tried
constexpr int kPriorities = 3; // 0 (placed first) ... kPriorities - 1; larger counts as the last

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    // Whether the two share any pixel; an empty rectangle shares none.
    bool intersects(const Rect &other) const;
    bool contains(const Rect &other) const;
    // The rectangle grown by d on every side.
    Rect grown(int d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    bool operator==(const Rect &) const = default;
};

struct Size
{
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

enum class Anchor {
    Top, // the middle of the top edge
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

struct Box
{
    Anchor anchor = Anchor::TopRight;
    std::vector<Size> forms; // in the order the box prefers them
    // When no form fits: the least height the last form may be cut to (its text then stops at
    // the box's edge); 0: the box is never cut.
    int minCutHeight = 0;
    int priority = 0; // 0 first
};

struct Placement
{
    bool shown = false; // false: no room for the box now
    std::size_t form = 0; // the form it takes
    Rect rect; // where; lower than the form when cut
    bool operator==(const Placement &) const = default;
};

// The square around the view's centre that no box covers: a fifth of the view's shorter side
// wide and high. The relief is drawn around the centre at a size that follows the view's
// height, so a square of it stays clear on any view, short and wide or tall.
Rect clearCentre(int viewWidth, int viewHeight);

// Places boxes, in order, on a view of that size (see above).
std::vector<Placement> place(int viewWidth, int viewHeight, const std::vector<Box> &boxes);

} // namespace OverlayLayout
