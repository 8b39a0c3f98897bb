// The slideshow run driven through its window interface with the real adapters (win-bash, ffmpeg22900,
// mencoder31950) on pictures made at test time: every container, music, frame sizes, unreadable and
// mixed pictures, names the shell must not read, refusals, failures and Cancel.
#include "core/slideshowrules.h"
#include "mediacheck.h"
#include "runner/jobtable.h"
#include "operations/imagevideorun.h"
#include "smalldisk.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class Host : public ImageVideoWindow
{
public:
    ImageVideoInputs in;
    QString line;
    QStringList lines, messages, log;
    bool startEnabled = true;

    ImageVideoInputs inputs() const override { return in; }
    void setOutputLine(const QString &text) override
    {
        line = text;
        lines << text;
    }
    void setStartEnabled(bool on) override { startEnabled = on; }
    void showMessage(const QString &text) override { messages << text; }
    void addLog(const QString &text) override { log << text; }
    void setTimeLeft(const QString &text) override { timeLeft << text; }
    QStringList timeLeft;
};

// count pictures "pic01.jpg" ... of the given size (ffmpeg's test pattern, one second apart).
QStringList makePictures(const QString &dir, int count, const QString &size = QStringLiteral("160x120"),
                         const QString &ext = QStringLiteral("jpg"))
{
    // The exit code starts at -1, so a tool that never reports one fails the check below instead
    // of passing as 0.
    int rc = -1;
    // The folder is joined to the file name as plain text, so dir has to end in a slash. The test
    // pattern runs without end; -frames:v stops it after count pictures, and ffmpeg numbers them
    // from 1.
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=" + size + ":rate=1", "-frames:v", QString::number(count),
                     dir + "pic%02d." + ext},
                    &rc);
    EXPECT_EQ(rc, 0);
    QStringList names;
    // The names are built to match what ffmpeg wrote with %02d: i = 3 gives "pic03.jpg". They are
    // returned without the folder, the form in which the picture list expects them.
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("pic%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(ext);
    return names;
}

class SlideshowRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders.systemFolder = qmtest::binDir() + QStringLiteral("tools/");
        folders.tempFolder = qmtest::newDir(QStringLiteral("tmp"));
        folders.extraToolFolder = qmtest::newDir(QStringLiteral("extra"));
        folders.imageWorkFolder = folders.extraToolFolder + QStringLiteral("ImageProcessing/");
        host.in.saveFolder = qmtest::newDir(QStringLiteral("save"));
        host.in.extension = QStringLiteral(".avi");
        host.in.options.frameRateText = slideshow::frameRateText(100); // one picture a second
        makeRun();
    }
    void makeRun()
    {
        run = std::make_unique<ImageVideoRun>(host, jobs, folders);
        run->setDeleteDelayMs(600000); // the tests look at the numbered copies after the run
        QObject::connect(run.get(), &ImageVideoRun::runFinished, [this](bool ok, const QString &) {
            finished = true;
            succeeded = ok;
        });
    }
    // Start, then wait for the result line.
    bool startAndWait()
    {
        finished = false;
        run->btnStartClick();
        return qmtest::waitFor([this] { return finished; }, 120s);
    }
    // Makes a music file of 2 s (a picture-only clip when withSound is false) and puts it under the
    // pictures; empty when it could not be made.
    QString useMusic(const QString &name, bool withSound)
    {
        const QString path = qmtest::newDir(QStringLiteral("music")) + name;
        qmtest::ClipSpec spec;
        spec.video = !withSound;
        spec.audio = withSound;
        spec.seconds = 2;
        if (!qmtest::makeClip(path, spec))
            return {};
        host.in.options.musicFile = path;
        host.in.options.musicExists = host.in.options.addMusic = true;
        return path;
    }
    QStringList workCopies() const
    {
        return QDir(folders.imageWorkFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    }

    Host host;
    JobTable jobs;
    ImageVideoFolders folders;
    std::unique_ptr<ImageVideoRun> run;
    bool finished = false;
    bool succeeded = false;
};

