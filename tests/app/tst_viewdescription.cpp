/*
 * Checks ViewDescription's describe, which turns a Facts record into the sentences read out for
 * the view, and name, which gives the view's name. Each row copies an earlier Facts and changes a
 * few fields, so it isolates one case: the source and where it is, the turn and zoom,
 * auto-rotation, a movie's loaded, paused and position line, and the flat image.
 */
#include "app/ViewDescription.h"

#include <QTest>

using ViewDescription::Facts;
using ViewDescription::Source;

// Lets Facts travel in a QTest data column, which QFETCH needs.
Q_DECLARE_METATYPE(Facts)

// What a screen reader hears of the view, for each source and state.
class TestViewDescription : public QObject
{
    Q_OBJECT

private slots:
    void describes_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<QString>("text");

        Facts start;
        // A default Facts is at rest: angles 0, zoom -20 and auto-rotation off. The expected
        // distances read as 200 minus the zoom, 220 here.
        QTest::newRow("at start") << start
                                  << "Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. "
                                     "No frame, only the axes. Auto-rotation off.";

        Facts live = start;
        live.source = Source::Live;
        live.where = "ttyUSB0";
        live.rotX = -156;
        live.rotY = 49.5f;
        live.zoom = 10;
        live.autoRotate = true;
        QTest::newRow("live, turned, nearer, spinning")
            << live
            << "Turned X=-156 Y=49.5 degrees, zoom Z=10, 190 units from the eye. Live frame "
               "from ttyUSB0. Auto-rotation on.";

        Facts file = start;
        file.source = Source::File;
        file.where = "frozen_0.kvr";
        file.zoom = 200;
        // At zoom 200 the distance, 200 minus 200, is no longer ahead, so the text says behind the
        // eye instead of a number.
        QTest::newRow("a file, zoomed up to the eye")
            << file
            << "Turned X=0 Y=0 degrees, zoom Z=200, behind the eye. Frame file frozen_0.kvr. "
               "Auto-rotation off.";

        Facts playing = start;
        playing.source = Source::Movie;
        playing.where = "live_3.kvr";
        playing.movieLoaded = true;
        playing.moviePosition = "live_3.kvr · 4 / 13 · 2×";
        QTest::newRow("a movie playing")
            << playing
            << "Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. Movie frame "
               "live_3.kvr. Auto-rotation off. Movie playing: 4 / 13, 2×.";

        Facts paused = playing;
        paused.moviePaused = true;
        paused.moviePosition = "live_3.kvr · 4 / 13 · paused · 1× · 3 missing";
        // Only the position line's count, speed and missing part are read out; its file name and
        // the word paused are dropped, since the sentence already names both.
        QTest::newRow("a movie paused, files missing")
            << paused
            << "Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. Movie frame "
               "live_3.kvr. Auto-rotation off. Movie paused: 4 / 13, 1×, 3 missing.";

        Facts unloaded = playing;
        unloaded.movieLoaded = false;
        unloaded.moviePosition.clear();
        // Without a loaded movie the movie sentence goes, though the source still says Movie
        // frame.
        QTest::newRow("the last frame of a stopped movie")
            << unloaded
            << "Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. Movie frame "
               "live_3.kvr. Auto-rotation off.";

        Facts flat = file;
        flat.flatImage = true;
        QTest::newRow("the flat image: no turn, no distance")
            << flat << "Frame file frozen_0.kvr. Auto-rotation off.";

        Facts noLine = playing;
        noLine.moviePosition.clear();
        // An empty position line still gives the movie sentence, only without its details.
        QTest::newRow("a movie before its first line")
            << noLine
            << "Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. Movie frame "
               "live_3.kvr. Auto-rotation off. Movie playing.";
    }
    void describes()
    {
        QFETCH(Facts, facts);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ViewDescription::describe(facts)), text);
    }

    void name()
    {
        // Without an argument the name is the relief's; true asks for the flat image's.
        QCOMPARE(ViewDescription::name(), std::string("Relief view"));
        QCOMPARE(ViewDescription::name(true), std::string("Flat image"));
    }
};

QTEST_APPLESS_MAIN(TestViewDescription)
#include "tst_viewdescription.moc"
