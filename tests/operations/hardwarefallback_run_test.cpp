// A conversion to a hardware codec on a render node that cannot encode: the ffmpeg adapter falls
// back to the software encoder, and the result row says so once, for one job, for segments and
// after the sound replacement.
#include "audiorig.h"
#include "conversionrig.h"
#include "core/videocodecs.h"
#include "mediacheck.h"
#include "rendernode.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// A small camera clip of that length in dir, at 10 pictures a second.
QString fallbackClip(const QString &dir, double seconds)
{
    qmtest::CameraClip spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("96x64");
    spec.rate = 10;
    const QString clip = dir + QStringLiteral("camera.mp4");
    EXPECT_TRUE(qmtest::makeCameraClip(clip, spec));
    return clip;
}

} // namespace

TEST(HardwareFallbackRun, TheRowAndTheRunsNotesSayTheSoftwareEncoderDidTheWork)
{
    const QString dir = qmtest::newDir("hw-run");
    const QString node = qmtest::makeDeadRenderNode(dir);
    ASSERT_FALSE(node.isEmpty());
    const QString clip = fallbackClip(dir, 56);
    const int pictures = qmtest::countPictures(clip);
    const QString note = QStringLiteral("HEVC (hardware) could not start (");

    struct Case {
        const char *what;
        int cores;
    };
    for (const Case &c : {Case{"one job", 1}, Case{"two segments", 2}}) {
        SCOPED_TRACE(c.what);
        const QString save = qmtest::newDir("hw-run-save");
        convtest::Rig rig(qmtest::newDir("hw-run-extra"));
        rig.pickAsWindow(clip, QStringLiteral(".mkv"), c.cores);
        rig.w.in.saveFolder = save;
        rig.w.in.controls.videoCodec = VideoCodec::HevcHardware;
        rig.w.in.controls.renderDevice = node;
        ASSERT_TRUE(rig.startAndWait(240s));
        ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
        const conv::ConversionPlan &plan = rig.run.plan();
        EXPECT_EQ(plan.kind == conv::RunKind::MultiCore, c.cores > 1);
        const QString command =
            (plan.kind == conv::RunKind::MultiCore ? plan.segmentCommands.first() : plan.single)
                .displayText();
        EXPECT_TRUE(command.contains(QLatin1String("hevc_vaapi"))) << command.toStdString();

        // Said once on the row, however many encodes fell back, and among the run's notes.
        const QString info = rig.info();
        EXPECT_EQ(info.count(note), 1) << info.toStdString();
        EXPECT_TRUE(info.contains(QLatin1String("encoded with libx265 instead"))) << info.toStdString();
        ASSERT_EQ(rig.run.lastNotes().filter(note).size(), 1) << rig.run.lastNotes().join('|').toStdString();
        EXPECT_TRUE(
            rig.run.lastNotes().filter(note).first().endsWith(QLatin1String("encoded with libx265 instead")));

        const QString out = save + QStringLiteral("camera-Convert.mkv");
        EXPECT_EQ(qmtest::probe(out).videoCodec, QStringLiteral("hevc"));
        EXPECT_EQ(qmtest::countPictures(out), pictures);
    }

    // A run that encodes in software from the start carries no such note.
    convtest::Rig rig(qmtest::newDir("hw-run-extra"));
    rig.pickAsWindow(clip, QStringLiteral(".mkv"));
    rig.w.in.saveFolder = qmtest::newDir("hw-run-save");
    rig.w.in.controls.videoCodec = VideoCodec::Hevc;
    ASSERT_TRUE(rig.startAndWait(240s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
    EXPECT_FALSE(rig.info().contains(QLatin1String("could not start"))) << rig.info().toStdString();
    EXPECT_TRUE(rig.run.lastNotes().filter(QStringLiteral("could not start")).isEmpty());
}

// The sound replacement after a fallback encode: its result keeps the note.
TEST(HardwareFallbackRun, TheNoteStaysWhenTheSoundIsReplaced)
{
    const QString dir = qmtest::newDir("hw-sound");
    const QString node = qmtest::makeDeadRenderNode(dir);
    ASSERT_FALSE(node.isEmpty());
    const QString clip = fallbackClip(dir, 3);
    // The sound to apply: another clip's own track, taken out as MP3.
    const QString sound = dir + QStringLiteral("tone.mp3");
    int code = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-y", "-i", clip, "-vn", "-c:a", "libmp3lame", sound}, &code);
    ASSERT_EQ(code, 0);

    audiotest::AudioRig rig(qmtest::newDir("hw-sound-extra"));
    rig.w.sound = sound;
    const QString save = qmtest::newDir("hw-sound-save");
    rig.pickClip(clip, save);
    rig.w.in.controls.videoCodec = VideoCodec::HevcHardware;
    rig.w.in.controls.renderDevice = node;
    ASSERT_TRUE(rig.convertReplacingSound(clip, save, QStringLiteral(".mkv"), 120s));
    ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.cell(ProgressModel::OutputInfo).toStdString();
    EXPECT_TRUE(
        rig.cell(ProgressModel::OutputInfo).contains(QLatin1String("HEVC (hardware) could not start (")))
        << rig.cell(ProgressModel::OutputInfo).toStdString();
    EXPECT_EQ(rig.run.lastNotes().filter(QStringLiteral("HEVC (hardware) could not start (")).size(), 1);
    const qmtest::Probe out = qmtest::probe(save + QStringLiteral("camera-Convert.mkv"));
    EXPECT_EQ(out.videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(out.audioCodec, QStringLiteral("mp3"));
}
