// The recorder control window's rules: names of a recording's files, settings defaults, the texts it
// shows, the capture timer, and the sound shift that lines sound up with the picture.
#include "core/mp3wave.h"
#include "core/recorderrules.h"

#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace qm;

namespace
{
auto takenIn(const QSet<QString> &names)
{
    return [names](const QString &p) { return names.contains(p); };
}
} // namespace

TEST(RecorderRules, RecordingFilesAreStampedAndNumbered)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(13, 14, 55));
    const QString cap = captureFolder(QStringLiteral("/home/ann"));
    EXPECT_EQ(cap, QStringLiteral("/home/ann/zStore/z CaptureVideo/"));

    RecordingFiles first = recordingFiles(cap, QStringLiteral("/tmp"), now, false, takenIn({}));
    EXPECT_EQ(first.output, cap + QStringLiteral("Dec15c.avi"));
    EXPECT_TRUE(first.tempVideo.isEmpty());
    EXPECT_TRUE(first.tempSound.isEmpty());

    // Same day: "01", then "02".
    QSet<QString> taken{cap + QStringLiteral("Dec15c.avi")};
    EXPECT_EQ(recordingFiles(cap, QStringLiteral("/tmp"), now, false, takenIn(taken)).output,
              cap + QStringLiteral("Dec15c01.avi"));
    taken << cap + QStringLiteral("Dec15c01.avi");
    RecordingFiles third = recordingFiles(cap, QStringLiteral("/tmp/"), now, true, takenIn(taken));
    EXPECT_EQ(third.output, cap + QStringLiteral("Dec15c02.avi"));
    EXPECT_EQ(third.tempVideo, QStringLiteral("/tmp/VidDec15Tue131455.avi"));
    EXPECT_EQ(third.tempSound, QStringLiteral("/tmp/AudDec15Tue131455.mp3"));

    // Temporary files of a recording in the same second are not shared.
    taken << third.tempVideo << third.tempSound;
    RecordingFiles fourth = recordingFiles(cap, QStringLiteral("/tmp/"), now, true, takenIn(taken));
    EXPECT_NE(fourth.tempVideo, third.tempVideo);
    EXPECT_NE(fourth.tempSound, third.tempSound);
}

TEST(RecorderRules, KeptFilesAfterAFailedJoinSitBesideTheOutput)
{
    const QString out = QStringLiteral("/c/Dec15c01.avi");
    KeptFiles kept = keptFileNames(out, takenIn({}));
    EXPECT_EQ(kept.video, QStringLiteral("/c/Dec15c01 picture only.avi"));
    EXPECT_EQ(kept.sound, QStringLiteral("/c/Dec15c01 sound only.wav"));
    kept = keptFileNames(out, takenIn({QStringLiteral("/c/Dec15c01 picture only.avi")}));
    EXPECT_EQ(kept.video, QStringLiteral("/c/Dec15c01 picture only 2.avi"));
}

TEST(RecorderRules, SettingsDefaultsAndStoredIndexes)
{
    const CamSettings first;
    EXPECT_EQ(first.fpsIndex, 0);
    EXPECT_EQ(fpsEntryText(first.fpsIndex), QStringLiteral("Frame rate: 20fps"));
    EXPECT_EQ(first.qualityIndex, 4);
    EXPECT_EQ(qualityEntryText(first.qualityIndex), QStringLiteral("Video Quality = 5"));
    EXPECT_FALSE(first.timer || first.cursor || first.audio || first.minimize || first.left || first.top);
    EXPECT_EQ(fpsEntryText(7), QStringLiteral("Frame rate: 80fps"));
    EXPECT_EQ(qualityEntryText(0), QStringLiteral("Video Quality = 1"));
    struct Case {
        int stored, fps, quality;
    } cases[] = {{0, 0, 0}, {6, 6, 6}, {7, 7, 4}, {8, 0, 4}, {-1, 0, 4}, {1000, 0, 4}};
    for (const Case &c : cases) {
        EXPECT_EQ(validFpsIndex(c.stored), c.fps) << c.stored;
        EXPECT_EQ(validQualityIndex(c.stored), c.quality) << c.stored;
    }
    EXPECT_EQ(defaultCamLeft(1366, 400), 956);
    EXPECT_EQ(defaultCamTop(768, 200), 498);
}

