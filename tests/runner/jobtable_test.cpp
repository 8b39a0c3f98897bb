// The job table, its monitors and Cancel against small scripts that stand in for the tools. A script
// named like a tool (ffmpeg24503, mencoder31950, ffmpeg22900) is what Cancel judges by.
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "runner/singlejobmonitor.h"

#include "core/progress.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;
using qmtest::writeScript;
using namespace qm;

namespace
{

// Signal 0 also succeeds for a zombie, so the state in /proc decides. A pid of 0 or below is
// refused first, since kill() would take it for a group.
bool alive(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // blanks or a closing one, hence the last ')'. From 4321 (a) b) S 1 the two characters ') '
    // are skipped and S is left.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// What the window would show, collected on the main thread.
struct Window {
    QStringList memo, clipMemo, status;
    QList<RowUpdate> rows;
    int busyOff = 0;
    bool offMainThread = false;

    // The sinks point into this window, so it has to outlive the table they are given to.
    JobSinks sinks()
    {
        const auto check = [this] { offMainThread |= QThread::currentThread() != qApp->thread(); };
        JobSinks s;
        s.memoInfo = [this, check](const QString &l) {
            check();
            memo << l;
        };
        s.memoClipInfo = [this, check](const QString &l) {
            check();
            clipMemo << l;
        };
        s.statusBar = [this, check](int, const QString &t) {
            check();
            status << t;
        };
        s.updateRow = [this, check](const RowUpdate &u) {
            check();
            rows << u;
        };
        return s;
    }
};

// The handlers the conversion run gives its single job and its segment jobs.
JobHandlers asShortClip(JobHandlers h = {})
{
    h.pattern = TextPattern::ProgressShortClipErrors;
    h.lowersDoneFlag = h.emptiesProgressLine = h.startsShortMonitor = true;
    return h;
}
// Only segment 1 looks for error lines; the others follow progress alone. All count towards
// finishedSegments().
JobHandlers asSegment(int k)
{
    JobHandlers h;
    h.pattern = k == 1 ? TextPattern::ProgressCoreErrors : TextPattern::Progress;
    h.emptiesProgressLine = h.countsSegment = true;
    return h;
}

class JobTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = qmtest::newDir(QStringLiteral("jobs"));
        jobs.setSinks(window.sinks());
        jobs.setMonitors(&monitors);
    }

    // Starts name with a script; onComplete records the end.
    bool start(const QString &name, const QString &script, JobHandlers h = {})
    {
        // The caller's handler is kept and run after the end is recorded, so it already finds its
        // own end in ends and may start the next job.
        auto user = h.onComplete;
        h.onComplete = [this, user](const JobEnd &end) {
            ends << end;
            if (user)
                user(end);
        };
        return jobs.startJob(name, Command(script), h);
    }
    // An end recorded earlier also satisfies this, so a test that reuses a name clears ends first.
    bool ended(const QString &name, std::chrono::milliseconds timeout = 20s)
    {
        return qmtest::waitFor(
            [&] {
                for (const JobEnd &e : ends)
                    if (e.name == name)
                        return true;
                return false;
            },
            timeout);
    }
    JobEnd endOf(const QString &name) const
    {
        for (const JobEnd &e : ends)
            if (e.name == name)
                return e;
        return {};
    }

    QString dir;
    // Declared before jobs and so destroyed after it: the table holds sinks into window and a
    // pointer to monitors.
    Window window;
    Monitors monitors;
    JobTable jobs;
    QList<JobEnd> ends;
};

} // namespace

