// `quillmoor COMMAND ...` run as a script runs it: the built program on clips made at test time,
// judged by its exit status, its JSON events and the files it leaves.
#include "cutclips.h"
#include "mediacheck.h"
#include "platform/singleinstance.h"
#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// Adds no fields to ProgramRun, so quillmoor() can build it straight from what runQuillmoor
// returns. Both methods parse the captured text anew at each call, so a test that needs several
// events keeps the list from events().
struct Result : qmtest::ProgramRun {
    // The JSON events of standard output, in order.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        // A line that is not a JSON object still adds an entry, an empty one. A stray line of
        // plain text therefore shows up in the list's size instead of vanishing.
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
    // Searches from the end, so of several events with the same name the latest wins. Without a
    // match the result is an empty object: its values read as empty strings, and isEmpty() tells
    // that the event never came.
    QJsonObject last(const char *event) const
    {
        const QList<QJsonObject> all = events();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->value("event").toString() == QLatin1String(event))
                return *it;
        return {};
    }
};

// For the tests that need the process itself, to send it a signal or keep it running; the others
// go through quillmoor(). The name is appended directly, so binDir() has to end with a slash.
QString program()
{
    return qmtest::binDir() + QStringLiteral("quillmoor");
}

// Runs the program (standard output is a pipe, so the events are JSON) in folder cwd.
Result quillmoor(const QStringList &args, const QString &cwd = {}, int timeoutMs = 240000)
{
    // The braces initialize the ProgramRun base of Result with the finished run.
    return {qmtest::runQuillmoor(args, cwd, timeoutMs)};
}

// Hidden files are listed too, so a leftover work file whose name starts with a dot also breaks a
// comparison. Subfolders are not listed. Sorting by name lets the tests compare with a fixed list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Makes a small 160x120 clip and hands its path back, so that a test can do both in one line.
// ASSERT_TRUE works only in functions that return void, hence EXPECT_TRUE: if the clip can't be
// made, the failure is recorded and the test goes on with the path.
QString cameraClip(const QString &path, double seconds, int audioTracks = 1)
{
    qmtest::CameraClip spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("160x120");
    spec.audioTracks = audioTracks;
    EXPECT_TRUE(qmtest::makeCameraClip(path, spec));
    return path;
}

} // namespace

// The program's answers are compared with what qmtest::probe measures in the same clip, not with
// fixed values, except for the two audio tracks the clip was made with.
TEST(CommandLine, ProbeJsonMatchesTheClip)
{
    const QString dir = qmtest::newDir("cli-probe");
    const QString clip = cameraClip(dir + QStringLiteral("phone clip.mkv"), 4, 2);
    // Files answered side by side are still printed in the order given.
    const QString garbage = dir + QStringLiteral("notes.mp4");
    QFile notes(garbage);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray(3000, 'n'));
    // Closing writes out the buffered bytes; before that the program could find the file empty.
    notes.close();
    const QString copy = dir + QStringLiteral("copy.mkv");
    ASSERT_TRUE(QFile::copy(clip, copy));
    // Good, missing, unreadable, good: the last file shows that the two failures before it neither
    // stop the run nor shift the order.
    const Result r = quillmoor({"probe", "--json", clip, dir + "missing.mp4", garbage, copy});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString(); // one file was missing, one unreadable
    const QList<QJsonObject> objects = r.events();
    // Must be an ASSERT, since the lines below index the list up to 3.
    ASSERT_EQ(objects.size(), 4) << r.out.toStdString();
    // FFmpeg's own wording for data it can't recognize, passed on in the error.
    EXPECT_TRUE(objects.at(2).value("error").toString().contains(QLatin1String("Invalid data found")));
    EXPECT_EQ(objects.at(3).value("file").toString(), copy);
    EXPECT_EQ(objects.at(3).value("audioTracks").toInt(), 2);
    const QJsonObject o = objects.first();
    const qmtest::Probe p = qmtest::probe(clip);
    EXPECT_EQ(o.value("file").toString(), clip);
    EXPECT_TRUE(o.value("container").toString().contains(QLatin1String("matroska")));
    // toInt() gives 0 for a number with a fraction, so this also requires whole seconds: 3.98 in
    // the JSON would read as 0 and miss the 4 s clip by more than the 1.0 allowed.
    EXPECT_NEAR(o.value("durationSeconds").toInt(), p.duration, 1.0);
    EXPECT_EQ(o.value("width").toInt(), p.width);
    EXPECT_EQ(o.value("height").toInt(), p.height);
    EXPECT_EQ(o.value("videoCodec").toString(), p.videoCodec);
    EXPECT_EQ(o.value("audioCodec").toString(), p.audioCodec);
    EXPECT_EQ(o.value("audioChannels").toInt(), qmtest::audioChannels(clip));
    EXPECT_EQ(o.value("audioTracks").toInt(), 2);
    EXPECT_TRUE(objects.at(1).value("error").toString().contains(QLatin1String("no such file")));
    EXPECT_TRUE(r.err.contains(QLatin1String("missing.mp4"))) << r.err.toStdString();

    // Without --json: one block per file.
    const Result text = quillmoor({"probe", clip});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith(clip + QLatin1Char('\n'))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QLatin1String("frame size:    160x120"))) << text.out.toStdString();
}