TEST(RecorderRules, Texts)
{
    EXPECT_EQ(recordMsText(33.37), QStringLiteral("RecordMs =33.37"));
    EXPECT_EQ(recordMsText(50.0), QStringLiteral("RecordMs =50"));
    EXPECT_EQ(recordMsText(12.5), QStringLiteral("RecordMs =12.5"));
    EXPECT_EQ(playbackFpsText(25), QStringLiteral("PlaybackFPS =25"));
    EXPECT_EQ(qualityText(7900), QStringLiteral("Quality =7900"));
    EXPECT_EQ(recordingCaption(65), QStringLiteral("Rec 0:1:5"));
    EXPECT_EQ(pausedCaption(3725), QStringLiteral("Paused: 1:2:5"));
    EXPECT_EQ(outputResultText(QStringLiteral("/c/Dec15c.avi"), 57252249),
              QStringLiteral("/c/Dec15c.avi [54.5 MB]"));
    EXPECT_EQ(saveToText(QStringLiteral("/c/")), QStringLiteral("Save to: /c/"));
    EXPECT_EQ(missingCaptureText(QStringLiteral("/c/a.avi")),
              QStringLiteral("The requested file: /c/a.avi either not exist or still being processed!"));
    EXPECT_EQ(noCompressorText().split(QStringLiteral("\r\n")).size(), 3);
    EXPECT_TRUE(soundSetupHelpText().contains(QStringLiteral("\"Monitor of ...\"")));
}

TEST(RecorderRules, CaptureTimer)
{
    struct Case {
        int h, m, s;
        qint64 recorded;
        bool reached;
    } cases[] = {
        {0, 0, 2, 1, false},
        {0, 0, 2, 2, true},
        {0, 1, 0, 59, false},
        {0, 1, 0, 60, true},
        {0, 0, 15, 15, true},
        {1, 30, 0, 5399, false},
        {1, 30, 0, 5400, true},
        // A clock tick that comes late skips 0:1:59; the next one still stops the recording.
        {0, 1, 59, 120, true},
        // A zero timer never runs out: the recording goes on until Stop.
        {0, 0, 0, 0, false},
        {0, 0, 0, 100, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(timerReached(c.recorded, CaptureTimer{c.h, c.m, c.s}), c.reached)
            << c.h << ":" << c.m << ":" << c.s << " at " << c.recorded;
}

TEST(RecorderRules, SoundShiftLinesUpSoundAndPicture)
{
    const qint64 ms = 1000000;
    const int delay = 1105; // LAME's 576 + the decoder's 529 samples, about 23 ms
    struct Case {
        qint64 soundStartMs;
        int frames;
    } cases[] = {
        {23, 0},    // the decoder delay makes up for a sound that started 23 ms late
        {0, -1},    // the sound starts 23 ms early: leave one frame out
        {-100, -5}, // 123 ms early
        {143, 5},   // 120 ms late: five silent frames
        {35, 0},    // 12 ms is below half a frame
    };
    for (const Case &c : cases)
        EXPECT_EQ(soundShiftFrames(1000 * ms, 1000 * ms + c.soundStartMs * ms, delay), c.frames)
            << c.soundStartMs;
}

TEST(Mp3Wave, HeaderBytesAndSilentFrame)
{
    const QByteArray h = mp3WaveHeader(96000);
    ASSERT_EQ(h.size(), kMp3WaveHeaderBytes);
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(h.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(h.constData() + at); };
    EXPECT_EQ(h.left(4), QByteArray("RIFF"));
    EXPECT_EQ(u32(kRiffSizeOffset), 50u + 96000u);
    EXPECT_EQ(h.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(u32(16), 30u);
    EXPECT_EQ(u16(20), 85); // MPEG Layer-3
    EXPECT_EQ(u16(22), 2);  // channels
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 40000u);
    EXPECT_EQ(u16(32), 1);   // block alignment
    EXPECT_EQ(u16(34), 0);   // bits per sample
    EXPECT_EQ(u16(36), 12);  // extra bytes
    EXPECT_EQ(u16(38), 1);   // MPEG
    EXPECT_EQ(u32(40), 4u);  // flags
    EXPECT_EQ(u16(44), 960); // block size
    EXPECT_EQ(u16(46), 1);   // frames per block
    EXPECT_EQ(u16(48), 0);   // codec delay
    EXPECT_EQ(h.mid(50, 4), QByteArray("data"));
    EXPECT_EQ(u32(kDataSizeOffset), 96000u);
    // An odd data chunk is followed by a pad byte that the RIFF size counts.
    EXPECT_EQ(qFromLittleEndian<quint32>(mp3WaveHeader(3).constData() + kRiffSizeOffset), 54u);

    const QByteArray silent = silentMp3Frame();
    EXPECT_EQ(silent.size(), kMp3FrameBytes);
    EXPECT_EQ(quint8(silent[0]), 0xFF);
    EXPECT_EQ(quint8(silent[1]) & 0xFE, 0xFA); // MPEG-1 Layer III
}