TEST(JobNames, TableHoldsEveryLauncherName)
{
    QStringList all = jobNames();
    // 52 names; removeDuplicates() returns how many it dropped, so 0 on the next line means that
    // none occurs twice.
    EXPECT_EQ(all.size(), 13 + 6 + 12 + 10 + 1 + 10);
    EXPECT_EQ(all.removeDuplicates(), 0);
    for (const char *n :
         {"LvInputInfo", "ShortClip", "CaptureImage", "DosCoreCmd6", "DosSplitCmd12", "DosDvDMPlayerInfo",
          "DosCoreDvD6", "DosCoreJoin", "DosImageVideo", "BuildListInfo6", "BuildAudioInfo2"})
        EXPECT_TRUE(isJobName(QString::fromLatin1(n))) << n;
    // Just past the ends of the ranges: core commands stop at 6, and the list names exclude both 1
    // and 7.
    EXPECT_FALSE(isJobName(QStringLiteral("DosCoreCmd7")));
    EXPECT_FALSE(isJobName(QStringLiteral("BuildListInfo7")));
    EXPECT_FALSE(isJobName(QStringLiteral("BuildListInfo1")));
    EXPECT_EQ(jobNames(Launcher::Core).first(), QStringLiteral("DosCoreCmd1"));
    // Only the file name counts, without regard to case or an .exe ending. A folder named like a
    // tool does not make the sleep in it cancelable, and ffmpeg22900 is not on the list.
    EXPECT_TRUE(JobTable::isCancelableTool(QStringLiteral("/x/tools/ffmpeg24503")));
    EXPECT_TRUE(JobTable::isCancelableTool(QStringLiteral("MKVMERGE.exe")));
    EXPECT_FALSE(JobTable::isCancelableTool(QStringLiteral("/x/tools/ffmpeg22900")));
    EXPECT_FALSE(JobTable::isCancelableTool(QStringLiteral("/x/ffmpeg24503/sleep")));
}

TEST_F(JobTableTest, RunningNameIsRefusedAndChangesNothing)
{
    const QString slow =
        writeScript(dir, QStringLiteral("ffmpeg24503"), "echo '100 time=1'\nexec sleep 30\n");
    ASSERT_TRUE(start(jobname::ShortClip, slow, asShortClip()));
    // The progress line has to be there before the second start, or the later check could not tell
    // an untouched line from an emptied one.
    ASSERT_TRUE(qmtest::waitFor([&] { return !jobs.lastProgressLine(jobname::ShortClip).isEmpty(); }, 10s));
    const pid_t first = jobs.processGroup(jobname::ShortClip);
    ASSERT_GT(first, 0);

    const QString other = writeScript(dir, QStringLiteral("other"), "echo '999 time=9'\n");
    // The refusal must come before the launch steps: these handlers would empty the progress line
    // that is compared below.
    EXPECT_FALSE(start(jobname::ShortClip, other, asShortClip()));
    EXPECT_FALSE(jobs.startJob(QStringLiteral("NoSuchJob"), Command(other), {}));
    EXPECT_EQ(jobs.processGroup(jobname::ShortClip), first);
    EXPECT_TRUE(alive(first));
    EXPECT_EQ(jobs.lastProgressLine(jobname::ShortClip), QStringLiteral("100 time=1"));
    EXPECT_FALSE(jobs.doneFlag(jobname::ShortClip));

    ::kill(-first, SIGTERM);
    // The signal above goes to the negative pid, thus to the whole group. A killed job still
    // completes, raises its done flag and frees its name.
    ASSERT_TRUE(ended(jobname::ShortClip));
    EXPECT_TRUE(jobs.doneFlag(jobname::ShortClip));
    EXPECT_FALSE(jobs.isRunning(jobname::ShortClip));
}

TEST_F(JobTableTest, JobThatCannotStartFreesItsName)
{
    // Defined, so that a launch step that ran despite the failure would show as a running monitor.
    monitors.define(monitor::ThreadConvertALLShortMon, [] {});
    EXPECT_FALSE(start(jobname::ShortClip, dir + QStringLiteral("missing-tool"), asShortClip()));
    EXPECT_FALSE(jobs.isRunning(jobname::ShortClip));
    EXPECT_FALSE(monitors.isRunning(monitor::ThreadConvertALLShortMon));

    ASSERT_TRUE(
        start(jobname::ShortClip, writeScript(dir, QStringLiteral("quick"), "echo ok\n"), asShortClip()));
    EXPECT_TRUE(ended(jobname::ShortClip));
}

