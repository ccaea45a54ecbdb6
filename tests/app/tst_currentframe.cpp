/*
 * Checks CurrentFrame by feeding it sequences of live frames, loads and movie steps, then reading
 * back frameData, displayBuffer, imagePresent, serial and source. The anonymous-namespace helpers
 * play both sides. readOf builds a buffer as a file read leaves it. saved reads frameData as a C
 * string, the way a frozen save takes it. shows requires the display buffer to hold exactly the
 * given bytes followed only by zeros. Each slot builds its own CurrentFrame, so no state carries
 * over between tests.
 */
#include "app/CurrentFrame.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// What a file read leaves in its buffer: the frame, then zeros.
FrameBuffer readOf(const std::string &frame)
{
    // Value-initialisation zeroes every byte, so everything past the copied frame is zero; callers
    // pass frames no longer than the buffer.
    FrameBuffer read {};
    std::copy(frame.begin(), frame.end(), read.begin());
    return read;
}

std::string saved(const CurrentFrame &frame)
{
    const auto *data = reinterpret_cast<const char *>(frame.frameData());
    // A null frameData reads as the empty string, the same as an empty buffer; startsEmpty checks
    // the pointer itself to tell the two apart.
    return data ? std::string(data) : std::string();
}

// Every byte of displayBuffer from index `from` on is zero.
bool zeroFrom(const CurrentFrame &frame, std::size_t from)
{
    // Dereferenced without a null check; shows tests displayBuffer for null before calling this.
    const FrameBuffer &shown = *frame.displayBuffer();
    // The cast is needed because iterator arithmetic takes a signed offset; from equal to the
    // buffer size gives an empty range, which all_of accepts.
    return std::all_of(shown.begin() + std::ptrdiff_t(from), shown.end(),
                       [](std::uint8_t b) { return b == 0; });
}

bool shows(const CurrentFrame &frame, const std::string &bytes)
{
    // Both halves are needed: memcmp checks only the frame's own bytes, and zeroFrom catches bytes
    // left by an earlier, longer frame. For "ab", bytes 0 and 1 must be 'a' and 'b' and index 2
    // onward must be zero.
    return frame.displayBuffer()
        && std::memcmp(frame.displayBuffer()->data(), bytes.data(), bytes.size()) == 0
        && zeroFrom(frame, bytes.size());
}

} // namespace