TEST_F(SlideshowRun, EveryContainerLastsPictureCountOverFrameRate)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("photos")) + QStringLiteral("Trip/");
    ASSERT_TRUE(QDir().mkpath(host.in.imageFolder));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    for (const QString &ext : slideshow::outputTypeItems()) {
        host.in.extension = ext;
        ASSERT_TRUE(startAndWait()) << (ext).toStdString();
        EXPECT_TRUE(succeeded) << host.line.toStdString();
        EXPECT_TRUE(host.line.startsWith(QStringLiteral("Output: ") + run->outputFile()))
            << (host.line).toStdString();
        EXPECT_EQ(QFileInfo(run->outputFile()).fileName(), QStringLiteral("Trip") + ext);
        const qmtest::Probe p = qmtest::probe(run->outputFile());
        EXPECT_TRUE(p.ok) << (ext).toStdString();
        EXPECT_NEAR(p.duration, 3.0, 1.0) << (ext).toStdString(); // within one frame at one picture a second
        EXPECT_EQ(p.width, 160) << (ext).toStdString();
        EXPECT_EQ(workCopies(), (QStringList{"00000.jpg", "00001.jpg", "00002.jpg"})) << (ext).toStdString();
        EXPECT_TRUE(host.startEnabled);
        EXPECT_FALSE(QFileInfo::exists(run->scriptFile()));
    }
    EXPECT_TRUE(host.lines.contains(slideshow::kCreatingVideoClip));

    // A second run of the same folder never overwrites the first.
    host.in.extension = QStringLiteral(".avi");
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(QFileInfo(run->outputFile()).fileName(), QStringLiteral("Trip01.avi"));

    // The numbered copies go some time after the job; a new Start never loses its own to that clean-up.
    bool cleaned = false;
    QObject::connect(run.get(), &ImageVideoRun::workFolderCleaned, [&] { cleaned = true; });
    run->setDeleteDelayMs(300);
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(run->cleanupPending());
    ASSERT_TRUE(qmtest::waitFor([&] { return cleaned; }, 10s));
    EXPECT_TRUE(workCopies().isEmpty());
}

// The progress line follows the tool's last "frame=" line. A fast job can print all of its lines in
// one chunk, whose last line is no frame line; the stand-in encoder pauses after one, so the line
// is seen whatever the machine's speed.
TEST_F(SlideshowRun, ProgressLineCountsTheToolsFrames)
{
    // The script names its encoder bare; this win-bash finds the stand-in first.
    const QString tools = qmtest::newDir(QStringLiteral("paused tools"));
    const QByteArray real = folders.systemFolder.toUtf8();
    const auto script = [&](const char *name, const QByteArray &body) {
        QFile f(tools + QLatin1String(name));
        return f.open(QIODevice::WriteOnly) && f.write("#!/bin/sh\n" + body) > 0 &&
               f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    ASSERT_TRUE(script("win-bash", "PATH='" + tools.toUtf8() + "':\"$PATH\" exec bash \"$@\"\n"));
    ASSERT_TRUE(script("ffmpeg22900", "echo 'frame=    2 fps=0.0 q=0.0 size=0kB time=00:00:00.00'\nsleep 1\n"
                                      "exec '" +
                                          real + "ffmpeg22900' \"$@\"\n"));
    folders.systemFolder = tools;
    makeRun();

    host.in.imageFolder = qmtest::newDir(QStringLiteral("paused photos"));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << host.line.toStdString();
    EXPECT_TRUE(std::any_of(host.lines.begin(), host.lines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Creating Video: frame=    2 of 3 - Elapsed time: "));
    })) << host.lines.join(QLatin1Char('\n')).toStdString();
    // Told while the frames came, never left standing after the end.
    ASSERT_FALSE(host.timeLeft.isEmpty());
    EXPECT_EQ(host.timeLeft.last(), QString());
}

