// The conversion run driven through its window interface, on clips made at test time and the real
// tool adapters: single jobs, trims, parallel segments, the pending row, failures and Cancel.
#include "conversionrig.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "listwindow.h"
#include "testenv.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <unistd.h>

using namespace qm;
using namespace std::chrono_literals;

namespace {

using convtest::Rig;

// The folder and name are joined with no separator, so the folder must end in a slash, as the
// paths from newDir do. The extra arguments pick the codecs, which decide whether a later run
// copies or encodes.
QString makeClipIn(const QString &folder, const QString &name, double seconds, const QString &size = "160x120",
                   const QStringList &extra = {})
{
    qmtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.size = size;
    spec.extraArgs = extra;
    const QString path = folder + name;
    qmtest::makeClip(path, spec);
    return path;
}

// A folder no one can write into: read-only for a normal user; for root (who may write anywhere) a
// folder path below a plain file.
QString unwritableFolder()
{
    if (::geteuid() != 0) {
        const QString dir = qmtest::newDir("read-only");
        // Owner read and execute without write: the folder can still be listed and entered, but no
        // file can be created in it.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return dir;
    }
    const QString file = qmtest::newDir("not-a-folder") + QStringLiteral("plain");
    QFile f(file);
    // Opening for writing creates the file, and the QFile destructor closes it on return, so the
    // plain file exists by the time the path is used.
    f.open(QIODevice::WriteOnly);
    // The trailing slash makes the plain file stand where a folder is expected. Creating anything
    // below it fails for root too, because this is a matter of path lookup and not of permissions.
    return file + QLatin1Char('/');
}

// Lists plain files only: subfolders and hidden files don't show up, and a folder that doesn't
// exist also gives an empty list. The tests use an empty result to show that no outputs or
// temporary files were left behind.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files);
}

}  // namespace

// All cases share one rig and one save folder, so run IDs, rows and finished files carry over from
// case to case. The order matters: the last case expects clip-Convert01.mp4 only because the first
// has already made clip-Convert.mp4.
TEST(ConversionRun, SingleJobsWholeAndPartialToSeveralTypes)
{
    const QString src = qmtest::newDir("single-src");
    const QString save = qmtest::newDir("single-save");
    const QString extra = qmtest::newDir("single-extra");
    const QString clip = makeClipIn(src, "clip.avi", 3, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    struct Case {
        const char *type;
        bool partial;
        const char *name;
        double seconds;
    };
    // Each row gives the type, whether it is a partial run, the expected file name and the
    // expected length. The partial row cuts 0:0:1 to 0:0:3 out of the 3-second clip, hence 2
    // seconds and the -Partial name.
    const Case cases[] = {
        {".mp4", false, "clip-Convert.mp4", 3},
        {".mkv", true, "clip-Partial.mkv", 2},
        {".flv", false, "clip-Convert.flv", 3},
        {"(Device) iPhone", false, "clip-Convert_iPhone.m4v", 3},
        {".mp4", false, "clip-Convert01.mp4", 3},  // the second conversion of the clip
    };
    Rig rig(extra);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // pick() never clears the partial flag or its texts, so without this reset the .flv case
        // would inherit the range of the .mkv case before it. The save folder is lost with the
        // reset and has to be set again after it.
        rig.w.in = {};
        rig.pick(clip, QString::fromLatin1(c.type));
        rig.w.in.saveFolder = save;
        if (c.partial)
            rig.partial("0:0:1", "0:0:3", 2);

        // The pending row: run ID + 1, PENDING, the planned output.
        rig.run.pendingRowStep();
        const int pendingId = rig.run.runId() + 1;
        EXPECT_EQ(rig.w.cell(pendingId, ProgressModel::Remaining), QStringLiteral("PENDING"));
        EXPECT_EQ(rig.w.cell(pendingId, ProgressModel::FullPath), save + QString::fromLatin1(c.name));
        EXPECT_TRUE(rig.w.cell(pendingId, ProgressModel::OutputInfo).startsWith(QStringLiteral("Duration: [")));
        // Counted after the pending row exists. startAndWait() calls pendingRowStep() once more
        // before Start, so an equal count afterwards shows both that the repeated step added no
        // second row and that the run reused the pending one.
        const int rowsBefore = rig.w.list.rowCount();

        // Waits for the finished count to rise above its value at the call, so it works on a rig
        // that has already completed earlier runs. Asserted because the cells read below have
        // their final values only after the run ends.
        ASSERT_TRUE(rig.startAndWait());
        EXPECT_EQ(rig.run.runId(), pendingId);  // the pending row became the run row
        EXPECT_EQ(rig.w.list.rowCount(), rowsBefore);
        EXPECT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
        EXPECT_EQ(rig.remaining(), QStringLiteral("Done"));
        EXPECT_EQ(rig.w.cell(pendingId, ProgressModel::Progress), QStringLiteral("100%"));
        EXPECT_FALSE(rig.w.busy);
        EXPECT_TRUE(rig.w.log.contains(QStringLiteral("CmdShortClip done.")));
        const qmtest::Probe out = qmtest::probe(save + QString::fromLatin1(c.name));
        ASSERT_TRUE(out.ok);
        EXPECT_NEAR(out.duration, c.seconds, 0.25);
    }
}