TEST_F(JobTableTest, LaunchStepsFollowTheHandlersNotTheName)
{
    // A job of a name that used to carry these steps gets none unless its run asks, and any name
    // gets them when it does.
    struct Case {
        const char *name;
        QString job;
        JobHandlers handlers;
        // What the launch must have done, seen while the job runs; counted is seen after its end.
        bool doneLowered, lineEmptied, monitorStarted, counted;
    };
    JobHandlers all = asShortClip();
    all.countsSegment = true;
    const Case cases[] = {
        {"short clip, plain", jobname::ShortClip, {}, false, false, false, false},
        {"first segment, plain", jobname::coreCmd(1), {}, false, false, false, false},
        {"split part, plain", jobname::splitCmd(3), {}, false, false, false, false},
        {"audio job, every step", jobname::AudioExtract, all, true, true, true, true},
        {"short clip, as the run sets it", jobname::ShortClip, asShortClip(), true, true, true, false},
        {"segment, as the run sets it", jobname::coreCmd(2), asSegment(2), false, true, false, true},
    };
    monitors.define(monitor::ThreadConvertALLShortMon, [] {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Names recur among the cases, and ended() would accept an end from the case before.
        ends.clear();
        monitors.stop(monitor::ThreadConvertALLShortMon);
        jobs.setFinishedSegments(0);
        jobs.setDoneFlag(c.job, true);
        // An old progress line, seen by a job with a progress pattern.
        JobHandlers earlier;
        // This job asks for no launch steps; it only leaves 1 time=1 behind as the last progress
        // line, for the second job to empty or keep.
        earlier.pattern = TextPattern::Progress;
        ASSERT_TRUE(start(c.job, writeScript(dir, QStringLiteral("old"), "echo '1 time=1'\n"), earlier));
        ASSERT_TRUE(ended(c.job));
        ends.clear();
        jobs.setDoneFlag(c.job, true);
        ASSERT_EQ(jobs.lastProgressLine(c.job), QStringLiteral("1 time=1"));

        const QString go = dir + QStringLiteral("go");
        // Left over from the case before, it would release the script at once.
        QFile::remove(go);
        // It runs until told, so the launch steps are seen while it runs.
        const QByteArray waitBody = "while [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done\n";
        ASSERT_TRUE(start(c.job, writeScript(dir, QStringLiteral("wait"), waitBody), c.handlers));
        EXPECT_EQ(!jobs.doneFlag(c.job), c.doneLowered);
        // The waiting script prints nothing, so only the launch can have emptied the line.
        EXPECT_EQ(jobs.lastProgressLine(c.job).isEmpty(), c.lineEmptied);
        EXPECT_EQ(monitors.isRunning(monitor::ThreadConvertALLShortMon), c.monitorStarted);
        QFile(go).open(QIODevice::WriteOnly);
        ASSERT_TRUE(ended(c.job));
        EXPECT_TRUE(jobs.doneFlag(c.job));
        // The counter was set to 0 for this case; it rises at the job's end if countsSegment was
        // set, whatever the job's name.
        EXPECT_EQ(jobs.finishedSegments(), c.counted ? 1 : 0);
    }
}

TEST_F(JobTableTest, CompletionRunsOnTheMainThreadWithTheLastLine)
{
    // The number 1048576 is cut between two writes and must be joined again. A lone carriage
    // return ends a line, a carriage return with a line feed ends it once, and the unfinished last
    // line is handed over when the job ends.
    const QString tool = writeScript(
        dir, QStringLiteral("ffmpeg24503"),
        "printf 'frame= 1\\r1048'\nsleep 0.1\nprintf '576 time=12\\r\\nlast words without a break'\n");
    bool slotFreeInHandler = false, restarted = false;
    JobHandlers h;
    h.onComplete = [&](const JobEnd &) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        // The name is free before the handler runs, which is what lets the same job be started
        // again from inside it.
        slotFreeInHandler = !jobs.isRunning(jobname::LvInputInfo);
        restarted = start(jobname::LvInputInfo, writeScript(dir, QStringLiteral("again"), "true\n"));
    };
    h.pattern = TextPattern::Progress;
    ASSERT_TRUE(start(jobname::LvInputInfo, tool, h));
    ASSERT_TRUE(ended(jobname::LvInputInfo));
    // A copy, since the restarted job will append to ends.
    const JobEnd end = ends.first();
    EXPECT_EQ(end.text, (QStringList{"frame= 1", "1048576 time=12", "last words without a break"}));
    // The newest line with progress, not the newest line: the words after it do not match the
    // pattern.
    EXPECT_EQ(end.lastProgressLine, QStringLiteral("1048576 time=12"));
    EXPECT_FALSE(end.canceled);
    EXPECT_TRUE(slotFreeInHandler);
    EXPECT_TRUE(restarted);
    ASSERT_TRUE(qmtest::waitFor([&] { return ends.size() == 2; }, 10s));
    // The second run's buffer starts empty.
    EXPECT_TRUE(ends.last().text.isEmpty());
}

