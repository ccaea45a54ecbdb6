#include "view/OverlayLayout.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace OverlayLayout {

bool Rect::intersects(const Rect &other) const
{
    return width > 0 && height > 0 && other.width > 0 && other.height > 0 && x < other.right()
        && other.x < right() && y < other.bottom() && other.y < bottom();
}

bool Rect::contains(const Rect &other) const
{
    return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
}

Rect clearCentre(int viewWidth, int viewHeight)
{
    const int side = std::max(0, std::min(viewWidth, viewHeight) / 5);
    return {(viewWidth - side) / 2, (viewHeight - side) / 2, side, side};
}

namespace {

bool atTop(Anchor anchor)
{
    return anchor == Anchor::Top || anchor == Anchor::TopLeft || anchor == Anchor::TopRight;
}

// A place for a box, and how far it is from where its anchor would have it.
struct Spot
{
    Rect rect;
    long distance = 0;
};

// The free area of one view: its inside, less what is taken (the centre and the boxes placed,
// each grown by the gap a box keeps from it).
class Placer
{
public:
    Placer(int viewWidth, int viewHeight)
        : m_area {kMargin, kMargin, viewWidth - 2 * kMargin, viewHeight - 2 * kMargin}
    {
        m_taken.push_back(clearCentre(viewWidth, viewHeight).grown(kGap));
    }

    void take(const Rect &rect) { m_taken.push_back(rect.grown(kGap)); }

    // The free place nearest the anchor for a box of this size.
    std::optional<Spot> find(Anchor anchor, Size size) const
    {
        std::optional<Spot> best;
        for (const int x : xs(anchor, size.width)) {
            for (const int y : ys(anchor, size.height)) {
                const Rect rect {x, y, size.width, size.height};
                if (!isFree(rect))
                    continue;
                const long cost = distance(anchor, rect);
                if (!best || cost < best->distance)
                    best = Spot {rect, cost};
            }
        }
        return best;
    }

    // The place nearest the anchor for a box of size cut to the height there is room for,
    // the taller the better, at least minHeight.
    std::optional<Spot> findCut(Anchor anchor, Size size, int minHeight) const
    {
        std::optional<Spot> best;
        long bestCost = 0;
        // The edge the box grows from: its top for a top anchor, its bottom otherwise.
        std::vector<int> edges {atTop(anchor) ? m_area.y : m_area.bottom()};
        for (const Rect &t : m_taken)
            edges.push_back(atTop(anchor) ? t.bottom() : t.y);
        for (const int x : xs(anchor, size.width)) {
            for (const int edge : edges) {
                const int height = std::min(size.height, roomFrom(x, size.width, edge, anchor));
                if (height < minHeight)
                    continue;
                const int y = atTop(anchor) ? edge : edge - height;
                const Rect rect {x, y, size.width, height};
                if (!isFree(rect))
                    continue;
                const long cost = 4L * (size.height - height) + distance(anchor, rect);
                if (!best || cost < bestCost) {
                    best = Spot {rect, distance(anchor, rect)};
                    bestCost = cost;
                }
            }
        }
        return best;
    }

private:
    bool isFree(const Rect &rect) const
    {
        return m_area.contains(rect)
            && std::none_of(m_taken.begin(), m_taken.end(),
                            [&](const Rect &t) { return t.intersects(rect); });
    }

    // Where the anchor would have the box if nothing were in the way.
    Rect home(Anchor anchor, int width, int height) const
    {
        int x = m_area.x + (m_area.width - width) / 2;
        if (anchor == Anchor::TopLeft || anchor == Anchor::BottomLeft)
            x = m_area.x;
        else if (anchor == Anchor::TopRight || anchor == Anchor::BottomRight)
            x = m_area.right() - width;
        const int y = atTop(anchor) ? m_area.y : m_area.bottom() - height;
        return {x, y, width, height};
    }

    long distance(Anchor anchor, const Rect &rect) const
    {
        const Rect at = home(anchor, rect.width, rect.height);
        return std::labs(long(rect.x) - at.x) + std::labs(long(rect.y) - at.y);
    }

