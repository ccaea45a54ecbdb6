/*
 * Records each control's form geometry and re-derives it from the difference between the window's
 * size and the form's.
 */
#include "app/FormAnchors.h"

#include <QWidget>

void FormAnchors::add(QWidget *control, Qt::Edges edges)
{
    m_anchors.append({control, control->geometry(), edges});
}

void FormAnchors::apply(QSize now) const
{
    // The differences may be negative. For a form 800 wide and a window 1000 wide, dx is 200: a
    // right-only control at x 700 moves to 900, and a left-and-right one 600 wide grows to 800.
    const int dx = now.width() - m_formSize.width();
    const int dy = now.height() - m_formSize.height();
    for (const Anchor &a : m_anchors) {
        QRect r = a.formGeometry;
        if (a.edges & Qt::RightEdge) {
            if (a.edges & Qt::LeftEdge)
                r.setWidth(r.width() + dx);
            else
                r.translate(dx, 0);
        }
        if (a.edges & Qt::BottomEdge) {
            if (a.edges & Qt::TopEdge)
                r.setHeight(r.height() + dy);
            else
                r.translate(0, dy);
        }
        a.control->setGeometry(r);
    }
}
