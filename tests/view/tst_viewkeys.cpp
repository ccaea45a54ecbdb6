#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/HistogramOverlay.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>
#include <string>

namespace {

constexpr QRgb kBackground = 0;
constexpr QRgb kRed = 0xFF0000;

// Pixels of one exact colour (1) against the rest (0).
QImage maskOf(const QImage &image, bool (*test)(QRgb))
{
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y) & 0xFFFFFF))
                mask.setPixel(x, y, 1);
    return mask;
}

int countOf(const QImage &image, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y) & 0xFFFFFF);
    return n;
}

bool isPoint(QRgb p)
{
    return p != kBackground && p != kRed;
}
bool isAxis(QRgb p)
{
    return p == kRed;
}
bool isColoured(QRgb p)
{
    return isPoint(p) && !(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
}

// Key presses with their modifiers, each one int (Qt::Key | Qt::KeyboardModifier).
using KeyList = QList<int>;

} // namespace

// The wheel and the keys of the view: R, C, H and F1, V, I and L, the arrows, + and -, Escape,
// and where they must not act.
// Key presses go to the control that has the focus, as a real keyboard's do, and the
// pointer's entering and leaving the view is sent right before them: the real pointer is
// shared by everything on the display.
class TestViewKeys : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    QString startFolder;

    QWidget *view() const { return window->view(); }

    void showRandomFrame()
    {
        // A live frame that fills the whole display buffer, zero bytes included.
        std::string frame(kFrameBufferSize, '\0');
        QRandomGenerator random(13);
        for (char &byte : frame)
            byte = char(random.bounded(256));
        window->VaCapture1Message(frame);
    }
    QImage picture() const
    {
        return window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    void pointerOverView(bool inside)
    {
        const QPointF at(256, 256);
        if (inside) {
            QEnterEvent enter(at, at, view()->mapToGlobal(at));
            QApplication::sendEvent(view(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view(), &leave);
        }
    }
    void wheel(int deltaY)
    {
        const QPointF at(256, 256);
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &event);
    }
    // A key on the view: it has the focus, as after a click on it.
    void viewKey(Qt::Key key)
    {
        view()->setFocus();
        QTest::keyClick(view(), key);
    }
    // Plays live_0 ... live_2, written to a scratch working folder.
    void playMovie(const QTemporaryDir &work)
    {
        QVERIFY(QDir::setCurrent(work.path()));
        for (int k = 0; k <= 2; ++k) {
            QFile file(work.filePath(QStringLiteral("live_%1.kvr").arg(k)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(100, char(20 + k))));
        }
        prompts.answers << work.filePath("live_2.kvr");
        QTest::mouseClick(control<QPushButton>("btnMov"), Qt::LeftButton);
        QVERIFY(state.moviePlaying);
    }
    bool moviePaused() const
    {
        const auto *line = control<QLabel>("moviePositionOverlay");
        return line->isVisible() && line->text().contains("paused");
    }
    void moveTo(QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
    }
    // Keys pressed on whatever has the focus, as a keyboard's are.
    void press(int keyAndModifiers)
    {
        const auto key = Qt::Key(keyAndModifiers & ~Qt::KeyboardModifierMask);
        const auto modifiers = Qt::KeyboardModifiers(keyAndModifiers & Qt::KeyboardModifierMask);
        QTest::keyClick(window->focusWidget(), key, modifiers);
    }

private slots:
    void initTestCase() { startFolder = QDir::currentPath(); }
    void init() { QVERIFY(openWindow()); }
    void cleanup()
    {
        window.reset();
        QDir::setCurrent(startFolder);
    }

    void wheelZoomsLikeClicks_data()
    {
        QTest::addColumn<QList<int>>("deltas"); // angle deltas in eighths of a degree
        QTest::addColumn<float>("zoom");
        QTest::newRow("a notch forward is a left click") << QList<int> {120} << -10.0f;
        QTest::newRow("a notch back is a right click") << QList<int> {-120} << -30.0f;
        QTest::newRow("two notches in one event") << QList<int> {240} << 0.0f;
        QTest::newRow("touchpad: three quarters wait") << QList<int> {30, 30, 30} << -20.0f;
        QTest::newRow("touchpad: four quarters are a notch")
            << QList<int> {30, 30, 30, 30} << -10.0f;
        QTest::newRow("fine wheel: 8 x 15") << QList<int>(8, 15) << -10.0f;
        QTest::newRow("back and forth cancel") << QList<int> {90, -90, 90} << -20.0f;
        QTest::newRow("a turn back after a part-notch") << QList<int> {60, -180} << -30.0f;
    }
    void wheelZoomsLikeClicks()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(float, zoom);
        for (int delta : deltas)
            wheel(delta);
        QCOMPARE(state.zoom, zoom);
        QCOMPARE(state.rotX, 0.0f);
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=%1").arg(double(zoom)));
    }

    // The readout after each key on the focused view, from the start view.
    void keysTurnAndZoom_data()
    {
        QTest::addColumn<KeyList>("keys");
        QTest::addColumn<QStringList>("readouts");
        const int shift = int(Qt::ShiftModifier), keypad = int(Qt::KeypadModifier);
        QTest::newRow("arrows turn by 5 degrees")
            << KeyList {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up}
            << QStringList {"X=0 Y=5 Z=-20", "X=5 Y=5 Z=-20", "X=5 Y=0 Z=-20", "X=5 Y=-5 Z=-20",
                            "X=0 Y=-5 Z=-20"};
        QTest::newRow("Shift: by 1 degree")
            << KeyList {Qt::Key_Right | shift, Qt::Key_Up | shift, Qt::Key_Up | shift,
                        Qt::Key_Right}
            << QStringList {"X=0 Y=1 Z=-20", "X=-1 Y=1 Z=-20", "X=-2 Y=1 Z=-20", "X=-2 Y=6 Z=-20"};
        QTest::newRow("+ and - zoom by a wheel notch")
            << KeyList {Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Minus}
            << QStringList {"X=0 Y=0 Z=-10", "X=0 Y=0 Z=0", "X=0 Y=0 Z=-10"};
        QTest::newRow("the keypad's, Shift+= and =")
            << KeyList {Qt::Key_Minus | keypad, Qt::Key_Minus | keypad, Qt::Key_Plus | keypad,
                        Qt::Key_Plus | shift, Qt::Key_Equal}
            << QStringList {"X=0 Y=0 Z=-30", "X=0 Y=0 Z=-40", "X=0 Y=0 Z=-30", "X=0 Y=0 Z=-20",
                            "X=0 Y=0 Z=-10"};
        QTest::newRow("keypad arrows (Num Lock off)")
            << KeyList {Qt::Key_Down | keypad, Qt::Key_Right | keypad}
            << QStringList {"X=5 Y=0 Z=-20", "X=5 Y=5 Z=-20"};
        QTest::newRow("R after keys: the start view")
            << KeyList {Qt::Key_Right, Qt::Key_Plus, Qt::Key_R}
            << QStringList {"X=0 Y=5 Z=-20", "X=0 Y=5 Z=-10", "X=0 Y=0 Z=-20"};
        QTest::newRow("Ctrl and Alt leave them alone")
            << KeyList {Qt::Key_Right | int(Qt::ControlModifier),
                        Qt::Key_Plus | int(Qt::AltModifier)}
            << QStringList {"X=0 Y=0 Z=-20", "X=0 Y=0 Z=-20"};
    }
    void keysTurnAndZoom()
    {
        QFETCH(KeyList, keys);
        QFETCH(QStringList, readouts);
        view()->setFocus();
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=-20"));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            press(keys[i]);
            QCOMPARE(window->focusWidget(), view());
            QCOMPARE(window->statusText(2), readouts[i]); // at once, not at the next tick
        }
    }

    // A key turns as the pointer would, moving that far; its angles stay until the pointer
    // moves over the view again.
    void keyAnglesAreThePointers()
    {
        showRandomFrame();
        view()->setFocus();
        pointerOverView(true);
        moveTo(QPointF(305, 95));
        const QImage pointer = picture();
        window->Timer1Timer();
        QCOMPARE(window->statusText(2), QString("X=-161 Y=49 Z=-20"));
        moveTo(QPointF(300, 100));
        window->Timer1Timer();
        QCOMPARE(window->statusText(2), QString("X=-156 Y=44 Z=-20"));
        press(Qt::Key_Right);
        press(Qt::Key_Up);
        QCOMPARE(window->statusText(2), QString("X=-161 Y=49 Z=-20"));
        QCOMPARE(picture(), pointer);

        // The help card showing, the refresh: the keys' angles stay.
        press(Qt::Key_H);
        window->Timer1Timer();
        QCOMPARE(window->statusText(2), QString("X=-161 Y=49 Z=-20"));
        moveTo(QPointF(301, 100));
        QCOMPARE(state.rotX, -156.0f);
        QCOMPARE(state.rotY, 45.0f);
    }

    // The arrows are the focused control's, unless that is the view: a button's focus moves,
    // a slider steps, the port list keeps them.
    void arrowsBelongToTheFocusedControl_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<float>("zoomAfterPlus");
        QTest::newRow("a button") << "btnLoad" << -10.0f;
        QTest::newRow("a slider") << "trbHeight" << -10.0f;
        QTest::newRow("the check box") << "chkImage" << -10.0f;
        // Its search takes every character typed.
        QTest::newRow("the port list") << "cmbPort" << -20.0f;
    }
    void arrowsBelongToTheFocusedControl()
    {
        QFETCH(QString, focus);
        QFETCH(float, zoomAfterPlus);
        control<QWidget>(focus.toLatin1().constData())->setFocus();
        for (int key :
             KeyList {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right | int(Qt::ShiftModifier)}) {
            pointerOverView(true);
            press(key);
        }
        QCOMPARE(state.rotX, 0.0f);
        QCOMPARE(state.rotY, 0.0f);
        // + and - act with the pointer over the view, as R and C do.
        pointerOverView(true);
        press(Qt::Key_Plus);
        QCOMPARE(state.zoom, zoomAfterPlus);
    }

    // Escape over the view hides the notes over it (the help card, a notice); the movie's
    // line stays.
    void escapeHidesTheNotes()
    {
        auto *help = control<ViewOverlay>("helpOverlay");
        auto *line = control<ViewOverlay>("moviePositionOverlay");
        auto *saved = control<ViewOverlay>("viewSavedNotice");
        viewKey(Qt::Key_H);
        line->showText("live_3.kvr · 4 / 13 · 1×");
        saved->showTextFor("View saved as view_0.png", 60000);
        QVERIFY(help->isVisible() && saved->isVisible());
        press(Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        QVERIFY(!saved->isVisible());
        QVERIFY(line->isVisible());
        // The pointer over the view will do, as for H.
        control<QWidget>("btnMov")->setFocus();
        pointerOverView(true);
        press(Qt::Key_H);
        QVERIFY(help->isVisible());
        pointerOverView(true);
        press(Qt::Key_Escape);
        QVERIFY(!help->isVisible());
    }

    void resetGivesTheStartPicture()
    {
        showRandomFrame();
        const QImage start = picture();
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 100),
                         view()->mapToGlobal(QPointF(300, 100)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
        wheel(120);
        wheel(120);
        QCOMPARE(state.zoom, 0.0f);
        QVERIFY(picture() != start);

        viewKey(Qt::Key_R);
        QCOMPARE(state.rotX, 0.0f);
        QCOMPARE(state.rotY, 0.0f);
        QCOMPARE(state.zoom, -20.0f);
        QCOMPARE(picture(), start);
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=-20"));

        // Auto-rotation keeps running, from the start view.
        QTest::mouseClick(control<QPushButton>("btnTmr"), Qt::LeftButton);
        QTRY_VERIFY(state.rotX >= 2.0f);
        viewKey(Qt::Key_R);
        QVERIFY(state.rotX < 2.0f);
        QVERIFY(state.autoRotate);
        QVERIFY(control<QTimer>("Timer2")->isActive());
    }

    void colourMapAndBack()
    {
        state.brightDivisor = 2; // every point a visible grey, none black
        showRandomFrame();
        const QImage grey = picture(); // and the refresh has nothing new to draw
        QCOMPARE(countOf(grey, isColoured), 0);

        viewKey(Qt::Key_C);
        QVERIFY(state.colourMap);
        QSignalSpy paints(window->view(), &OpenGLAPPanel::glPaint);
        // The next refresh draws the view again: at once, or at the end of the screen's refresh
        // interval when the window was composed just before. Other programs' windows on the
        // same display may expose the view and have it drawn more often.
        window->Timer1Timer();
        QTRY_VERIFY(paints.count() >= 1);
        const QImage coloured = picture();
        QVERIFY2(countOf(coloured, isColoured) > 10000,
                 qPrintable(QString::number(countOf(coloured, isColoured))));
        // The points stay where they were; the axes too.
        QCOMPARE(maskOf(coloured, isPoint), maskOf(grey, isPoint));
        QCOMPARE(maskOf(coloured, isAxis), maskOf(grey, isAxis));

        viewKey(Qt::Key_C);
        QVERIFY(!state.colourMap);
        QCOMPARE(picture(), grey);
    }

    void keysActOnlyWhereTheyBelong_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("pointerInside");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("acts");
        QTest::newRow("view focused, pointer away") << "OpenGLAPPanel1" << false << 0 << true;
        QTest::newRow("pointer over the view, a button focused") << "btnMov" << true << 0 << true;
        QTest::newRow("pointer over the view, a slider focused") << "trbPoint" << true << 0 << true;
        QTest::newRow("with Shift") << "OpenGLAPPanel1" << false << int(Qt::ShiftModifier) << true;
        QTest::newRow("neither") << "btnMov" << false << 0 << false;
        QTest::newRow("port list focused, pointer over the view")
            << "cmbPort" << true << 0 << false;
        QTest::newRow("with Ctrl") << "OpenGLAPPanel1" << true << int(Qt::ControlModifier) << false;
    }
    void keysActOnlyWhereTheyBelong()
    {
        QFETCH(QString, focus);
        QFETCH(bool, pointerInside);
        QFETCH(int, modifiers);
        QFETCH(bool, acts);
        auto *target = control<QWidget>(focus.toLatin1().constData());
        auto *help = control<ViewOverlay>("helpOverlay");
        state.rotX = 30.0f;
        state.rotY = -40.0f;
        state.zoom = 10.0f;
        target->setFocus();
        QCOMPARE(window->focusWidget(), target);
        auto *histogram = control<HistogramOverlay>("histogramOverlay");
        for (Qt::Key key : {Qt::Key_R, Qt::Key_C, Qt::Key_H, Qt::Key_V, Qt::Key_I, Qt::Key_L}) {
            pointerOverView(pointerInside);
            QTest::keyClick(target, key, Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(state.zoom, acts ? -20.0f : 10.0f);
        QCOMPARE(state.rotX, acts ? 0.0f : 30.0f);
        QCOMPARE(state.colourMap, acts);
        QCOMPARE(help->isVisible(), acts);
        QCOMPARE(state.flatImage, acts);
        QCOMPARE(histogram->isVisible(), acts);
        QCOMPARE(histogram->logScale(), acts);
    }

    void portListAndSlidersKeepTheirKeys()
    {
        state.zoom = 10.0f;
        auto *ports = control<QComboBox>("cmbPort");
        ports->setFocus();
        pointerOverView(true);
        QTest::keyClicks(ports, "COM3");
        QCOMPARE(ports->currentText(), QString("COM3"));
        QTest::keyClick(ports, Qt::Key_R);
        QTest::keyClick(ports, Qt::Key_C);
        QCOMPARE(state.zoom, 10.0f);
        QVERIFY(!state.colourMap);

        auto *slider = control<QSlider>("trbPoint");
        slider->setFocus();
        pointerOverView(true);
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(state.pointSize, 2);
        QCOMPARE(state.zoom, 10.0f);
    }

    // Space with the pointer over a loaded movie pauses and plays it, as P does, whatever
    // control has the keyboard; the control does nothing with it. Without a movie it stays the
    // control's (a button's click).
    void spaceOverTheViewIsTheMovies_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("movie");
        for (const char *name : {"btnStart", "btnCapt", "btnLoad", "btnMov", "btnTmr", "chkImage",
                                 "cmbPort", "trbPoint", "OpenGLAPPanel1"})
            QTest::newRow(name) << QString(name) << true;
        QTest::newRow("no movie: the button's") << "btnTmr" << false;
    }
    void spaceOverTheViewIsTheMovies()
    {
        QFETCH(QString, focus);
        QFETCH(bool, movie);
        QTemporaryDir work;
        if (movie)
            playMovie(work);
        const int dialogs = prompts.dialogs.size();
        auto *target = control<QWidget>(focus.toLatin1().constData());
        target->setFocus();
        pointerOverView(true);
        QTest::keyClick(target, Qt::Key_Space);
        if (!movie) {
            QVERIFY(state.autoRotate); // the button was clicked
            return;
        }
        QVERIFY(moviePaused());
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY(!moviePaused());
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY(moviePaused());
        // No control acted on it.
        QVERIFY(state.moviePlaying);
        QVERIFY(!state.portOpen && !state.autoRotate);
        QCOMPARE(prompts.dialogs.size(), dialogs);
        QVERIFY(prompts.notices.isEmpty() && prompts.errors.isEmpty());
        QVERIFY(!QFile::exists(work.filePath("frozen_0.kvr")));
        QVERIFY(!control<QCheckBox>("chkImage")->isChecked());
        QVERIFY(!control<QComboBox>("cmbPort")->view()->isVisible());
        QCOMPARE(window->focusWidget(), target);
    }

    // A click that gives the view the keyboard does only that; the clicks after it zoom.
    void aFocusingClickDoesNotZoom_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("button");
        QTest::addColumn<float>("firstZoom"); // after the first click
        for (const char *name : {"btnMov", "chkImage", "cmbPort", "trbPoint"})
            QTest::newRow(name) << QString(name) << int(Qt::LeftButton) << -20.0f;
        QTest::newRow("right button") << "btnTmr" << int(Qt::RightButton) << -20.0f;
        QTest::newRow("the view has the keyboard already")
            << "OpenGLAPPanel1" << int(Qt::LeftButton) << -10.0f;
    }
    void aFocusingClickDoesNotZoom()
    {
        QFETCH(QString, focus);
        QFETCH(int, button);
        QFETCH(float, firstZoom);
        window->activateWindow(); // focus changes reach only the active window
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        control<QWidget>(focus.toLatin1().constData())->setFocus();
        const QPoint at(256, 256);
        QTest::mouseClick(view(), Qt::MouseButton(button), {}, at);
        QVERIFY(view()->hasFocus());
        QCOMPARE(state.zoom, firstZoom);
        QTest::mouseClick(view(), Qt::MouseButton(button), {}, at);
        QCOMPARE(state.zoom, firstZoom + (button == Qt::LeftButton ? 10.0f : -10.0f));
    }

    void helpShowsAndHides()
    {
        auto *help = control<ViewOverlay>("helpOverlay");
        QVERIFY(!help->isVisible());
        viewKey(Qt::Key_H);
        QVERIFY(help->isVisible());
        QVERIFY(help->text().contains("wheel"));
        // In the view's upper right corner, clear of the middle where the relief is and of the
        // lower corners, where the movie's line and the Ctrl+S note appear.
        const QRect card = help->geometry();
        QVERIFY(view()->rect().contains(card));
        QVERIFY(view()->width() - card.right() < 30 && card.top() < 30);
        QVERIFY(!card.contains(view()->rect().center()));
        viewKey(Qt::Key_H);
        QVERIFY(!help->isVisible());
        viewKey(Qt::Key_F1);
        QVERIFY(help->isVisible());
        viewKey(Qt::Key_F1);
        QVERIFY(!help->isVisible());
    }
};

QTEST_MAIN(TestViewKeys)
#include "tst_viewkeys.moc"