TEST_F(JobTableTest, ErrorPatternsOfShortClipAndFirstSegment)
{
    // The lower-case error is for the check that ignores case, and the header error is cut in two
    // writes, so matching has to wait for the whole line.
    const QByteArray body = "echo 'frame=1'\n"
                            "echo 'error while opening lower case'\n"
                            "printf 'Could not write hea'\nsleep 0.1\nprintf 'der\\r\\n'\n"
                            "echo 'Error while decoding stream #0:0'\n"
                            "echo '2048 time=3'\n";
    ASSERT_TRUE(start(jobname::ShortClip, writeScript(dir, QStringLiteral("a"), body), asShortClip()));
    ASSERT_TRUE(start(jobname::coreCmd(1), writeScript(dir, QStringLiteral("b"), body), asSegment(1)));
    ASSERT_TRUE(start(jobname::coreCmd(2), writeScript(dir, QStringLiteral("c"), body), asSegment(2)));
    ASSERT_TRUE(ended(jobname::ShortClip) && ended(jobname::coreCmd(1)) && ended(jobname::coreCmd(2)));

    // ShortClip ignores case; the error text is the latest error line.
    EXPECT_EQ(jobs.errorBuffer(), (QStringList{"error while opening lower case", "Could not write header",
                                               "Error while decoding stream #0:0"}));
    EXPECT_EQ(jobs.errorText(), QStringLiteral("Error while decoding stream #0:0"));
    // The first segment counts case; the other segments look for no errors.
    EXPECT_EQ(jobs.coreErrorBuffer(),
              (QStringList{"Could not write header", "Error while decoding stream #0:0"}));
    EXPECT_EQ(jobs.coreErrorText(), QStringLiteral("Error while decoding stream #0:0"));
    EXPECT_EQ(jobs.finishedSegments(), 2);
    for (const QString &name : {jobname::ShortClip, jobname::coreCmd(1), jobname::coreCmd(2)})
        EXPECT_EQ(jobs.lastProgressLine(name), QStringLiteral("2048 time=3")) << name.toStdString();

    // One text per error found: three from the short clip in the memo, two from segment 1 in the
    // clip memo.
    ASSERT_TRUE(qmtest::waitFor([&] { return window.memo.size() == 3 && window.clipMemo.size() == 2; }, 5s));
    // The text is a line break, the latest error, then the whole buffer, so the newest error
    // stands in it twice.
    EXPECT_EQ(window.memo.last(),
              QStringLiteral("\nError while decoding stream #0:0\nerror while opening lower case\n"
                             "Could not write header\nError while decoding stream #0:0"));
    EXPECT_FALSE(window.offMainThread);

    jobs.resetBeforeStart();
    EXPECT_TRUE(jobs.errorText().isEmpty() && jobs.coreErrorText().isEmpty() && jobs.errorBuffer().isEmpty());
    EXPECT_TRUE(jobs.lastProgressLine(jobname::coreCmd(2)).isEmpty());
    EXPECT_TRUE(jobs.textBuffer(jobname::ShortClip).isEmpty());
    EXPECT_EQ(jobs.finishedSegments(), 0);
}

