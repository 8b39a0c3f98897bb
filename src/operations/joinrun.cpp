/*
 * Carries a join from its pending row to its end, with one join under way at a time. A start
 * composes a plan from the window's inputs, claims the output name, then runs the join tool as a
 * job; the job's end leads to a check of the written file, the finished row and, for some plans, a
 * re-mux whose copy replaces the file. These steps are callbacks, so m_running and m_runId hold
 * what they share, while m_plan follows the latest composing. Once m_active is set, success and
 * failure alike leave through finish(), which lowers it.
 */
#include "operations/joinrun.h"

#include "core/conversionresults.h"
#include "core/joinroom.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "core/toolresult.h"
#include "operations/conversionhost.h"
#include "operations/outputprobe.h"
#include "operations/outputroom.h"
#include "operations/joinclipcheck.h"
#include "operations/outputcheckreader.h"
#include "operations/splitjoinhost.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <signal.h>

namespace qm
{

namespace
{
constexpr int kJoinMonitorMs = 300;
} // namespace

// Members are initialised in the order the header declares them: m_tools must come before m_check,
// and m_check before m_outputCheck, which borrows its probe helper. Reordering the declarations
// would hand out a helper that does not exist yet.
JoinRun::JoinRun(ConversionWindow &window, JoinWindow &joinWindow, JobTable &jobs, Monitors &monitors,
                 ToolPaths tools, QObject *parent)
    : QObject(parent), m_window(window), m_join(joinWindow), m_jobs(jobs), m_monitors(monitors),
      m_tools(std::move(tools)), m_check(new JoinClipCheck(m_tools.ffmpeg24503Head(), this)),
      m_outputCheck(new OutputCheckReader(m_tools.folder, m_check->helper(), this))
{
    // Only defined here; btnStartClick() starts it once the job runs, and joinDone() or fail()
    // stops it.
    m_monitors.define(
        monitor::ThreadJoinListFileMon, [this] { monitorStep(); }, kJoinMonitorMs);
    // The answer to the check begun in pendingRows() can arrive after Start was pressed. It is
    // dropped while a join is active, because it writes to the same message row that fail() uses
    // for the join's own reason.
    connect(m_check, &JoinClipCheck::checked, this, [this](const QString &difference) {
        if (difference.isEmpty() || m_active)
            return;
        m_window.setRowInfo(conv::kMessageRowId, difference);
        m_window.logInfo(difference);
    });
}

JoinRun::~JoinRun()
{
    // The monitor's step captures this, so it must not outlive the object.
    m_monitors.stop(monitor::ThreadJoinListFileMon);
}

// Reads the inputs afresh on each call, and pathTaken lets the plan avoid names in use, so two
// calls can give different joined files. The result also goes to m_plan; only btnStartClick()
// copies it to m_running, so composing again for pending rows does not change which file a running
// join writes.
join::JoinPlan JoinRun::compose()
{
    m_window.clearLog();
    join::JoinInputs in = m_join.joinInputs();
    in.tools = m_tools;
    m_family = in.family;
    join::JoinPlan plan = join::composeJoin(in, pathTaken);
    m_window.setConvertString(plan.familyText);
    if (plan.command.isEmpty())
        m_window.clearLog();
    for (const QString &line : plan.log)
        m_window.logInfo(line);
    m_plan = plan;
    return plan;
}

void JoinRun::pendingRows()
{
    if (!m_window.inputs().startupDone)
        return;
    const join::JoinPlan plan = compose();
    m_window.addRow(m_join.runTimeMessage(), conv::kMessageRowId, true);
    const join::FamilyNote note = join::familyNote(m_family);
    m_window.setRowInfo(conv::kMessageRowId, note.info);
    m_window.addRow(note.caption, conv::kMessageRowId, true);
    if (plan.command.isEmpty())
        return;
    // The row gets the id that the next Start is expected to use, which lets the run write into
    // this row.
    const int pendingId = conv::nextRunId(m_join.runId());
    m_window.addRow(namePart(plan.joinedFile), pendingId, true);
    m_window.updateRow(join::pendingRow(plan, pendingId));
    // Comes last because a plan without a command has nothing to compare; the answer arrives
    // through the checked signal connected in the constructor.
    m_check->start(plan.clips);
}

// The refusals before m_active is set just show a message and return. After that point each
// failure has to go through fail(), which writes the run row, gives back the claimed name and ends
// the run.
bool JoinRun::btnStartClick()
{
    int ticked = 0;
    for (const join::JoinRow &row : m_join.joinInputs().rows)
        ticked += row.ticked ? 1 : 0;
    if (ticked < 2) {
        m_window.showMessage(join::kTooFewMessage);
        m_window.busyOff();
        return false;
    }
    if (m_active) {
        m_window.showMessage(QStringLiteral("A join is still running: wait for it to end or cancel it."));
        return false;
    }
    // Raised only after the refusals, so a refused click uses up no run id.
    m_join.raiseRunId();
    m_runId = m_join.runId();
    m_started = QDateTime::currentDateTime();
    m_window.busyOn();
    // The joined file's name is taken at once (created empty), so no other run is given it: a name
    // taken meanwhile gives the next free one.
    m_claim = {};
    // When creating the file fails, pathTaken() tells the two causes apart. If the name is now
    // taken, another program was quicker, and composing again gives another name. If it is still
    // free, the folder itself is the obstacle, so the loop stops and the folder check below can
    // give the reason.
    for (int tries = 0; tries < 100; ++tries) {
        m_running = compose();
        if (m_running.command.isEmpty() || m_running.joinedFile.isEmpty() ||
            createExclusive(m_running.joinedFile, &m_claim) || !pathTaken(m_running.joinedFile))
            break;
    }
    m_active = true;
    m_notes.clear();
    m_failure.clear();
    // The pending row becomes the run row; a join started without one gets it here.
    if (!m_running.joinedFile.isEmpty())
        m_window.addRow(namePart(m_running.joinedFile), m_runId, true);

    // The loop above stops at once for an empty command, so no file was created and fail() has
    // nothing to release.
    if (m_running.command.isEmpty()) {
        fail(m_running.emptyReason);
        return false;
    }
    // fail() is called without deleteOutput from here to the job's start: no tool has written yet,
    // so only the claimed empty file has to go.
    const QFileInfo save(m_running.saveFolder);
    if (!save.isDir() || !save.isWritable()) {
        fail(QStringLiteral("The joined file cannot be written into ") + m_running.saveFolder);
        return false;
    }
    // The joined file must fit beside what the drive already holds, as a conversion's output must.
    qint64 clipsBytes = 0;
    // The floor of 0 keeps a negative size from lowering the total: sizes of 700, -1 and 300 bytes
    // add up to 1000, not 999.
    for (const QString &clip : m_running.clips)
        clipsBytes += std::max<qint64>(0, fileSize(clip));
    if (const QString noRoom = outputRoomRefusal(
            m_running.saveFolder, conv::joinRoomEstimate(m_running.command, m_running.joinedFile, clipsBytes));
        !noRoom.isEmpty()) {
        fail(noRoom);
        return false;
    }
    JobHandlers h;
    h.pattern = TextPattern::None;
    // The chunk is turned into a string before it is posted, as the posted call may run after text
    // is gone.
    if (m_window.inputs().testMode)
        h.onText = [this](const JobText &text) {
            const QString chunk = QString::fromLocal8Bit(text.chunk);
            m_jobs.toMainThread([this, chunk] { m_window.testEcho(chunk); });
        };
    h.onComplete = [this](const JobEnd &end) { joinDone(end); };
    // Recorded before the tool starts, so that no written output is without an entry. Device and
    // inode identify the claimed file itself, not merely whatever has its name; finish() removes
    // the entry.
    journal::Entry unfinished;
    unfinished.what = QStringLiteral("join of %1 clips").arg(m_running.clips.size());
    unfinished.outputs << m_running.joinedFile;
    if (m_claim.claimed())
        unfinished.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    recordUnfinished(this, unfinished);
    // The clips' pictures are counted while the join tool writes: its end waits only for the
    // joined file's own check.
    m_outputCheck->cancel();
    m_outputCheck->countClips(m_running.clips);
    if (!m_jobs.startJob(jobname::JoinFormList, m_running.command, h)) {
        fail(QStringLiteral("The join could not start: ") + m_running.command.displayText());
        return false;
    }
    m_monitors.start(monitor::ThreadJoinListFileMon);
    return true;
}

// Only sends the signal; the row and the files are dealt with when the job ends and joinDone()
// runs.
void JoinRun::cancelOwnJobs()
{
    // The converter's Cancel ends the tools of its list; flvbind is not on it.
    if (!m_jobs.isRunning(jobname::JoinFormList) || JobTable::isCancelableTool(m_running.command.program()))
        return;
    // A negative pid makes kill() address a whole process group, so the tool's children end too.
    // The group must be above 1: kill(-1) would signal every process the user may signal, and
    // kill(0) this program's own group.
    if (const pid_t group = m_jobs.processGroup(jobname::JoinFormList); group > 1)
        ::kill(-group, SIGTERM);
}

QString JoinRun::elapsedNow() const
{
    return elapsedText(QDateTime::currentDateTime(), m_started, true);
}

void JoinRun::monitorStep()
{
    // After a cancel the row is left for joinDone() to write.
    if (m_jobs.cancelFlag())
        return;
    const QString file = m_running.joinedFile;
    const bool exists = QFileInfo::exists(file);
    const bool locked = exists && m_family != join::Flv && fileLocked(file);
    const std::optional<RowUpdate> row = join::monitorStep(m_running, m_family, m_runId, exists, locked,
                                                           exists ? fileSize(file) : 0, elapsedNow());
    if (row)
        m_window.updateRow(*row);
}

void JoinRun::joinDone(const JobEnd &end)
{
    m_monitors.stop(monitor::ThreadJoinListFileMon);
    m_window.logInfo(QStringLiteral(" CmdJoinFormList Done."));
    const QString file = m_running.joinedFile;
    // -1 stands for no file at all. A claimed file was created empty at Start, so a tool that
    // wrote nothing normally leaves 0 here.
    const qint64 size = QFileInfo::exists(file) ? fileSize(file) : -1;
    // Either sign of a cancel counts, and it takes precedence: the search for a write error is
    // then skipped.
    const bool canceled = end.canceled || m_jobs.cancelFlag();
    // A write that failed (a full disk) is said in the user's words, before the tool's own.
    const QString notWritten = canceled ? QString() : conv::writeFailure(end.text);
    const ToolResult result = judgeToolResult(end.text, size, canceled);
    if (result.failed || !notWritten.isEmpty()) {
        fail(notWritten.isEmpty() ? result.reason : notWritten, true);
        return;
    }
    // The joined file must hold every clip before its row says Done.
    m_outputCheck->checkOutput(file, [this, size](const OutputCheckFacts &facts,
                                                  const QList<check::StreamFacts> &clips) {
        // Checked again because the user can cancel while the file is being read, when the join
        // job has already ended.
        if (m_jobs.cancelFlag()) {
            fail(conv::kCanceledReason, true);
            return;
        }
        // What the file should hold is derived from the clips' counted streams. Accepting
        // differences waives the decode errors only; the other grounds for failure still apply.
        const check::Verdict v = check::judgeOutput(check::joinPromise(clips), facts.output,
                                                    m_differencesAccepted ? 0 : facts.decodeErrors);
        if (!v.failure.isEmpty()) {
            fail(v.failure, true);
            return;
        }
        m_notes = v.notes;
        if (const QString lost = check::joinSubtitleNote(clips, facts.output); !lost.isEmpty())
            m_notes << lost;
        joinChecked(size);
    });
}

void JoinRun::joinChecked(qint64 size)
{
    RowUpdate row = join::finishedRow(m_running, m_runId, size, elapsedNow());
    // Notes are appended one after another: a text "X" with the notes "a" and "b" becomes "X - a -
    // b".
    for (const QString &note : std::as_const(m_notes))
        row.outputInfo += QStringLiteral(" - ") + note;
    m_window.updateRow(row);
    m_join.untickJoinList();
    if (m_running.seekable) {
        // The joined file is a result now; only its seekable copy is unfinished.
        journal::Entry unfinished;
        unfinished.what = QStringLiteral("join of %1 clips").arg(m_running.clips.size());
        unfinished.pieces << m_running.seekableCopy;
        recordUnfinished(this, unfinished);
        makeSeekable();
        return;
    }
    finish(conv::kDoneWord);
}

// The join already counts as done here, so each way out, failures included, finishes with the done
// word and leaves m_failure empty. A re-mux that fails costs only the seekable copy.
void JoinRun::makeSeekable()
{
    const QString file = m_running.joinedFile;
    if (!QFileInfo::exists(file)) {
        m_window.logInfo(file + QStringLiteral(" not ready/found! MakeSeekable not to be run."));
        finish(conv::kDoneWord);
        return;
    }
    const Command c = join::makeSeekableCommand(m_tools, file, m_running.seekableCopy);
    JobHandlers h;
    h.pattern = TextPattern::None;
    h.onComplete = [this](const JobEnd &end) { seekableDone(end); };
    if (!m_jobs.startJob(jobname::MakeSeekable, c, h)) {
        m_window.logInfo(
            QStringLiteral("MakeSeekable could not start: the joined file stays as MEncoder wrote it."));
        finish(conv::kDoneWord);
        return;
    }
    m_window.logInfo(c.displayText());
}

void JoinRun::seekableDone(const JobEnd &end)
{
    const QString file = m_running.joinedFile;
    const QString copy = m_running.seekableCopy;
    const qint64 size = QFileInfo::exists(copy) ? fileSize(copy) : -1;
    const ToolResult result = judgeToolResult(end.text, size, end.canceled || m_jobs.cancelFlag());
    if (result.failed) {
        if (size >= 0)
            QFile::remove(copy);
        m_window.logInfo(QStringLiteral("MakeSeekable failed (") + result.reason +
                         QStringLiteral("): the joined file stays as MEncoder wrote it: ") + file);
        finish(conv::kDoneWord);
        return;
    }
    // The complete copy takes the joined file's place in one step.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0) {
        m_window.logInfo(QStringLiteral("DosMakeSeekable done. Replacing: [") + file +
                         QStringLiteral("] with [") + copy + QLatin1Char(']'));
        m_window.logInfo(QStringLiteral("Deleted: ") + copy);
        RowUpdate r = join::finishedRow(m_running, m_runId, fileSize(file), elapsedNow());
        m_window.updateRow(r);
    } else {
        // The rename failed, so the joined file is untouched and only the copy is removed.
        QFile::remove(copy);
        m_window.logInfo(QStringLiteral("MakeSeekable: the copy could not replace ") + file +
                         QStringLiteral(": the joined file stays as MEncoder wrote it."));
    }
    finish(conv::kDoneWord);
}

