#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

// When the window draws: a changed picture at once, an unchanged one never, and under a flood
// of frames no more composes than the screen shows, the latest frame last.
class TestPaintRule : public QObject, public WindowUnderTest
{
    Q_OBJECT

    static std::string frame(char value) { return std::string(15744, value); }

    // Past the end of any interval that a compose before the call may have started, and of
    // any drawing still due (a late exposure on a loaded machine): until 200 ms pass without a
    // drawing, for 5 s at most.
    void settle()
    {
        QSignalSpy paints(window->view(), &OpenGLAPPanel::glPaint);
        QElapsedTimer waited;
        waited.start();
        qsizetype seen = -1;
        while (seen != paints.count() && waited.elapsed() < 5000) {
            seen = paints.count();
            QTest::qWait(200);
        }
    }

private slots:
    void init()
    {
        QVERIFY(openWindow());
        settle();
    }
    void cleanup() { window.reset(); }

    // Before the handler returns, or at the end of the refresh interval when something else
    // (a status text) had the window composed just before.
    void liveFrameIsDrawnAndShown()
    {
        QSignalSpy paints(window->view(), &OpenGLAPPanel::glPaint);
        QSignalSpy shown(window->view(), &OpenGLAPPanel::frameSwapped);
        window->VaCapture1Message(frame(40));
        QTRY_COMPARE(paints.count(), 1);
        QTRY_COMPARE(shown.count(), 1);
    }

    void unchangedPictureIsNotDrawnAgain()
    {
        window->VaCapture1Message(frame(40));
        settle();
        QSignalSpy paints(window->view(), &OpenGLAPPanel::glPaint);
        for (int i = 0; i < 5; ++i)
            window->Timer1Timer();
        QTest::qWait(150); // several refresh ticks of its own too
        QCOMPARE(paints.count(), 0);

        state.rotX = 30; // a change: the next refresh draws it, once
        window->Timer1Timer();
        QTRY_COMPARE(paints.count(), 1);
        QTest::qWait(100);
        QCOMPARE(paints.count(), 1);
    }

    void floodIsDrawnOncePerRefreshLatestLast()
    {
        QSignalSpy paints(window->view(), &OpenGLAPPanel::glPaint);
        QSignalSpy composes(window->view(), &OpenGLAPPanel::frameSwapped);
        const double hz
            = window->screen()->refreshRate() > 0 ? window->screen()->refreshRate() : 60;
        QElapsedTimer clock;
        clock.start();
        constexpr int kFrames = 400;
        for (int i = 0; i < kFrames; ++i) {
            window->VaCapture1Message(frame(char(1 + i % 100)));
            if (i % 4 == 3)
                QCoreApplication::processEvents(); // a batch of four frames per turn
        }
        const double elapsedMs = double(clock.elapsed());
        // One compose per refresh interval at most, and one more for the held last frame.
        const int allowed = int(elapsedMs * hz / 1000.0) + 2;
        QVERIFY2(composes.count() <= allowed,
                 qPrintable(
                     QStringLiteral("%1 composes in %2 ms").arg(composes.count()).arg(elapsedMs)));
        QVERIFY(paints.count() < kFrames / 4);
        // The last frame is drawn by the end of the held interval: nothing is left to draw.
        settle();
        QSignalSpy more(window->view(), &OpenGLAPPanel::glPaint);
        window->Timer1Timer();
        QCOMPARE(more.count(), 0);
    }
};

QTEST_MAIN(TestPaintRule)
#include "tst_paintrule.moc"