// The name holds what a shell or an option parser would act on: a leading dash, both kinds of
// quotes, a semicolon, two command substitutions, spaces and letters beyond ASCII. It has to reach
// the tools and come back in the output's name unchanged.
TEST(CommandLine, ConvertsAHostileNameIntoAPlayableFileOfTheClipsLength)
{
    const QString src = qmtest::newDir("cli-hostile-src");
    // The folder's name keeps the literal text $HOME; if it were expanded anywhere, the output
    // would not be in save.
    const QString save = qmtest::newDir("cli-hostile save $HOME");
    const QString name = QStringLiteral("-it's a \"clip\"; $(touch pwned) `id` ünï");
    const QString clip = cameraClip(src + name + QStringLiteral(".mkv"), 5);
    // The clip is named relative to src, the working directory. Without "--" before it, the
    // leading dash would make the name look like an option.
    const Result r = quillmoor({"convert", "--to", ".mp4", "--save", save, "--", name + ".mkv"}, src);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QString output = save + name + QStringLiteral("-Convert.mp4");
    EXPECT_EQ(filesIn(save), QStringList({name + "-Convert.mp4"}));
    EXPECT_EQ(r.last("done").value("output").toString(), output);
    // The encoder may repeat one picture at the end; none is lost.
    EXPECT_NEAR(qmtest::countPictures(output), qmtest::countPictures(clip), 1);
    EXPECT_NEAR(qmtest::probe(output).duration, 5.0, 0.3);
    EXPECT_LT(std::abs(qmtest::videoStart(output) - qmtest::audioStart(output)), 0.1);
    // Had a shell run the $(touch pwned) in the name, the file would have appeared here, in the
    // working directory.
    EXPECT_FALSE(QFileInfo::exists(src + "pwned"));

    // A second run never overwrites: the name gets a number.
    const Result again =
        quillmoor({"convert", "--json", "--to", "mp4", "--save", save, "./" + name + ".mkv"}, src);
    // This run puts "./" before the name where the first used "--", and writes "mp4" without the
    // dot; both spellings have to lead to the same kind of output.
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.last("done").value("output").toString(), save + name + QStringLiteral("-Convert01.mp4"));
}

