// The recorder's sound chain against a private PulseAudio with a tone playing into its null sink:
// the temporary sound file is a complete RIFF WAVE file of MPEG Layer-3 frames, pause leaves the
// paused time out, and a missing or vanishing server keeps what was recorded and says why.
#include "core/mp3wave.h"
#include "recorder/soundcapture.h"
#include "recorder/wavewriter.h"
#include "soundserver.h"
#include "testenv.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

// Waits the given time on the event loop (the capture runs on its own thread meanwhile).
void record(int ms)
{
    waitFor([] { return false; }, std::chrono::milliseconds(ms));
}

quint32 u32At(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Sizes in the header agree with the file; the format is MP3 at 48000 Hz stereo.
void expectCompleteWave(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), kMp3WaveHeaderBytes);
    const quint32 data = u32At(bytes, kDataSizeOffset);
    EXPECT_EQ(quint32(bytes.size()), kMp3WaveHeaderBytes + data + data % 2);
    EXPECT_EQ(u32At(bytes, kRiffSizeOffset), quint32(bytes.size() - 8));
    EXPECT_EQ(data % kMp3FrameBytes, 0u);
    const Probe p = probe(path);
    EXPECT_EQ(p.format, QStringLiteral("wav"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
}

class SoundCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        path = newDir(QStringLiteral("sound")) + QStringLiteral("AudDec15Tue131455.mp3");
    }
    SoundServer server;
    QString path;
};

} // namespace

TEST_F(SoundCaptureTest, RecordsTheToneIntoACompleteWaveFile)
{
    ASSERT_TRUE(server.playTone(10));
    SoundCapture capture;
    QString error;
    const qint64 before = SoundCapture::clockNs();
    ASSERT_TRUE(capture.start(path, &error)) << error.toStdString();
    record(2000);
    EXPECT_EQ(capture.stop(), QString());
    EXPECT_EQ(capture.stop(), QString()); // twice is harmless
    EXPECT_TRUE(capture.lostReason().isEmpty());

    expectCompleteWave(path);
    const Probe p = probe(path);
    EXPECT_NEAR(p.duration, 2.0, 0.3);
    EXPECT_GT(soundLevelDb(path), -30.0); // the tone, not silence
    // The first sample was captured after start and not long before the first read.
    EXPECT_GT(capture.firstSampleNs(), before - 300 * 1000000LL);
    EXPECT_LT(capture.firstSampleNs(), before + 500 * 1000000LL);
    EXPECT_GT(capture.decoderDelaySamples(), 529);
}

TEST_F(SoundCaptureTest, PauseLeavesThePausedTimeOut)
{
    ASSERT_TRUE(server.playTone(10));
    SoundCapture capture;
    QString error;
    ASSERT_TRUE(capture.start(path, &error)) << error.toStdString();
    record(1000);
    capture.pause();
    record(1500);
    capture.resume();
    record(1000);
    EXPECT_EQ(capture.stop(), QString());
    expectCompleteWave(path);
    EXPECT_NEAR(probe(path).duration, 2.0, 0.3); // 3.5 s passed, 1.5 s of it paused
}

TEST_F(SoundCaptureTest, ServerKilledDuringARecordingKeepsWhatWasRecorded)
{
    ASSERT_TRUE(server.playTone(10));
    SoundCapture capture;
    std::atomic<bool> lost{false};
    capture.setLostHandler([&](const QString &) { lost = true; });
    QString error;
    ASSERT_TRUE(capture.start(path, &error)) << error.toStdString();
    record(1000);
    server.kill();
    EXPECT_TRUE(waitFor([&] { return lost.load(); }, 10s));
    EXPECT_TRUE(capture.lostReason().contains(QStringLiteral("sound server stopped")))
        << capture.lostReason().toStdString();
    EXPECT_EQ(capture.stop(), QString());
    expectCompleteWave(path);
    EXPECT_NEAR(probe(path).duration, 1.0, 0.3);
}

TEST(SoundCaptureNoServer, StartFailsWithAReasonAndLeavesNoFile)
{
    // A server address that answers nobody: no autospawn, no fallback.
    setenv("PULSE_SERVER", "unix:/nonexistent/quillmoor-test/native", 1);
    const QString path = newDir(QStringLiteral("nosound")) + QStringLiteral("Aud.mp3");
    SoundCapture capture;
    QString error;
    EXPECT_FALSE(capture.start(path, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("no sound source"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(capture.running());
    unsetenv("PULSE_SERVER");
}

TEST(WaveWriter, SizesCompletedOnCloseAndRefusals)
{
    const QString dir = newDir(QStringLiteral("wave"));
    WaveWriter w;
    QString error;
    ASSERT_TRUE(w.open(dir + QStringLiteral("a.mp3"), &error));
    const QByteArray frame = silentMp3Frame();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(w.append(frame.constData(), frame.size(), &error));
    EXPECT_TRUE(w.close(&error));
    expectCompleteWave(dir + QStringLiteral("a.mp3"));
    EXPECT_NEAR(probe(dir + QStringLiteral("a.mp3")).duration, 1.2, 0.05); // 50 frames of 24 ms

    // An odd count of bytes gets its pad byte.
    ASSERT_TRUE(w.open(dir + QStringLiteral("odd.mp3"), &error));
    ASSERT_TRUE(w.append("abc", 3, &error));
    ASSERT_TRUE(w.close(&error));
    EXPECT_EQ(QFile(dir + QStringLiteral("odd.mp3")).size(), kMp3WaveHeaderBytes + 4);

    EXPECT_FALSE(w.open(dir + QStringLiteral("missing/a.mp3"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(w.append("abc", 3, &error));
}
