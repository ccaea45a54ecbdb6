// The viewer as a native Wayland client of a weston compositor (run by with-weston.sh). Every
// verdict rests on what the compositor shows on its screen, read back with xwd, and the
// pointer is the compositor's own, moved with xdotool.
#include "tests/support/DesktopScreen.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The output's scale (with-weston.sh), and the output and weston's panel at its top on the X
// screen, in its pixels.
const int kScale = std::max(1, qEnvironmentVariableIntValue("KELVRA_WESTON_SCALE"));
const QRect kOutput(0, 0, 1366 * kScale, 768 * kScale);
const int kPanelHeight = 32 * kScale;
constexpr int kNeutralMouse = 256; // the pointer position where both angles are 0
constexpr int kScreenMs = 10000; // for what the compositor shows: ten times what it takes
constexpr QRgb kBackground = qRgb(0x10, 0x20, 0x40); // weston's, set by with-weston.sh

bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}

bool isBlack(QRgb p)
{
    return (p & 0xffffffu) == 0;
}

// The view's area on the screen: the black rectangle whose left edge is the first column,
// below the panel, with a black run of at least kMinRun pixels (text is never that tall), and
// whose top edge is the black run along the top of it. The relief and the axes keep away
// from the view's edges.
QRect viewArea(const QImage &screen)
{
    constexpr int kMinRun = 200;
    const QRect desktop = kOutput.adjusted(0, kPanelHeight, 0, 0) & screen.rect();
    for (int x = desktop.left(); x <= desktop.right(); ++x) {
        int runStart = -1;
        for (int y = desktop.top(); y <= desktop.bottom() + 1; ++y) {
            const bool black = y <= desktop.bottom() && isBlack(screen.pixel(x, y));
            if (black && runStart < 0)
                runStart = y;
            if (!black && runStart >= 0) {
                if (y - runStart >= kMinRun) {
                    int right = x;
                    while (right + 1 <= desktop.right()
                           && isBlack(screen.pixel(right + 1, runStart)))
                        ++right;
                    return QRect(QPoint(x, runStart), QPoint(right, y - 1));
                }
                runStart = -1;
            }
        }
    }
    return {};
}

// The red axes' pixels in an area of a picture, as a picture of their own.
QImage axes(const QImage &picture, const QRect &area)
{
    QImage mask(area.size().expandedTo(QSize(1, 1)), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = 0; y < area.height(); ++y) {
        uchar *line = mask.scanLine(y);
        for (int x = 0; x < area.width(); ++x)
            line[x] = isRed(picture.pixel(area.left() + x, area.top() + y)) ? 255 : 0;
    }
    return mask;
}

QImage axes(const QImage &screen)
{
    return axes(screen, viewArea(screen));
}

// How many pixels are set in one mask and not in another of the same size; all of the first's
// when the sizes differ.
int newPixels(const QImage &mask, const QImage &other)
{
    int n = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const bool set = qGray(mask.pixel(x, y)) != 0;
            const bool setInOther = other.size() == mask.size() && qGray(other.pixel(x, y)) != 0;
            n += set && !setInOther ? 1 : 0;
        }
    }
    return n;
}