TEST(CommandLine, ConvertOnTwoCoresJoinsTheSegmentsSeamlessly)
{
    const QString dir = qmtest::newDir("cli-cores");
    const QString clip = cameraClip(dir + QStringLiteral("long.mkv"), 70);
    // Without --save the result lands in dir, which is both the clip's folder and the working
    // directory, so the listing below covers everything the run could leave there.
    const Result r = quillmoor({"convert", clip, "--to", "mp4", "--cores", "2", "--quality", "low"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QString output = dir + QStringLiteral("long-Convert.mp4");
    EXPECT_EQ(r.last("done").value("output").toString(), output);
    // No picture is lost at a joint (the encoder may repeat a segment's last one).
    const int pictures = qmtest::countPictures(output);
    EXPECT_GE(pictures, qmtest::countPictures(clip));
    EXPECT_LE(pictures, qmtest::countPictures(clip) + 2);
    EXPECT_NEAR(qmtest::probe(output).duration, 70.0, 0.5);
    EXPECT_LT(std::abs(qmtest::videoStart(output) - qmtest::audioStart(output)), 0.1);
    // No segment is left in the save folder.
    EXPECT_EQ(filesIn(dir), QStringList({"long-Convert.mp4", "long.mkv"}));
    // One percent for the job through encoding and joining: it never goes back.
    int last = 0;
    for (const QJsonObject &e : r.events()) {
        // Events without a percent read as -1 and are skipped; a default of 0 would look like a
        // step back.
        const int percent = e.value("percent").toInt(-1);
        if (percent < 0)
            continue;
        // Equal values may follow each other, only a lower one fails.
        EXPECT_GE(percent, last) << r.out.toStdString();
        last = percent;
    }
    EXPECT_EQ(last, 100);
}

TEST(CommandLine, SplitJoinAndAudioKeepEveryPictureAndSound)
{
    const QString dir = qmtest::newDir("cli-split");
    const QString clip = cameraClip(dir + QStringLiteral("trip.mp4"), 9);
    const QString parts = qmtest::newDir("cli-split-parts");

    const Result split = quillmoor({"split", clip, "--parts", "3", "--save", parts});
    ASSERT_EQ(split.exitCode, 0) << split.err.toStdString() << split.out.toStdString();
    const QStringList names = filesIn(parts);
    // An ASSERT because names[0] to names[2] are used for the join below.
    ASSERT_EQ(names, QStringList({"trip.01.mp4", "trip.02.mp4", "trip.03.mp4"}));
    int pictures = 0;
    for (const QString &n : names)
        pictures += qmtest::countPictures(parts + n);
    // The sum has to match exactly: a picture lost at a cut makes it smaller, one held by two
    // neighbouring parts makes it larger.
    EXPECT_EQ(pictures, qmtest::countPictures(clip));
    int done = 0;
    // Each part is announced by its own done event, so last("done") would show just one of the
    // three.
    for (const QJsonObject &e : split.events())
        done += e.value("event").toString() == QLatin1String("done") ? 1 : 0;
    EXPECT_EQ(done, 3);

    // The three parts joined again hold the clip.
    const Result join = quillmoor({"join", parts + names[0], parts + names[1], parts + names[2], "--out",
                                   dir + QStringLiteral("whole again.mp4")});
    ASSERT_EQ(join.exitCode, 0) << join.err.toStdString() << join.out.toStdString();
    EXPECT_EQ(join.last("done").value("output").toString(), dir + QStringLiteral("whole again.mp4"));
    EXPECT_EQ(qmtest::countPictures(dir + QStringLiteral("whole again.mp4")), qmtest::countPictures(clip));
    // The parts went to their own folder, so dir holds the untouched clip and the joined file, and
    // nothing from the work between.
    EXPECT_EQ(filesIn(dir), QStringList({"trip.mp4", "whole again.mp4"}));

    // The sound of the clip, as mono MP3 at 22050 Hz.
    const Result audio = quillmoor({"audio", clip, "--to", "mp3", "--channels", "1", "--rate", "22050"}, dir);
    ASSERT_EQ(audio.exitCode, 0) << audio.err.toStdString() << audio.out.toStdString();
    const QString mp3 = dir + QStringLiteral("trip-Audio.mp3");
    EXPECT_EQ(audio.last("done").value("output").toString(), mp3);
    const qmtest::Probe p = qmtest::probe(mp3);
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(p.videoCodec.isEmpty());
    EXPECT_NEAR(p.duration, 9.0, 0.3);
    EXPECT_EQ(qmtest::audioChannels(mp3), 1);
}

// Clips of different frame sizes make a file most players stop in: the join refuses them and
// names the difference, and joins them only when asked to with --force.
TEST(CommandLine, JoinOfDifferentFrameSizesNeedsForce)
{
    const QString dir = qmtest::newDir("cli-join-sizes");
    const QString small = cameraClip(dir + QStringLiteral("small.mkv"), 2);
    // cameraClip() always makes 160x120, so the larger clip is described by hand.
    qmtest::CameraClip spec;
    spec.seconds = 2;
    spec.size = QStringLiteral("320x240");
    ASSERT_TRUE(qmtest::makeCameraClip(dir + QStringLiteral("large.mkv"), spec));
    const QString large = dir + QStringLiteral("large.mkv");

    const Result refused = quillmoor({"join", small, large, "--out", dir + "both.mkv"});
    // Status 1, not 2: the command line is well formed, it is the clips that don't fit together.
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    const QString reason = refused.last("failed").value("reason").toString();
    EXPECT_TRUE(reason.contains(QLatin1String("320x240")) && reason.contains(QLatin1String("--force")))
        << reason.toStdString();
    // An empty object means that no done event was printed at all.
    EXPECT_TRUE(refused.last("done").isEmpty());
    EXPECT_EQ(filesIn(dir), QStringList({"large.mkv", "small.mkv"}));

    const Result forced = quillmoor({"join", small, large, "--out", dir + "both.mkv", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString() << forced.out.toStdString();
    EXPECT_TRUE(forced.err.contains(QLatin1String("warning: the clips differ"))) << forced.err.toStdString();
    // Both clips are there in full; a join that stopped at the change of size would hold the
    // pictures of the first alone.
    EXPECT_EQ(qmtest::countPictures(dir + "both.mkv"), qmtest::countPictures(small) + qmtest::countPictures(large));
}

TEST(CommandLine, Mp3JoinAndSlideshow)
{
    const QString dir = qmtest::newDir("cli-mp3-pics");
    for (const char *n : {"a.mp3", "b.mp3"}) {
        qmtest::ClipSpec s;
        s.video = false;
        s.seconds = 2;
        ASSERT_TRUE(qmtest::makeClip(dir + QString::fromLatin1(n), s));
    }
    const Result mp3 = quillmoor({"mp3join", dir + "a.mp3", dir + "b.mp3", "--out", dir + "both.mp3"});
    ASSERT_EQ(mp3.exitCode, 0) << mp3.err.toStdString();
    EXPECT_NEAR(qmtest::probe(dir + "both.mp3").duration, 4.0, 0.3);

    const QString pics = qmtest::newDir("cli-pictures");
    for (int i = 0; i < 3; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        // Hues 0, 100 and 200 make three clearly different pictures.
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        ASSERT_TRUE(image.save(pics + QStringLiteral("p%1.png").arg(i)));
    }
    const Result show =
        quillmoor({"slideshow", pics, "--fps", "2", "--to", "mp4", "--music", dir + "a.mp3"}, dir);
    // Three pictures at 2 a second last 1.5 s while the music lasts 2 s; the count below still has
    // to be 3, so the longer sound must not add pictures.
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString() << show.out.toStdString();
    const QString video = show.last("done").value("output").toString();
    EXPECT_EQ(video, dir + QDir(pics).dirName() + QStringLiteral(".mp4")); // named after the folder
    EXPECT_EQ(qmtest::countPictures(video), 3);
    EXPECT_EQ(qmtest::audioTrackCount(video), 1);
}

// Two kinds of failure are told apart by the exit status: 2 for a command line that can't be
// accepted, 1 for one that is well formed but whose files or times don't work out.
TEST(CommandLine, BadInputGetsAReasonAnExitStatusAndNoFile)
{
    const QString dir = qmtest::newDir("cli-bad");
    const QString clip = cameraClip(dir + QStringLiteral("ok.mkv"), 3);
    QFile junk(dir + QStringLiteral("junk.avi"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no clip");
    junk.close();
    // The path is written like a folder's, but chopped(1) drops the slash and a plain file is
    // created under that name. The program can then neither use nor create a folder there.
    const QString blocked = dir + QStringLiteral("plain file/");
    QFile plain(blocked.chopped(1));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct Case {
        QStringList args;
        int exitCode;
        // A piece of the text expected on standard error, not the whole message.
        const char *errHolds;
    };
    // The times are chosen against the 3 s clip: a start at 0:10 lies beyond its end. With --parts
    // 20 the count is outside the 2 to 12 the message names.
    const Case cases[] = {
        {{"recode", clip}, 2, "unknown command \"recode\""},
        {{"convert", clip, "--to", "mp4", "--speed", "2"}, 2, "unknown option \"--speed\""},
        {{"convert", clip, "--profile", "Walkman"}, 2, "iPhone"},
        {{"split", clip, "--parts", "20"}, 2, "2 to 12"},
        {{"convert", clip, "--to", "mp4", "--hosts"}, 2, "no render hosts are set up"},
        {{"convert", dir + "nothing.avi", "--to", "mp4"}, 1, "no such file"},
        {{"convert", dir, "--to", "mp4"}, 1, "a folder, not a file"},
        {{"convert", dir + "junk.avi", "--to", "mp4"}, 1, "not a clip the tools can read"},
        {{"convert", clip, "--to", "mp4", "--save", blocked}, 1, "the save folder"},
        {{"convert", clip, "--to", "mp4", "--start", "0:10", "--end", "0:20"}, 1, "ok.mkv"},
        {{"split", dir + "junk.avi", "--parts", "3"}, 1, "junk.avi"},
        {{"cut", clip, "--start", "0:10"}, 1, "past the end of the clip"},
        {{"join", clip, clip, "--out", dir + "j.avi"}, 2, "must end with .mkv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Running in dir means that an output written to the default place would show up in the
        // listing below.
        const Result r = quillmoor(c.args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errHolds))) << r.err.toStdString();
        // A usage error also has to point at the help; for status 1 that is not checked.
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.err.contains(QLatin1String("--help"))) << r.err.toStdString();
        }
        // The same three files after every case, so no case leaves something behind that the next
        // one would trip over.
        EXPECT_EQ(filesIn(dir), QStringList({"junk.avi", "ok.mkv", "plain file"}));
    }
}

TEST(CommandLine, CutCopiesFromTheKeyFrameOrFromTheMarkedPicture)
{
    // A camera clip (B-frames, a key frame every 5 s) cut from 7 s to 19 s: plainly from the key
    // frame at 5 s, which the result says; with --exact from the picture at 7 s. Both keep every
    // picture of what they hold, and the flash with its beep.
    const QString dir = qmtest::newDir("cli-cut");
    qmtest::MarkerClip spec;
    spec.seconds = 20;
    // Pictures come 21 ms after their sound. A cut that lined both up at zero would lose this
    // offset, and the sync check below would notice.
    spec.pictureDelay = 0.021;
    // Picture 200 at 25 a second is due at 8.0 s and shows at 8.021 s with the delay.
    spec.flashes = {200};
    const QString clip = dir + QStringLiteral("camera.mp4");
    ASSERT_TRUE(qmtest::makeMarkerClip(clip, spec));
    const qmtest::Markers source = qmtest::measureMarkers(clip);
    struct Case {
        QStringList extra;
        int pictures;
        double flash; // when the flash of 8.021 s shows: the picture keeps its 21 ms after the sound
        QString note;
    };
    // At 25 pictures a second, 5 s to 19 s is 14 s or 350 pictures, and the flash moves to 8.021 -
    // 5 = 3.021 s. From 7 s it is 12 s or 300 pictures, with the flash at 8.021 - 7 = 1.021 s.
    const Case cases[] = {
        {{}, 350, 3.021, "Cut at the key frame at 00:00:05: no frame-exact cut was asked for"},
        {{"--exact"}, 300, 1.021, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.join(' ').toStdString());
        const QString save = qmtest::newDir("cli-cut-save");
        const Result r =
            quillmoor(QStringList{"cut", clip, "--start", "7", "--end", "0:19", "--save", save} + c.extra);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        const QJsonObject done = r.last("done");
        // Stays empty when no such note is found, which is what the --exact case expects.
        QString keyFrameNote; // the done event may carry other notes (the output check's)
        for (const QJsonValue &n : done.value("notes").toArray())
            if (n.toString().startsWith(QLatin1String("Cut at the key frame")))
                keyFrameNote = n.toString();
        EXPECT_EQ(keyFrameNote, c.note) << r.out.toStdString();
        const QString out = done.value("output").toString();
        // The name has no number in either round, so each round needs a save folder without the
        // other's output.
        EXPECT_EQ(out, save + QStringLiteral("camera-Partial.mp4"));
        EXPECT_EQ(qmtest::countPictures(out), c.pictures);
        const qmtest::Markers cut = qmtest::measureMarkers(out);
        // Compared with the source's own offset rather than with zero, since the source is made
        // with one. The 0.02 s allowed is half a picture.
        EXPECT_NEAR(cut.sync(), source.sync(), 0.02);
        EXPECT_NEAR(cut.flash, c.flash, 0.02);
    }
}

// Both signals have to end the run the same way: a failed event, the exit status for a cancel, and
// the unfinished output removed.
TEST(CommandLine, InterruptCancelsAndLeavesNoPartialFile)
{
    const QString dir = qmtest::newDir("cli-interrupt");
    const QString clip = cameraClip(dir + QStringLiteral("slow.mkv"), 60);
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        QProcess p;
        p.setWorkingDirectory(dir);
        // A minute of video scaled up to 1920x1080 at high quality gives the encoder enough work
        // that it should still be busy when the signal arrives.
        p.start(program(), {"convert", clip, "--to", "avi", "--size", "1920x1080", "--quality", "high"});
        ASSERT_TRUE(p.waitForStarted());
        // Waits for the first progress event: the tool is writing the output.
        QByteArray out;
        ASSERT_TRUE(qmtest::waitFor(
            [&] {
                // No event loop runs here, so this call is what lets QProcess take in output.
                // Reading drains the pipe's buffer, so the pieces are gathered in out for the
                // checks below.
                p.waitForReadyRead(50);
                out += p.readAllStandardOutput();
                // Also ends the wait when the program has quit early, so that the next check
                // reports it at once with its output instead of after a minute.
                return out.contains("\"progress\"") || p.state() == QProcess::NotRunning;
            },
            60s));
        // Has to stop the test here: processId() is 0 once the process has ended, and kill() with
        // 0 would signal the test's own process group.
        ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        // Picks up what was printed between the last read and the exit, where the failed event is
        // expected.
        out += p.readAllStandardOutput();
        // 130 is the shell's 128 + 2 for SIGINT; the program is expected to return it for SIGTERM
        // as well.
        EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains("\"failed\"")) << out.toStdString();
        EXPECT_EQ(filesIn(dir), QStringList({"slow.mkv"}));
    }
}

// A command has to do its work while the desktop program holds the lock, and must leave that
// program running.
TEST(CommandLine, RunsBesideTheDesktopProgram)
{
    const QString dir = qmtest::newDir("cli-beside");
    const QString clip = cameraClip(dir + QStringLiteral("c.mkv"), 3);
    QProcess desktop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets Qt start the windows without a display. The variable is added to a copy of the system's
    // environment because setProcessEnvironment() replaces the whole of it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    desktop.setProcessEnvironment(env);
    desktop.start(program(), {});
    ASSERT_TRUE(desktop.waitForStarted());
    // The desktop program holds its single-instance lock.
    const QString lockFile = qm::SingleInstanceLock::lockFilePath(QStringLiteral("quillmoor"));
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            // The file's existence is not enough, as it could come from another process: it has to
            // hold the process id of the program started here. A file that can't be opened yet
            // counts as not ready, and the wait goes on.
            QFile f(lockFile);
            return f.open(QIODevice::ReadOnly) &&
                   f.readAll().trimmed() == QByteArray::number(desktop.processId());
        },
        30s));
    const Result r = quillmoor({"convert", clip, "--to", "mp4"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("c-Convert.mp4")));
    // Checked before terminate(), so that an exit caused by the command is not mistaken for the
    // one asked for below.
    EXPECT_EQ(desktop.state(), QProcess::Running);
    desktop.terminate();
    // The desktop program has to quit on the request alone; if it were still running when the
    // QProcess is destroyed, it would be killed.
    EXPECT_TRUE(desktop.waitForFinished(30000));
}