TEST_F(JobTableTest, GarbageEndlessLinesAndSilenceStayBounded)
{
    struct Case {
        const char *name;
        QByteArray body;
        const char *lastLine; // nullptr: any
    };
    // Random bytes break lines anywhere, the second case is 6000000 characters without a break,
    // the third 200000 lines of at most six digits; the last must leave the buffer empty.
    const Case cases[] = {
        {"binary garbage", "head -c 4000000 /dev/urandom\n", nullptr},
        {"one endless line", "head -c 6000000 /dev/zero | tr '\\0' 'a'\n", nullptr},
        {"many short lines", "seq 1 200000\n", "200000"},
        {"nothing", "exit 0\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        ASSERT_TRUE(
            start(jobname::ShortClip, writeScript(dir, QStringLiteral("noise"), c.body), asShortClip()));
        ASSERT_TRUE(ended(jobname::ShortClip, 60s));
        const QStringList text = ends.first().text;
        qsizetype chars = 0;
        for (const QString &line : text) {
            EXPECT_LE(line.size(), JobTable::kMaxLineChars);
            chars += line.size();
        }
        EXPECT_LE(text.size(), JobTable::kMaxBufferLines);
        // The total may pass kMaxBufferChars by one line of full length.
        EXPECT_LE(chars, JobTable::kMaxBufferChars + JobTable::kMaxLineChars);
        EXPECT_LE(jobs.errorBuffer().size(), JobTable::kMaxErrorLines);
        // Seen by the last number of seq: trimming has to drop lines from the front.
        if (c.lastLine) {
            ASSERT_FALSE(text.isEmpty());
            EXPECT_EQ(text.last(), QString::fromLatin1(c.lastLine)); // the newest lines are kept
        }
    }
    // ends was cleared for each case, so this is the end of the silent one.
    EXPECT_TRUE(ends.first().text.isEmpty()); // nothing printed, nothing kept
}