    // The left edges worth trying: the anchor's, the view's, and beside each thing taken.
    std::vector<int> xs(Anchor anchor, int width) const
    {
        std::vector<int> result {home(anchor, width, 0).x, m_area.x, m_area.right() - width};
        for (const Rect &t : m_taken) {
            result.push_back(t.right());
            result.push_back(t.x - width);
        }
        return result;
    }

    // The top edges worth trying: the anchor's, and below (or, from the bottom, above) each
    // thing taken.
    std::vector<int> ys(Anchor anchor, int height) const
    {
        std::vector<int> result {home(anchor, 0, height).y};
        for (const Rect &t : m_taken)
            result.push_back(atTop(anchor) ? t.bottom() : t.y - height);
        return result;
    }

    // How high a box of that width may grow from edge (down from a top edge, up from a bottom
    // edge) before it meets something taken or the area's end; 0 when the edge itself is taken.
    int roomFrom(int x, int width, int edge, Anchor anchor) const
    {
        int room = atTop(anchor) ? m_area.bottom() - edge : edge - m_area.y;
        for (const Rect &t : m_taken) {
            if (t.x >= x + width || x >= t.right())
                continue; // beside the box, not above or below it
            if (atTop(anchor)) {
                if (t.y <= edge && edge < t.bottom())
                    return 0;
                if (t.y > edge)
                    room = std::min(room, t.y - edge);
            } else {
                if (t.y < edge && edge <= t.bottom())
                    return 0;
                if (t.bottom() < edge)
                    room = std::min(room, edge - t.bottom());
            }
        }
        return std::max(room, 0);
    }

    Rect m_area;
    std::vector<Rect> m_taken;
};

// The boxes placed one after the other in the order given, and how well that did: first the
// boxes shown, the more important ones first, then those shown whole, then how little they
// had to change their form, then how near their anchors they are. Larger is better.
struct Arrangement
{
    std::vector<Placement> placements;
    std::array<long, 4> score {};
};

Arrangement arrange(int viewWidth, int viewHeight, const std::vector<Box> &boxes,
                    const std::vector<std::size_t> &order)
{
    Placer placer(viewWidth, viewHeight);
    Arrangement result;
    result.placements.resize(boxes.size());
    for (const std::size_t i : order) {
        const Box &box = boxes[i];
        Placement &placement = result.placements[i];
        std::optional<Spot> spot;
        for (std::size_t form = 0; form < box.forms.size() && !spot; ++form) {
            spot = placer.find(box.anchor, box.forms[form]);
            placement.form = form;
        }
        bool cut = false;
        if (!spot && box.minCutHeight > 0 && !box.forms.empty()) {
            placement.form = box.forms.size() - 1;
            spot = placer.findCut(box.anchor, box.forms[placement.form], box.minCutHeight);
            cut = true;
        }
        if (!spot) {
            placement = Placement {};
            continue;
        }
        placement.shown = true;
        placement.rect = spot->rect;
        placer.take(spot->rect);
        // Priorities 0, 1, 2, ...: a box of a higher one outweighs any number of lower ones.
        result.score[0] += 1L << (2 * kMaxSearched
                                  * (kPriorities - 1 - std::min(box.priority, kPriorities - 1)));
        result.score[1] += cut ? 0 : 1;
        result.score[2] -= long(placement.form);
        result.score[3] -= spot->distance;
    }
    return result;
}

} // namespace

std::vector<Placement> place(int viewWidth, int viewHeight, const std::vector<Box> &boxes)
{
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return boxes[a].priority < boxes[b].priority;
    });
    Arrangement best = arrange(viewWidth, viewHeight, boxes, order);
    if (boxes.size() <= std::size_t(kMaxSearched)) {
        // Every other order too; on a tie the order of priorities stays.
        std::vector<std::size_t> other = order;
        std::sort(other.begin(), other.end());
        do {
            Arrangement tried = arrange(viewWidth, viewHeight, boxes, other);
            if (tried.score > best.score)
                best = std::move(tried);
        } while (std::next_permutation(other.begin(), other.end()));
    }
    return best.placements;
}

} // namespace OverlayLayout
