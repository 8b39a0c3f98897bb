// The joined sound's rules: its decoded length read from ffmpeg's progress lines, held to the
// inputs' lengths within a frame a seam, and the join's size told before it starts.
#include "core/soundjoincheck.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(SoundJoinCheck, DecodedLengthOnlyFromARunThatEnded)
{
    // ffmpeg 5.1 with -progress pipe:1, a 1.3 s MP3 (first block at its start, the last at its end).
    const QStringList whole = {"out_time_us=1066", "progress=continue", "out_time_us=1300000",
                               "progress=end"};
    EXPECT_DOUBLE_EQ(check::decodedSeconds(whole), 1.3);
    EXPECT_EQ(check::decodedSeconds(whole.mid(0, 3)), -1); // stopped before its end
    EXPECT_EQ(check::decodedSeconds({"progress=end"}), -1);
    EXPECT_EQ(check::decodedSeconds({}), -1);
}

TEST(SoundJoinCheck, TheJoinedLengthIsTheSumWithinAFrameASeam)
{
    const double frame = check::frameSeconds(mp3::JoinFormat{44100, 128});
    EXPECT_NEAR(frame, 0.02612, 1e-5);
    struct Case {
        QList<double> inputs;
        double joined;
        bool whole;
    };
    const Case cases[] = {
        {{1.3, 1.7}, 3.0, true},
        {{1.3, 1.7}, 3.0 + frame, true},        // one seam, one frame more
        {{1.3, 1.7}, 3.0 - 1.5 * frame, false}, // more than a frame lost
        {{1.0, 1.0, 1.0}, 3.0 - 2 * frame, true},
        {{60, 60}, 31.2, false}, // cut short by a full disk, its header saying 120 s
        {{1.5}, 1.5, true},      // a copy
        {{1.5}, -1, false},      // nothing decodes
        {{-1, 1.0}, 0.5, true},  // an input's length unknown: not judged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joined);
        const QString why = check::judgeJoinedSound(c.inputs, c.joined, frame);
        EXPECT_EQ(why.isEmpty(), c.whole) << why.toStdString();
    }
    EXPECT_EQ(check::judgeJoinedSound({60, 60}, 31.2, frame),
              QStringLiteral("the joined file holds 31.20 s of sound where its files hold 120.00 s"));
}

TEST(SoundJoinCheck, TheEstimateGrowsFilesEncodedBelowTheJoinsRate)
{
    mp3::Mp3Layout low, high;
    low.audio = high.audio = true;
    low.size = high.size = 1'000'128;
    low.firstFrame = high.firstFrame = 0;
    low.audioEnd = high.audioEnd = 1'000'000; // and an ID3v1 tag
    low.sound.valid = high.sound.valid = true;
    low.sound.bitrate = 64;
    high.sound.bitrate = 256;
    const mp3::JoinFormat format{44100, 256};
    const conv::OutputEstimate e = mp3::estimateMp3JoinBytes({low, high}, format);
    EXPECT_EQ(e.from, conv::OutputEstimate::From::SourceSize);
    const qint64 raw = (128 + 4'000'000) + (128 + 1'000'000);
    EXPECT_EQ(e.bytes, raw + raw / 10);
    EXPECT_EQ(mp3::estimateMp3JoinBytes({mp3::Mp3Layout{}}, format).from,
              conv::OutputEstimate::From::Unknown);
}
