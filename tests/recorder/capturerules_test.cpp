// The recorder's pure rules: region sizes and texts, snapping, the recording frame's place, the
// frame-rate and quality tables, and where frames go in the stream.
#include "core/capturerules.h"
#include "core/capturetiming.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace qm;

TEST(CaptureRules, SizeTextAndEvenRegion)
{
    EXPECT_EQ(sizeLabelText(209, 240), QStringLiteral("Size: 209x240"));
    EXPECT_EQ(sizeLabelText(210, 240), QStringLiteral("Size: Width x Height = 210x240"));

    struct Case {
        QRect window;
        int width, height;
        const char *text;
    } cases[] = {
        {QRect(10, 20, 321, 241), 320, 240, "320x240"},
        {QRect(0, 0, 320, 240), 320, 240, "320x240"},
        {QRect(5, 5, 1, 1), 0, 0, "0x0"},
        {QRect(5, 5, 31, 30), 30, 30, "30x30"},
    };
    for (const Case &c : cases) {
        CaptureRegion region;
        region.snappedWindow = 7;
        takeRegionFromWindow(region, c.window);
        EXPECT_EQ(region.left, c.window.left());
        EXPECT_EQ(region.top, c.window.top());
        EXPECT_EQ(region.width, c.width);
        EXPECT_EQ(region.height, c.height);
        EXPECT_EQ(region.frameSizeText, QLatin1String(c.text));
        EXPECT_EQ(region.snappedWindow, 7u);
    }
}

TEST(CaptureRules, SnapRefusesWindowsAtOrAboveTheTop)
{
    EXPECT_TRUE(snapAccepted(QRect(100, 1, 300, 200)));
    EXPECT_FALSE(snapAccepted(QRect(0, 0, 1366, 768))); // maximised
    EXPECT_FALSE(snapAccepted(QRect(40, -30, 300, 200)));
    EXPECT_FALSE(snapAccepted(QRect(40, 30, 0, 0)));
}

// Every kept pixel of the frame lies outside the recorded rectangle; the lines run along column
// left - 2 and left + width, rows top - 2 and top + height.
TEST(CaptureRules, RecordingFrameStaysOutsideTheRegion)
{
    const QRect recorded(100, 80, 320, 240);
    for (bool corners : {false, true}) {
        const FrameShape shape = frameShape(recorded, QSize(150, 14), corners);
        EXPECT_EQ(shape.bounds, QRect(98, 80 - 14 - 2, 323, 240 + 14 + 3));
        for (const QRect &r : shape.kept) {
            const QRect onScreen = r.translated(shape.bounds.topLeft());
            EXPECT_FALSE(onScreen.intersects(recorded)) << corners;
        }
        // Corner pixels of the frame are always there.
        const auto kept = [&](int x, int y) {
            for (const QRect &r : shape.kept)
                if (r.translated(shape.bounds.topLeft()).contains(x, y))
                    return true;
            return false;
        };
        EXPECT_TRUE(kept(98, 78));          // top left
        EXPECT_TRUE(kept(420, 78));         // top right: column left + width
        EXPECT_TRUE(kept(98, 320));         // bottom left: row top + height
        EXPECT_TRUE(kept(420, 320));        // bottom right
        EXPECT_TRUE(kept(100, 66));         // the text box
        EXPECT_EQ(kept(260, 78), !corners); // middle of the top line
        EXPECT_EQ(kept(98, 200), !corners); // middle of the left line
        EXPECT_TRUE(kept(98 + 19, 78) && kept(98, 78 + 19));
        EXPECT_EQ(kept(98 + 20, 78), !corners);
    }
}

TEST(CaptureTiming, TablesAndQualityScales)
{
    EXPECT_EQ(frameTiming(2).intervalMs, 33.37);
    EXPECT_EQ(frameTiming(2).pacingSleepMs, 31);
    EXPECT_EQ(frameTiming(7).playbackRate, 80);
    EXPECT_EQ(frameTiming(-1).playbackRate, 25); // before any entry
    EXPECT_EQ(frameTiming(8).intervalMs, 40.0);
    EXPECT_EQ(qualityValue(0), 3900);
    EXPECT_EQ(qualityValue(6), 9700);
    EXPECT_EQ(qualityValue(99), 8900);
    EXPECT_EQ(recordQuality(qualityValue(0)), 7900); // "Video Quality = 1"
    EXPECT_EQ(recordQuality(4900), 4900);
    struct Case {
        int quality, qscale, crf;
    } cases[] = {{10000, 1, 12}, {9700, 2, 13}, {8900, 4, 16}, {7900, 7, 20}, {0, 31, 51}, {-5, 31, 51}};
    for (const Case &c : cases) {
        EXPECT_EQ(qscaleForQuality(c.quality), c.qscale) << c.quality;
        EXPECT_EQ(crfForQuality(c.quality), c.crf) << c.quality;
    }
}

// A grab every 100 ms at 25 fps leaves positions empty and writes none twice; a grab faster than the
// interval writes each position once.
TEST(CaptureTiming, PositionsComeFromTheClock)
{
    const auto run = [](int stepMs, double intervalMs, int grabs) {
        WriteRule rule;
        QList<qint64> written;
        for (int k = 0; k < grabs; ++k) {
            const qint64 p = framePosition(qint64(k) * stepMs, intervalMs, 0);
            if (rule.accept(p))
                written << p;
        }
        return written;
    };
    EXPECT_EQ(run(100, 40.0, 6), (QList<qint64>{0, 2, 5, 8, 10, 12})); // halves go to the even neighbour
    const QList<qint64> fast = run(30, 40.0, 40);
    EXPECT_EQ(std::set<qint64>(fast.begin(), fast.end()).size(), size_t(fast.size()));
    EXPECT_EQ(fast.first(), 0);
    EXPECT_EQ(fast.last(), framePosition(39 * 30, 40.0, 0));
    EXPECT_EQ(fast.size(), fast.last() + 1); // no gap

    // The first frame goes to 0 even though nothing was written; a later frame at 0 does not.
    WriteRule rule;
    EXPECT_TRUE(rule.accept(0));
    EXPECT_FALSE(rule.accept(0));
    EXPECT_FALSE(rule.accept(-1));
    EXPECT_TRUE(rule.accept(3));
}

