#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "app/WindowFit.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"
#include "view/OverlayLayout.h"
#include "view/ViewOverlay.h"
#include "view/ViewOverlays.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QRect toQRect(const OverlayLayout::Rect &r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

} // namespace

// The text boxes over the view, in the window: the help card (H), the movie's line, the Ctrl+S
// note and the silent-port notice. Shown again and again they keep their size; on every view
// the window can have they stay apart, inside the view and off its centre.
class TestOverlays : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;

    ViewOverlay *box(const char *name) const { return control<ViewOverlay>(name); }
    void viewKey(Qt::Key key)
    {
        window->view()->setFocus();
        QTest::keyClick(window->view(), key);
    }
    void playMovie()
    {
        for (int k = 0; k <= 3; ++k) {
            QFile file(dir->filePath(QStringLiteral("live_%1.kvr").arg(k)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(100, char(20 + k))));
        }
        prompts.answers << dir->filePath("live_3.kvr");
        QTest::mouseClick(control<QPushButton>("btnMov"), Qt::LeftButton);
        viewKey(Qt::Key_P); // the line stays as it is
    }
    // Every box there is, at once.
    void showEveryBox(bool notice)
    {
        playMovie();
        viewKey(Qt::Key_H);
        window->actSaveViewExecute();
        // Kept, rather than gone after its few seconds while the view changes size.
        box("viewSavedNotice")->showText(box("viewSavedNotice")->text());
        if (notice)
            box("portNotice")
                ->showText("No data from COM1 (/dev/ttyS0). Is the camera on another port? "
                           "Found: ttyUSB0 (FT232R USB UART)");
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
    }
    // The view's size for the window at this size.
    void resizeView(int width, int height)
    {
        const QSize view = window->view()->size();
        window->resize(window->size() + QSize(width, height) - view);
        QTRY_COMPARE(window->view()->size(), QSize(width, height));
    }
    // Why the boxes shown break the rule, or nothing.
    QString broken() const
    {
        const QWidget *view = window->view();
        const QRect inside
            = view->rect().adjusted(OverlayLayout::kMargin, OverlayLayout::kMargin,
                                    -OverlayLayout::kMargin, -OverlayLayout::kMargin);
        const QRect centre = toQRect(
            OverlayLayout::clearCentre(view->width(), view->height()).grown(OverlayLayout::kGap));
        QList<ViewOverlay *> shown;
        for (ViewOverlay *b : view->findChildren<ViewOverlay *>())
            if (b->isVisible())
                shown << b;
        for (const ViewOverlay *b : shown) {
            const QString at = QStringLiteral("%1 at %2,%3 %4 x %5 on %6 x %7")
                                   .arg(b->objectName())
                                   .arg(b->x())
                                   .arg(b->y())
                                   .arg(b->width())
                                   .arg(b->height())
                                   .arg(view->width())
                                   .arg(view->height());
            if (!inside.contains(b->geometry()))
                return at + " leaves the view";
            if (b->geometry().intersects(centre))
                return at + " covers the centre";
            for (const ViewOverlay *other : shown)
                if (other != b
                    && other->geometry()
                           .adjusted(-OverlayLayout::kGap, -OverlayLayout::kGap,
                                     OverlayLayout::kGap, OverlayLayout::kGap)
                           .intersects(b->geometry()))
                    return at + " overlaps " + other->objectName();
        }
        return {};
    }
    // The height a box's text needs at width, in its type (measured apart: a label's own
    // measure counts the size it was given).
    static int neededHeight(const ViewOverlay *b, int width)
    {
        QLabel measure;
        measure.setStyleSheet(ViewOverlays::styleSheet("QLabel"));
        measure.setMargin(ViewOverlays::kPadding);
        measure.setWordWrap(true);
        measure.setFont(b->font());
        measure.setText(b->text());
        return measure.heightForWidth(width);
    }
    // A box shows all of its text: it was not cut short.
    static bool whole(const ViewOverlay *b) { return neededHeight(b, b->width()) <= b->height(); }

private slots:
    void initTestCase() { previousDir = QDir::currentPath(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        QVERIFY(openWindow());
        // As small as the layout allows, as on Wayland; on X11 the window never gets smaller
        // than it starts on its screen.
        window->setMinimumSize(WindowFit::kSmallestClient.width, WindowFit::kSmallestClient.height);
    }
    void cleanup()
    {
        window.reset();
        QDir::setCurrent(previousDir);
        dir.reset();
    }

    // Shown ten times with the same text, a box keeps its size and place.
    void aBoxShownAgainKeepsItsSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("help card") << "helpOverlay";
        QTest::newRow("movie's line") << "moviePositionOverlay";
        QTest::newRow("Ctrl+S note") << "viewSavedNotice";
        QTest::newRow("port notice") << "portNotice";
    }
    void aBoxShownAgainKeepsItsSize()
    {
        QFETCH(QString, name);
        playMovie();
        const auto showAgain = [&] {
            if (name == "helpOverlay") {
                viewKey(Qt::Key_H);
                if (!box("helpOverlay")->isShown())
                    viewKey(Qt::Key_H);
            } else if (name == "moviePositionOverlay") {
                viewKey(Qt::Key_P);
                viewKey(Qt::Key_P);
            } else if (name == "viewSavedNotice") {
                window->actSaveViewExecute(); // view_0.png ... view_9.png: digits are as wide
            } else {
                box("portNotice")->showText("No data from COM1 (/dev/ttyS0).");
            }
        };
        showAgain();
        ViewOverlay *shown = box(name.toLatin1().constData());
        QVERIFY(shown->isVisible());
        const QRect first = shown->geometry();
        for (int i = 0; i < 9; ++i) {
            showAgain();
            QVERIFY(shown->isVisible());
            QCOMPARE(shown->geometry(), first);
        }
        // And it is as wide as its text on one line needs, no wider.
        QCOMPARE(neededHeight(shown, shown->width()), shown->height());
        QVERIFY(neededHeight(shown, shown->width() - 8) > shown->height());
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
    }

    // The view of a 1366 x 768 screen at 150 % (577 x 279): the help card, the movie's line and
    // the Ctrl+S note all show, whole, apart from each other and off the view's centre.
    void shortViewShowsEveryBoxApart()
    {
        showEveryBox(false);
        resizeView(577, 279);
        QCOMPARE(broken(), QString());
        for (const char *name : {"helpOverlay", "moviePositionOverlay", "viewSavedNotice"}) {
            QVERIFY2(box(name)->isVisible(), name);
            QVERIFY2(whole(box(name)), name);
        }
    }

    // Every size the window can take, every box shown: the rule holds; from the short view
    // above on, every box shows.
    void everyViewKeepsTheBoxesApart()
    {
        showEveryBox(true);
        for (const int width : {577, 800, 1300}) {
            for (int height = WindowFit::kMinViewHeight - 2; height <= 900; height += 23) {
                resizeView(width, height);
                QCOMPARE(broken(), QString());
                if (height >= 279)
                    for (const char *name :
                         {"helpOverlay", "moviePositionOverlay", "viewSavedNotice", "portNotice"})
                        QVERIFY2(
                            box(name)->isVisible(),
                            qPrintable(
                                QStringLiteral("%1 on %2 x %3").arg(name).arg(width).arg(height)));
            }
        }
        // Hidden ones come back once there is room, and the H key hides the card whatever its
        // room.
        viewKey(Qt::Key_H);
        QVERIFY(!box("helpOverlay")->isShown() && !box("helpOverlay")->isVisible());
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
