#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps controls of a fixed layout anchored to edges of the window when its size differs from
// the form's (maximised, or shorter on a low screen): a control anchored left and right
// stretches with the width, one anchored right only moves with the right edge, and likewise
// for top and bottom. Each control's geometry is taken as it is when added, at the form's own
// size; a nested control follows the window's change too, so its parent must stretch the same
// way (the view inside its frame, the sliders inside their panel).
class FormAnchors
{
public:
    explicit FormAnchors(QSize formSize)
        : m_formSize(formSize)
    {
    }

    void add(QWidget *control, Qt::Edges edges);

    // Places every control for a window of size `now`. A window smaller than the form
    // shrinks the stretching controls by as much: the window's minimum size is what keeps
    // them usable.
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
