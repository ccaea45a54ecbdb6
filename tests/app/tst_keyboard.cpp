#include "app/QtUiPrompts.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/PtyPeer.h"
#include "view/OpenGLAPPanel.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kAlt = int(Qt::AltModifier);
constexpr int kBoxMs = 30000; // a box that never came up or never went: a hang

// A camera frame of 15744 pixels, a line feed in it, and its terminator.
QByteArray cameraFrame(int seed)
{
    QByteArray pixels(15744, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(1 + (i * 5 + seed * 37) % 254);
    pixels[9] = '\n';
    return pixels;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where a key goes, as the window system sends it: an open pop-up list, else the active
// box's focused control, else the window's.
QWidget *keyTarget(QWidget *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    if (QWidget *box = QApplication::activeModalWidget())
        return box->focusWidget() ? box->focusWidget() : box;
    return window->focusWidget() ? window->focusWidget() : window;
}

void press(QWidget *window, int keyAndModifiers)
{
    const auto key = Qt::Key(keyAndModifiers & ~Qt::KeyboardModifierMask);
    const auto modifiers = Qt::KeyboardModifiers(keyAndModifiers & Qt::KeyboardModifierMask);
    QTest::keyClick(keyTarget(window), key, modifiers);
}

} // namespace

// The window used without a pointer, with the real boxes and file dialogs: Tab's way through
// the controls to the view, the view's focus frame, the port list, and a whole session driven
// by keys alone. Keys go where a keyboard's go. On an X server of its own, since the focus
// (and the frame that shows it) belongs to the active window.
class TestKeyboard : public QObject
{
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir work;
    QString previousDir;
    ViewState state;
    QtUiPrompts prompts;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<PtyPeer> camera; // COM1
    QTimer boxAnswer; // answers the boxes the test expects, once they are up

    template<typename T> T *control(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // What a screen reader is told the view shows.
    QString viewDescription() const
    {
        return QAccessible::queryAccessibleInterface(window->view())
            ->text(QAccessible::Description);
    }
    QString focused() const
    {
        return window->focusWidget() ? window->focusWidget()->objectName() : QString();
    }
    void press(int keyAndModifiers) { ::press(window.get(), keyAndModifiers); }
    // Tab until the control has the focus; false after a round without it.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 12 && focused() != name; ++i)
            press(Qt::Key_Tab);
        return focused() == name;
    }
    // Once a box of type T is up: answer(box) runs, again at each poll while the box stays up
    // (a second Return after a completion list took the first). Returns once it is gone.
    template<typename T> void whenBoxUp(std::function<void(T *)> answer)
    {
        boxAnswer.disconnect();
        boxAnswer.setInterval(50);
        connect(&boxAnswer, &QTimer::timeout, this, [answer] {
            if (auto *box = qobject_cast<T *>(QApplication::activeModalWidget());
                box && box->isVisible())
                answer(box);
        });
        boxAnswer.start();
    }
    // The file dialog: the name typed where the focus is, then Return.
    void chooseFile(const QString &name)
    {
        auto typed = std::make_shared<bool>(false);
        whenBoxUp<QFileDialog>([this, name, typed](QFileDialog *) {
            if (!*typed)
                QTest::keyClicks(keyTarget(window.get()), name);
            *typed = true;
            press(Qt::Key_Return);
        });
    }
    bool boxUp() const { return QApplication::activeModalWidget() != nullptr; }
    // After a box: the window is active again, as a window manager makes it (the Alt keys
    // and Ctrl+S act in the active window only). This X server has none.
    bool windowActiveAgain()
    {
        if (boxUp())
            return false;
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    QImage onScreen() const
    {
        QWidget *view = window->view();
        QScreen *screen = view->screen();
        const QPoint at = view->mapToGlobal(QPoint(0, 0)) - screen->geometry().topLeft();
        return screen->grabWindow(0, at.x(), at.y(), view->width(), view->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void init()
    {
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(config.filePath("kelvra23/ports"), "COM1"));
        state = ViewState();
        window = std::make_unique<TfrmMain>(state, prompts);
        prompts.setParentWidget(window.get());
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        boxAnswer.stop();
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        window.reset();
        camera.reset();
        for (const QString &name : QDir(work.path()).entryList(QDir::Files))
            QFile::remove(work.filePath(name));
    }

    // Tab visits every control in the form's order and then the view, and comes round again.
    void tabReachesTheView()
    {
        QCOMPARE(focused(), QString("btnMov")); // where the window starts
        control<QWidget>("trbPoint")->setFocus();
        QStringList visited {focused()};
        for (int i = 0; i < 11; ++i) {
            press(Qt::Key_Tab);
            visited << focused();
        }
        QCOMPARE(
            visited,
            QStringList({"trbPoint", "trbHeight", "trbBright", "cmbPort", "btnStart", "btnCapt",
                         "btnLoad", "btnMov", "btnTmr", "chkImage", "OpenGLAPPanel1", "trbPoint"}));
        press(Qt::Key_Backtab | int(Qt::ShiftModifier));
        QCOMPARE(focused(), QString("OpenGLAPPanel1"));
        press(Qt::Key_Backtab | int(Qt::ShiftModifier));
        QCOMPARE(focused(), QString("chkImage"));
    }

    // With the focus the view has a frame on the screen; pictures read back, Ctrl+S's too,
    // never have it.
    void focusFrameOnTheScreenOnly()
    {
        if (!OpenGLAPPanel::drawsDirect())
            QSKIP("the offscreen view paints its frame with the window (tst_wayland)");
        OpenGLAPPanel *view = window->view();
        const QRgb highlight = view->palette().color(QPalette::Highlight).rgb() & 0xFFFFFF;
        const auto edgeIs = [](const QImage &image, QRgb colour) {
            const int w = image.width(), h = image.height();
            for (const QPoint p : {QPoint(0, h / 2), QPoint(w - 1, h / 3), QPoint(w / 2, 0),
                                   QPoint(w / 3, h - 1), QPoint(1, 1), QPoint(w - 2, h - 2)}) {
                if ((image.pixel(p) & 0xFFFFFF) != colour)
                    return false;
            }
            return true;
        };
        const auto picture
            = [view] { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); };
        QTRY_VERIFY(edgeIs(onScreen(), 0)); // the focus is on a button
        const QImage unfocused = picture();
        QVERIFY(tabTo("OpenGLAPPanel1"));
        QTRY_VERIFY(edgeIs(onScreen(), highlight));
        // Inside the frame the picture is the same.
        QCOMPARE(onScreen().copy(4, 4, 200, 200), unfocused.copy(4, 4, 200, 200));
        QCOMPARE(picture(), unfocused);
        press(Qt::Key_S | int(Qt::ControlModifier));
        QTRY_VERIFY(QFile::exists("view_0.png"));
        const QImage saved = QImage("view_0.png").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, unfocused);
        press(Qt::Key_Tab);
        QTRY_VERIFY(edgeIs(onScreen(), 0));
    }

    // The port list opens, is walked and chosen from with keys, and closes with Escape.
    void portListChosenByKeys()
    {
        PtyPeer second;
        QVERIFY(second.linkAs(config.filePath("kelvra23/ports"), "COM2"));
        auto *ports = control<QComboBox>("cmbPort");
        QVERIFY(tabTo("cmbPort"));
        press(Qt::Key_Down | kAlt);
        QTRY_VERIFY(ports->view()->isVisible());
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        QTRY_VERIFY(!ports->view()->isVisible());
        QCOMPARE(ports->currentText(), QString("COM2"));
        press(Qt::Key_O | kAlt);
        QTRY_COMPARE(second.received(), QByteArray("a"));
        QCOMPARE(window->statusText(1), QString("COM2, 115200, 8, None,1"));

        press(Qt::Key_F4);
        QTRY_VERIFY(ports->view()->isVisible());
        press(Qt::Key_Up);
        press(Qt::Key_Escape);
        QTRY_VERIFY(!ports->view()->isVisible());
        QCOMPARE(ports->currentText(), QString("COM2"));
        QCOMPARE(focused(), QString("cmbPort"));
        press(Qt::Key_S | kAlt);
        QTRY_COMPARE(second.received(), QByteArray("ab"));
    }

    // Open the port, record three frames, stop, save one, load one, play them as a movie,
    // turn the view and save it: keys only, with the real boxes and dialogs. Checked by the
    // files it leaves and the title.
    void wholeSessionByKeys()
    {
        press(Qt::Key_O | kAlt);
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        QVERIFY(tabTo("chkImage"));
        press(Qt::Key_Space);
        QVERIFY(control<QCheckBox>("chkImage")->isChecked());
        for (int i = 0; i < 3; ++i)
            QVERIFY(camera->send(cameraFrame(i) + char(0xFF)));
        QTRY_COMPARE(window->statusText(3), QString("Frame: 2"));
        press(Qt::Key_Space);
        QVERIFY(!control<QCheckBox>("chkImage")->isChecked());
        press(Qt::Key_S | kAlt);
        QTRY_COMPARE(camera->received(), QByteArray("ab"));
        QCOMPARE(window->statusText(1), QString("Port Closed"));

        // The frame on screen saved, its notice dismissed with Return.
        whenBoxUp<QMessageBox>([this](QMessageBox *) { press(Qt::Key_Return); });
        press(Qt::Key_C | kAlt);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("frozen_0.kvr") && !boxUp(), kBoxMs);
        QVERIFY(windowActiveAgain());

        whenBoxUp<QFileDialog>([this](QFileDialog *) { press(Qt::Key_Escape); });
        press(Qt::Key_L | kAlt);
        QTRY_VERIFY_WITH_TIMEOUT(!boxUp() && !window->imagePresent, kBoxMs); // cancelled
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QVERIFY(windowActiveAgain());
        chooseFile("live_1.kvr");
        press(Qt::Key_L | kAlt);
        const QString title = QStringLiteral("Kelvra 23   %1 opened");
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), title.arg(work.filePath("live_1.kvr")),
                                  kBoxMs);
        QCOMPARE(window->frameText.size(), std::size_t(15744)); // the last live frame's text
        QVERIFY(viewDescription().contains(" Frame file live_1.kvr. "));
        QVERIFY(windowActiveAgain());

        chooseFile("live_2.kvr");
        press(Qt::Key_M | kAlt);
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), title.arg(work.filePath("live_2.kvr")),
                                  kBoxMs);
        QTRY_COMPARE(window->windowTitle(), title.arg(work.filePath("live_0.kvr"))); // it loops
        QCOMPARE(control<QPushButton>("btnMov")->text(), QString("Stop &Movie"));
        QVERIFY2(viewDescription().contains(" Movie frame live_")
                     && viewDescription().contains(" Movie playing: ")
                     && viewDescription().endsWith(" / 3, 1×."),
                 qPrintable(viewDescription()));
        QVERIFY(windowActiveAgain());
        press(Qt::Key_E | kAlt);
        QTRY_VERIFY(state.autoRotate);
        press(Qt::Key_D | kAlt);
        QTRY_VERIFY(!state.autoRotate);

        QVERIFY(tabTo("OpenGLAPPanel1"));
        press(Qt::Key_P); // paused on the frame shown
        const QString paused = window->windowTitle();
        QVERIFY2(viewDescription().contains(" Movie paused: "), qPrintable(viewDescription()));
        press(Qt::Key_R);
        press(Qt::Key_Right);
        press(Qt::Key_Up | int(Qt::ShiftModifier));
        press(Qt::Key_Plus);
        QCOMPARE(window->statusText(2), QString("X=-1 Y=5 Z=-10"));
        press(Qt::Key_S | int(Qt::ControlModifier));
        QTRY_VERIFY(QFile::exists("view_0.png"));
        press(Qt::Key_M | kAlt);
        QTRY_COMPARE(control<QPushButton>("btnMov")->text(), QString("Load &Movie"));
        QCOMPARE(window->windowTitle(), paused);

        QCOMPARE(
            QDir(work.path()).entryList(QDir::Files, QDir::Name),
            QStringList({"frozen_0.kvr", "live_0.kvr", "live_1.kvr", "live_2.kvr", "view_0.png"}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readAll(QStringLiteral("live_%1.kvr").arg(i)),
                     cameraFrame(i).replace("\n", "\r\n"));
        QCOMPARE(readAll("frozen_0.kvr"), readAll("live_2.kvr"));
        const QImage view("view_0.png");
        QCOMPARE(view.size(), window->view()->size() * window->view()->devicePixelRatio());
        QCOMPARE(view.convertToFormat(QImage::Format_RGB32),
                 window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