TEST_F(SlideshowRun, MusicAndCustomFrameSize)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("withmusic"));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    const QString song = useMusic(QStringLiteral("my song.mp3"), true);
    ASSERT_FALSE(song.isEmpty());
    slideshow::SlideshowOptions &o = host.in.options;
    o.customFrameTicked = true;
    o.customFrameSize = QStringLiteral("320x240");
    for (const QString &ext : {QStringLiteral(".mkv"), QStringLiteral(".webm")}) {
        host.in.extension = ext;
        ASSERT_TRUE(startAndWait());
        EXPECT_TRUE(succeeded) << (host.line).toStdString();
        const qmtest::Probe p = qmtest::probe(run->outputFile());
        EXPECT_FALSE(p.audioCodec.isEmpty()) << (ext).toStdString();
        EXPECT_EQ(p.width, 320) << (ext).toStdString();
        EXPECT_EQ(p.height, 240) << (ext).toStdString();
    }

    // A music file that vanished: the video is made without sound, and the result says so.
    QFile::remove(song);
    o.musicExists = false;
    host.in.extension = QStringLiteral(".avi");
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(qmtest::probe(run->outputFile()).audioCodec.isEmpty());
    EXPECT_TRUE(host.line.contains(QStringLiteral("music file not found"))) << (host.line).toStdString();
}

// Sizes, orientations, kinds and transparency mixed in one folder, with pictures that cannot be read:
// the readable ones become frames of one size, the others are skipped and counted.
TEST_F(SlideshowRun, MixedAndUnreadablePictures)
{
    const QString dir = qmtest::newDir(QStringLiteral("mixed"));
    host.in.imageFolder = dir;
    makePictures(dir, 1, QStringLiteral("160x120"));
    int rc = -1;
    // Puts the common ffmpeg options in front of the given ones and checks the exit code, so a
    // sample picture that could not be made is reported here with its arguments rather than as a
    // wrong count later.
    const auto make = [&](const QStringList &args) {
        QStringList all = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi"};
        qmtest::runTool(QStringLiteral("ffmpeg"), all + args, &rc);
        EXPECT_EQ(rc, 0) << (args.join(' ')).toStdString();
    };
    // The rgba format keeps the 0.3 opacity in the PNG; the run has to turn it into a JPEG copy,
    // which has no transparency.
    make({"-i", "color=c=red@0.3:size=90x160,format=rgba", "-frames:v", "1", dir + "portrait.png"});
    make({"-i", "testsrc=size=200x100", "-frames:v", "1", dir + "wide.bmp"});
    make({"-i", "testsrc=size=120x120", "-frames:v", "1", dir + "square.gif"});
    // The codec is forced because ffmpeg would otherwise choose JPEG from the name. The result is
    // a readable picture whose extension is wrong, and it has to count as readable.
    make({"-i", "testsrc=size=64x48", "-frames:v", "1", "-f", "image2", "-c:v", "png",
          dir + "really-png.jpg"});
    // Opening for writing is enough to create the file with no bytes in it; the temporary object
    // closes it at the end of the statement.
    QFile(dir + "empty.jpg").open(QIODevice::WriteOnly);
    QFile corrupt(dir + "corrupt.jpg");
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // Begins like a JPEG and continues as plain text, so neither its name nor its first bytes show
    // that it holds no picture.
    corrupt.write(QByteArray("\xFF\xD8\xFF\xE0 this is not a picture", 27));
    corrupt.close();
    // The two unreadable files come first on purpose: the frame size must be taken from pic01.jpg,
    // the first picture that can be read, not from the first name in the list. Of seven names five
    // remain, which at one picture a second makes five seconds.
    host.in.pictures = QStringList{"corrupt.jpg",    "empty.jpg",  "pic01.jpg", "portrait.png",
                                   "really-png.jpg", "square.gif", "wide.bmp"};
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << (host.line).toStdString();
    EXPECT_TRUE(host.line.contains(QStringLiteral("2 pictures could not be read")))
        << (host.line).toStdString();
    EXPECT_EQ(host.log.filter(QStringLiteral("Skipped ")).size(), 2);
    EXPECT_EQ(workCopies().size(), 5);
    const qmtest::Probe p = qmtest::probe(run->outputFile());
    EXPECT_EQ(p.width, 160); // the first readable picture's frame
    EXPECT_EQ(p.height, 120);
    EXPECT_NEAR(p.duration, 5.0, 1.0);

    // A folder of nothing but unreadable pictures ends with a clear message.
    host.in.pictures = QStringList{"corrupt.jpg", "empty.jpg"};
    // Messages pile up over the whole test, so they are cleared to let the count of one below
    // speak for this run alone.
    host.messages.clear();
    ASSERT_TRUE(startAndWait());
    EXPECT_FALSE(succeeded);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.first(), slideshow::noReadablePictureMessage(dir, 2));
    EXPECT_TRUE(host.startEnabled);
}