// The current frame after each sequence of live frames, loads and movie steps: what frameData
// holds (what a frozen save writes), what the view draws and whether it draws at all.
class TestCurrentFrame : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        const CurrentFrame frame;
        QVERIFY(!frame.frameData());
        QVERIFY(!frame.displayBuffer());
        QVERIFY(!frame.frameBuffer());
        QVERIFY(!frame.imagePresent());
        QVERIFY(frame.frameText().empty());
    }

    void liveFramesFillTheBufferWithZerosPastTheFrame_data()
    {
        QTest::addColumn<int>("before"); // size of the frame shown first
        QTest::addColumn<int>("after");
        // A 15744-byte frame followed by a 3-byte one: indices 3 to 15743 must have been cleared,
        // not kept from the first frame.
        QTest::newRow("longer, then short") << 15744 << 3;
        QTest::newRow("short, then longer") << 5 << 100;
        QTest::newRow("full buffer, then one byte") << 16384 << 1;
        QTest::newRow("one byte, then full buffer") << 1 << 16384;
    }
    void liveFramesFillTheBufferWithZerosPastTheFrame()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        CurrentFrame frame;
        frame.liveFrame(std::string(std::size_t(before), 'a'));
        // Taken after the first frame so the check below proves the second live frame advanced the
        // serial.
        const std::uint64_t serial = frame.serial();
        const std::string second(std::size_t(after), 'b');
        frame.liveFrame(second);
        QVERIFY(shows(frame, second));
        QCOMPARE(frame.frameText(), second);
        // For a live frame, frameData points into frameText's own storage, so a save writes the
        // text itself. After a load it points into frameBuffer instead.
        QCOMPARE(static_cast<const void *>(frame.frameData()),
                 static_cast<const void *>(frame.frameText().c_str()));
        QCOMPARE(saved(frame), second);
        QVERIFY(frame.imagePresent());
        QVERIFY(frame.serial() > serial);
    }

    void aHeldDisplayBufferIsNeverChanged()
    {
        CurrentFrame frame;
        frame.liveFrame("first");
        // Holding the shared pointer keeps the old buffer alive; the next live frame must install
        // a new buffer rather than write into this one.
        const FrameBufferPtr held = frame.displayBuffer();
        frame.liveFrame("x");
        QVERIFY(frame.displayBuffer() != held);
        QCOMPARE(std::string(reinterpret_cast<const char *>(held->data())), std::string("first"));
        QVERIFY(shows(frame, "x"));
    }

    // A live frame arriving while the load's dialog is open does not outlive the load.
    void aLoadReplacesLiveFramesThatCameDuringItsDialog()
    {
        CurrentFrame frame;
        frame.liveFrame("before");
        frame.loadBegun();
        // loadBegun installs an empty buffer, so until the read a save writes nothing, while
        // imagePresent stays true.
        QCOMPARE(saved(frame), std::string()); // an empty new buffer until the read
        QVERIFY(frame.imagePresent()); // the view draws that empty buffer meanwhile
        // A live frame during the dialog takes over frameData for a while; loadRead below must
        // still win.
        frame.liveFrame("during");
        QCOMPARE(saved(frame), std::string("during"));
        frame.loadRead(readOf("loaded"), "loaded.kvr");
        QCOMPARE(saved(frame), std::string("loaded"));
        QVERIFY(shows(frame, "loaded"));
        QVERIFY(frame.imagePresent());
        // frameText is not replaced by a load, so after a load it no longer matches what a save
        // writes; frameData does.
        QCOMPARE(frame.frameText(), std::string("during")); // still the last live frame
        QCOMPARE(static_cast<const void *>(frame.frameData()),
                 static_cast<const void *>(frame.frameBuffer()->data()));
    }

    void cancelledOrFailedLoadsClearTheView_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("liveDuringDialog");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("cancelled, live frame meanwhile") << false << true;
        QTest::newRow("failed") << true << false;
        QTest::newRow("failed, live frame meanwhile") << true << true;
    }
    // In all four combinations the view stops drawing and frameData stays non-null but empty. A
    // later live frame makes it draw again.
    void cancelledOrFailedLoadsClearTheView()
    {
        QFETCH(bool, failed);
        QFETCH(bool, liveDuringDialog);
        CurrentFrame frame;
        frame.liveFrame("shown");
        frame.loadBegun();
        if (liveDuringDialog)
            frame.liveFrame("during");
        if (failed)
            frame.loadFailed();
        else
            frame.loadCancelled();
        QVERIFY(!frame.imagePresent());
        QVERIFY(frame.frameData());
        QCOMPARE(saved(frame), std::string()); // nothing on screen, nothing to save
        frame.liveFrame("next");
        QVERIFY(frame.imagePresent());
        QCOMPARE(saved(frame), std::string("next"));
    }

    // A short live frame after a movie step: the step filled the whole display buffer, and
    // the live frame must not show any of it past its own end.
    void aShortLiveFrameAfterAMovieStepShowsNothingOfTheStep()
    {
        CurrentFrame frame;
        frame.liveFrame("live");
        frame.movieBegun();
        const std::string movieFrame(15744, 'm');
        // A 15744-byte step fills the display buffer far past any short live frame, so the next
        // "ab" must zero indices 2 onward.
        frame.movieStep(readOf(movieFrame), "live_0.kvr", 0);
        QVERIFY(shows(frame, movieFrame));
        frame.liveFrame("ab");
        QVERIFY(shows(frame, "ab"));
        // The second step replaces the live frame, and the live frame after it must clear the
        // step's bytes again.
        frame.movieStep(readOf(movieFrame), "live_1.kvr", 1);
        QCOMPARE(saved(frame), movieFrame);
        frame.liveFrame("cd"); // the movie has stopped; the camera goes on
        QVERIFY(shows(frame, "cd"));
        QCOMPARE(saved(frame), std::string("cd"));
    }

    void aFailedMovieStepKeepsTheFrameOnScreen_data()
    {
        QTest::addColumn<bool>("liveAfterStep");
        QTest::newRow("after a step") << false;
        QTest::newRow("after a live frame") << true;
    }
    void aFailedMovieStepKeepsTheFrameOnScreen()
    {
        QFETCH(bool, liveAfterStep);
        CurrentFrame frame;
        frame.movieBegun();
        QCOMPARE(saved(frame), std::string());
        frame.movieStep(readOf("live_0"), "live_0.kvr", 0);
        QVERIFY(frame.imagePresent());
        const std::string onScreen = liveAfterStep ? "camera" : "live_0";
        if (liveAfterStep)
            frame.liveFrame(onScreen);
        // Captured so the check below proves a failed step leaves the serial unchanged as well as
        // the picture.
        const std::uint64_t serial = frame.serial();
        frame.movieStepFailed();
        QVERIFY(shows(frame, onScreen));
        QCOMPARE(saved(frame), onScreen);
        QVERIFY(frame.imagePresent());
        QCOMPARE(frame.serial(), serial);
    }

    // Where the frame on screen came from, after each sequence: the title, the movie's line and
    // panel 4 follow it, and it always agrees with the picture and what a save writes. A movie
    // step shows its frame, also after a load cancelled during playback.
    void sourceFollowsWhatIsShown_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("onScreen"); // empty: only the axes
        using S = CurrentFrame::Source;
        QTest::newRow("start") << QStringList {} << int(S::None) << ""
                               << "";
        QTest::newRow("a step") << QStringList {"step 2"} << int(S::Movie) << "live_2.kvr"
                                << "frame 2";
        QTest::newRow("a live frame after a step")
            << QStringList {"step 2", "live"} << int(S::Live) << ""
            << "camera";
        QTest::newRow("a load after a step")
            << QStringList {"step 2", "load"} << int(S::File) << "frame.kvr"
            << "loaded";
        QTest::newRow("a cancelled load after a step")
            << QStringList {"step 2", "cancel load"} << int(S::None) << ""
            << "";
        QTest::newRow("a step after a cancelled load")
            << QStringList {"step 2", "cancel load", "step 3"} << int(S::Movie) << "live_3.kvr"
            << "frame 3";
        QTest::newRow("a step after a live frame")
            << QStringList {"step 2", "live", "step 3"} << int(S::Movie) << "live_3.kvr"
            << "frame 3";
        QTest::newRow("a failed step after a live frame")
            << QStringList {"step 2", "live", "failed step"} << int(S::Live) << ""
            << "camera";
        QTest::newRow("a load begun") << QStringList {"step 2", "load begun"} << int(S::None) << ""
                                      << "";
        QTest::newRow("a cancelled movie")
            << QStringList {"load", "cancel movie"} << int(S::None) << ""
            << "";
    }
    void sourceFollowsWhatIsShown()
    {
        QFETCH(QStringList, events);
        QFETCH(int, source);
        QFETCH(QString, file);
        QFETCH(QString, onScreen);
        CurrentFrame frame;
        for (const QString &event : events) {
            if (event.startsWith("step ")) {
                // mid(5) takes the text after "step ". "step 2" gives k = 2, file "live_2.kvr" and
                // contents "frame 2".
                const int k = event.mid(5).toInt();
                frame.movieStep(readOf("frame " + std::to_string(k)),
                                "live_" + std::to_string(k) + ".kvr", k);
            } else if (event == "live") {
                frame.liveFrame("camera");
            } else if (event == "load") {
                // A load is its two calls in order; the read only makes sense after loadBegun.
                frame.loadBegun();
                frame.loadRead(readOf("loaded"), "frame.kvr");
            } else if (event == "cancel load") {
                frame.loadBegun();
                frame.loadCancelled();
            } else if (event == "load begun") {
                frame.loadBegun();
            } else if (event == "cancel movie") {
                frame.movieBegun();
                frame.movieCancelled();
            } else if (event == "failed step") {
                frame.movieStepFailed();
            }
        }
        QCOMPARE(int(frame.source()), source);
        QCOMPARE(QString::fromStdString(frame.shownFile()), file);
        // A cancelled load or movie leaves an existing but empty buffer, so drawing counts only
        // when the first byte is non-zero as well as imagePresent.
        const bool drawn
            = frame.imagePresent() && frame.displayBuffer() && (*frame.displayBuffer())[0] != 0;
        QCOMPARE(drawn, !onScreen.isEmpty());
        // An empty onScreen also demands an empty save, so the picture, source and save cannot
        // disagree.
        QCOMPARE(QString::fromStdString(saved(frame)), onScreen);
        if (drawn)
            QVERIFY(shows(frame, onScreen.toStdString()));
        if (frame.source() == CurrentFrame::Source::Movie)
            QCOMPARE(frame.movieFrame(), file.mid(5, 1).toInt());
    }

    void aCancelledMovieClearsTheView()
    {
        CurrentFrame frame;
        frame.liveFrame("shown");
        frame.movieBegun();
        frame.movieCancelled();
        QVERIFY(!frame.imagePresent());
        QCOMPARE(saved(frame), std::string());
    }

    void aReadWithoutAZeroStillEndsInTheBuffer()
    {
        CurrentFrame frame;
        // Left uninitialised, but fill sets every byte, so the read has no zero anywhere.
        FrameBuffer full;
        full.fill('z');
        frame.loadBegun();
        frame.loadRead(full, "full.kvr");
        // One byte fewer than the buffer comes back, so loadRead keeps the last byte as a
        // terminator. That stops saved from reading past the end.
        QCOMPARE(saved(frame), std::string(kFrameBufferSize - 1, 'z'));
    }
};

// QTEST_APPLESS_MAIN runs without a QApplication; these tests create no widgets.
QTEST_APPLESS_MAIN(TestCurrentFrame)
#include "tst_currentframe.moc"
