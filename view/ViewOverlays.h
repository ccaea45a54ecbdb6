#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class ViewOverlay;

// The text boxes over one view panel, and the one place that decides where they go: whenever
// a box is shown, hidden or given a new text, and whenever the panel's size changes, every box
// that is to be shown is placed again by OverlayLayout, with its priority (the order of their
// making breaks ties). A child of the panel, made with its first box.
class ViewOverlays : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPadding = 10; // between a box's text and its border

    // The panel's boxes; made when there is none yet.
    static ViewOverlays *of(QWidget *panel);

    // The boxes' style sheet, for widgets of the class named (the look, the border and the
    // padding, which their sizes include).
    static QString styleSheet(const QString &className);

    void add(ViewOverlay *box);
    void remove(ViewOverlay *box);
    // Places every box that is to be shown, and hides those without room for now.
    void placeAll();

    // A label with the boxes' style that no layout sizes, to measure texts with.
    QLabel &measuringLabel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ViewOverlays(QWidget *panel);

    QWidget *m_panel;
    QList<QPointer<ViewOverlay>> m_boxes; // in the order they were made
    std::unique_ptr<QLabel> m_measure;
    bool m_placing = false;
};
