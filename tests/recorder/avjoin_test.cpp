// The final join: picture and sound copied into one AVI without re-encoding, the sound shifted by
// whole frames to start with the picture, and nothing half-written left behind on failure.
#include "core/mp3wave.h"
#include "recorder/avjoin.h"
#include "recorder/wavewriter.h"
#include "soundserver.h"
#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;
using namespace qmtest;

namespace
{

class JoinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = newDir(QStringLiteral("join"));
        video = dir + QStringLiteral("VidDec15Tue131455.avi");
        sound = dir + QStringLiteral("AudDec15Tue131455.mp3");
        ClipSpec spec;
        spec.seconds = 3;
        spec.audio = false;
        spec.rate = 20;
        spec.extraArgs = {QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
        ASSERT_TRUE(makeClip(video, spec));
        // 3 s of a tone as 320 kbit/s MP3 frames, written by our own writer.
        const QString raw = dir + QStringLiteral("tone.raw");
        int code = 0;
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                 QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3"),
                 QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                 QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("320k"),
                 QStringLiteral("-write_xing"), QStringLiteral("0"), QStringLiteral("-id3v2_version"),
                 QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("mp3"), raw},
                &code);
        ASSERT_EQ(code, 0);
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray frames = f.readAll();
        WaveWriter w;
        QString error;
        ASSERT_TRUE(w.open(sound, &error));
        ASSERT_TRUE(w.append(frames.constData(), frames.size(), &error));
        ASSERT_TRUE(w.close(&error));
        output = dir + QStringLiteral("Dec15c.avi");
    }
    QString dir, video, sound, output;
};

} // namespace

TEST_F(JoinTest, CopiesPictureAndSoundIntoOneAvi)
{
    const QByteArray videoBytes = [&] {
        QFile f(video);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const JoinResult r = joinSoundAndVideo(video, sound, output, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const Probe p = probe(output);
    EXPECT_EQ(p.format, QStringLiteral("avi"));
    EXPECT_EQ(p.videoCodec, QStringLiteral("mpeg4")); // copied, not re-encoded
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_EQ(r.videoPackets, 60);
    EXPECT_NEAR(streamSeconds(output, QStringLiteral("v")), 3.0, 0.1);
    EXPECT_NEAR(streamSeconds(output, QStringLiteral("a")), 3.0, 0.1);
    // The sound's header counts MP3 frames (1152 samples at 48000 Hz each), as the chunks hold them,
    // so its duration reads right from the header alone.
    const AviSoundHeader h = aviSoundHeader(output);
    ASSERT_TRUE(h.found);
    EXPECT_EQ(h.sampleSize, 0u);
    ASSERT_GT(h.rate, 0u);
    EXPECT_DOUBLE_EQ(double(h.scale) / h.rate, 1152.0 / 48000.0);
    EXPECT_EQ(h.length, quint32(r.soundFrames));
    EXPECT_NEAR(headerSeconds(output, QStringLiteral("a")), headerSeconds(output, QStringLiteral("v")), 0.1);
    EXPECT_GT(soundLevelDb(output), -30.0);
    // The inputs are the caller's to delete.
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), videoBytes);
    EXPECT_TRUE(QFile::exists(sound));
}

TEST_F(JoinTest, ShiftsTheSoundByWholeFrames)
{
    const JoinResult late = joinSoundAndVideo(video, sound, output, 5);
    ASSERT_TRUE(late.ok) << late.error.toStdString();
    EXPECT_NEAR(streamSeconds(output, QStringLiteral("a")), 3.0 + 0.12, 0.03);
    EXPECT_LT(soundLevelDb(output, 0, 0.1), -80.0); // 120 ms of silence before the tone
    EXPECT_GT(soundLevelDb(output, 0.2, 1), -30.0);

    const QString early = dir + QStringLiteral("early.avi");
    const JoinResult r = joinSoundAndVideo(video, sound, early, -5);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_NEAR(streamSeconds(early, QStringLiteral("a")), 3.0 - 0.12, 0.03);
    EXPECT_GT(soundLevelDb(early, 0, 0.1), -30.0);
}

TEST_F(JoinTest, MissingInputsAndUnwritableOutput)
{
    // No sound file: the picture alone.
    JoinResult r = joinSoundAndVideo(video, dir + QStringLiteral("none.mp3"), output, 0);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(probe(output).audioCodec, QString());
    EXPECT_EQ(probe(output).videoCodec, QStringLiteral("mpeg4"));

    // Neither: an error and no output.
    const QString none = dir + QStringLiteral("none.avi");
    r = joinSoundAndVideo(dir + QStringLiteral("a.avi"), dir + QStringLiteral("b.mp3"), none, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFile::exists(none));

    // A picture file that is not a video: the error names it; nothing is written.
    const QString junk = dir + QStringLiteral("junk.avi");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(4000, 'x'));
    j.close();
    r = joinSoundAndVideo(junk, QString(), none, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(junk)) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(none));

    // The output's folder is gone.
    r = joinSoundAndVideo(video, sound, dir + QStringLiteral("gone/out.avi"), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}
