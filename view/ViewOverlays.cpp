/*
 * Keeps one registry per panel of its boxes, found again by of() as the panel's direct child, and
 * places them all together through OverlayLayout whenever a box asks or the panel is resized.
 * Boxes join when made and leave when destroyed. The list holds guarded pointers, so a destroyed
 * box that is still listed is skipped in placing. A label of its own, shared by the boxes,
 * measures their texts.
 */
#include "view/ViewOverlays.h"

#include "view/OverlayLayout.h"
#include "view/ViewOverlay.h"

#include <QEvent>

#include <vector>

ViewOverlays *ViewOverlays::of(QWidget *panel)
{
    // Only direct children count, so a panel inside another panel's tree keeps a registry of its
    // own.
    if (auto *found = panel->findChild<ViewOverlays *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new ViewOverlays(panel);
}

ViewOverlays::ViewOverlays(QWidget *panel)
    : QObject(panel)
    , m_panel(panel)
{
    panel->installEventFilter(this);
}

QString ViewOverlays::styleSheet(const QString &className)
{
    return QStringLiteral("%1 { background-color: rgb(24, 30, 38); color: rgb(237, 243, 249);"
                          " border: 1px solid rgb(96, 112, 128); }")
        .arg(className);
}

QLabel &ViewOverlays::measuringLabel()
{
    if (!m_measure) {
        // Parentless and never shown, so no layout sizes it and its hints depend only on the text
        // and font it is given.
        m_measure = std::make_unique<QLabel>();
        m_measure->setStyleSheet(styleSheet(QStringLiteral("QLabel")));
        m_measure->setMargin(kPadding);
        m_measure->setWordWrap(true);
        m_measure->ensurePolished();
    }
    return *m_measure;
}

void ViewOverlays::add(ViewOverlay *box)
{
    m_boxes.append(box);
}

void ViewOverlays::remove(ViewOverlay *box)
{
    m_boxes.removeAll(box);
}

bool ViewOverlays::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Resize)
        placeAll();
    return QObject::eventFilter(watched, event);
}

void ViewOverlays::placeAll()
{
    if (m_placing)
        return; // a box shown or hidden by the placing itself
    m_placing = true;
    std::vector<ViewOverlay *> boxes;
    for (const QPointer<ViewOverlay> &box : std::as_const(m_boxes))
        if (box && box->isShown())
            boxes.push_back(box);
    std::vector<OverlayLayout::Box> wanted;
    for (ViewOverlay *box : boxes) {
        // The returned reference is copied into wanted, so setting the priority leaves the box's
        // cached measurement as it was.
        wanted.push_back(box->layoutBox());
        wanted.back().priority = int(box->priority());
    }
    const std::vector<OverlayLayout::Placement> placements
        = OverlayLayout::place(m_panel->width(), m_panel->height(), wanted);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->applyPlacement(placements[i]);
    m_placing = false;
}
