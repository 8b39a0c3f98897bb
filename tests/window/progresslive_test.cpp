// A conversion started by name through the real ffmpeg adapter shows a live run row in the progress
// list (percent, remaining, size, elapsed) and ends with its result; Cancel stops a second run.
//
// With QM_PROGRESS_SCREENSHOT=<png> and a real display, the list is shown and the screen is
// captured with ImageMagick's import while the row is half-way.
#include "window/progresslist.h"
#include "window/progressmodel.h"

#include "core/command.h"
#include "core/progress.h"
#include "core/timerules.h"
#include "platform/startupstate.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "runner/singlejobmonitor.h"
#include "testenv.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>

using namespace std::chrono_literals;
using namespace qm;

namespace
{

// Runs a conversion job and feeds its progress into a real ProgressList, then checks what the list
// displays instead of the raw updates. Row updates reach the list through the sinks given to the
// JobTable, and the sink reads each live row back from the list as a Snapshot. startRun sets the
// run's id and output before the job starts, because the monitor and the completion handler read
// them later. When the job ends, finished stops the monitor, writes the result row and sets ended,
// which the test's waits poll.
struct Snapshot {
    QString remaining, size, progress, elapsed;
    bool bar = false;
    int position = 0;
};

class ProgressLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = qmtest::newDir(QStringLiteral("live"));
        clip = dir + QStringLiteral("clip.mp4");
        qmtest::ClipSpec spec;
        spec.seconds = 12;
        spec.size = QStringLiteral("320x240");
        ASSERT_TRUE(qmtest::makeClip(clip, spec));

        list.setStartupDone(true);
        list.loadIcons(qmtest::binDir() + QStringLiteral("icons/progress/"));
        list.setAddRowContext([] {
            return ProgressList::AddRowContext{0, QStringLiteral(".mp4"), QStringLiteral(".mp4")};
        });
        list.resize(1300, 260);
        JobSinks sinks;
        sinks.updateRow = [this](const RowUpdate &u) {
            list.updateRow(u);
            const int r = list.rowOfId(u.runId);
            // Only updates that keep the bar and have a row count as live. finished writes its
            // result straight to the list, so that row never lands in live.
            if (r >= 0 && u.keepBar)
                live << Snapshot{list.cellText(r, ProgressModel::Remaining),
                                 list.cellText(r, ProgressModel::Size),
                                 list.cellText(r, ProgressModel::Progress),
                                 list.cellText(r, ProgressModel::Elapsed),
                                 list.barVisible(r),
                                 list.barPosition(r)};
        };
        sinks.setRowInfo = [this](int id, const QString &t) { list.setOutputInfo(id, t); };
        jobs.setSinks(sinks);
        jobs.setMonitors(&monitors);
        // Reads runId and output at each call, so this one definition serves both runs. The 12
        // seconds and 320x240 repeat the clip made above and must change with it.
        shortMon.run = [this] {
            return SingleJobRun{runId, 12, output, QStringLiteral("00:00:12"), QStringLiteral("320x240")};
        };
        monitors.define(monitor::ThreadConvertALLShortMon, [this] { shortMon.step(); });
    }

    // The start of a single-core run: message row, run row with a bar, job "ShortClip".
    bool startRun(int id, const QString &name)
    {
        // Set before startJob, since the lambdas from SetUp and the completion handler work on
        // these members.
        runId = id;
        output = dir + name;
        jobs.resetBeforeStart();
        jobs.setRunStartTime(QDateTime::currentDateTime());
        list.addRow(QStringLiteral("Run time message"), 101, 0, true);
        list.addRow(QStringLiteral("Run time message"), 101, 0, true);
        list.setOutputInfo(101, QStringLiteral("Running..."));
        list.addRow(name, id, 0, true); // the pending row gives the run row its icon
        list.addRow(name, id, 0, false);
        Command c(startupState().ffmpeg24503(), QStringLiteral("ffmpeg24503"));
        c.options(QStringLiteral(" -cb  -threads 1 -i")).path(clip);
        // With -y ffmpeg overwrites an existing output instead of stopping to ask.
        c.options(QStringLiteral(" -threads 1 -vcodec libx264 -vpre slower -acodec aac -y ")).path(output);
        JobHandlers h;
        h.pattern = TextPattern::ProgressShortClipErrors;
        h.lowersDoneFlag = h.emptiesProgressLine = h.startsShortMonitor = true;
        h.onComplete = [this](const JobEnd &end) { finished(end); };
        return jobs.startJob(jobname::ShortClip, c, h);
    }

    // What the converter does when ShortClip ends: the result row.
    void finished(const JobEnd &end)
    {
        ended = true;
        canceled = end.canceled;
        // Stopped before the result is written, so that a later step cannot put live values over
        // it.
        monitors.stop(monitor::ThreadConvertALLShortMon);
        // QFileInfo gives size 0 for a file that does not exist, so a missing output fails the
        // size test below.
        const qint64 size = QFileInfo(output).size();
        const QString elapsed = elapsedText(QDateTime::currentDateTime(), jobs.runStartTime(), true);
        list.setOutputInfo(101, QStringLiteral("Idle"));
        // Success needs all three: fewer than 5 characters of error text, at least 2 bytes of
        // output, and no cancel. A canceled run that already wrote 40 KB still gets the Failed!
        // row, with no path and with the monitor's last elapsed time.
        if (jobs.errorText().size() < 5 && size >= 2 && !end.canceled)
            list.updateRow(
                QStringLiteral("Done"), QStringLiteral("100%"), false, output, true, 100, size, runId,
                QStringLiteral(
                    "Completed [00:00:12] - Frame size: 320x240 - DoubleClick on the filename to view"),
                elapsed);
        else
            list.updateRow(
                QStringLiteral("Failed!"), QStringLiteral("0%"), false, QString(), false, 0, 1, runId,
                QStringLiteral("Oh crap! Probably try with different output format? .avi or .mp4 may work!"),
                shortMon.lastElapsed());
    }

    // Called on every poll of the first wait, and takes at most one picture: a bar at 29 is passed
    // over, one at 30 is captured. The empty check must come before last(), which needs an
    // element.
    void screenshotHalfWay()
    {
        const QString png = qEnvironmentVariable("QM_PROGRESS_SCREENSHOT");
        if (png.isEmpty() || shot || live.isEmpty() || live.last().position < 30)
            return;
        // Set before the capture, so a failing import is not tried again on the next poll.
        shot = true;
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-display"),
                           qEnvironmentVariable("DISPLAY"), png});
    }

    QString dir, clip, output;
    int runId = 0;
    ProgressList list{nullptr};
    Monitors monitors;
    JobTable jobs;
    // Built from jobs, so it must stay declared after it: members are initialised in declaration
    // order.
    SingleJobMonitor shortMon{jobs};
    QList<Snapshot> live;
    bool ended = false, canceled = false, shot = false;
};

} // namespace