// Folder names with blanks, quotes, "$" and backticks make a correct video and run nothing.
TEST_F(SlideshowRun, NamesTheShellMustNotRead)
{
    const QString base = qmtest::newDir(QStringLiteral("nasty"));
    const QString marker = base + QStringLiteral("executed");
    // The marker is a full path, so its slashes split this name into several nested folders;
    // mkpath() makes all the levels. The name also holds both forms of command substitution: if
    // the shell ran either one, touch would create the marker file.
    host.in.imageFolder = base + QStringLiteral("it's \"my\" $(touch ") + marker +
                          QStringLiteral(") `touch ") + marker + QStringLiteral("` trip/");
    // This folder is not created by the test, so a video found in it also shows that the run makes
    // a missing save folder.
    host.in.saveFolder = base + QStringLiteral("save $HOME; `id` 'x'/");
    ASSERT_TRUE(QDir().mkpath(host.in.imageFolder));
    host.in.pictures = makePictures(host.in.imageFolder, 2);
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << (host.line).toStdString();
    EXPECT_TRUE(run->outputFile().startsWith(host.in.saveFolder));
    EXPECT_TRUE(qmtest::probe(run->outputFile()).ok);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(SlideshowRun, RefusalsStartNothing)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("refuse"));
    // Clicked directly rather than through startAndWait(): a refusal is reported as a message, and
    // these checks do not depend on a finished run.
    run->btnStartClick(); // empty list
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.last(), slideshow::emptyFolderMessage(host.in.imageFolder));

    host.in.pictures = makePictures(host.in.imageFolder, 1);
    // Replaces the measurement of the disk with a fixed 40 MiB, which counts as too little. The
    // argument is ignored, so each folder asked about gives the same answer.
    run->freeSpace = [](const QString &) { return qint64(40) * 1024 * 1024; };
    run->btnStartClick();
    ASSERT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.messages.last(), slideshow::lowSpaceMessage());
    EXPECT_FALSE(run->busy());
    EXPECT_TRUE(host.startEnabled);
    // Neither refusal wrote to the output line; both were told through messages alone.
    EXPECT_TRUE(host.lines.isEmpty());

    // No win-bash: said on the output line, nothing runs.
    folders.systemFolder = qmtest::newDir(QStringLiteral("notools"));
    // The new run also gets its own freeSpace back. With the 40 MiB stub still in place it would
    // be refused for lack of space before the missing shell could be noticed.
    makeRun();
    ASSERT_TRUE(startAndWait());
    EXPECT_EQ(host.line, slideshow::kWinBashMissing);
    EXPECT_TRUE(host.startEnabled);
}

TEST_F(SlideshowRun, ToolErrorIsFailedWithTheToolsReason)
{
    folders.systemFolder = qmtest::newDir(QStringLiteral("failtools"));
    qmtest::writeScript(folders.systemFolder, QStringLiteral("win-bash"),
                        "echo 'Error while opening encoder for output stream #0:0'\n");
    makeRun();
    host.in.imageFolder = qmtest::newDir(QStringLiteral("failing"));
    host.in.pictures = makePictures(host.in.imageFolder, 1);
    ASSERT_TRUE(startAndWait());
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(host.line.startsWith(QStringLiteral("Failed! Error while opening encoder")))
        << (host.line).toStdString();
    // The name the run claimed goes with the failure.
    EXPECT_TRUE(QDir(host.in.saveFolder).entryList(QDir::Files).isEmpty());
}