TEST_F(JobTableTest, ShortClipMonitorWritesTheRunRowAndReportsBadLines)
{
    SingleJobMonitor shortMon(jobs);
    shortMon.run = [] {
        SingleJobRun run;
        run.runId = 7;
        run.totalSeconds = 60;
        run.outputPath = QStringLiteral("/save/clip-Convert.mp4");
        run.runDurationText = QStringLiteral("00:01:00");
        run.frameSizeText = QStringLiteral("160x120");
        return run;
    };
    monitors.define(monitor::ThreadConvertALLShortMon, [&] { shortMon.step(); });
    jobs.setRunStartTime(QDateTime::currentDateTime());
    // Prints a good line, waits to be told, then prints a line that does not parse.
    const QString tool =
        writeScript(dir, QStringLiteral("ffmpeg24503"),
                    "echo '1048576 time=12'\nread x < \"$0.fifo\"\necho 'abc time=13'\nexec sleep 30\n");
    // Has to exist before the script starts, or its redirection fails and the bad line is printed
    // unasked.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {tool + QStringLiteral(".fifo")}), 0);

    ASSERT_TRUE(start(jobname::ShortClip, tool, asShortClip()));
    EXPECT_EQ(monitors.periodMs(monitor::ThreadConvertALLShortMon), 150);
    ASSERT_TRUE(monitors.isRunning(monitor::ThreadConvertALLShortMon));
    ASSERT_TRUE(qmtest::waitFor([&] { return !window.rows.isEmpty(); }, 10s));
    const RowUpdate row = window.rows.first();
    EXPECT_EQ(row.runId, 7);
    EXPECT_EQ(row.progressText, QStringLiteral("20%"));
    EXPECT_EQ(row.remaining, QStringLiteral("00:00:48"));
    EXPECT_EQ(row.size, 1048576);
    EXPECT_EQ(row.percent, 20);
    EXPECT_TRUE(row.moveBar && row.keepBar);
    EXPECT_EQ(row.outputInfo, QStringLiteral("Processing: [00:01:00] - Frame size: 160x120"));
    EXPECT_EQ(row.elapsed.size(), 12); // HH:MM:SS:mmm

    {
        // Opening a fifo for writing blocks until a reader has it open, so the two sides meet
        // here; the script then prints the bad line.
        QFile go(tool + QStringLiteral(".fifo"));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        go.write("go\n");
    }
    ASSERT_TRUE(qmtest::waitFor([&] { return !window.status.isEmpty(); }, 10s));
    EXPECT_EQ(window.status.first(), QStringLiteral("'abc' is not a valid integer value"));
    EXPECT_TRUE(monitors.isRunning(monitor::ThreadConvertALLShortMon));
    EXPECT_EQ(shortMon.record().size, 1048576); // the bad line left the record alone

    ConverterCancel cancel(jobs, monitors);
    cancel.setKillGraceMs(500);
    EXPECT_EQ(cancel.btnCancelClick(), QStringList{jobname::ShortClip});
    ASSERT_TRUE(ended(jobname::ShortClip));
}

