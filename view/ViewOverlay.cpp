#include "view/ViewOverlay.h"

#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlays.h"

#include <QAccessible>
#include <QEvent>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxWidth = 460; // plain text wraps beyond this
// Rich text: its type, in percent of the window's, and the widths it is wrapped at, in percent
// of the width it takes on one line at that type.
constexpr int kFontSteps[] = {100, 90, 80, 70};
constexpr int kRichWidths[] = {100, 85, 70, 60};
// Plain text: its natural width, then wrapped at these parts of it, never below kMinWidth.
constexpr int kPlainNarrowerPercent[] = {70, 50};
constexpr int kMinWidth = 100;
constexpr int kMinCutLines = 2; // a card cut shorter than this many lines is not shown

OverlayLayout::Anchor anchorOf(ViewOverlay::Placement placement)
{
    using Anchor = OverlayLayout::Anchor;
    switch (placement) {
    case ViewOverlay::Placement::Top:
        return Anchor::Top;
    case ViewOverlay::Placement::TopLeft:
        return Anchor::TopLeft;
    case ViewOverlay::Placement::TopRight:
        return Anchor::TopRight;
    case ViewOverlay::Placement::BottomLeft:
        return Anchor::BottomLeft;
    case ViewOverlay::Placement::BottomRight:
        break;
    }
    return Anchor::BottomRight;
}

} // namespace

ViewOverlay::ViewOverlay(QWidget *panel, Placement placement, Priority priority)
    : QLabel(panel)
    , m_placement(placement)
    , m_priority(priority)
{
    // Only a window of its own can sit over the GL window, which draws straight to the screen.
    // That window gets the pointer over the box first; the box uses none of it, so every move,
    // click and wheel turn goes on to the view beneath (moves only when tracked). Over an
    // offscreen view (Wayland) the box is an ordinary widget, painted over the view's picture.
    if (OpenGLAPPanel::drawsDirect())
        setAttribute(Qt::WA_NativeWindow);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setMargin(ViewOverlays::kPadding);
    setAlignment(Qt::AlignLeft | Qt::AlignTop); // a card cut short keeps its first lines
    setAutoFillBackground(false);
    setStyleSheet(ViewOverlays::styleSheet(QStringLiteral("ViewOverlay")));
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    QLabel::setVisible(false);
    m_overlays = ViewOverlays::of(panel);
    m_overlays->add(this);
}

ViewOverlay::~ViewOverlay()
{
    if (m_overlays)
        m_overlays->remove(this);
}

void ViewOverlay::showText(const QString &text)
{
    m_hideTimer.stop();
    const bool changed = isVisible() && text != this->text();
    setText(text);
    setVisible(true); // a note that appears is announced as it shows
    if (changed && m_kind == Kind::Note && QAccessible::isActive()) {
        // Shown already: told again, as a status message with a new text is.
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

QString ViewOverlay::spokenText() const
{
    return (textFormat() == Qt::PlainText || !Qt::mightBeRichText(text())
                ? text()
                : QTextDocumentFragment::fromHtml(text()).toPlainText())
        .trimmed();
}

void ViewOverlay::showTextFor(const QString &text, int ms)
{
    showText(text);
    m_hideTimer.start(ms);
}

void ViewOverlay::setVisible(bool visible)
{
    if (!m_overlays) {
        QLabel::setVisible(visible);
        return;
    }
    if (!visible && !m_shown && !isVisible())
        return; // hidden already: nothing to place anew (asked at every pointer move)
    m_shown = visible;
    if (!visible) {
        m_hideTimer.stop();
        QLabel::setVisible(false);
    }
    m_overlays->placeAll();
}

QFont ViewOverlay::fontAt(int percent) const
{
    QFont font = parentWidget()->font(); // the box's own, unless a form made it smaller
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * percent / 100.0))));
    else
        font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    return font;
}

const OverlayLayout::Box &ViewOverlay::layoutBox()
{
    if (const QSize size = fixedSize(); size.isValid()) {
        m_box = {anchorOf(m_placement), {{size.width(), size.height()}}, 0};
        m_formFonts.assign(1, 100);
        m_measuredText.clear();
        return m_box;
    }
    if (m_measuredText == text() && !m_box.forms.empty())
        return m_box;
    m_measuredText = text();
    m_box = {anchorOf(m_placement), {}, 0};
    m_formFonts.clear();
    QLabel &measure = m_overlays->measuringLabel();
    measure.setText(text());
    const auto addForm = [&](int percent, int width) {
        const OverlayLayout::Size size {width, measure.heightForWidth(width)};
        if (std::find(m_box.forms.begin(), m_box.forms.end(), size) == m_box.forms.end()) {
            m_box.forms.push_back(size);
            m_formFonts.push_back(percent);
        }
    };
    // The width the text takes on one line (rich text: its widest line). The measuring label
    // is never given a size of its own, which would count in its next hint.
    const auto naturalWidth = [&] {
        measure.setWordWrap(false);
        const int width = measure.sizeHint().width();
        measure.setWordWrap(true);
        return width;
    };
    if (Qt::mightBeRichText(text())) {
        // A smaller type is one step from the text as it is, a narrower wrap two (a table
        // wrapped narrow reads worse than one in a smaller type); fewer steps first, and of
        // as many the larger type.
        std::vector<int> naturals;
        for (const int percent : kFontSteps) {
            measure.setFont(fontAt(percent));
            naturals.push_back(naturalWidth());
        }
        const int fonts = int(std::size(kFontSteps));
        const int widths = int(std::size(kRichWidths));
        for (int steps = 0; steps < fonts + 2 * widths; ++steps) {
            for (int font = 0; font < fonts; ++font) {
                const int width = (steps - font) / 2;
                if (steps < font || (steps - font) % 2 != 0 || width >= widths)
                    continue;
                measure.setFont(fontAt(kFontSteps[font]));
                addForm(kFontSteps[font], naturals[std::size_t(font)] * kRichWidths[width] / 100);
            }
        }
        const QFontMetrics smallest(fontAt(kFontSteps[fonts - 1]));
        m_box.minCutHeight = kMinCutLines * smallest.lineSpacing() + 2 * ViewOverlays::kPadding;
    } else {
        measure.setFont(fontAt(100));
        const int natural = std::min(naturalWidth(), kMaxWidth);
        addForm(100, natural);
        for (const int percent : kPlainNarrowerPercent)
            addForm(100, std::max(natural * percent / 100, std::min(natural, kMinWidth)));
    }
    return m_box;
}

void ViewOverlay::applyPlacement(const OverlayLayout::Placement &placement)
{
    if (!m_shown || !placement.shown) {
        QLabel::setVisible(false);
        return;
    }
    const int percent = m_formFonts.at(placement.form);
    if (percent != m_fontPercent) {
        m_fontPercent = percent;
        setFont(percent == 100 ? QFont() : fontAt(percent)); // QFont(): the panel's again
    }
    const OverlayLayout::Rect &r = placement.rect;
    setFixedSize(r.width, r.height);
    move(r.x, r.y);
    if (!isVisibleTo(parentWidget())) {
        QLabel::setVisible(true);
        raise(); // over the view's own window
    }
}
