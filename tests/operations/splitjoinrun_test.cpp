// The split and join runs driven through their window interfaces with stand-in tools: results
// judged from the tool's words and the output, the busy flag, Cancel, and the re-mux that may only
// replace the joined file with a complete copy.
#include "core/pathrules.h"
#include "operations/conversionhost.h"
#include "operations/joinrun.h"
#include "operations/splitjoinhost.h"
#include "operations/splitrun.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "listwindow.h"
#include "testenv.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// One object plays every window role the split and join runs ask for. The overrides hand out the
// public fields below, so a test sets up a case by writing a field and then clicks Start on the
// run.
class SplitJoinHost : public ListWindow, public SplitWindow, public JoinWindow
{
public:
    SplitJoinHost() { in.startupDone = true; }
    join::JoinInputs joinIn;
    int parts = 3;
    // Run ids count up from here. The join tests look for the first join's row under 2 and the
    // next run's under 3, so this start value and those row numbers belong together.
    int id = 1;

    int partCount() const override { return parts; }
    void clearRows() override { list.clearRows(); }
    QString runTimeMessage() const override { return QStringLiteral("Run time message"); }
    // Returned by value: a later change to joinIn, such as clearing the ticks, does not reach a
    // copy already handed out.
    join::JoinInputs joinInputs() const override { return joinIn; }
    int runId() const override { return id; }
    void raiseRunId() override { ++id; }
    void untickJoinList() override
    {
        for (join::JoinRow &r : joinIn.rows)
            r.ticked = false;
    }

};

// Wires both runs to one host, one job table and one set of monitors. Member order matters: cancel
// is built from jobs and monitors, and split and join come last so that they are destroyed first,
// while what they refer to still exists. The hook keeps `this`, so a rig must stay where it was
// built.
struct SplitJoinRig {
    SplitJoinHost host;
    JobTable jobs;
    Monitors monitors;
    ConverterCancel cancel{jobs, monitors};
    QString tools = qmtest::newDir("fake-tools");
    std::unique_ptr<SplitRun> split;
    std::unique_ptr<JoinRun> join;

    SplitJoinRig()
    {
        jobs.setMonitors(&monitors);
        CancelHooks hooks;
        // The cancel object is not given the host, so this hook is its way to the window's busy
        // flag.
        hooks.busyOff = [this] { host.busyOff(); };
        cancel.setHooks(hooks);
        // Half a second fits well inside the 10 s the cancel tests wait for everything to stop.
        cancel.setKillGraceMs(500);
        // The same host fills both window arguments, here and for the join, so both runs share its
        // rows, log and busy flag.
        split = std::make_unique<SplitRun>(host, host, jobs, monitors, ToolPaths{tools});
        join = std::make_unique<JoinRun>(host, host, jobs, monitors, ToolPaths{tools});
    }
    // A stand-in tool: the script sees its arguments; OUT is the last one.
    void tool(const QString &name, const QByteArray &body)
    {
        // `for a` without a list walks the script's own arguments, and the last assignment wins.
        // The body runs after that loop and decides what is written, what is said and the exit
        // code.
        qmtest::writeScript(tools, name, "for a; do OUT=\"$a\"; done\n" + body);
    }
    // Both conditions count: the flag tells what the window shows, the job table whether a tool
    // still runs.
    bool idle() const { return !host.busy && !jobs.anyRunning(); }
};

// Selects a clip whose parts are saved beside it. The file holds a few bytes of text, not media,
// so the duration is set by hand. `folder` must end with a separator, because the name is appended
// directly.
void pickClip(SplitJoinHost &h, const QString &folder, const QString &name)
{
    h.in.hasSelectedClip = true;
    h.in.clipFileName = name;
    h.in.clipPath = folder + name;
    h.in.saveFolder = folder;
    h.in.clip.durationSeconds = 30;
    QFile f(folder + name);
    f.open(QIODevice::WriteOnly);
    f.write("source");
}

} // namespace

TEST(SplitRun, EachPartIsJudgedByItsOwnResult)
{
    SplitJoinRig rig;
    // Part 1 writes its file, part 2 reports an error, part 3 writes nothing.
    rig.tool("ffmpeg24503", "case \"$OUT\" in\n"
                            "  *.01.avi) echo '1000 time=10'; printf 'part-one' > \"$OUT\" ;;\n"
                            "  *.02.avi) printf 'half' > \"$OUT\"; echo 'Error while writing: disk full' ;;\n"
                            "  *) echo 'nothing to do' ;;\n"
                            "esac\n");
    const QString dir = qmtest::newDir("split-judge");
    pickClip(rig.host, dir, "clip.avi");
    ASSERT_TRUE(rig.split->btnStartClick());
    rig.host.busyOn(); // Start raises it when the split started
    // The test raised the flag itself and never clicks Cancel, so this wait also proves that the
    // flag is lowered when the parts have ended.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.idle(); }, 10s));
    EXPECT_EQ(rig.host.cell(201, ProgressModel::Remaining), QStringLiteral("Done"));
    EXPECT_EQ(rig.host.cell(202, ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_EQ(rig.host.cell(202, ProgressModel::OutputInfo),
              QStringLiteral("Error while writing: disk full"));
    EXPECT_EQ(rig.host.cell(203, ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_TRUE(rig.host.cell(203, ProgressModel::OutputInfo).startsWith(QStringLiteral("No output file")));
    EXPECT_TRUE(QFileInfo::exists(dir + "clip.01.avi"));
    EXPECT_FALSE(QFileInfo::exists(dir + "clip.02.avi")); // the unfinished part is gone
    // The source lies in the same folder as the deleted part and must survive the cleanup.
    EXPECT_TRUE(QFileInfo::exists(dir + "clip.avi"));
}

TEST(SplitRun, BusyUntilTheLastPartEndsAndCancelDeletesUnfinishedParts)
{
    SplitJoinRig rig;
    // Part 1 ends at once; the others write a little and keep running.
    rig.tool("ffmpeg24503", "printf 'data' > \"$OUT\"\n"
                            "case \"$OUT\" in *.01.avi) exit 0 ;; esac\n"
                            "echo '4 time=1'\nexec sleep 30\n");
    const QString dir = qmtest::newDir("split-cancel");
    pickClip(rig.host, dir, "clip.avi");
    ASSERT_TRUE(rig.split->btnStartClick());
    rig.host.busyOn();
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.host.cell(201, ProgressModel::Remaining) == "Done"; }, 10s));
    // Part 2 sleeps for 30 s, so part 3's file can appear within 10 s only if the parts run side
    // by side.
    ASSERT_TRUE(qmtest::waitFor([&] { return QFileInfo::exists(dir + "clip.03.avi"); }, 10s));
    EXPECT_TRUE(rig.host.busy); // parts 2 and 3 still run
    rig.cancel.btnCancelClick();
    // The rows are part of the condition, so the checks below do not depend on whether the flag or
    // the row texts change first.
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return rig.idle() && rig.host.cell(202, ProgressModel::Remaining) == "Failed!" &&
                   rig.host.cell(203, ProgressModel::Remaining) == "Failed!";
        },
        10s));
    for (int k : {2, 3}) {
        EXPECT_EQ(rig.host.cell(200 + k, ProgressModel::Remaining), QStringLiteral("Failed!"));
        EXPECT_EQ(rig.host.cell(200 + k, ProgressModel::OutputInfo), QStringLiteral("Canceled by the user"));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("clip.0%1.avi").arg(k)));
    }
    EXPECT_TRUE(QFileInfo::exists(dir + "clip.01.avi")); // finished: kept
    EXPECT_FALSE(rig.host.busy);
}

namespace
{

// Fills the join inputs with two ticked files, a and b, that exist on disk; the joined file goes
// into the same folder. Old rows are cleared first, so a second call does not add to them.
void joinFolder(SplitJoinHost &h, const QString &folder, int family, const QString &ext)
{
    h.joinIn.joinTabShowing = true;
    h.joinIn.family = family;
    h.joinIn.joinFolder = folder;
    h.joinIn.saveJoinFolder = folder;
    h.joinIn.saveJoinExists = true;
    h.joinIn.rowSelected = true;
    h.joinIn.rows.clear();
    for (const char *name : {"a", "b"}) {
        QFile f(folder + name + ext);
        f.open(QIODevice::WriteOnly);
        f.write("clip");
        h.joinIn.rows.append({name + ext, QStringLiteral("4"), true});
    }
}

} // namespace

TEST(JoinRun, CancelDeletesTheUnfinishedJoinAndEmptyCommandsEndTheRun)
{
    SplitJoinRig rig;
    // `exec` replaces the shell with sleep, so ending the tool's process leaves no sleeping child
    // behind.
    rig.tool("mkvmerge", "printf 'partial' > \"$OUT\"\nexec sleep 30\n");
    const QString dir = qmtest::newDir("join-cancel");
    joinFolder(rig.host, dir, join::Mkv, ".mkv");
    rig.join->pendingRows();
    ASSERT_EQ(rig.host.cell(2, ProgressModel::Remaining), QStringLiteral("PENDING"));
    ASSERT_TRUE(rig.join->btnStartClick());
    // Nothing in this test calls busyOn: unlike the split, the join raises the flag itself.
    EXPECT_TRUE(rig.host.busy);
    // The joined file is named after its folder: a folder x gives x-Joined.mkv.
    const QString joined = dir + lastFolderName(dir) + "-Joined.mkv";
    ASSERT_TRUE(qmtest::waitFor([&] { return QFileInfo::exists(joined); }, 10s));
    rig.cancel.btnCancelClick();
    // running() covers the join as a whole, beyond the single tool that the job table knows of.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.idle() && !rig.join->running(); }, 10s));
    EXPECT_EQ(rig.host.cell(2, ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_EQ(rig.host.cell(2, ProgressModel::OutputInfo), QStringLiteral("Canceled by the user"));
    EXPECT_FALSE(QFileInfo::exists(joined));
    EXPECT_TRUE(QFileInfo::exists(dir + "a.mkv"));

    // The Join tab is not showing: the run ends at once with its reason and the window is free.
    rig.jobs.resetBeforeStart();
    rig.host.joinIn.joinTabShowing = false;
    EXPECT_FALSE(rig.join->btnStartClick());
    EXPECT_FALSE(rig.host.busy);
    EXPECT_EQ(rig.host.cell(3, ProgressModel::Remaining), QString()); // no joined name: no row
    EXPECT_TRUE(rig.host.log.join('\n').contains("The Join tab is not showing"));
}

TEST(JoinRun, MakeSeekableReplacesOnlyWithACompleteCopy)
{
    // The stand-ins write real files (the joined file is checked before its row says Done): one
    // for MEncoder's join, another for ffmpeg's seekable copy.
    const QString media = qmtest::newDir(QStringLiteral("seekable-media"));
    // The two clips differ in length, 1 s and 2 s, so their bytes show which tool's file ended up
    // as the joined one.
    qmtest::ClipSpec oneSecond;
    oneSecond.seconds = 1;
    ASSERT_TRUE(qmtest::makeClip(media + "mencoder.mpg", oneSecond));
    oneSecond.seconds = 2;
    ASSERT_TRUE(qmtest::makeClip(media + "seekable.mpg", oneSecond));
    const QByteArray copySeekable = "cp '" + media.toUtf8() + "seekable.mpg' \"$OUT\"\n";
    // `replaced` says whose file must remain: true for ffmpeg's copy, false for MEncoder's join.
    // The third case writes a whole copy and then an error line, so a complete file alone is not
    // enough.
    struct Case {
        QByteArray ffmpeg;
        bool replaced;
    };
    const Case cases[] = {
        {copySeekable, true},
        {"printf 'x' > \"$OUT\"\n", false},            // 1 byte: incomplete
        {copySeekable + "echo 'Error: broken'\n", false}, // the tool failed
    };
    // A file that cannot be opened reads as empty, so the joined file's existence is asserted
    // before its bytes are compared.
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new rig for each case starts the run id at 1 again, which is why the row is 2 every
        // time.
        SplitJoinRig rig;
        rig.tool("mencoder31950", "cp '" + media.toUtf8() + "mencoder.mpg' \"$OUT\"\n");
        rig.tool("ffmpeg24503", c.ffmpeg);
        const QString dir = qmtest::newDir(QStringLiteral("seekable%1").arg(++n));
        joinFolder(rig.host, dir, join::Mpg, ".mpg");
        ASSERT_TRUE(rig.join->btnStartClick());
        ASSERT_TRUE(qmtest::waitFor([&] { return rig.idle() && !rig.join->running(); }, 30s));
        const QString joined = dir + lastFolderName(dir) + "-Joined.mpg";
        ASSERT_TRUE(QFileInfo::exists(joined)) << joined.toStdString();
        EXPECT_EQ(bytesOf(joined), bytesOf(media + (c.replaced ? "seekable.mpg" : "mencoder.mpg"))) << n;
        // The intermediate copy must be gone in all three cases, whether it replaced the joined
        // file or was rejected.
        EXPECT_FALSE(QFileInfo::exists(dir + lastFolderName(dir) + "-JoinSeekable.mpg"));
        // A rejected copy does not spoil the join: its row still reaches 100%, and the log tells
        // that MEncoder's file was kept.
        EXPECT_EQ(rig.host.cell(2, ProgressModel::Progress), QStringLiteral("100%"));
        if (!c.replaced) {
            EXPECT_TRUE(rig.host.log.join('\n').contains("stays as MEncoder wrote it")) << n;
        }
    }
}