TEST_F(JobTableTest, CancelEndsOnlyOurListedJobs)
{
    // A tool that ends on SIGTERM, one that ignores it (SIGKILL follows), one whose tool Cancel leaves
    // alone, and the same tool started by someone else.
    const QString ffmpeg = writeScript(qmtest::newDir(QStringLiteral("a")), QStringLiteral("ffmpeg24503"),
                                       "echo '4096 time=1'\nexec sleep 60\n");
    const QString mencoder = writeScript(qmtest::newDir(QStringLiteral("b")), QStringLiteral("mencoder31950"),
                                         "trap '' TERM\necho 'Pos: 1.0s'\nwhile :; do sleep 1; done\n");
    const QString other =
        writeScript(qmtest::newDir(QStringLiteral("c")), QStringLiteral("ffmpeg22900"), "exec sleep 60\n");
    // Runs the very same script path as the short clip, so a Cancel that searched for processes by
    // name would hit it too.
    QProcess stranger;
    stranger.start(ffmpeg, {});
    ASSERT_TRUE(stranger.waitForStarted());

    QStringList segments;
    for (int k = 1; k <= 5; ++k) {
        segments << dir + QStringLiteral("clip.0%1.mp4").arg(k);
        QFile f(segments.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    SingleJobMonitor shortMon(jobs);
    shortMon.run = [] { return SingleJobRun{7, 60, {}, {}, {}}; };
    monitors.define(monitor::ThreadConvertALLShortMon, [&] { shortMon.step(); });
    // Counts steps, so that the test can show that none follows the cancel.
    int segmentSteps = 0;
    monitors.define(monitor::ThreadConvertALLMon, [&] { ++segmentSteps; });
    // A member of the split group, which the cancel is expected to stop as well.
    monitors.define(
        QStringLiteral("ThreadSplitIncName3Mon"), [] {}, 100, monitor::ThreadGroupSplitCancel);

    jobs.setRunStartTime(QDateTime::currentDateTime());
    ASSERT_TRUE(start(jobname::ShortClip, ffmpeg, asShortClip()));
    ASSERT_TRUE(start(jobname::coreCmd(1), mencoder, asSegment(1)));
    ASSERT_TRUE(start(jobname::DosImageVideo, other));
    monitors.start(monitor::ThreadConvertALLMon);
    monitors.start(QStringLiteral("ThreadSplitIncName3Mon"));
    // Both monitors have to have worked once, or unchanged counts after the cancel would prove
    // nothing.
    ASSERT_TRUE(qmtest::waitFor([&] { return !window.rows.isEmpty() && segmentSteps > 0; }, 10s));
    // The script sets its trap before it prints, so text in the buffer means that SIGTERM is
    // already ignored.
    ASSERT_TRUE(qmtest::waitFor([&] { return !jobs.textBuffer(jobname::coreCmd(1)).isEmpty(); }, 10s));
    const pid_t strangerPid = pid_t(stranger.processId());
    const pid_t otherGroup = jobs.processGroup(jobname::DosImageVideo);

    ConverterCancel cancel(jobs, monitors);
    cancel.setKillGraceMs(500);
    cancel.setCleanupDelayMs(300);
    int joinPendingLowered = 0, busyOff = 0;
    cancel.setHooks({[&] { ++joinPendingLowered; },
                     [] { return true; },
                     [&] { return segments; },
                     [&] { ++busyOff; },
                     {}});
    // Connected before the click, so that a signal sent before the wait below is not lost.
    QSignalSpy cleaned(&cancel, &ConverterCancel::cleanedUp);

    QStringList signalled = cancel.btnCancelClick();
    // Sorted, so that the check does not depend on the order of signalling. DosImageVideo is
    // absent, since its tool is not cancelable.
    signalled.sort();
    EXPECT_EQ(signalled, (QStringList{jobname::coreCmd(1), jobname::ShortClip}));
    EXPECT_TRUE(jobs.cancelFlag());
    EXPECT_EQ(joinPendingLowered, 1);
    EXPECT_EQ(busyOff, 1);
    EXPECT_EQ(window.memo.last(), QStringLiteral("Canceled !"));
    for (const QString &m : {monitor::ThreadConvertALLShortMon, monitor::ThreadConvertALLMon,
                             QStringLiteral("ThreadSplitIncName3Mon")})
        EXPECT_FALSE(monitors.isRunning(m)) << m.toStdString();
    const qsizetype rowsAtCancel = window.rows.size();
    const int stepsAtCancel = segmentSteps;

    // Both end through their completions (the second only after SIGKILL).
    ASSERT_TRUE(ended(jobname::ShortClip) && ended(jobname::coreCmd(1)));
    EXPECT_TRUE(endOf(jobname::ShortClip).canceled);
    EXPECT_TRUE(endOf(jobname::coreCmd(1)).canceled);
    EXPECT_EQ(endOf(jobname::coreCmd(1)).text, QStringList{QStringLiteral("Pos: 1.0s")});
    // The signal may have come while the test waited for the two ends; wait() sees only later
    // ones.
    ASSERT_TRUE(cleaned.size() == 1 || cleaned.wait(5000));
    // Five files were offered; clip.01 to clip.04 are reported, and clip.05 stays on disk.
    EXPECT_EQ(cleaned.first().first().toStringList(), segments.mid(0, 4));
    EXPECT_TRUE(QFile::exists(segments[4]));

    // Nothing wrote a row or stepped afterwards; the others' processes live on.
    EXPECT_EQ(window.rows.size(), rowsAtCancel);
    EXPECT_EQ(segmentSteps, stepsAtCancel);
    EXPECT_TRUE(alive(strangerPid));
    EXPECT_TRUE(jobs.isRunning(jobname::DosImageVideo));
    EXPECT_TRUE(alive(otherGroup));

    // Twice more: nothing left to end, no stray completions.
    EXPECT_TRUE(cancel.btnCancelClick().isEmpty());
    EXPECT_TRUE(cancel.btnCancelClick().isEmpty());
    // One call per click, also when nothing was left to end: 1 + 2.
    EXPECT_EQ(busyOff, 3);
    // Lets queued events through first, so a late third end would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends.size(), 2);

    // The next Start lowers the flag again.
    jobs.resetBeforeStart();
    EXPECT_FALSE(jobs.cancelFlag());

    // Cancel spared these two, so the test ends them itself; the last wait keeps the job from
    // outliving the test.
    stranger.kill();
    stranger.waitForFinished();
    ::kill(-otherGroup, SIGKILL);
    ASSERT_TRUE(ended(jobname::DosImageVideo));
}

TEST_F(JobTableTest, CancelWithNothingRunningOrWhileAJobEnds)
{
    ConverterCancel cancel(jobs, monitors);
    int busyOff = 0;
    // Empty hooks, here all but the fourth, must be tolerated.
    cancel.setHooks({{}, {}, {}, [&] { ++busyOff; }, {}});
    EXPECT_TRUE(cancel.btnCancelClick().isEmpty());
    EXPECT_EQ(busyOff, 1);

    const QString quick = writeScript(dir, QStringLiteral("ffmpeg24503"), "echo '1 time=1'\n");
    for (int run = 0; run < 5; ++run) {
        ends.clear();
        ASSERT_TRUE(start(jobname::ShortClip, quick, asShortClip()));
        // The script ends by itself, so the click may fall before, during or after its exit. The
        // returned list is therefore not checked; what holds in each case is one end and a free
        // name.
        cancel.btnCancelClick();
        cancel.btnCancelClick();
        ASSERT_TRUE(ended(jobname::ShortClip));
        QCoreApplication::processEvents();
        EXPECT_EQ(ends.size(), 1);
        EXPECT_FALSE(jobs.isRunning(jobname::ShortClip));
    }
}

TEST(Monitors, StepsPeriodsAndGroups)
{
    Monitors monitors;
    int a = 0, once = 0, split = 0;
    monitors.define(monitor::ThreadJoinConvertALLMon, [&] {
        // Stops itself from inside its own step; a must then stay at 3.
        if (++a == 3)
            monitors.stop(monitor::ThreadJoinConvertALLMon); // the step that sees the end
    });
    // Its period is 0: it steps once and then no longer counts as running.
    monitors.define(monitor::ThreadSelectProcess, [&] { ++once; });
    monitors.define(
        QStringLiteral("ThreadSplitIncName1Mon"), [&] { ++split; }, 20, monitor::ThreadGroupSplitCancel);
    EXPECT_EQ(monitors.periodMs(monitor::ThreadJoinConvertALLMon), 70);
    EXPECT_EQ(monitors.periodMs(monitor::ThreadSelectProcess), 0);
    EXPECT_FALSE(monitors.start(QStringLiteral("Undefined")));

    ASSERT_TRUE(monitors.start(monitor::ThreadJoinConvertALLMon));
    ASSERT_TRUE(monitors.start(monitor::ThreadSelectProcess));
    ASSERT_TRUE(monitors.start(QStringLiteral("ThreadSplitIncName1Mon")));
    ASSERT_TRUE(qmtest::waitFor([&] { return a == 3 && once == 1 && split >= 3; }, 5s));
    EXPECT_FALSE(monitors.isRunning(monitor::ThreadJoinConvertALLMon));
    EXPECT_FALSE(monitors.isRunning(monitor::ThreadSelectProcess));

    // Stopping one group must leave the members of the other at work.
    monitors.stopGroup(monitor::ThreadGroupCancel);
    EXPECT_TRUE(monitors.isRunning(QStringLiteral("ThreadSplitIncName1Mon")));
    monitors.stopGroup(monitor::ThreadGroupSplitCancel);
    EXPECT_FALSE(monitors.isRunning(QStringLiteral("ThreadSplitIncName1Mon")));
    EXPECT_EQ(monitors.members(monitor::ThreadGroupSplitCancel),
              QStringList{QStringLiteral("ThreadSplitIncName1Mon")});
    const int frozen = split;
    // A step that was due but not yet delivered would run here and change split.
    QCoreApplication::processEvents();
    EXPECT_EQ(split, frozen);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(once, 1);
}