TEST(CaptureTiming, PauseOffsetContinuesFromTheLastPosition)
{
    // 25 fps: frames up to 1000 ms (position 25), a pause until 3000 ms, then on.
    const qint64 last = framePosition(1000, 40.0, 0);
    const qint64 offset = pauseOffsetAt(3000, 40.0, last);
    EXPECT_EQ(offset, 50);
    EXPECT_EQ(framePosition(3040, 40.0, offset), last + 1);
    // A second pause adds to the first.
    const qint64 last2 = framePosition(4000, 40.0, offset);
    const qint64 offset2 = pauseOffsetAt(9000, 40.0, last2);
    EXPECT_EQ(framePosition(9040, 40.0, offset2), last2 + 1);
}

TEST(CaptureTiming, ClockTextsAndStatusLine)
{
    EXPECT_EQ(recordedTimeText(0), QStringLiteral("0:0:0"));
    EXPECT_EQ(recordedTimeText(65), QStringLiteral("0:1:5"));
    EXPECT_EQ(recordedTimeText(65536), QStringLiteral("18:12:16")); // past 16 bits: no wrap
    EXPECT_EQ(recordedSeconds(65536999, 0), 65536);
    // The clock shows the picture in the file: 20.95 s with a 3.05 s pause hold 17.9 s, shown as 17.
    EXPECT_EQ(recordedSeconds(20950, 3050), 17);
    EXPECT_EQ(recordedSeconds(15500, 11000), 4);
    EXPECT_EQ(recordedSeconds(500, 900), 0);
    EXPECT_EQ(pauseLengthSeconds(10000), 11); // the running pause counts the second it is in
    EXPECT_EQ(pauseText(11), QStringLiteral("Pausing: 00:00:11"));
    EXPECT_EQ(
        statusLine(QStringLiteral("0:0:3"), QStringLiteral("320x240"), QStringLiteral("mpeg4"), 75, 0,
                   QString()),
        QStringLiteral("Recording: 0:0:3 - FrameSize: 320x240 - [mpeg4] Capture: 75 - Written: 0     "));
    // Paused: the pause leads, so a frame that clips the line still shows it.
    EXPECT_EQ(
        statusLine(QStringLiteral("0:0:3"), QStringLiteral("320x240"), QStringLiteral("mpeg4"), 75, 0,
                   pauseText(2)),
        QStringLiteral("Pausing: 00:00:02 - Recording: 0:0:3 - FrameSize: 320x240 - [mpeg4] Capture: 75 - "
                       "Written: 0    "));
}

TEST(CaptureTiming, SoundStartFromEveryReadNotTheFirstFigure)
{
    // Reads of 1152 samples at 48000 Hz (24 ms) from a stream whose first sample was captured at
    // 10 s on the clock and that reaches the reader 5 ms after capture.
    static constexpr qint64 kStart = 10'000'000'000, kReadNs = 24'000'000, kTransport = 5'000'000;
    static constexpr qint64 kMs = 1'000'000;
    struct Case {
        const char *name;
        std::function<std::optional<qint64>(int read)> latency; // the server's figure at each read
        std::function<qint64(int read)> late;    // how late the reader woke
        qint64 error;                            // the wait that no figure tells
    };
    const auto honest = [](int) { return std::optional<qint64>(kTransport); };
    const auto onTime = [](int) { return qint64(0); };
    const Case cases[] = {
        {"an honest server", honest, onTime, 0},
        // PulseAudio on a monitor source: 695 ms at the first read, 0 by the 200th (of 250).
        {"a settling server",
         [](int k) { return std::optional<qint64>(k < 200 ? 695 * kMs * (200 - k) / 200 : 0); }, onTime, kTransport},
        {"no figure at all", [](int) { return std::optional<qint64>(); }, onTime, kTransport},
        // A sink's monitor hands its sound over 60 ms before the sink plays it: it is placed where
        // it is heard.
        {"a monitor", [](int) { return std::optional<qint64>(-60 * kMs); }, onTime, kTransport + 60 * kMs},
        // A loaded machine: every tenth read comes 300 ms late, its data counted by the server.
        {"a late reader", [](int k) { return std::optional<qint64>(kTransport + (k % 10 == 0 ? 300 * kMs : 0)); },
         [](int k) { return k % 10 == 0 ? 300 * kMs : 0; }, 0},
        // A server that counts only its own wait: the late reads' figures are later, never earlier.
        {"a late reader, the server's wait alone", honest, [](int k) { return k % 3 == 0 ? 200 * kMs : 0; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundStartEstimate start;
        EXPECT_EQ(start.firstSampleNs(), 0);
        for (int k = 0; k < 250; ++k) {
            const qint64 lastCaptured = kStart + (k + 1) * kReadNs;
            start.addRead(lastCaptured + kTransport + c.late(k), c.latency(k), (k + 1) * 1152LL, 48000);
        }
        EXPECT_NEAR(double(start.firstSampleNs()), double(kStart + c.error), double(kMs));
    }
}
