#include "app/AccessibleFactory.h"

#include "app/TfrmMain.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"
#include "view/ViewOverlayAccessible.h"
#include "view/ViewPanelAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>

namespace AccessibleFactory {

namespace {

// Called for each class of an object, from its own up to QObject, until one answers.
QAccessibleInterface *create(const QString &className, QObject *object)
{
    if (className == QLatin1String("OpenGLAPPanel"))
        return new ViewPanelAccessible(static_cast<OpenGLAPPanel *>(object));
    if (className == QLatin1String("ViewOverlay"))
        return new ViewOverlayAccessible(static_cast<ViewOverlay *>(object));
    if (className == QLatin1String("TfrmMain"))
        return new QAccessibleWidget(static_cast<TfrmMain *>(object), QAccessible::Window);
    // The window's panels (sPanel1..3) are plain frames; frames elsewhere keep Qt's answer.
    if (className == QLatin1String("QFrame")) {
        auto *frame = static_cast<QFrame *>(object);
        if (qobject_cast<TfrmMain *>(frame->parentWidget()))
            return new QAccessibleWidget(frame, QAccessible::Pane);
    }
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&create);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleFactory
