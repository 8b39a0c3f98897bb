// A crash of the program: a host that runs the real conversion run and runner (qm-crash-host) is
// ended with SIGKILL while its tools work. Within 2 s no process of its run may remain, by process
// group and by process id; the next start clears what the run left unfinished, says so, and leaves a
// finished file and the source alone. Journals with hostile entries, and the journal of a program
// that still runs, are left alone.
#include "app/leftoverwork.h"
#include "core/workjournal.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "platform/workjournalfile.h"

#include "mediacheck.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// Waits, on the processes' own exit events (pidfds), until every one has ended; false when one still
// runs at the deadline.
bool waitEnded(const QList<pid_t> &pids, std::chrono::milliseconds limit)
{
    std::vector<pollfd> fds;
    for (pid_t pid : pids) {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0)
            fds.push_back({fd, POLLIN, 0}); // a process already gone has no pidfd
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool all = true;
    for (pollfd &p : fds) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int rc = ::poll(&p, 1, int(std::max<qint64>(0, left.count())));
            if (rc < 0 && errno == EINTR)
                continue;
            all = all && rc > 0;
            break;
        }
        ::close(p.fd);
    }
    return all;
}

QString hostProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/qm-crash-host");
}

// Starts the host and waits for its "running" line: the process groups of its jobs.
QList<pid_t> startHost(QProcess &host, const QStringList &args)
{
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(hostProgram(), args);
    EXPECT_TRUE(host.waitForStarted(10000)) << host.errorString().toStdString();
    EXPECT_TRUE(
        qmtest::waitFor([&] { return host.canReadLine() || host.state() == QProcess::NotRunning; }, 60s));
    const QString line = QString::fromUtf8(host.readLine()).trimmed();
    EXPECT_TRUE(line.startsWith(QStringLiteral("running "))) << line.toStdString();
    QList<pid_t> groups;
    for (const QString &g : line.mid(8).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        groups << pid_t(g.toInt());
    return groups;
}

QStringList filesIn(const QString &folder, const QString &pattern = QStringLiteral("*"))
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

QString extraFolder()
{
    return startupState().extraToolFolder;
}

QString saveFolder()
{
    const QString save = startupState().workFolder(QStringLiteral("z SaveConvert"));
    QDir().mkpath(save);
    return save;
}

// The clip of the issue: a camera-like H.264 clip long enough for two segments.
QString longClip()
{
    static QString path;
    if (path.isEmpty()) {
        const QString src = startupState().workFolder(QStringLiteral("z Convert"));
        QDir().mkpath(src);
        qmtest::CameraClip spec;
        spec.seconds = 60;
        spec.size = QStringLiteral("320x240");
        if (qmtest::makeCameraClip(src + QStringLiteral("long.mp4"), spec))
            path = src + QStringLiteral("long.mp4");
    }
    return path;
}

struct FileMark {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileMark &other) const = default;
};

FileMark markOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? FileMark{info.size(), info.lastModified()} : FileMark{};
}

void writeFile(const QString &path, const QByteArray &bytes = "unfinished")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

} // namespace

