// The facts `quillmoor probe` prints, read from recorded reports of the probe tool.
#include "cli/clifacts.h"
#include "core/probereport.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm::cli;

namespace
{

// All reports are read under the same path without an extension, so the container found can only
// come from the report.
FileFacts factsOfFixture(const char *name)
{
    const QStringList report =
        qm::splitReportLines(qmtest::readFixture(QStringLiteral("ffmpeg/") + QString::fromLatin1(name)));
    return fileFactsOf(QStringLiteral("/clips/x"), report);
}

} // namespace

TEST(CliFacts, ReadsContainerCodecsRatesAndChannels)
{
    struct Case {
        const char *fixture;
        const char *container, *duration, *frameSize, *videoCodec, *audioCodec;
        int bitrate, audioBitrate, audioRate, channels, tracks;
    };
    // Empty texts and zeros stand for a stream that is not there: the mp3 has no frame size or
    // video codec, the silent clip no audio codec, rate, channels or tracks.
    const Case cases[] = {
        {"probe-h264-aac-mp4.txt", "mov,mp4,m4a,3gp,3g2,mj2", "00:00:02", "320x240", "h264", "aac", 186, 127,
         44100, 2, 1},
        // The Matroska form names the tracks it copies last: the first (default) one is described.
        {"probe-mkv-several-streams.txt", "matroska,webm", "00:00:02", "160x120", "h264", "ac3", 267, 192,
         48000, 2, 2},
        {"probe-audio-only-mp3.txt", "mp3", "00:00:02", "", "", "mp3", 129, 128, 44100, 2, 1},
        {"probe-no-audio-mp4.txt", "mov,mp4,m4a,3gp,3g2,mj2", "00:00:02", "160x120", "h264", "", 45, 0, 0, 0,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const FileFacts f = factsOfFixture(c.fixture);
        ASSERT_TRUE(f.readable);
        EXPECT_EQ(f.container, QString::fromLatin1(c.container));
        EXPECT_EQ(f.clip.durationText, QString::fromLatin1(c.duration));
        EXPECT_EQ(f.clip.frameSize, QString::fromLatin1(c.frameSize));
        EXPECT_EQ(f.videoCodec, QString::fromLatin1(c.videoCodec));
        EXPECT_EQ(f.audioCodec, QString::fromLatin1(c.audioCodec));
        // Not the rate of a video stream alone, despite the name: the mp3 without a picture has
        // 129 here, next to 128 for its sound.
        EXPECT_EQ(f.clip.videoBitrate, c.bitrate);
        EXPECT_EQ(f.audioBitrate, c.audioBitrate);
        EXPECT_EQ(f.audioRate, c.audioRate);
        EXPECT_EQ(f.audioChannels, c.channels);
        EXPECT_EQ(f.audioTracks, c.tracks);
        // A sound file has no picture, a silent clip no sound: neither is claimed.
        const QJsonObject o = factsJson(f);
        // The key is left out altogether rather than written empty, so a reader of the JSON can
        // test for its presence.
        EXPECT_EQ(o.contains("frameSize"), f.hasVideo);
        EXPECT_EQ(o.contains("audioCodec"), f.hasAudio);
    }
}

TEST(CliFacts, AFileTheToolCannotReadSaysWhy)
{
    // The recorded report is of a file that is not media. Reading it must still give a result,
    // with the tool's own reason in it.
    const FileFacts f = factsOfFixture("probe-not-media.txt");
    EXPECT_FALSE(f.readable);
    EXPECT_TRUE(f.error.contains(QLatin1String("Invalid data found"))) << f.error.toStdString();
    // The same reason must reach both outputs, the JSON object and the text block.
    EXPECT_EQ(factsJson(f).value("error").toString(), f.error);
    EXPECT_TRUE(factsBlock(f).contains(QLatin1String("error:")));
}
