#include "view/OpenGLAPPanel.h"

#include "view/ViewWidget.h"
#include "view/ViewWindow.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <utility>

bool OpenGLAPPanel::drawsDirect()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

OpenGLAPPanel::OpenGLAPPanel(QWidget *parent)
    : QWidget(parent)
{
    if (drawsDirect()) {
        m_window = new ViewWindow;
        m_container = QWidget::createWindowContainer(m_window, this);
        // The container only places the GL window; the panel takes the input, the keyboard
        // focus included, so the order of the controls stays as it is.
        m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The container has a window of its own, which gets the pointer's moves first; it
        // passes on only what it tracks.
        m_container->setMouseTracking(true);
        m_container->setFocusPolicy(Qt::NoFocus);
        m_container->setGeometry(rect());
        m_window->setInputTarget(this);
        connect(m_window, &ViewWindow::glInit, this, &OpenGLAPPanel::glInit);
        connect(m_window, &ViewWindow::glResize, this, &OpenGLAPPanel::glResize);
        connect(m_window, &ViewWindow::glPaint, this, &OpenGLAPPanel::glPaint);
        connect(m_window, &ViewWindow::frameSwapped, this, &OpenGLAPPanel::frameSwapped);
    } else {
        m_widget = new ViewWidget(this);
        m_widget->setGeometry(rect());
        connect(m_widget, &ViewWidget::glInit, this, &OpenGLAPPanel::glInit);
        connect(m_widget, &ViewWidget::glResize, this, &OpenGLAPPanel::glResize);
        connect(m_widget, &ViewWidget::glPaint, this, &OpenGLAPPanel::glPaint);
        connect(m_widget, &ViewWidget::frameSwapped, this, &OpenGLAPPanel::frameSwapped);
    }
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // A click or Tab gives the view the keyboard, for its keys.
    setFocusPolicy(Qt::StrongFocus);
}

void OpenGLAPPanel::paintNow()
{
    if (m_window)
        m_window->paintNow();
    else
        m_widget->paintNow();
}

QImage OpenGLAPPanel::grabFramebuffer()
{
    return m_window ? m_window->grabPicture() : m_widget->grabPicture();
}

bool OpenGLAPPanel::makeCurrent()
{
    return m_window ? m_window->makeCurrent() : m_widget->makeCurrent();
}

void OpenGLAPPanel::doneCurrent()
{
    if (m_window)
        m_window->doneCurrent();
    else
        m_widget->doneCurrent();
}

void OpenGLAPPanel::resizeEvent(QResizeEvent *event)
{
    // A panel squeezed to no height gets one pixel, so the view keeps a valid aspect ratio.
    if (event->size().height() == 0) {
        resize(event->size().width(), 1);
        return;
    }
    if (m_window) {
        m_container->setGeometry(rect());
        m_window->setDrawingSize(event->size());
    } else {
        m_widget->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

void OpenGLAPPanel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMovedTo(p.x(), p.y());
}

void OpenGLAPPanel::mousePressEvent(QMouseEvent *event)
{
    // A click that gives the view the keyboard (for its keys) only does that: it would
    // otherwise zoom the view each time the user comes back to it from another control.
    if (std::exchange(m_focusedByPress, false))
        return;
    emit mousePressed(event->button());
}

void OpenGLAPPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press too.
    emit mousePressed(event->button());
}

void OpenGLAPPanel::wheelEvent(QWheelEvent *event)
{
    // The vertical turn only; a touchpad's small steps add up to whole notches.
    const int notches = m_wheel.add(event->angleDelta().y());
    event->accept();
    if (notches != 0)
        emit wheelTurned(notches);
}

void OpenGLAPPanel::enterEvent(QEnterEvent *event)
{
    m_pointerInside = true;
    QWidget::enterEvent(event);
}

void OpenGLAPPanel::focusInEvent(QFocusEvent *event)
{
    // The press that moved the focus here is delivered right after.
    m_focusedByPress = event->reason() == Qt::MouseFocusReason;
    showFocusFrame(true);
    QWidget::focusInEvent(event);
}

void OpenGLAPPanel::focusOutEvent(QFocusEvent *event)
{
    m_focusedByPress = false;
    showFocusFrame(false);
    QWidget::focusOutEvent(event);
}

void OpenGLAPPanel::leaveEvent(QEvent *event)
{
    m_pointerInside = false;
    m_wheel.reset(); // a part-notch left behind would count towards the next visit
    QWidget::leaveEvent(event);
}

void OpenGLAPPanel::showFocusFrame(bool shown)
{
    const QColor colour = shown ? palette().color(QPalette::Highlight) : QColor();
    // Drawn at the next update, not now: focus also goes while the window is being
    // destroyed, when its handlers must no longer run.
    if (m_window) {
        m_window->setFocusFrame(colour);
        m_window->requestUpdate();
    } else {
        m_widget->setFocusFrame(colour);
        m_widget->update(); // painted over the picture, which stays as it is
    }
}

void OpenGLAPPanel::setAccessibleTexts(std::function<QString()> name,
                                       std::function<QString()> description)
{
    m_spokenName = std::move(name);
    m_spokenDescription = std::move(description);
    m_toldName = spokenName();
    m_toldDescription = spokenDescription();
}

QString OpenGLAPPanel::spokenName() const
{
    return m_spokenName ? m_spokenName() : accessibleName();
}

QString OpenGLAPPanel::spokenDescription() const
{
    return m_spokenDescription ? m_spokenDescription() : accessibleDescription();
}

void OpenGLAPPanel::accessibleTextsChanged()
{
    if (!QAccessible::isActive())
        return; // nobody listens; the texts are made when asked for
    const QString name = spokenName();
    if (name != m_toldName) {
        m_toldName = name;
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    const QString description = spokenDescription();
    if (description != m_toldDescription) {
        m_toldDescription = description;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}
