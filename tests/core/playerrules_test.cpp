// The preview player's rules: speed and volume sliders, the position label, the time marks taken
// from the player and the snapshot's name, way and command.
#include "core/playerrules.h"
#include "core/toolcommands.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(PlayerRules, SpeedSliderGivesTheRateThePlayerReallyUses)
{
    struct Case {
        int slider;
        double rate;
        const char *label;
    };
    const Case cases[] = {
        {2, 1.0, "Speed: 1.000"},
        {3, 2.0 / 3, "Speed: 0.667"},
        {4, 0.5, "Speed: 0.500"},
        {199, 2.0 / 199, "Speed: 0.010"},
        // 2/200 is the player's slowest; 2/250 = 0.008 would be refused, so it is held at 0.010.
        {200, 0.01, "Speed: 0.010"},
        {250, 0.01, "Speed: 0.010"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        EXPECT_DOUBLE_EQ(playbackRate(c.slider), c.rate);
        EXPECT_EQ(speedLabel(playbackRate(c.slider)), QString::fromLatin1(c.label));
    }
}

TEST(PlayerRules, VolumeSliderIsLinearInLoudness)
{
    EXPECT_DOUBLE_EQ(playerVolume(10000), 100.0);
    EXPECT_DOUBLE_EQ(playerVolume(0), 0.0);
    // The player cubes its volume: the slider's share must come out as the amplitude.
    for (int v : {2000, 5000, 125}) {
        const double amplitude = std::pow(playerVolume(v) / 100.0, 3);
        EXPECT_NEAR(amplitude, v / 10000.0, 1e-9) << v;
    }
    EXPECT_DOUBLE_EQ(playerVolume(-5), 0.0);
    EXPECT_DOUBLE_EQ(playerVolume(20000), 100.0);
}

TEST(PlayerRules, PositionLabel)
{
    EXPECT_EQ(positionText(clockReading(330)), QStringLiteral("0:05:30  "));
    // A ten-hour clip keeps its hours.
    EXPECT_EQ(lengthText(clockReading(36000)), QStringLiteral("of 10:00:00  "));
    EXPECT_EQ(
        positionLabel(330.7, 36000, QStringLiteral("640x480"),
                      {QStringLiteral("54.6 MB"), QStringLiteral("640x480"), QStringLiteral("10:00:00")}),
        QStringLiteral(
            "Playing 0.9% - 0:05:30  of 10:00:00   WxH: 640x480 Size: 54.6 MB\n640x480\n10:00:00"));
    // Unknown length, no row picked.
    EXPECT_EQ(positionLabel(0.4, 0, QString(), {}),
              QStringLiteral("Playing 0.0% - 0:00:00  of 0:00:00   WxH:  Size: "));
}

TEST(PlayerRules, StartMarkSetsTheEndAGrowingGapLater)
{
    struct Case {
        qint64 position, duration;
        ClockReading start, end;
    };
    const Case cases[] = {
        {330, 3600, {0, 5, 30}, {0, 11, 40}}, // 6 minutes 10 seconds at minute 5
        {55, 3600, {0, 0, 55}, {0, 2, 5}},    // 1 minute 10 seconds at minute 0, carried
        {3599, 7300, {0, 59, 59}, {2, 0, 9}}, // carried into the hours
        {0, 0, {0, 0, 0}, {0, 1, 10}},        // length unknown: no cap but the clock's
        // A late start in a long clip: the end stops at the clip's length...
        {330, 400, {0, 5, 30}, {0, 6, 40}},
        // ...and never passes 23:59:59.
        {23 * 3600 + 58 * 60, 90000, {23, 58, 0}, {23, 59, 59}},
        {100000, 0, {23, 59, 59}, {23, 59, 59}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        const TimeMarks m = startMarks(c.position, c.duration);
        EXPECT_EQ(readingSeconds(m.start), readingSeconds(c.start));
        EXPECT_EQ(m.end.hours, c.end.hours);
        EXPECT_EQ(m.end.minutes, c.end.minutes);
        EXPECT_EQ(m.end.seconds, c.end.seconds);
    }
    EXPECT_EQ(readingSeconds(endMark(100000)), 86399);
    EXPECT_EQ(readingSeconds(endMark(61)), 61);
}

TEST(PlayerRules, SnapshotNameWayAndCommand)
{
    EXPECT_EQ(snapshotBaseName(QStringLiteral("/save/"), QStringLiteral("/clips/My clip.v2.mkv")),
              QStringLiteral("/save/My clip.v2.jpg"));
    for (const char *name : {"a.avi", "a.MPG", "a.mpeg", "a.wmv"})
        EXPECT_TRUE(snapshotFromPlayer(QString::fromLatin1(name))) << name;
    for (const char *name : {"a.mkv", "a.mp4", "a.flv", "avi", "/x.avi/clip.mov"})
        EXPECT_FALSE(snapshotFromPlayer(QString::fromLatin1(name))) << name;

    const Command c =
        captureImageCommand(ToolPaths{QStringLiteral("/t/")}.ffmpeg24503Head(), QStringLiteral("0:05:30  "),
                            QStringLiteral("/c/it's $x.mkv"), QStringLiteral("/s/it's $x.jpg"));
    EXPECT_EQ(c.displayText(),
              QStringLiteral("ffmpeg24503 -cb -ss 0:05:30 -i \"/c/it's $x.mkv\" -vframes 1 -an "
                             "-qscale 2 -vcodec mjpeg -f rawvideo \"/s/it's $x.jpg\""));
    EXPECT_EQ(c.arguments().mid(c.arguments().indexOf(QStringLiteral("-i")) + 1, 1),
              QStringList{QStringLiteral("/c/it's $x.mkv")});

    EXPECT_EQ(savedAsText(QStringLiteral("/home/ann/Holiday/clip.jpg"), 2048),
              QStringLiteral("Saved as /../Holiday/clip.jpg [2.00 KB]"));
    EXPECT_EQ(failedToSaveText(QStringLiteral("/s/a.jpg"), QStringLiteral("no picture")),
              QStringLiteral("Failed to save /s/a.jpg: no picture"));
    EXPECT_EQ(captureFailureReason({QStringLiteral("Input #0, mp3"),
                                    QStringLiteral("Output file #0 does not contain any stream"),
                                    QStringLiteral("")}),
              QStringLiteral("Output file #0 does not contain any stream"));
    EXPECT_FALSE(captureFailureReason({}).isEmpty());
}

TEST(PlayerRules, SnapshotPositionIsExactToTheMillisecond)
{
    struct Case {
        double seconds;
        const char *text;
    };
    const Case cases[] = {
        {3.92, "0:00:03.920"},         // not the start of its second
        {3.9199999999, "0:00:03.920"}, // a position read back as a hair below its picture
        {3.9206, "0:00:03.920"},       // never past the picture on screen
        {0, "0:00:00.000"},
        {-0.5, "0:00:00.000"},
        {3725.041, "1:02:05.041"}, // hours and minutes carried
        {36000, "10:00:00.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(snapshotPositionText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(PlayerRules, RotationFilterTurnsPicturesUpright)
{
    struct Case {
        int degrees;
        const char *filter;
    };
    const Case cases[] = {
        {0, ""},
        {90, "lavfi=[transpose=clock]"},
        {180, "lavfi=[hflip,vflip]"},
        {270, "lavfi=[transpose=cclock]"},
        {-90, "lavfi=[transpose=cclock]"},
        {450, "lavfi=[transpose=clock]"},
        {45, ""}, // no quarter turn: shown as stored
    };
    for (const Case &c : cases)
        EXPECT_EQ(rotationFilter(c.degrees), QString::fromLatin1(c.filter)) << c.degrees;
}