TEST_F(ProgressLive, ConversionShowsALiveRowAndItsResultAndCancelStopsTheNext)
{
    if (!qEnvironmentVariableIsEmpty("QM_PROGRESS_SCREENSHOT"))
        list.show();
    ASSERT_TRUE(startRun(7, QStringLiteral("clip-Convert.mp4")));
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            screenshotHalfWay();
            return ended;
        },
        120s));

    // While it ran: percent, remaining, size and elapsed time, the bar following the percent.
    ASSERT_FALSE(live.isEmpty());
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    // The elapsed time carries milliseconds after a third colon, as in 00:00:03:250.
    const QRegularExpression clockMs(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d$"));
    bool midway = false;
    for (const Snapshot &s : live) {
        EXPECT_TRUE(clock.match(s.remaining).hasMatch()) << s.remaining.toStdString();
        EXPECT_TRUE(clockMs.match(s.elapsed).hasMatch()) << s.elapsed.toStdString();
        EXPECT_FALSE(s.size.isEmpty());
        EXPECT_TRUE(s.bar);
        // Drops the percent sign: "47%" gives 47. Text that is no number gives 0 and so falls
        // outside the range below.
        const int percent = s.progress.chopped(1).toInt();
        if (percent >= 1 && percent <= 98) {
            midway = true;
            EXPECT_EQ(s.position, percent);
        }
    }
    // Without this, a run that only reported 0 or 99 % would pass with the bar position never
    // compared.
    EXPECT_TRUE(midway) << "no update between 1 and 98 %";

    const int row = list.rowOfId(7);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.iconIndex(row), 1);
    EXPECT_EQ(list.cellText(row, ProgressModel::Remaining), QStringLiteral("Done"));
    EXPECT_EQ(list.cellText(row, ProgressModel::Progress), QStringLiteral("100%"));
    EXPECT_FALSE(list.barVisible(row));
    EXPECT_EQ(list.cellText(row, ProgressModel::FullPath), output);
    const qmtest::Probe probe = qmtest::probe(output);
    EXPECT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 12.0, 0.5);

    // A second run, canceled at its first live update: it ends through its completion, and no
    // monitor touches its row afterwards.
    live.clear();
    // Must be cleared before the start, or the wait below would return at once on the first run's
    // end.
    ended = false;
    ASSERT_TRUE(startRun(8, QStringLiteral("clip-Convert01.mp4")));
    // Fetched while the job runs, for the check after its end. There, kill with a negative id
    // addresses the whole group and signal 0 only probes it, so a non-zero result means no process
    // could be signalled.
    const pid_t group = jobs.processGroup(jobname::ShortClip);
    // Also stops on ended, so a run that finishes or fails early is reported by the next assertion
    // instead of using up the 60 s.
    ASSERT_TRUE(qmtest::waitFor([&] { return !live.isEmpty() || ended; }, 60s));
    ASSERT_FALSE(ended) << "the run ended before it could be canceled";
    ConverterCancel cancel(jobs, monitors);
    int busyOff = 0;
    cancel.setHooks({{}, [] { return true; }, [] { return QStringList(); }, [&] { ++busyOff; }, {}});
    EXPECT_EQ(cancel.btnCancelClick(), QStringList{jobname::ShortClip});
    // The completion bypasses the sink, so any growth of live after this point would be a row
    // update that came after the cancel.
    const qsizetype updatesAtCancel = live.size();
    ASSERT_TRUE(qmtest::waitFor([&] { return ended; }, 20s));
    EXPECT_TRUE(canceled);
    EXPECT_EQ(busyOff, 1);
    EXPECT_EQ(live.size(), updatesAtCancel);
    // The adapter and its ffmpeg are gone.
    EXPECT_TRUE(qmtest::waitFor([&] { return ::kill(-group, 0) != 0; }, 5s));
    EXPECT_FALSE(list.barVisible(list.rowOfId(8)));
}