// The output's name is taken when it is chosen: a second run meanwhile (another window, another
// process) is given the next one, and a run canceled before its tool wrote leaves no empty file.
TEST_F(SlideshowRun, TwoRunsAtOnceClaimDifferentNames)
{
    folders.systemFolder = qmtest::newDir(QStringLiteral("claimtools"));
    qmtest::writeScript(folders.systemFolder, QStringLiteral("win-bash"), "echo started\nsleep 30\n");
    makeRun();
    run->setKillGraceMs(1000);
    host.in.imageFolder = qmtest::newDir(QStringLiteral("claimed"));
    host.in.pictures = makePictures(host.in.imageFolder, 2);

    Host otherHost;
    otherHost.in = host.in;
    JobTable otherJobs;
    ImageVideoFolders otherFolders = folders;
    otherFolders.imageWorkFolder = folders.extraToolFolder + QStringLiteral("OtherProcessing/");
    ImageVideoRun other(otherHost, otherJobs, otherFolders);
    other.setKillGraceMs(1000);
    bool otherFinished = false;
    QObject::connect(&other, &ImageVideoRun::runFinished,
                     [&](bool, const QString &) { otherFinished = true; });

    run->btnStartClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return jobs.isRunning(jobname::DosImageVideo); }, 60s));
    other.btnStartClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return otherJobs.isRunning(jobname::DosImageVideo); }, 60s));
    const QString first = run->outputFile(), second = other.outputFile();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).isFile());
    EXPECT_TRUE(QFileInfo(second).isFile());

    run->btnCancelClick();
    other.btnCancelClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return finished && otherFinished; }, 30s));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
}

// Cancel during the job ends our own job's processes; a second Start meanwhile starts nothing.
TEST_F(SlideshowRun, CancelDuringTheJobAndASecondStart)
{
    folders.systemFolder = qmtest::newDir(QStringLiteral("slowtools"));
    // The sleep runs as a child of the script, so ending the shell alone would leave it behind.
    // Its 30 seconds are longer than the waits after Cancel, so an early end can only be due to
    // the Cancel.
    qmtest::writeScript(folders.systemFolder, QStringLiteral("win-bash"), "echo started\nsleep 30\n");
    makeRun();
    run->setKillGraceMs(1000);
    host.in.imageFolder = qmtest::newDir(QStringLiteral("slow"));
    host.in.pictures = makePictures(host.in.imageFolder, 2);
    run->btnStartClick();
    // The job does not exist straight after the click, because the pictures are renumbered first;
    // the process group can be read only once the job is running.
    ASSERT_TRUE(qmtest::waitFor([&] { return jobs.isRunning(jobname::DosImageVideo); }, 30s));
    const pid_t group = jobs.processGroup(jobname::DosImageVideo);
    // Guards the kill() at the end of the test. A group of 0 would address the test's own group,
    // and a group of 1 would become -1, which means every process it may signal.
    ASSERT_GT(group, 1);
    run->btnStartClick(); // refused: the job runs
    EXPECT_TRUE(run->busy());
    EXPECT_EQ(jobs.processGroup(jobname::DosImageVideo), group);

    const auto canceledAt = std::chrono::steady_clock::now();
    run->btnCancelClick();
    // Start is offered again as soon as Cancel is clicked, before the processes have ended and the
    // result has come in.
    EXPECT_TRUE(host.startEnabled);
    ASSERT_TRUE(qmtest::waitFor([&] { return finished; }, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - canceledAt, 10s);
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(host.line.startsWith(QStringLiteral("Canceled! "))) << (host.line).toStdString();
    // The whole group goes (a child orphaned by the ended shell is reaped a moment later).
    EXPECT_TRUE(qmtest::waitFor([&] { return ::kill(-group, 0) != 0; }, 5s));
}

TEST_F(SlideshowRun, CancelDuringTheRenumbering)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("renumbercancel"));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    run->btnStartClick();
    // No events have been handled since the click, so the renumbering is still under way and the
    // job has not begun.
    EXPECT_TRUE(run->renumbering());
    run->btnCancelClick();
    EXPECT_FALSE(run->busy());
    EXPECT_TRUE(host.startEnabled);
    EXPECT_TRUE(host.line.startsWith(QStringLiteral("Canceled! "))) << (host.line).toStdString();
    // Gives a renumbering step that was still queued at the Cancel the chance to run. If it went
    // on regardless, the job would show up in the check after this loop.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(jobs.isRunning(jobname::DosImageVideo));

    // The next Start runs normally.
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << (host.line).toStdString();
}

