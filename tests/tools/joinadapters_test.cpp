// The joining adapters (flvbind, mkvmerge, mencoder31950) on real clips, through the runner.
#include "adaptertest.h"

#include "mediacheck.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

using adaptertest::runThroughRunner;
using adaptertest::tool;
using qm::Command;

namespace
{

// The one format name expected for .mp4, .m4v, .3gp and .mov alike, so a format check against it
// cannot tell these endings apart; it only rules out the other containers.
const QString MovFamily = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");

// Two clips of 1.5 s with the given codecs, in a folder whose name needs quoting.
QStringList twoClips(const QString &ending, const QStringList &codecs, const QString &tag)
{
    // The file names are added straight to this path, so it must already end in a slash. Space,
    // quotes and dollar sign have to reach the tools unchanged.
    const QString dir = qmtest::newDir(QStringLiteral("join ") + tag + QStringLiteral(" 'it''s' $x"));
    // Both names hold characters a shell would act on (double quotes, a semicolon, backticks), so
    // a command line that is quoted wrongly fails to find its input.
    QStringList paths{dir + QStringLiteral("part \"1\"") + ending,
                      dir + QStringLiteral("part; `2`") + ending};
    for (const QString &p : paths) {
        qmtest::ClipSpec spec;
        spec.seconds = 1.5;
        spec.extraArgs = codecs;
        qmtest::makeClip(p, spec);
    }
    return paths;
}

// These lists go to the clip maker as extra arguments. The ultrafast preset keeps encoding short,
// and with it libx264 writes no B-frames; the camera clips further down cover those.
const QStringList H264Aac{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
const QStringList H264Mp3{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libmp3lame"};
const QStringList H264Wma{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "wmav2"};

} // namespace

// Two clips of 1.5 s must give about 3.0 s. A result holding just one of them would be 1.5 s long,
// far outside the 0.3 s leeway, and a changed codec name would show a re-encode to another codec.
TEST(JoinAdapters, FlvbindJoinsWithoutReencoding)
{
    const QStringList parts = twoClips(QStringLiteral(".flv"), H264Aac, QStringLiteral("flv"));
    const QString output = qmtest::newDir(QStringLiteral("joined")) + QStringLiteral("it's-Joined.flv");
    // Output first, then the inputs.
    const auto r =
        runThroughRunner(Command(tool(QStringLiteral("flvbind"))).path(output).path(parts[0]).path(parts[1]));
    // A run that did not complete ends the test here, before the probe looks at a file that may
    // not exist.
    ASSERT_TRUE(r.completed);
    const qmtest::Probe p = qmtest::probe(output);
    EXPECT_EQ(p.format, QStringLiteral("flv")) << r.text.toStdString();
    EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(p.duration, 3.0, 0.3);
}

// The same kind of command is run for each ending, and no option names the container, so the
// ending of the output is all the adapter has to choose it by.
TEST(JoinAdapters, MkvmergeWritesTheContainerItsOutputNames)
{
    struct Case {
        const char *ending;
        QStringList codecs;
        QString format;
        bool glued; // "+path" as one argument rather than "+" and the path
    };
    const Case cases[] = {
        {".mkv", H264Aac, QStringLiteral("matroska,webm"), false},
        {".mp4", H264Aac, MovFamily, true},
        {".m4v", H264Aac, MovFamily, false},
        {".3gp", H264Aac, MovFamily, false},
        {".avi", H264Mp3, QStringLiteral("avi"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        // Adding 1 to the ending steps over its dot: ".mkv" gives the tag "mkv", which makes a
        // separate folder for each case.
        const QStringList parts = twoClips(QLatin1String(c.ending), c.codecs, QLatin1String(c.ending + 1));
        const QString output = qmtest::newDir(QStringLiteral("joined")) + QStringLiteral("part-Joined") +
                               QLatin1String(c.ending);
        Command cmd(tool(QStringLiteral("mkvmerge")));
        cmd.path(parts[0]);
        // In the glued form the plus sign and the path must be one argument, so path() cannot add
        // it. The second text is the same argument with quotes round the path alone.
        if (c.glued)
            cmd.argShownAs(QLatin1Char('+') + parts[1], QStringLiteral("+\"") + parts[1] + QLatin1Char('"'));
        else
            cmd.arg(QStringLiteral("+")).path(parts[1]);
        cmd.arg(QStringLiteral("-o")).path(output);
        const auto r = runThroughRunner(cmd);
        ASSERT_TRUE(r.completed);
        const qmtest::Probe p = qmtest::probe(output);
        EXPECT_EQ(p.format, c.format) << r.text.toStdString();
        EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
        EXPECT_NEAR(p.duration, 3.0, 0.3);
        // No intermediate file is left beside the result.
        EXPECT_EQ(QDir(QFileInfo(output).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(JoinAdapters, MkvmergeKeepsThePhonesRotation)
{
    // Portrait phone clips: stored 320x180 with a quarter turn, B-frames, two sound tracks.
    const QString dir = qmtest::newDir(QStringLiteral("join rotated"));
    qmtest::CameraClip spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("320x180");
    spec.rotation = 90;
    spec.audioTracks = 2;
    const QStringList parts{dir + QStringLiteral("up 1.mp4"), dir + QStringLiteral("up 2.mp4")};
    for (const QString &p : parts)
        ASSERT_TRUE(qmtest::makeCameraClip(p, spec));
    // The expected total comes from the source clips themselves, so a picture lost or doubled at
    // the seam fails the exact comparison below, which a check on duration could miss.
    const int pictures = qmtest::countPictures(parts[0]) + qmtest::countPictures(parts[1]);
    for (const char *ending : {".mp4", ".mkv", ".mov"}) {
        SCOPED_TRACE(ending);
        const QString output = dir + QStringLiteral("up-Joined") + QLatin1String(ending);
        Command cmd(tool(QStringLiteral("mkvmerge")));
        cmd.path(parts[0]).arg(QStringLiteral("+")).path(parts[1]).arg(QStringLiteral("-o")).path(output);
        const auto r = runThroughRunner(cmd);
        ASSERT_TRUE(r.completed);
        EXPECT_EQ(qmtest::displayRotation(output), 90) << r.text.toStdString();
        EXPECT_EQ(qmtest::countPictures(output), pictures);
        // Two tracks, not four: the second clip's sound has to continue the first clip's tracks
        // rather than be added beside them.
        EXPECT_EQ(qmtest::audioTrackCount(output), 2);
    }
    // Matroska files that carry the turn themselves keep it when joined again.
    const QString mkv = dir + QStringLiteral("up-Joined.mkv"), again = dir + QStringLiteral("again.mkv");
    // This uses the .mkv written by the loop above, so that ending must stay in its list. The file
    // already holds both clips and goes in twice, hence twice the picture count.
    Command cmd(tool(QStringLiteral("mkvmerge")));
    cmd.path(mkv).arg(QStringLiteral("+")).path(mkv).arg(QStringLiteral("-o")).path(again);
    ASSERT_TRUE(runThroughRunner(cmd).completed);
    EXPECT_EQ(qmtest::displayRotation(again), 90);
    EXPECT_EQ(qmtest::countPictures(again), 2 * pictures);
}

TEST(JoinAdapters, EachClipsTurnIsReadFromThatClip)
{
    // The clips are probed side by side; each one's turn must still go before that clip. The joined
    // track takes the first clip's, so a turn handed to the wrong clip shows in the result.
    const QString dir = qmtest::newDir(QStringLiteral("join turns"));
    // Keyed by the turn in degrees, so the orders below can name a clip by the rotation that is
    // expected of it.
    QHash<int, QString> clipOf;
    for (const int degrees : {0, 90, 270}) {
        qmtest::CameraClip spec;
        spec.seconds = 1;
        spec.size = QStringLiteral("160x96");
        spec.rotation = degrees;
        clipOf[degrees] = dir + QStringLiteral("turn %1.mp4").arg(degrees);
        ASSERT_TRUE(qmtest::makeCameraClip(clipOf[degrees], spec));
    }
    // Each order starts with a different turn, because the first one names the output file and two
    // equal ones would share it. For {0, 270, 90, 270} the file is "joined 0.mkv" and its rotation
    // must be 0, although every later clip is turned.
    const QList<QList<int>> orders{{270, 90, 0, 90, 270}, {0, 270, 90, 270}, {90, 0, 0, 270, 0, 90}};
    for (const QList<int> &order : orders) {
        const QString output = dir + QStringLiteral("joined %1.mkv").arg(order.first());
        SCOPED_TRACE(output.toStdString());
        Command cmd(tool(QStringLiteral("mkvmerge")));
        int pictures = 0;
        for (qsizetype i = 0; i < order.size(); ++i) {
            if (i > 0)
                cmd.arg(QStringLiteral("+"));
            cmd.path(clipOf[order[i]]);
            // A clip that appears twice in the order is counted twice, as its pictures must appear
            // twice in the result.
            pictures += qmtest::countPictures(clipOf[order[i]]);
        }
        cmd.arg(QStringLiteral("-o")).path(output);
        const auto r = runThroughRunner(cmd);
        ASSERT_TRUE(r.completed) << r.text.toStdString();
        EXPECT_EQ(qmtest::displayRotation(output), order.first()) << r.text.toStdString();
        EXPECT_EQ(qmtest::countPictures(output), pictures);
    }
}

TEST(JoinAdapters, AddSoundReplacesTheSound)
{
    const QString dir = qmtest::newDir(QStringLiteral("add sound"));
    const QString sound = dir + QStringLiteral("Joined.mp3");
    qmtest::ClipSpec mp3;
    mp3.video = false;
    mp3.seconds = 2;
    qmtest::makeClip(sound, mp3);
    // An empty options field also selects the tool: mkvmerge when empty, mencoder31950 otherwise.
    struct Case {
        const char *ending;
        QString options; // before the video; the mkvmerge form when empty
        QString audio, format;
    };
    const Case cases[] = {
        {".avi", QString(), QStringLiteral("mp3"), QStringLiteral("avi")},
        {".mp4", QString(), QStringLiteral("mp3"), MovFamily},
        {".mov", QStringLiteral(" -ovc copy -forceidx "), QStringLiteral("mp3"), MovFamily},
        {".flv", QStringLiteral(" -srate 44100 -oac mp3lame  -ovc copy -forceidx "), QStringLiteral("mp3"),
         QStringLiteral("flv")},
        {".wmv", QStringLiteral(" -oac mp3lame  -ovc copy -forceidx "), QStringLiteral("mp3"),
         QStringLiteral("asf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        // The converted video, written without sound.
        const QString video = dir + QStringLiteral("clip-Convert") + QLatin1String(c.ending);
        qmtest::ClipSpec silent;
        // With no sound in the video, the audio codec found in the result can only come from the
        // mp3 file.
        silent.audio = false;
        silent.extraArgs = {"-c:v", "libx264", "-preset", "ultrafast"};
        qmtest::makeClip(video, silent);
        const QString temp = dir + QStringLiteral("addaudio") + QLatin1String(c.ending);
        Command cmd;
        // The two tools take the sound differently. For mkvmerge it is a second input with no plus
        // sign before it, unlike the joins above; for mencoder31950 it follows -audiofile, after
        // the output.
        if (c.options.isEmpty())
            cmd = Command(tool(QStringLiteral("mkvmerge")))
                      .options(QStringLiteral(" -A "))
                      .path(video)
                      .path(sound)
                      .arg(QStringLiteral("-o"))
                      .path(temp);
        else
            cmd = Command(tool(QStringLiteral("mencoder31950")))
                      .options(c.options)
                      .path(video)
                      .arg(QStringLiteral("-o"))
                      .path(temp)
                      .arg(QStringLiteral("-audiofile"))
                      .path(sound);
        const auto r = runThroughRunner(cmd);
        ASSERT_TRUE(r.completed);
        const qmtest::Probe p = qmtest::probe(temp);
        EXPECT_EQ(p.format, c.format) << r.text.toStdString();
        EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(p.audioCodec, c.audio);
    }
}

// The options are split round the inputs because the cases place them differently: the joins to
// .mpg and .wmv name their codecs after the inputs, while the .avi case gives everything before
// them and has only a space after.
TEST(JoinAdapters, MencoderWritesTheContainerItsOutputNames)
{
    struct Case {
        const char *name;
        const char *ending;
        QStringList codecs;
        QString options; // before the inputs
        QString after;   // between the inputs and the output
        // Also sets the expected length. Two clips are always made, but with 1 here only the first
        // is passed on.
        int inputs;
        QString format;
    };
    const Case cases[] = {
        {"mpg join", ".mpg", H264Mp3, QStringLiteral(" -forceidx "),
         QStringLiteral(" -oac mp3lame -ovc copy "), 2, QStringLiteral("mpeg")},
        {"wmv join", ".wmv", H264Wma, QStringLiteral(" -idx "), QStringLiteral(" -oac mp3lame -ovc copy "), 2,
         QStringLiteral("asf")},
        {"avi segments", ".avi", H264Mp3, QStringLiteral(" -oac copy -ovc copy -forceidx "),
         QStringLiteral(" "), 2, QStringLiteral("avi")},
        {"index after trim", ".wmv", H264Wma, QStringLiteral(" -idx "),
         QStringLiteral(" -oac copy -ovc copy "), 1, QStringLiteral("asf")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList parts = twoClips(QLatin1String(c.ending), c.codecs, QLatin1String(c.ending + 1));
        const QString output = qmtest::newDir(QStringLiteral("mencoder")) + QStringLiteral("Joined 'x'") +
                               QLatin1String(c.ending);
        Command cmd = Command(tool(QStringLiteral("mencoder31950"))).options(c.options);
        for (int i = 0; i < c.inputs; ++i)
            cmd.path(parts[i]);
        cmd.options(c.after).arg(QStringLiteral("-o")).path(output);
        const auto r = runThroughRunner(cmd);
        ASSERT_TRUE(r.completed);
        const qmtest::Probe p = qmtest::probe(output);
        EXPECT_EQ(p.format, c.format) << r.text.toStdString();
        EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
        // One input allows 1.15 to 1.85 s and two allow 2.65 to 3.35 s. The ranges do not meet, so
        // a join that drops a clip cannot pass.
        EXPECT_NEAR(p.duration, 1.5 * c.inputs, 0.35);
    }
}

// The input is never created, so each adapter has to fail with its own wording. For flvbind the
// missing file comes second, since its output goes first.
TEST(JoinAdapters, AMissingInputGivesTheToolsErrorText)
{
    const QString dir = qmtest::newDir(QStringLiteral("missing"));
    const QString gone = dir + QStringLiteral("gone clip.mp4");
    adaptertest::expectTexts({
        {"mkvmerge",
         Command(tool(QStringLiteral("mkvmerge")))
             .path(gone)
             .arg(QStringLiteral("-o"))
             .path(dir + QStringLiteral("o.mp4")),
         "Error:"},
        {"mencoder",
         Command(tool(QStringLiteral("mencoder31950")))
             .options(QStringLiteral(" -oac copy -ovc copy -forceidx "))
             .path(gone)
             .arg(QStringLiteral("-o"))
             .path(dir + QStringLiteral("o.avi")),
         "Cannot open file/device"},
        {"flvbind", Command(tool(QStringLiteral("flvbind"))).path(dir + QStringLiteral("o.flv")).path(gone),
         "No such file or directory"},
    });
    // The folder started empty and all three outputs were to go into it, so any entry now, hidden
    // ones included, is a leftover of a failed run.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
