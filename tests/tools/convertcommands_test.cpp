// The conversion options the builders compose, run through the ffmpeg adapter on a real clip the
// way a single-core conversion runs them: every output type and every device preset must give a
// playable file with the asked frame size and codecs, and sound only when it is asked for.

#include "core/convertbuilder.h"
#include "core/devicebuilder.h"
#include "core/probereport.h"
#include "core/toolcommands.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

struct Source {
    QString path;
    ClipFacts facts;
};

// A 320x240 clip with 44100 Hz stereo sound, and its facts as the clip probe reads them.
const Source &source(bool withAudio = true)
{
    static Source sound, silent;
    Source &s = withAudio ? sound : silent;
    if (s.path.isEmpty()) {
        const QString dir =
            qmtest::newDir(withAudio ? QStringLiteral("convsrc") : QStringLiteral("convsilent"));
        qmtest::ClipSpec spec;
        spec.size = QStringLiteral("320x240");
        spec.audio = withAudio;
        s.path = dir + QStringLiteral("holiday clip.mp4");
        EXPECT_TRUE(qmtest::makeClip(s.path, spec));
        const QString report = qmtest::runTool(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"),
                                               {QStringLiteral("-cb"), QStringLiteral("-i"), s.path});
        s.facts = parseClipFacts(selectProbeLines(splitReportLines(report)), ClipFacts());
    }
    return s;
}

struct Expect {
    const char *convertType;
    const char *framePreset;
    int width, height;
    const char *videoCodec;
    const char *audioCodec; // "" for no sound
    int soundIndex = 0;
};

// Runs ffmpeg threads head + -i "<clip>" + options + -y "<output>" and checks the output.
void convertAndCheck(const Expect &e, bool withAudio = true, int sharpness = 2, int volume = 0)
{
    const QString type = QString::fromLatin1(e.convertType);
    SCOPED_TRACE(type.toStdString() + " " + e.framePreset);
    const Source &src = source(withAudio);
    ConvertControls controls;
    controls.startupDone = true;
    controls.convertType = type;
    controls.framePreset = QString::fromLatin1(e.framePreset);
    controls.soundIndex = e.soundIndex;
    controls.sharpnessIndex = sharpness;
    controls.volumeIndex = volume;
    controls.selectedClip = src.path;
    ConversionBuilderState state;
    const ConversionBuild build = buildOptionsForType(controls, src.facts, state);
    ASSERT_TRUE(build.built) << build.error.toStdString();

    const QString out = qmtest::newDir(QStringLiteral("convout")) + QStringLiteral("holiday clip-Convert") +
                        state.outputExtension;
    ToolPaths tools{qmtest::binDir() + QStringLiteral("tools/")};
    Command command = tools.ffmpegThreadsHead();
    command.arg(QStringLiteral("-i"))
        .path(src.path)
        .options(build.options)
        .arg(QStringLiteral("-y"))
        .path(out);
    int code = -1;
    const QString printed = qmtest::runTool(command.program(), command.arguments(), &code);
    ASSERT_FALSE(printed.contains(QStringLiteral("Error while"))) << printed.toStdString();

    const qmtest::Probe p = qmtest::probe(out);
    ASSERT_TRUE(p.ok) << command.displayText().toStdString() << "\n" << printed.toStdString();
    EXPECT_EQ(p.width, e.width);
    EXPECT_EQ(p.height, e.height);
    EXPECT_EQ(p.videoCodec, QString::fromLatin1(e.videoCodec));
    EXPECT_EQ(p.audioCodec, QString::fromLatin1(e.audioCodec));
    EXPECT_NEAR(p.duration, 2.0, 0.3);
    // Playable to the end: a full decode reports no error.
    const QString decode =
        qmtest::runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", out, "-f", "null", "-"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(decode.trimmed().isEmpty()) << decode.toStdString();
}

} // namespace

TEST(ConvertCommands, EveryOutputType)
{
    const Expect cases[] = {
        {".avi", "Same as original", 320, 240, "h264", "mp3"},
        {".asf", "240x180", 240, 180, "h264", "wmav2"},
        {".flv", "Same as original", 320, 240, "h264", "aac"},
        {".mkv", "352x288", 352, 288, "h264", "ac3"},
        {".mpg", "Same as original", 320, 240, "h264", "mp3"},
        {".mpeg", "321x241", 320, 240, "h264", "mp3"},
        {".wmv", "Same as original", 320, 240, "h264", "wmav2"},
        {".mov", "640x480", 640, 480, "h264", "aac"},
        {".mp4", "Same as original", 320, 240, "h264", "aac"},
        {".m4v", "Same as original", 320, 240, "h264", "aac"},
        {".3gp", "Same as original", 320, 240, "h264", "aac"},
        {".webm", "Same as original", 320, 240, "vp8", "vorbis"},
        {".mp4", "Same as original", 320, 240, "h264", "", 2}, // "No Sound"
    };
    for (const Expect &e : cases)
        convertAndCheck(e);
}

TEST(ConvertCommands, EveryDevicePreset)
{
    // The 4:3 clip keeps its shape: each profile's box is turned to the clip's orientation and the
    // clip fitted into it, in even sizes.
    const Expect cases[] = {
        {"(Device) Android - Small Screen", "", 320, 240, "h264", "mp3"},
        {"(Device) Android - Mid Screen", "", 426, 320, "h264", "mp3"},
        {"(Device) Android - Large Screen", "", 640, 480, "h264", "mp3"},
        {"(Device) Blackberry - Small Screen", "", 260, 194, "h264", "mp3"},
        {"(Device) Blackberry - Mid Screen", "", 320, 240, "h264", "mp3"},
        {"(Device) iPad - LoResolution", "", 480, 360, "h264", "aac"},
        {"(Device) iPad - HiResolution", "", 960, 720, "h264", "aac"},
        {"(Device) iPod - LoResolution", "", 320, 240, "h264", "aac"},
        {"(Device) iPod - HiResolution", "", 640, 480, "h264", "aac"},
        {"(Device) iPhone", "", 480, 360, "h264", "aac"},
    };
    for (const Expect &e : cases)
        convertAndCheck(e);
}

TEST(ConvertCommands, SilentClipSharpnessAndGain)
{
    // A clip without sound: " -an " whatever the sound choice; every sharpness and gain step runs.
    convertAndCheck({".avi", "Same as original", 320, 240, "h264", ""}, false);
    convertAndCheck({"(Device) iPhone", "", 480, 360, "h264", ""}, false);
    convertAndCheck({".mp4", "Same as original", 320, 240, "h264", "aac"}, true, 7, 3);
    convertAndCheck({".mkv", "Same as original", 320, 240, "h264", "ac3"}, true, 0, 1);
    convertAndCheck({"(Device) Android - Mid Screen", "", 426, 320, "h264", "mp3"}, true, 1, 2);
}