// The MEncoder engine reads the pictures from a list file in the extra tool folder and writes the
// watermark text with a DejaVu font.
TEST_F(SlideshowRun, MencoderEngineWithWatermark)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("mencoder pics"));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    host.in.mencoderEngine = true;
    slideshow::SlideshowOptions &o = host.in.options;
    o.watermark = true;
    o.subtitleFile = qmtest::binDir() + QStringLiteral("background/zquillmoor.srt");
    o.fontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // Worked out from both files, as the rules take this as a ready-made flag. The check after it
    // stops the test on a machine without the font, where the watermark would be left out.
    o.watermarkFilesExist = QFileInfo::exists(o.subtitleFile) && QFileInfo::exists(o.fontFile);
    ASSERT_TRUE(o.watermarkFilesExist);
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << host.line.toStdString() << host.log.join('\n').toStdString();
    // The first log entry holds the command. The blank after -sub matters: without it -subpos or
    // -subfont-text-scale would match as well.
    EXPECT_TRUE(host.log.first().contains(QStringLiteral(" -sub ")));
    EXPECT_TRUE(host.log.first().contains(QStringLiteral("mf://@\"") + run->listFile()));
    EXPECT_TRUE(run->listFile().startsWith(folders.extraToolFolder));
    // The picture list belongs in the extra tool folder; this makes sure that none is left in the
    // folder of the tools.
    EXPECT_FALSE(QFileInfo::exists(folders.systemFolder + QStringLiteral("img.txt")));
    const qmtest::Probe p = qmtest::probe(run->outputFile());
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.videoCodec, QStringLiteral("mjpeg"));
    EXPECT_NEAR(p.duration, 3.0, 1.0);
}

// A video the tool calls made is held to what was promised: a "music" file without sound (a silent
// clip picked as the music) gives a silent video that ffmpeg ends well. That is no result: "Failed!"
// with the reason, and no file. The same pictures without music make their video.
TEST_F(SlideshowRun, AVideoWithoutItsMusicIsFailed)
{
    host.in.imageFolder = qmtest::newDir(QStringLiteral("nomusic"));
    host.in.pictures = makePictures(host.in.imageFolder, 3);
    ASSERT_FALSE(useMusic(QStringLiteral("song.mp4"), false).isEmpty());
    ASSERT_TRUE(startAndWait());
    EXPECT_FALSE(succeeded) << host.line.toStdString();
    EXPECT_TRUE(host.line.startsWith(QStringLiteral("Failed! the music is missing from the video")))
        << host.line.toStdString();
    // The reason alone, as the command line says it: no "Failed!", no file name, no time.
    EXPECT_EQ(run->lastFailure(), QStringLiteral("the music is missing from the video"));
    EXPECT_TRUE(QDir(host.in.saveFolder).entryList(QDir::Files).isEmpty());

    host.in.options.addMusic = false;
    ASSERT_TRUE(startAndWait());
    EXPECT_TRUE(succeeded) << host.line.toStdString();
    EXPECT_EQ(qmtest::countPictures(run->outputFile()), 3);
}

// A slideshow whose pictures cannot fit on the save folder's drive is refused at Start, with the
// sizes, before a picture is copied or a file made: 60 MB free, 30 pictures of about 2 MB each.
TEST_F(SlideshowRun, PicturesThatCannotFitAreRefusedAtStart)
{
    qmtest::SmallDisk disk(80, 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    host.in.imageFolder = qmtest::newDir(QStringLiteral("big pictures"));
    int rc = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                     "color=gray:s=1920x1080:r=1,noise=alls=100:allf=t", "-frames:v", "30", "-q:v", "1",
                     host.in.imageFolder + "big%02d.jpg"},
                    &rc);
    ASSERT_EQ(rc, 0);
    host.in.pictures = QDir(host.in.imageFolder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(host.in.pictures.size(), 30);
    host.in.saveFolder = disk.folder();
    run->btnStartClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.first().startsWith(QStringLiteral("The output needs about ")))
        << host.messages.first().toStdString();
    EXPECT_FALSE(run->busy());
    EXPECT_TRUE(host.startEnabled);
    EXPECT_TRUE(workCopies().isEmpty());
    EXPECT_TRUE(disk.leftovers().isEmpty());
}

} // namespace