// Input and output have the same type here, so the run trims by copying streams. The .wmv clip
// takes an extra indexing step after the trim, with an intermediate file in the extra folder that
// must be gone at the end.
TEST(ConversionRun, TrimsCopyWithoutEncodingAndIndexWmv)
{
    const QString src = qmtest::newDir("trim-src");
    const QString save = qmtest::newDir("trim-save");
    const QString extra = qmtest::newDir("trim-extra");
    const QString avi = makeClipIn(src, "film.avi", 3, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    const QString wmv = makeClipIn(src, "talk.wmv", 3, "160x120", {"-c:v", "wmv2", "-c:a", "wmav2"});
    Rig rig(extra);

    rig.pick(avi, ".avi", 2);
    rig.w.in.saveFolder = save;
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
    // The rig is new, so the first log line belongs to this run. value(0) yields an empty string
    // on an empty log, which fails the check instead of crashing.
    EXPECT_TRUE(rig.w.log.value(0).startsWith(QStringLiteral("Same input and output convert format")));
    const qmtest::Probe a = qmtest::probe(save + "film-Convert.avi");
    EXPECT_EQ(a.videoCodec, QStringLiteral("mpeg4"));  // copied, not encoded
    EXPECT_NEAR(a.duration, 3, 0.2);

    rig.w.in = {};
    rig.pick(wmv, ".wmv", 2);
    rig.w.in.saveFolder = save;
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
    // The log still holds the lines of the .avi run, so the .wmv checks search the whole log
    // rather than look at a fixed position.
    EXPECT_TRUE(rig.w.log.contains(QStringLiteral("Deleted: ") + extra + "trim.wmv"));
    // Only the start of the line is compared, since the index command that follows it varies with
    // the paths.
    EXPECT_TRUE(std::any_of(rig.w.log.cbegin(), rig.w.log.cend(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("DosRunTrim done. Run DosCmdIndex: ")); }));
    const qmtest::Probe w = qmtest::probe(save + "talk-Convert.wmv");
    EXPECT_TRUE(w.ok);
    EXPECT_NEAR(w.duration, 3, 0.3);
    EXPECT_TRUE(filesIn(extra).isEmpty()) << filesIn(extra).join(' ').toStdString();
}