// m_failure has to be set before finish(), which derives the joinEnded signal from it. With
// deleteOutput the file is removed by name, as the tool may have replaced the one claimed at
// Start; otherwise only the claim is released.
void JoinRun::fail(const QString &reason, bool deleteOutput)
{
    m_monitors.stop(monitor::ThreadJoinListFileMon);
    m_failure = reason;
    m_window.updateRow(join::failedRow(m_running, m_runId, reason, elapsedNow()));
    m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Join failed: ") + reason);
    m_window.logInfo(QStringLiteral("Failed: ") + reason);
    // The joined file's name was free when the join started: what is there is unfinished work.
    const QString file = m_running.joinedFile;
    if (deleteOutput && QFileInfo::exists(file) && QFile::remove(file))
        m_window.logInfo(file + QStringLiteral(" Deleted !"));
    else if (!deleteOutput && releaseClaim(m_claim))
        m_window.logInfo(file + QStringLiteral(" Deleted !"));
    m_claim = {};
    finish(conv::kFailedWord);
}

// Dropping the awaited probe answers first keeps a late check from calling back into an ended
// join. The active and busy flags are lowered before the signals, so receivers already see
// running() as false.
void JoinRun::finish(const QString &result)
{
    m_outputCheck->cancel();
    forgetUnfinished(this);
    m_active = false;
    m_window.busyOff();
    emit joinEnded(m_failure.isEmpty(), m_failure);
    emit joinFinished(result, namePart(m_running.joinedFile));
}

} // namespace qm