int count(const QImage &screen, const QRect &area, bool (*wanted)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += wanted(screen.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

bool isTextBox(QRgb p)
{
    // The boxes' background over the view; the screen's alpha byte is ignored.
    return (p & 0xffffffu) == (qRgb(24, 30, 38) & 0xffffffu);
}

bool isFocusFrame(QRgb p)
{
    return (p & 0xffffffu) == (qRgb(61, 112, 164) & 0xffffffu); // the palette's highlight
}

bool isReliefPoint(QRgb p)
{
    return !isRed(p) && !isBlack(p);
}

QByteArray cameraFrame()
{
    QByteArray pixels(15744, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(1 + (i * 7) % 254);
    return pixels;
}

} // namespace

class TestWayland : public QObject, public WindowUnderTest
{
    Q_OBJECT

    DesktopScreen screen;
    QTemporaryDir config;
    QTemporaryDir work;
    QString previousDir;
    std::unique_ptr<PtyPeer> camera;
    int pointerEvents = 0; // moves and presses the compositor passed to the window

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)
            ++pointerEvents;
        return QObject::eventFilter(watched, event);
    }

private:
    int axisPixels() const
    {
        const QImage shot = screen.grab();
        return count(shot, viewArea(shot), isRed);
    }
    // Where a point of the window is on the screen, found from where the view is.
    QPoint onScreen(const QWidget *widget, QPoint local) const
    {
        const QPoint fromView = widget->mapTo(window.get(), local)
            - window->view()->mapTo(window.get(), QPoint(0, 0));
        return viewArea(screen.grab()).topLeft() + fromView * kScale;
    }
    // Moves the compositor's pointer until the window gets its moves (weston may drop the
    // first ones after a window appears); false when it never does.
    bool pointerReachesTheWindow()
    {
        const QRect area = viewArea(screen.grab());
        QElapsedTimer waited;
        waited.start();
        while (pointerEvents == 0 && waited.elapsed() < kScreenMs) {
            if (!screen.movePointer(area.center())
                || !screen.movePointer(area.center() + QPoint(9, 7)))
                return false;
            QTest::qWait(50);
        }
        return pointerEvents > 0;
    }

private slots:
    void initTestCase()
    {
        if (!screen.isAvailable() || !QGuiApplication::platformName().startsWith("wayland"))
            QSKIP("needs a Wayland compositor on a readable screen (with-weston.sh)");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->isValid());
        QVERIFY(camera->linkAs(config.filePath("kelvra23/ports"), "COM1"));
        // The compositor's desktop is up once its background shows (it starts black).
        QTRY_VERIFY_WITH_TIMEOUT(screen.grab().pixel(kOutput.center()) == kBackground, kScreenMs);
        QVERIFY(openWindow());
        window->windowHandle()->installEventFilter(this);
    }
    void cleanupTestCase()
    {
        window.reset();
        camera.reset();
        QDir::setCurrent(previousDir);
    }

    // At start the view shows its axes, at the view's size, and the whole window fits below
    // the compositor's panel.
    void axesAtStartAndWindowFits()
    {
        QTRY_VERIFY_WITH_TIMEOUT(axisPixels() > 100, kScreenMs);
        QTRY_COMPARE_WITH_TIMEOUT(viewArea(screen.grab()).size(), window->view()->size(),
                                  kScreenMs);
        const QRect area = viewArea(screen.grab());
        const int viewTop = window->view()->mapTo(window.get(), QPoint(0, 0)).y();
        QVERIFY2(area.top() - viewTop >= kPanelHeight, "the window is under the panel");
        QVERIFY2(area.top() - viewTop + window->height() <= kOutput.height(),
                 "the window hangs off the bottom of the output");
    }

    // The compositor's pointer over the view turns it, exactly as far as it moved.
    void pointerMoveTurnsTheView()
    {
        const QImage before = axes(screen.grab());
        const QRect area = viewArea(screen.grab());
        const QPoint to = area.topLeft() + QPoint(kNeutralMouse + 60, kNeutralMouse - 40);
        // Weston may drop the first moves after a window appears; a user's pointer keeps
        // moving, and so does this one until the view has turned.
        QElapsedTimer waited;
        waited.start();
        while (pointerEvents == 0 && waited.elapsed() < kScreenMs) {
            QVERIFY(screen.movePointer(area.center()) && screen.movePointer(to));
            QTest::qWait(50);
        }
        if (pointerEvents == 0)
            QSKIP("weston passed no pointer input from its X server to any window");
        QTRY_VERIFY_WITH_TIMEOUT(screen.movePointer(area.center()) && screen.movePointer(to)
                                     && state.rotY == 60.0f,
                                 kScreenMs);
        QCOMPARE(state.rotX, -40.0f);
        // The turned picture reaches the compositor's screen by itself: red axis pixels show
        // where there were none before (weston's pointer over the view may hide some, but it
        // adds no red). Only then is the view's picture read back, since reading it draws it.
        QTRY_VERIFY_WITH_TIMEOUT(newPixels(axes(screen.grab()), before) > 0, kScreenMs);
        const QImage drawn = window->view()->grabFramebuffer();
        const QImage turned = axes(drawn, drawn.rect());
        // A move still on its way through weston may show for a moment; the last one is the turn.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shown = axes(screen.grab());
                return newPixels(shown, turned) < newPixels(shown, before);
            }(),
            kScreenMs);
    }

    // A click on Open Port changes the caption on the screen at once, and a frame from the
    // camera shows as a relief.
    void clickChangesCaptionAndFrameShows()
    {
        if (pointerEvents == 0)
            QSKIP("weston passed no pointer input from its X server to any window");
        const auto *button = window->findChild<QPushButton *>("btnStart");
        QVERIFY(button);
        const QRect buttonOnScreen(onScreen(button, QPoint(0, 0)), button->size());
        const QImage before = screen.grab().copy(buttonOnScreen);
        QVERIFY(screen.click(onScreen(button, button->rect().center())));
        QTRY_COMPARE_WITH_TIMEOUT(camera->received(), QByteArray("a"), kScreenMs);
        QCOMPARE(button->text(), QString("&Stop Camera and Close Port"));
        QTRY_VERIFY_WITH_TIMEOUT(screen.grab().copy(buttonOnScreen) != before, kScreenMs);
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));

        QCOMPARE(count(screen.grab(), viewArea(screen.grab()), isReliefPoint), 0);
        QVERIFY(camera->send(cameraFrame() + char(0xFF)));
        QTRY_VERIFY(window->imagePresent);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = screen.grab();
                return count(shot, viewArea(shot), isReliefPoint) > 2000;
            }(),
            kScreenMs);
    }

    // The view's keys and Ctrl+S through the compositor's keyboard, after a click on the view:
    // a frame along the view's edges shows its focus, the help card shows over the relief, the
    // picture is saved (without the frame) with a note in the lower right, and once the note
    // has gone the relief shows in its place again, as it was.
    void keysAndSaveOverTheRelief()
    {
        if (pointerEvents == 0)
            QSKIP("weston passed no pointer input from its X server to any window");
        const QRect area = viewArea(screen.grab());
        const QRect upperRight(area.center().x(), area.top(), area.width() / 2, area.height() / 3);
        const QRect lowerRight(area.center().x(), area.top() + 2 * area.height() / 3,
                               area.width() / 2, area.height() / 3);
        const QPoint leftEdge(area.left(), area.center().y());
        QVERIFY(!isFocusFrame(screen.grab().pixel(leftEdge)));
        QVERIFY(screen.click(area.center()));
        QTRY_VERIFY_WITH_TIMEOUT(window->view()->hasFocus(), kScreenMs);
        QTRY_VERIFY_WITH_TIMEOUT(isFocusFrame(screen.grab().pixel(leftEdge)), kScreenMs);
        QCOMPARE(count(screen.grab(), upperRight, isTextBox), 0);

        QVERIFY(screen.key("h"));
        QTRY_VERIFY_WITH_TIMEOUT(count(screen.grab(), upperRight, isTextBox) > 5000, kScreenMs);

        // Nothing turns the view now: the pointer rests and no frame comes. On this short view
        // the card may reach into the lower third; the note adds its own box there.
        const QImage beforeNote = screen.grab().copy(lowerRight);
        const int before = count(beforeNote, beforeNote.rect(), isTextBox);
        QVERIFY(screen.key("ctrl+s"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(work.filePath("view_0.png")).size() > 0, kScreenMs);
        const QImage saved(work.filePath("view_0.png"));
        QVERIFY(isBlack(saved.pixel(0, saved.height() / 2)));
        QTRY_VERIFY_WITH_TIMEOUT(count(screen.grab(), lowerRight, isTextBox) > before + 1000,
                                 kScreenMs);
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        QTRY_COMPARE_WITH_TIMEOUT(screen.grab().copy(lowerRight), beforeNote, 4 * kScreenMs);

        QVERIFY(screen.key("h"));
        QTRY_COMPARE_WITH_TIMEOUT(count(screen.grab(), upperRight, isTextBox), 0, kScreenMs);

        // Tab takes the focus on to the first control, and the frame goes.
        QVERIFY(screen.key("Tab"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->view()->hasFocus(), kScreenMs);
        QTRY_VERIFY_WITH_TIMEOUT(!isFocusFrame(screen.grab().pixel(leftEdge)), kScreenMs);
    }

    // The port panel's tooltip, the line's health, is on the output wherever the compositor
    // put the window: above the panel at the window's bottom, not below the pointer where the
    // output ends. Also at scale 2 (tst_wayland_200).
    void portPanelTipIsOnTheScreen()
    {
        if (!state.portOpen)
            window->btnStartClick(); // the camera linked as COM1
        QVERIFY2(state.portOpen && prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        auto *panel = window->findChild<QLabel *>("statusPanel1");
        QTRY_VERIFY(!panel->toolTip().isEmpty());
        if (!pointerReachesTheWindow())
            QSKIP("weston passed no pointer input from its X server to any window");
        auto *tip = window->findChild<QLabel *>("statusPanel1Tip");
        QVERIFY(tip);
        // The pointer rests on the panel, near the window's bottom edge, until the tip shows.
        const QPoint rest = onScreen(panel, panel->rect().center());
        QElapsedTimer waited;
        waited.start();
        while (!tip->isVisible() && waited.elapsed() < 2 * kScreenMs) {
            QVERIFY(screen.movePointer(rest + QPoint(1, 0)) && screen.movePointer(rest));
            (void)QTest::qWaitFor([&] { return tip->isVisible(); }, 2000);
        }
        QVERIFY(tip->isVisible());
        const QPoint fromView
            = tip->geometry().topLeft() - window->view()->mapToGlobal(QPoint(0, 0));
        const QRect shown(viewArea(screen.grab()).topLeft() + fromView * kScale,
                          tip->size() * kScale);
        QVERIFY2(kOutput.contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())));
        // And the screen shows it there: its background, around its text.
        const QRgb base = tip->palette().color(QPalette::ToolTipBase).rgb() & 0xffffffu;
        const auto isTipBase = [base](QRgb p) { return (p & 0xffffffu) == base; };
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shot = screen.grab();
                int n = 0;
                for (int y = shown.top(); y <= shown.bottom(); ++y)
                    for (int x = shown.left(); x <= shown.right(); ++x)
                        n += isTipBase(shot.pixel(x, y)) ? 1 : 0;
                return n > shown.width() * shown.height() / 3;
            }(),
            kScreenMs);
    }

    // V shows the flat image on the compositor's screen: the frame's pixels fill the view
    // instead of a cloud of points, the line over it names the pixel under the pointer, and I
    // shows the histogram box in the lower right. The same keys give the relief back.
    void flatImageAndHistogram()
    {
        if (pointerEvents == 0)
            QSKIP("weston passed no pointer input from its X server to any window");
        const auto lit = [&] {
            const QImage shot = screen.grab();
            return count(shot, viewArea(shot), isReliefPoint);
        };
        const QRect area = viewArea(screen.grab());
        const QRect lowerRight(area.center().x(), area.top() + 2 * area.height() / 3,
                               area.width() / 2, area.height() / 3);
        if (!window->view()->hasFocus()) { // Tab took it on; a click gives it back
            QVERIFY(screen.click(area.center()));
            QTRY_VERIFY_WITH_TIMEOUT(window->view()->hasFocus(), kScreenMs);
        }
        QVERIFY(lit() < 20000); // the relief's points
        const float rotX = state.rotX;
        QVERIFY(screen.key("v"));
        QTRY_VERIFY_WITH_TIMEOUT(lit() > 60000, kScreenMs); // about half of 512 x 492 squares
        QVERIFY(screen.movePointer(area.center() + QPoint(3, 3))
                && screen.movePointer(area.center()));
        const auto *line = window->findChild<ViewOverlay *>("valueOverlay");
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible() && line->text().startsWith("x "), kScreenMs);
        QCOMPARE(state.rotX, rotX); // the pointer turned nothing

        QVERIFY(screen.key("i"));
        QTRY_VERIFY_WITH_TIMEOUT(count(screen.grab(), lowerRight, isTextBox) > 5000, kScreenMs);
        QVERIFY(screen.key("i"));
        QVERIFY(screen.key("v"));
        QTRY_VERIFY_WITH_TIMEOUT(lit() < 20000 && count(screen.grab(), lowerRight, isTextBox) == 0,
                                 kScreenMs);
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        QVERIFY(screen.key("Tab")); // the focus frame off the view's edges again
        QTRY_VERIFY_WITH_TIMEOUT(!window->view()->hasFocus(), kScreenMs);
        QTRY_VERIFY_WITH_TIMEOUT(!isFocusFrame(screen.grab().pixel(area.left(), area.center().y())),
                                 kScreenMs);
    }

    // Maximised, the view fills the output's width below the panel; restored, it has its
    // size back. The program lives through both.
    void maximiseAndRestore()
    {
        const QSize normal = viewArea(screen.grab()).size();
        window->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(viewArea(screen.grab()).width() > kOutput.width() - 40, kScreenMs);
        QVERIFY(window->isMaximized());
        const QRect maximised = viewArea(screen.grab());
        QVERIFY(maximised.top() > kPanelHeight);
        QCOMPARE(maximised.size(), window->view()->size());

        window->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(viewArea(screen.grab()).size(), normal, kScreenMs);
        QVERIFY(!window->isMaximized());
    }
};

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