// Encodes one long clip in as many segments as there are cores, two and then three, and joins
// them. The last part makes the join fail after the segments have started and expects the run to
// end anyway, with its temporary files removed.
TEST(ConversionRun, SegmentsRunInParallelAndJoinToTheWholeDuration)
{
    const QString src = qmtest::newDir("seg-src");
    const QString save = qmtest::newDir("seg-save");
    const QString extra = qmtest::newDir("seg-extra");
    const QString clip = makeClipIn(src, "long.avi", 56.5, "64x48", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    // The joined outputs are compared with the measured duration of the source, not with the
    // requested 56.5 seconds, because the made clip can differ slightly from the request and the
    // tolerance below is only 0.045 seconds.
    const qmtest::Probe source = qmtest::probe(clip);
    struct Case {
        const char *type;
        int cores;
        const char *name;
    };
    for (const Case &c : {Case{".mp4", 2, "long-Convert.mp4"}, Case{".mkv", 3, "long-Convert.mkv"}}) {
        SCOPED_TRACE(c.type);
        // A new rig for each case keeps the log empty at the start, so the join line found below
        // can't come from the previous case.
        Rig rig(extra);
        rig.pick(clip, QString::fromLatin1(c.type), c.cores);
        rig.w.in.saveFolder = save;
        ASSERT_TRUE(rig.startAndWait(120s));
        EXPECT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
        EXPECT_EQ(rig.run.plan().segmentCommands.size(), c.cores);
        EXPECT_TRUE(rig.w.log.contains(QStringLiteral(" CmdJoinALL Done.")));
        EXPECT_FALSE(rig.w.busy);
        const qmtest::Probe out = qmtest::probe(save + QString::fromLatin1(c.name));
        ASSERT_TRUE(out.ok);
        // The joined output plays for the clip's duration: within one frame.
        EXPECT_NEAR(out.duration, source.duration, 0.045);
        EXPECT_TRUE(filesIn(extra).isEmpty()) << filesIn(extra).join(' ').toStdString();
    }
    // Segments whose join cannot write its output (the save folder was replaced during the encode):
    // Failed!, never 99 % forever.
    Rig rig(extra);
    rig.pick(clip, ".mp4", 2);
    const QString vanishing = qmtest::newDir("seg-vanishing");
    rig.w.in.saveFolder = vanishing;
    rig.run.pendingRowStep();
    rig.run.btnStartClick();
    // Start checks the save folder and refuses a bad one, so the folder may be removed only once a
    // segment job is running. This is also why the steps of startAndWait() are written out here.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.jobs.isRunning(QStringLiteral("DosCoreCmd1")); }, 20s));
    // The folder is gone and a plain file took its name, so not even a tool that makes missing
    // folders can write there.
    ASSERT_TRUE(QDir(vanishing).removeRecursively());
    // The path ends in a slash; chopped(1) drops it so that a file can be created under the
    // folder's former name.
    QFile blocker(vanishing.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > 0; }, 120s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_EQ(rig.remaining(), QStringLiteral("Failed!"));
    EXPECT_FALSE(rig.w.busy);
    EXPECT_TRUE(filesIn(extra).isEmpty()) << filesIn(extra).join(' ').toStdString();
}

// Covers three ways to fail: a clip that can't be decoded, a save folder refused at Start, and a
// range outside the clip. The first and last end as finished runs marked Failed!, while the
// refused one never becomes a run.
TEST(ConversionRun, FailuresEndWithAReasonAndNoFilesLeft)
{
    const QString src = qmtest::newDir("fail-src");
    const QString save = qmtest::newDir("fail-save");
    const QString extra = qmtest::newDir("fail-extra");
    // The name holds a space, a dollar sign and both kinds of quote, so a path that reached a
    // shell unquoted would be split or expanded.
    const QString clip = makeClipIn(src, "ok clip $'\".avi", 3, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    QFile bad(src + "broken.avi");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    const QString unwritable = unwritableFolder();
    Rig rig(extra);

    // An undecodable clip.
    rig.pick(src + "broken.avi", ".mp4");
    // pick() fills the duration from the probe, which has none to find in 4096 bytes of x. The
    // value must be set after pick(), which would otherwise overwrite it.
    rig.w.in.clip.durationSeconds = 60;
    rig.w.in.saveFolder = save;
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_EQ(rig.remaining(), QStringLiteral("Failed!"));
    EXPECT_EQ(rig.info(), conv::kUnreadableClipReason);
    EXPECT_EQ(rig.w.cell(rig.run.runId(), ProgressModel::Size), QString());
    EXPECT_FALSE(rig.w.busy);
    EXPECT_TRUE(filesIn(save).isEmpty());

    // A save folder nobody may write to is refused at Start, before any work.
    rig.w.in = {};
    rig.pick(clip, ".mp4");
    rig.w.in.saveFolder = unwritable;
    const int finishedBefore = rig.finished;
    rig.w.messages.clear();
    // Start is called directly because a refusal emits no runFinished, and startAndWait() would
    // sit until its timeout. The message is expected as soon as the call returns.
    rig.run.btnStartClick();
    ASSERT_EQ(rig.w.messages.size(), 1);
    // Which message appears depends on the user running the test: a normal user gets an existing
    // read-only folder, root a path below a plain file, which is no folder at all.
    EXPECT_TRUE(rig.w.messages.first() == conv::saveFolderMissingMessage(unwritable) ||
                rig.w.messages.first() == conv::saveFolderNotWritableMessage(unwritable))
        << rig.w.messages.first().toStdString();
    EXPECT_EQ(rig.finished, finishedBefore);
    EXPECT_FALSE(rig.w.busy);

    // A partial range that starts past the clip's end.
    rig.w.in = {};
    rig.pick(clip, ".mp4");
    rig.w.in.saveFolder = save;
    // The times are in order, so Start accepts them. The clip is only 3 seconds long, so a start
    // at 10 seconds is found to be out of range during the run, and the reason lands in the row
    // instead of in a message.
    rig.partial("0:0:10", "0:0:20", 10);
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_TRUE(rig.info().contains(QStringLiteral("past the end of the clip"))) << rig.info().toStdString();
    EXPECT_FALSE(rig.w.busy);
    EXPECT_TRUE(filesIn(save).isEmpty());
    EXPECT_TRUE(filesIn(extra).isEmpty());
}

TEST(ConversionRun, StartRefusesWhatItCannotRun)
{
    Rig rig(qmtest::newDir("refuse-extra"));
    rig.w.in.startupDone = true;
    rig.w.in.saveFolder = qmtest::newDir("refuse-save");
    rig.w.in.operation = conv::Convert;
    rig.run.btnStartClick();
    EXPECT_EQ(rig.w.messages.value(0), conv::kNoClipMessage);
    EXPECT_FALSE(rig.w.busy);

    for (int op : {int(conv::Split), int(conv::Join), int(conv::AudioConvert), int(conv::AudioExtract)}) {
        rig.w.messages.clear();
        // With a clip marked as selected, the no-clip message checked above can't come first and
        // hide the one for the operation.
        rig.w.in.hasSelectedClip = true;
        rig.w.in.operation = op;
        rig.run.btnStartClick();
        EXPECT_EQ(rig.w.messages.value(0), conv::notAvailableMessage(op)) << op;
        EXPECT_FALSE(rig.w.busy) << op;
    }

    rig.w.messages.clear();
    rig.w.in.operation = conv::Convert;
    rig.w.in.partial = true;
    rig.w.in.startText = QStringLiteral("00:00:10");
    rig.w.in.endText = QStringLiteral("00:00:11");
    const int id = rig.run.runId();
    rig.run.btnStartClick();
    EXPECT_EQ(rig.w.messages.value(0), conv::kTimeOrderMessage);
    // The condition is never true, so this simply lets 50 ms pass. A run that Start had wrongly
    // queued would begin in that time and change the run ID compared below; the false return is
    // expected and ignored.
    qmtest::waitFor([] { return false; }, 50ms);
    EXPECT_EQ(rig.run.runId(), id);
    EXPECT_FALSE(rig.w.busy);
}

// Cancels a single encode, a parallel segment and a copying trim, each while the named job is
// running. Every case must report the cancel reason and leave both the save and the extra folder
// empty.
TEST(ConversionRun, CancelEndsEachKindOfRunCleanly)
{
    const QString src = qmtest::newDir("cancel-src");
    const QString save = qmtest::newDir("cancel-save");
    const QString extra = qmtest::newDir("cancel-extra");
    // The long clip with a larger frame and high quality gives the jobs enough work to be still
    // running when Cancel is clicked, even where streams are only copied.
    const QString big = makeClipIn(src, "big.avi", 56, "320x240", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "libmp3lame"});
    struct Case {
        const char *type;
        int cores;
        const char *job;
    };
    const Case cases[] = {
        {".mp4", 1, "ShortClip"},
        {".mp4", 2, "DosCoreCmd2"},
        {".avi", 2, "RunTrim"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.job);
        Rig rig(extra);
        rig.pick(big, QString::fromLatin1(c.type), c.cores);
        rig.w.in.saveFolder = save;
        rig.run.pendingRowStep();
        rig.run.btnStartClick();
        const QString job = QString::fromLatin1(c.job);
        ASSERT_TRUE(qmtest::waitFor([&] { return rig.jobs.isRunning(job); }, 10s));
        rig.cancel.btnCancelClick();
        ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > 0; }, 15s));
        EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
        EXPECT_TRUE(rig.info().startsWith(conv::kCanceledReason)) << rig.info().toStdString();
        EXPECT_FALSE(rig.w.busy);
        // The result can arrive before the last process has exited. The folders are listed only
        // after all jobs have stopped, since a tool still running could yet write a file.
        ASSERT_TRUE(qmtest::waitFor([&] { return !rig.jobs.anyRunning(); }, 10s));
        EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
        EXPECT_TRUE(filesIn(extra).isEmpty()) << filesIn(extra).join(' ').toStdString();
    }
}