TEST(Crash, KillingTheProgramStopsEveryToolOfItsRunAndTheNextStartClearsWhatItLeft)
{
    const QString clip = longClip();
    ASSERT_FALSE(clip.isEmpty());
    const QString save = saveFolder();
    const QString extra = extraFolder();
    // A finished result of an earlier run in the same folder, and the source: both must stay.
    const QString finished = save + QStringLiteral("long-Convert01.mkv");
    ASSERT_TRUE(QFile::copy(clip, finished));
    const FileMark finishedMark = markOf(finished), sourceMark = markOf(clip);

    struct Case {
        const char *name;
        int cores;
        const char *message;
    };
    const Case cases[] = {
        {"one job", 1,
         "The last session ended during the conversion of long.mp4; its unfinished output was removed."},
        // The run creates its output when it starts (the name is claimed), before the segments.
        {"two segments", 2,
         "The last session ended during the conversion of long.mp4; its unfinished output was removed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = save + QStringLiteral("long-Convert.mkv");
        QProcess host;
        const QList<pid_t> groups = startHost(host, {QStringLiteral("convert"), clip, QStringLiteral(".mkv"),
                                                     QString::number(c.cores), QStringLiteral("60"),
                                                     QStringLiteral("320x240"), save});
        ASSERT_EQ(groups.size(), c.cores);
        // Killed once the tools write: each job's adapter and its ffmpeg, and the files on disk.
        const auto writing = [&] {
            if (liveGroupMembers(groups).size() < 2 * c.cores)
                return false;
            return c.cores == 1 ? QFileInfo(output).size() > 0
                                : filesIn(extra, QStringLiteral("long.*")).size() >= c.cores;
        };
        ASSERT_TRUE(qmtest::waitFor(writing, 30s))
            << "tools " << liveGroupMembers(groups).size() << ", files "
            << filesIn(extra).join(' ').toStdString() << ", host: " << host.readAll().toStdString();
        ASSERT_FALSE(filesIn(extra, QStringLiteral("unfinished-*.json")).isEmpty());
        const QList<pid_t> tools = liveGroupMembers(groups);

        ASSERT_EQ(::kill(pid_t(host.processId()), SIGKILL), 0);
        EXPECT_TRUE(host.waitForFinished(5000));
        EXPECT_TRUE(waitEnded(tools, 2s)) << "a tool of the run still runs 2 s after the program was killed";
        EXPECT_TRUE(liveGroupMembers(groups).isEmpty());

        // The next start.
        const QStringList notes = clearLeftoverWorkAtStart(startupState());
        EXPECT_EQ(notes, QStringList{QString::fromLatin1(c.message)});
        EXPECT_FALSE(QFile::exists(output));
        EXPECT_TRUE(filesIn(extra, QStringLiteral("long.*")).isEmpty())
            << filesIn(extra).join(' ').toStdString();
        EXPECT_TRUE(filesIn(extra, QStringLiteral("unfinished-*")).isEmpty())
            << filesIn(extra).join(' ').toStdString();
        EXPECT_EQ(markOf(finished), finishedMark);
        EXPECT_EQ(markOf(clip), sourceMark);
        EXPECT_TRUE(clearLeftoverWorkAtStart(startupState()).isEmpty()); // said once
    }
    QFile::remove(finished);
}

TEST(Crash, ToolsStartedWithoutAnAdapterOrByAScriptEndWithTheProgram)
{
    const QString scripts = qmtest::newDir(QStringLiteral("crash-scripts"));
    // win-bash runs the script; its commands are the script's children, not the adapter's.
    const QString script = scripts + QStringLiteral("long.sh");
    writeFile(script, "sleep 60\nsleep 60\n");
    struct Case {
        const char *name;
        QStringList args;
        int members; // processes of the job once it runs
    };
    const Case cases[] = {
        {"a script's commands", {QStringLiteral("job"), QStringLiteral("win-bash"), script}, 3},
        {"a tool run without an adapter",
         {QStringLiteral("job"), QStringLiteral("sleep"), QStringLiteral("60")},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess host;
        const QList<pid_t> groups = startHost(host, c.args);
        ASSERT_EQ(groups.size(), 1);
        ASSERT_TRUE(qmtest::waitFor([&] { return liveGroupMembers(groups).size() >= c.members; }, 10s));
        const QList<pid_t> tools = liveGroupMembers(groups);
        ASSERT_EQ(::kill(pid_t(host.processId()), SIGKILL), 0);
        EXPECT_TRUE(host.waitForFinished(5000));
        EXPECT_TRUE(waitEnded(tools, 2s));
        EXPECT_TRUE(liveGroupMembers(groups).isEmpty());
    }
}

TEST(Crash, HostileJournalEntriesAreLeftAloneAndARunningProgramsJournalIsKept)
{
    const QString root = qmtest::newDir(QStringLiteral("hostile"));
    const QString extra = root + QStringLiteral("pxtemp/");
    const QString save = root + QStringLiteral("save/");
    const QString outside = root + QStringLiteral("outside/");
    for (const QString &f : {extra, save, outside})
        QDir().mkpath(f);
    journal::Folders folders;
    folders.program = {extra};
    folders.save = {save};
    folders.temp = root + QStringLiteral("tmp/");
    folders.work = extra;

    const QString unfinished = save + QStringLiteral("unfinished.mkv");
    const QString piece = extra + QStringLiteral("long.01.mkv");
    const QString ownFolder = extra + QStringLiteral("commandline-ab12/"); // a command-line run's pieces
    const QString ownPiece = ownFolder + QStringLiteral("long.02.mkv");
    const QString source = save + QStringLiteral("source.mkv");
    const QString elsewhere = outside + QStringLiteral("keep.mkv");
    const QString escaped = root + QStringLiteral("escaped.mkv");
    const QString controlName = save + QStringLiteral("bad\nname.mkv");
    const QString link = save + QStringLiteral("link.mkv");
    const QString linkedFolder = save + QStringLiteral("linked");
    const QString throughLink = linkedFolder + QStringLiteral("/victim.mkv");
    const QString copies = extra + QStringLiteral("ImageProcessing/");
    for (const QString &f :
         {unfinished, piece, ownPiece, source, elsewhere, escaped, controlName, outside + "victim.mkv",
          copies + "00000.jpg", copies + "00001.jpg", copies + "keep.txt"})
        writeFile(f);
    ASSERT_TRUE(QFile::link(elsewhere, link));
    ASSERT_TRUE(QFile::link(outside, linkedFolder));

    journal::Entry left;
    left.what = QStringLiteral("conversion");
    left.source = source;
    left.outputs = {unfinished,  source,
                    elsewhere,   save + QStringLiteral("../escaped.mkv"),
                    controlName, link,
                    throughLink, QStringLiteral("relative.mkv"),
                    save,        QStringLiteral("/")};
    left.pieces = {piece, ownPiece, extra + QStringLiteral("./long.02.mkv")};
    journal::Entry slideshow;
    slideshow.what = QStringLiteral("slideshow");
    slideshow.numberedCopies = copies;
    journal::Entry strayCopies;
    strayCopies.numberedCopies = outside;
    {
        // A journal left by a program that has gone: a file and an unlocked lock file.
        writeFile(extra + QStringLiteral("unfinished-1-dead.json"),
                  journal::encode({left, slideshow, strayCopies}));
        writeFile(extra + QStringLiteral("unfinished-1-dead.lock"), "");
    }
    // The journal of a program that still runs (this one): its output must stay.
    const QString running = save + QStringLiteral("running.mkv");
    writeFile(running);
    WorkJournal live(extra);
    journal::Entry liveEntry;
    liveEntry.what = QStringLiteral("conversion");
    liveEntry.outputs = {running};
    ASSERT_TRUE(live.record(&liveEntry, liveEntry));

    const LeftoverReport report = clearLeftoverWork(extra, folders);

    EXPECT_FALSE(QFile::exists(unfinished));
    EXPECT_FALSE(QFile::exists(piece));
    EXPECT_FALSE(QFileInfo::exists(ownFolder));
    EXPECT_TRUE(QFileInfo(extra).isDir());
    EXPECT_FALSE(QFile::exists(copies + "00000.jpg"));
    EXPECT_FALSE(QFile::exists(copies + "00001.jpg"));
    for (const QString &kept : {source, elsewhere, escaped, controlName, outside + "victim.mkv",
                                copies + "keep.txt", running, live.journalPath()})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(linkedFolder).isSymLink());
    EXPECT_FALSE(QFile::exists(extra + QStringLiteral("unfinished-1-dead.json")));
    ASSERT_EQ(report.messages.size(), 3);
    EXPECT_TRUE(report.messages[0].startsWith(QStringLiteral(
        "The last session ended during the conversion of source.mkv; its unfinished output was removed. "
        "Left alone (not in the program's or the save folders): ")))
        << report.messages[0].toStdString();
    EXPECT_EQ(
        report.messages[1],
        QStringLiteral("The last session ended during the slideshow; its temporary files were removed."));
    // Copies named in a folder that is not the program's: nothing there is touched, and it is said.
    EXPECT_EQ(report.messages[2], QStringLiteral("Left alone (not in the program's or the save folders): ") +
                                      outside + QLatin1Char('.'));
    EXPECT_EQ(report.deleted, QStringList{unfinished});
}

TEST(Crash, ARecordingCutShortStillPlaysAndIsKeptBesideItsOutput)
{
    // With sound, the picture is written into the temp folder while the sound is captured beside it.
    const QString temp = startupState().tempFolder;
    const QString video = temp + QStringLiteral("VidDec15c.avi");
    const QString sound = temp + QStringLiteral("AudDec15c.mp3");
    writeFile(sound, QByteArray(4096, '\0'));
    const QString capture = startupState().workFolder(QStringLiteral("z CaptureVideo"));
    QDir().mkpath(capture);
    QProcess host;
    startHost(host, {QStringLiteral("record"), video, sound, capture + QStringLiteral("Dec15c.avi"),
                     QStringLiteral("100")});
    ASSERT_EQ(::kill(pid_t(host.processId()), SIGKILL), 0);
    EXPECT_TRUE(host.waitForFinished(5000));

    const QStringList notes = clearLeftoverWorkAtStart(startupState());
    EXPECT_EQ(notes,
              QStringList{QStringLiteral("The last session ended during the recording; what was recorded was "
                                         "kept in Dec15c picture only.avi, Dec15c sound only.wav.")});
    const QString kept = capture + QStringLiteral("Dec15c picture only.avi");
    EXPECT_FALSE(QFile::exists(video));
    EXPECT_TRUE(QFile::exists(capture + QStringLiteral("Dec15c sound only.wav")));
    // A file whose writer never finished it (no index, headers never completed) still plays: its
    // pictures up to the last ones the writer still held are there.
    const int pictures = qmtest::countPictures(kept);
    EXPECT_GE(pictures, 60);
    EXPECT_LE(pictures, 100);
    const QString mplayer =
        qmtest::runTool(QStringLiteral("mplayer"),
                        {QStringLiteral("-really-quiet"), QStringLiteral("-identify"), QStringLiteral("-vo"),
                         QStringLiteral("null"), QStringLiteral("-ao"), QStringLiteral("null"),
                         QStringLiteral("-frames"), QStringLiteral("50"), kept});
    EXPECT_TRUE(mplayer.contains(QStringLiteral("ID_VIDEO_WIDTH=160"))) << mplayer.toStdString();
    EXPECT_FALSE(mplayer.contains(QStringLiteral("Cannot open demuxer"))) << mplayer.toStdString();
}
