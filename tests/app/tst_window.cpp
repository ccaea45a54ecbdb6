#include "app/HandlerGuard.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <stdexcept>
#include <utility>

class TestWindow : public QObject, protected WindowUnderTest
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(openWindow()); }
    void cleanup() { window.reset(); }

    void startUpTexts()
    {
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QCOMPARE(window->size(), QSize(595, 775));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(window->statusText(3), QString("No frames loaded"));
        QCOMPARE(control<QLabel>("lblSize")->text(), QString("1"));
        QCOMPARE(control<QLabel>("lblHeight")->text(), QString("50"));
        QCOMPARE(control<QLabel>("lblBright")->text(), QString("1"));
        QCOMPARE(control<QPushButton>("btnStart")->text(), QString("&Open Port and Start Camera"));
        QCOMPARE(control<QPushButton>("btnCapt")->text(), QString("&Capture Frozen Image"));
        QCOMPARE(control<QPushButton>("btnLoad")->text(), QString("&Load Image "));
        QCOMPARE(control<QPushButton>("btnMov")->text(), QString("Load &Movie"));
        QCOMPARE(control<QPushButton>("btnTmr")->text(), QString("&Enable Auto Rotation"));
        QCOMPARE(control<QCheckBox>("chkImage")->text(), QString("Capture Live Stream"));
        QVERIFY(!control<QCheckBox>("chkImage")->isChecked());
        QCOMPARE(control<QComboBox>("cmbPort")->currentText(), QString("COM1"));
        // COM1 ... COM4 first; the system's serial devices, if any, follow them.
        QVERIFY(control<QComboBox>("cmbPort")->count() >= 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(control<QComboBox>("cmbPort")->itemText(i),
                     QStringLiteral("COM%1").arg(i + 1));
        QCOMPARE(window->focusWidget(), control<QPushButton>("btnMov"));
        QCOMPARE(window->imagePresent, false);
        QVERIFY(control<QTimer>("Timer1")->isActive());
        QVERIFY(!control<QTimer>("Timer2")->isActive());
        // "READY..." stands until the first refresh tick, then the readout takes over.
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=-20"));
    }

    // On a low screen only the view gets shorter; every other control keeps its size and its
    // place relative to the bottom edge. Enlarged, the sliders stretch with their panel and
    // the value labels stay beside them.
    void windowFitsALowScreenAndStretches()
    {
        const auto rect = [&](const char *name) { return control<QWidget>(name)->geometry(); };
        const QStringList fixed {"sPanel2",   "sPanel3",   "cmbPort", "btnStart",  "btnCapt",
                                 "btnLoad",   "btnMov",    "btnTmr",  "chkImage",  "trbPoint",
                                 "trbHeight", "trbBright", "lblSize", "lblHeight", "lblBright"};
        QMap<QString, QRect> design;
        for (const QString &name : fixed)
            design.insert(name, rect(name.toLatin1().constData()));
        QCOMPARE(rect("sPanel1"), QRect(8, 3, 579, 579));

        window->fitToScreen(QRect(0, 0, 1366, 768)); // no frame known here: 36 px assumed
        QCOMPARE(window->size(), QSize(595, 732));
        QCOMPARE(window->minimumSize(), QSize(595, 732));
        QCOMPARE(rect("sPanel1"), QRect(8, 3, 579, 536));
        QCOMPARE(window->view()->size(), QSize(577, 534));
        for (const QString &name : fixed) {
            const QRect now = rect(name.toLatin1().constData());
            const bool topLevel = name.startsWith("sPanel");
            QCOMPARE(now, topLevel ? design[name].translated(0, -43) : design[name]);
        }
        QCOMPARE(rect("sStatusBar1").bottom(), 731);

        window->resize(900, 800); // enlarged: dx 305
        QCOMPARE(rect("sPanel2").size(), design["sPanel2"].size());
        QCOMPARE(rect("sPanel3").width(), 289 + 305);
        for (const auto &[slider, label] :
             {std::pair {"trbPoint", "lblSize"}, std::pair {"trbHeight", "lblHeight"},
              std::pair {"trbBright", "lblBright"}}) {
            QCOMPARE(rect(slider).width(), 182 + 305);
            QCOMPARE(rect(label).right() - rect(slider).right(),
                     design[label].right() - design[slider].right());
        }
    }

    // Every caption, label and status text fits its control in the font this machine
    // resolves for the window: a missing narrow face fails here instead of clipping text.
    void everyTextFitsItsControl()
    {
        QStringList clipped;
        const auto check = [&](const QWidget *control, const QString &text, int room) {
            const int needed = control->fontMetrics().horizontalAdvance(text);
            if (needed > room)
                clipped << QStringLiteral("%1 \"%2\": %3 px for %4 px of text (font %5)")
                               .arg(control->objectName(), text)
                               .arg(room)
                               .arg(needed)
                               .arg(QFontInfo(control->font()).family());
        };
        const auto withoutMnemonic = [](QString text) { return text.remove(QLatin1Char('&')); };
        const auto buttonRoom = [](const QPushButton *button) {
            QStyleOptionButton option;
            option.initFrom(button);
            return button->style()
                ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                .width();
        };
        for (const QPushButton *button : window->findChildren<QPushButton *>())
            check(button, withoutMnemonic(button->text()), buttonRoom(button));
        // The other caption of each two-way button.
        for (const auto &[name, text] :
             {std::pair {"btnStart", "Stop Camera and Close Port"},
              std::pair {"btnTmr", "Disable Auto Rotation"}, std::pair {"btnMov", "Stop Movie"}}) {
            const QPushButton *button = control<QPushButton>(name);
            check(button, QString::fromLatin1(text), buttonRoom(button));
        }
        for (const QCheckBox *box : window->findChildren<QCheckBox *>()) {
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect contents
                = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            check(box, box->text(), box->width() - contents.left());
        }
        auto *port = control<QComboBox>("cmbPort");
        QStyleOptionComboBox comboOption;
        comboOption.initFrom(port);
        const int field = port->style()
                              ->subControlRect(QStyle::CC_ComboBox, &comboOption,
                                               QStyle::SC_ComboBoxEditField, port)
                              .width();
        for (int i = 0; i < 4; ++i)
            check(port, port->itemText(i), field);
        for (const char *name :
             {"sLabel1", "sLabel2", "sLabel3", "lblSize", "lblHeight", "lblBright"}) {
            const QLabel *label = control<QLabel>(name);
            check(label, label->text(), label->contentsRect().width());
        }
        // The status panels, with the longest texts each shows.
        const QStringList panelTexts[] = {
            {window->statusText(0)},
            {"Port Closed", "COM4, 115200, 8, None,1"},
            {"READY...", "X=-256 Y=-256 Z=-20"},
            {"No frames loaded", "Frame: 99999"},
        };
        for (int i = 0; i < 4; ++i) {
            const auto *panel = control<QLabel>(qPrintable(QStringLiteral("statusPanel%1").arg(i)));
            for (const QString &text : panelTexts[i])
                check(panel, text, panel->contentsRect().width());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    void slidersSetStateAndLabels_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::newRow("point size") << "trbPoint"
                                    << "lblSize" << 1 << 10;
        QTest::newRow("height ratio") << "trbHeight"
                                      << "lblHeight" << 1 << 50;
        QTest::newRow("darkness") << "trbBright"
                                  << "lblBright" << 1 << 5;
    }
    void slidersSetStateAndLabels()
    {
        QFETCH(QString, slider);
        QFETCH(QString, label);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        auto *s = control<QSlider>(slider.toLatin1().constData());
        auto *l = control<QLabel>(label.toLatin1().constData());
        QCOMPARE(s->minimum(), minimum);
        QCOMPARE(s->maximum(), maximum);
        const int *field = slider == "trbPoint" ? &state.pointSize
            : slider == "trbHeight"             ? &state.heightRatio
                                                : &state.brightDivisor;
        s->setFocus();
        QTest::keyClick(s, Qt::Key_End);
        QCOMPARE(*field, maximum);
        QCOMPARE(l->text(), QString::number(maximum));
        QTest::keyClick(s, Qt::Key_Home);
        QCOMPARE(*field, minimum); // never 0: the divisors stay valid
        QCOMPARE(l->text(), QString::number(minimum));
    }

    void mouseSetsAbsoluteAngles_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<float>("rotX");
        QTest::addColumn<float>("rotY");
        QTest::newRow("neutral point") << QPoint(256, 256) << 0.0f << 0.0f;
        QTest::newRow("top left") << QPoint(0, 0) << -256.0f << -256.0f;
        QTest::newRow("x and y apart") << QPoint(300, 100) << -156.0f << 44.0f;
    }
    void mouseSetsAbsoluteAngles()
    {
        QFETCH(QPoint, position);
        QFETCH(float, rotX);
        QFETCH(float, rotY);
        state.rotX = 77.0f; // whatever auto-rotation added is discarded
        // Sent to the panel itself: the pointer is shared by every test on the display, and
        // QTest reads a null point as the widget's centre.
        QWidget *view = window->view();
        QMouseEvent move(QEvent::MouseMove, position, view->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QCOMPARE(state.rotX, rotX);
        QCOMPARE(state.rotY, rotY);
    }

    // The view is drawn in a window of its own, held by a container with a window of its own,
    // and a text box over it has one too: what the window system delivers to any of those
    // windows reaches the view, in the view's own pixels.
    void pointerOverTheDrawingReachesTheView()
    {
        QWidget *view = window->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_H); // the help card, over the middle of the view
        QList<QWidget *> over;
        for (QWidget *child : view->findChildren<QWidget *>())
            if (child->isVisible() && child->windowHandle())
                over << child;
        QCOMPARE(over.size(), 2);
        QList<std::pair<QWindow *, QPoint>> targets; // a window and a point in it, in the view
        for (QWidget *child : over) {
            const QPoint at = child->rect().center() - QPoint(5, 7);
            // The window system places a window after the widget has moved.
            QTRY_COMPARE(child->windowHandle()->mapToGlobal(at), child->mapToGlobal(at));
            targets.append({child->windowHandle(), at});
        }
        // The GL window itself lets input through; where it cannot, it passes it on.
        for (QWindow *gl : QGuiApplication::allWindows())
            if (gl->inherits("ViewWindow"))
                targets.append({gl, QPoint(100, 420)});
        QCOMPARE(targets.size(), 3);
        for (const auto &[target, at] : targets) {
            const QPoint inView = view->mapFromGlobal(target->mapToGlobal(at));
            QTest::mouseMove(target, at);
            QTRY_COMPARE(state.rotX, float(inView.y() - 256));
            QCOMPARE(state.rotY, float(inView.x() - 256));
            const float zoom = state.zoom;
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
            QCOMPARE(state.zoom, zoom + 10.0f);
        }
    }

    void mouseButtonsZoom()
    {
        auto *view = window->view();
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(256, 256));
        QCOMPARE(state.zoom, 10.0f);
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=10"));
        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(256, 256));
        QTest::mouseClick(view, Qt::MiddleButton, {}, QPoint(256, 256));
        QCOMPARE(state.zoom, 0.0f);
        // A double click reaches a widget as a press, then a double-click event for the
        // second press: both count.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(256, 256));
        QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(256, 256));
        QCOMPARE(state.zoom, 20.0f);
    }

    void autoRotationWraps_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<float>("end");
        QTest::newRow("0 up to 359") << 0.0f << 359 << 359.0f;
        QTest::newRow("359 wraps to 0") << 0.0f << 360 << 0.0f;
        QTest::newRow("-5 passes 0 and wraps") << -5.0f << 365 << 0.0f;
        QTest::newRow("-5 one tick") << -5.0f << 1 << -4.0f;
        QTest::newRow("360 keeps growing") << 360.0f << 5 << 365.0f;
        QTest::newRow("above 360 never wraps") << 400.0f << 400 << 800.0f;
    }
    void autoRotationWraps()
    {
        QFETCH(float, start);
        QFETCH(int, ticks);
        QFETCH(float, end);
        state.rotX = start;
        state.rotY = start;
        for (int i = 0; i < ticks; ++i)
            window->Timer2Timer();
        QCOMPARE(state.rotX, end);
        QCOMPARE(state.rotY, end);
    }

    void autoRotationButtonRunsTimer2()
    {
        auto *button = control<QPushButton>("btnTmr");
        state.rotX = 358.0f;
        state.rotY = 100.0f;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(state.autoRotate);
        QCOMPARE(button->text(), QString("&Disable Auto Rotation"));
        QVERIFY(control<QTimer>("Timer2")->isActive());
        QTRY_VERIFY(state.rotY >= 103.0f); // ticking
        QTRY_VERIFY(state.rotX < 10.0f); // passed 359 and wrapped
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!state.autoRotate);
        QCOMPARE(button->text(), QString("&Enable Auto Rotation"));
        QVERIFY(!control<QTimer>("Timer2")->isActive());
    }

    void handlerFailuresReachTheErrorDisplay()
    {
        HandlerGuard::run(prompts, [] { throw std::runtime_error("Division by zero"); });
        HandlerGuard::run(prompts, [] { throw 42; });
        QCOMPARE(prompts.errors, QStringList({"Division by zero.", ""}));
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