TEST(ConversionRun, AnOptionChangedDuringARunLeavesTheRunItsOwnOutput)
{
    const QString src = qmtest::newDir("midrun-src");
    const QString save = qmtest::newDir("midrun-save");
    const QString clip = makeClipIn(src, "clip.avi", 3, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    Rig rig(qmtest::newDir("midrun-extra"));
    rig.pick(clip, ".mp4");
    rig.w.in.saveFolder = save;
    rig.run.pendingRowStep();
    rig.run.btnStartClick();
    // Changing the type before the job runs would test something else: the point is that the run
    // keeps the plan it started with.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.jobs.isRunning(jobname::ShortClip); }, 10s));
    // The user picks another output type while the clip converts: a new pending row, same run.
    rig.w.in.controls.convertType = QStringLiteral(".mkv");
    rig.run.pendingRowStep();
    // The new pending row takes the ID after the current run's, so the row of the running job,
    // checked at the end, keeps its .mp4 path.
    EXPECT_EQ(rig.w.cell(rig.run.runId() + 1, ProgressModel::FullPath), save + "clip-Convert.mkv");
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > 0; }, 30s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
    EXPECT_EQ(rig.lastName, QStringLiteral("clip-Convert.mp4"));
    EXPECT_EQ(rig.w.cell(rig.run.runId(), ProgressModel::FullPath), save + "clip-Convert.mp4");
    EXPECT_TRUE(qmtest::probe(save + "clip-Convert.mp4").ok);
}

TEST(ConversionRun, APendingRowStepBetweenStartAndTheRunStillRuns)
{
    const QString src = qmtest::newDir("between-src");
    const QString save = qmtest::newDir("between-save");
    const QString clip = makeClipIn(src, "clip.avi", 2, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    Rig rig(qmtest::newDir("between-extra"));
    rig.pick(clip, ".mp4");
    rig.w.in.saveFolder = save;
    rig.run.pendingRowStep();
    rig.run.btnStartClick();
    // No events are processed between the two calls, so this step comes after Start but before
    // anything Start has queued. It must neither drop the requested run nor take its row away.
    rig.run.pendingRowStep();  // a probe's completion queued before Start lands here
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > 0; }, 60s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
    EXPECT_TRUE(QFile::exists(save + "clip-Convert.mp4"));
}
