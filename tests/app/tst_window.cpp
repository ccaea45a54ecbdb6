#include "app/HandlerGuard.h"
#include "app/PortComboBox.h"
#include "app/StatusPanel.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QAbstractItemView>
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

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The first row of a widget's picture, within rect, that holds text: a pixel far brighter
// than the dark panel behind it.
std::optional<int> firstInkRow(const QImage &picture, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qGray(picture.pixel(x, y)) > 140)
                return y;
        }
    }
    return std::nullopt;
}

double meanGrey(const QImage &picture)
{
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            sum += qGray(picture.pixel(x, y));
    }
    return sum / (double(picture.width()) * picture.height());
}

} // namespace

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

    // The four panels fit the bar, in their order, at every width: 0 to 2 their usual 150
    // pixels when there is room, the last one up to the bar's right edge, every text whole.
    void statusPanelsFitTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("portText");
        QTest::newRow("design width") << 595 << "COM1, 115200, 8, None,1";
        QTest::newRow("design width, waiting") << 595 << "ttyUSB0: waiting for the camera";
        QTest::newRow("wider") << 760 << "COM4, 115200, 8, None,1";
        QTest::newRow("maximised") << 1366 << "ttyACM0, 115200, 8, None,1";
    }
    void statusPanelsFitTheWindow()
    {
        QFETCH(int, width);
        QFETCH(QString, portText);
        StatusPanel *panels[4];
        for (int i = 0; i < 4; ++i)
            panels[i] = control<StatusPanel>(qPrintable(QString("statusPanel%1").arg(i)));
        panels[1]->setText(portText);
        panels[2]->setText("X=-256 Y=-256 Z=-1020");
        panels[3]->setText("Frame: 10000");
        window->resize(width, window->height());
        const auto *bar = control<QStatusBar>("sStatusBar1");
        QTRY_COMPARE(bar->width(), width);
        // The bar lays its panels out when its own events run.
        QTRY_VERIFY(panels[3]->geometry().right() >= bar->width() - 4);
        QTRY_VERIFY(panels[1]->width() >= panels[1]->sizeHint().width());
        for (int i = 0; i < 4; ++i) {
            const QRect r = panels[i]->geometry();
            QVERIFY2(r.left() >= 0 && r.right() < bar->width(),
                     qPrintable(QString("panel %1 at %2..%3").arg(i).arg(r.left()).arg(r.right())));
            if (i > 0)
                QVERIFY(r.left() > panels[i - 1]->geometry().right());
            if (i > 0 && i < 3)
                QVERIFY(r.width() >= 150);
            QCOMPARE(panels[i]->shownText(), panels[i]->text());
        }
        QCOMPARE(bar->geometry().right(), window->width() - 1);
    }

    // A text too long for its panel ends in "…"; the panel keeps the whole text.
    void statusPanelElidesWhatDoesNotFit()
    {
        auto *panel = control<StatusPanel>("statusPanel3");
        const QString longText = QString("Frame: ") + QString(200, QChar('9'));
        panel->setText(longText);
        QCOMPARE(panel->text(), longText);
        QTRY_VERIFY(panel->shownText().endsWith(QChar(0x2026)));
        QVERIFY(longText.startsWith(panel->shownText().chopped(1)));
        QVERIFY(control<QStatusBar>("sStatusBar1")->width() == window->width());
    }

    // The closed port box shows a name whole or ends it in "…", with the whole name and the
    // device's details in its tooltip; it takes the room the start button does not need.
    void portBoxShowsNamesWholeOrElided()
    {
        auto *box = control<PortComboBox>("cmbPort");
        const QRect button = control<QPushButton>("btnStart")->geometry();
        QVERIFY(box->geometry().right() < button.left());
        QCOMPARE(button.right(), 71 + 203 - 1); // the button's right edge stays
        QVERIFY(box->width() >= 57);
        QCOMPARE(box->shownText(), QString("COM1"));
        QVERIFY2(box->toolTip().startsWith("COM1\n/dev/ttyS0\nthe standard serial port"),
                 qPrintable(box->toolTip())); // where COM1 leads

        const QString shortName = "ttyUSB0";
        const QString longName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        const QString details = "/dev/ttyUSB0\nFT232R USB UART \u00b7 FTDI";
        for (const QString &name : {shortName, longName}) {
            box->addItem(name, "/dev/ttyUSB0");
            box->setItemData(box->count() - 1, details, Qt::ToolTipRole);
        }
        box->setCurrentIndex(box->count() - 2);
        QCOMPARE(box->shownText(), shortName);
        QCOMPARE(box->toolTip(), shortName + "\n" + details);

        box->setCurrentIndex(box->count() - 1);
        const QString shown = box->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && longName.startsWith(shown.chopped(1)),
                 qPrintable(shown));
        QCOMPARE(box->toolTip(), longName + "\n" + details);
        // The details change under the same row: the tooltip follows.
        box->setItemData(box->count() - 1, "/dev/ttyUSB1", Qt::ToolTipRole);
        QCOMPARE(box->toolTip(), longName + "\n/dev/ttyUSB1");

        // The closed box keeps its light colour; the list it opens is as dark as the window.
        QVERIFY(meanGrey(box->grab().toImage()) > 160);
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        const double popup = meanGrey(box->view()->viewport()->grab().toImage());
        box->hidePopup();
        QVERIFY2(popup < 100, qPrintable(QString::number(popup)));
    }

    // Each slider's value stands on the same line as its caption, at the design size and
    // enlarged: the first row of text in both starts at the same height on the screen.
    void sliderValuesLineUpWithCaptions()
    {
        auto *panel = control<QWidget>("sPanel3");
        for (const QSize size : {window->size(), QSize(900, 800)}) {
            window->resize(size);
            QTRY_COMPARE(window->size(), size);
            const QImage picture = panel->grab().toImage();
            const qreal ratio = picture.devicePixelRatio();
            for (const auto &[caption, value] :
                 {std::pair {"sLabel1", "lblSize"}, std::pair {"sLabel2", "lblHeight"},
                  std::pair {"sLabel3", "lblBright"}}) {
                const auto inPicture = [&](const char *name) {
                    const QRect r = control<QLabel>(name)->geometry();
                    return QRect((r.topLeft() * ratio), (r.size() * ratio));
                };
                const std::optional<int> captionRow = firstInkRow(picture, inPicture(caption));
                const std::optional<int> valueRow = firstInkRow(picture, inPicture(value));
                QVERIFY(captionRow && valueRow);
                // A caption's tall letters may reach a pixel above a digit.
                QVERIFY2(std::abs(*captionRow - *valueRow) <= int(ratio),
                         qPrintable(QString("%1 at %2, %3 at %4")
                                        .arg(caption)
                                        .arg(*captionRow)
                                        .arg(value)
                                        .arg(*valueRow)));
            }
        }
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
