#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps controls of a fixed layout anchored to edges of the window when it grows (maximised):
// a control anchored left and right stretches with the width, one anchored right only moves
// with the right edge, and likewise for top and bottom. Each control's geometry is taken as it
// is when added, at the form's own size; a nested control follows the growth of the window
// too, so its parent must stretch the same way (the view inside its frame).
class FormAnchors
{
public:
    explicit FormAnchors(QSize formSize)
        : m_formSize(formSize)
    {
    }

    void add(QWidget *control, Qt::Edges edges);

    // Places every control for a window of size `now`; sizes below the form's count as the
    // form's.
    void apply(QSize now) const;

private:
    struct Anchor
    {
        QWidget *control;
        QRect formGeometry;
        Qt::Edges edges;
    };
    QSize m_formSize;
    QList<Anchor> m_anchors;
};
