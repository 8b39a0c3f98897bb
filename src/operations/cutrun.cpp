/*
 * Runs a cut as a chain of jobs under one job name, each step started from the completion of the
 * one before it. After the last step the written output is probed for its picture count, stream
 * starts and, where asked, picture order. An exact cut that has a fallback job and fails a step or
 * a check is thrown away and the fallback runs through the same steps instead. Apart from a first
 * step that does not start, each way out goes through one function that calls the caller's
 * callback. A serial number shared by the asynchronous callbacks lets answers for an earlier cut
 * be dropped.
 */
#include "operations/cutrun.h"

#include "core/toolresult.h"
#include "operations/backgroundwork.h"
#include "operations/carrycheck.h"
#include "operations/outputprobe.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/probehelper.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qm
{

namespace
{

// Picture and sound of a joined cut start together within this many seconds.
constexpr double kSyncTolerance = 0.1;
// Decoding the pictures around a seam takes seconds at most.
constexpr int kOrderCheckTimeoutMs = 120 * 1000;
// A count reads the whole output (nothing decoded).
constexpr int kCountTimeoutMs = 10 * 60 * 1000;

// Relies on the output path being the command's last argument; a command without arguments gives a
// null string.
QString outputOf(const cut::CutStep &step)
{
    return step.command.arguments().isEmpty() ? QString() : step.command.arguments().last();
}

// ffmpeg's words for timestamps it had to mend while joining: the pieces did not fit.
bool joinMended(const QStringList &text)
{
    for (const QString &line : text)
        if (line.contains(QLatin1String("Non-monotonous DTS")) ||
            line.contains(QLatin1String("non monotonically increasing dts")))
            return true;
    return false;
}

} // namespace

CutRun::CutRun(JobTable &jobs, QString toolFolder, QObject *parent)
    : QObject(parent), m_jobs(jobs), m_toolFolder(std::move(toolFolder))
{
}

CutRun::~CutRun() = default;

// False means the first step did not start and done will not be called, so the caller has to end
// its run itself. After true, the result comes through done.
bool CutRun::start(const QString &jobName, const cut::CutJob &job, std::optional<cut::CutJob> fallback,
                   const JobHandlers &handlers, std::function<void(const CutOutcome &)> done)
{
    ++m_serial;
    m_name = jobName;
    m_job = job;
    m_fallback = std::move(fallback);
    m_handlers = handlers;
    m_done = std::move(done);
    // The pieces alone: the run that owns the cut notes its output and says what it was.
    journal::Entry pieces;
    // The fallback's pieces are recorded up front too, because a later switch to it makes no new
    // record.
    pieces.pieces = m_job.tempFiles + (m_fallback ? m_fallback->tempFiles : QStringList());
    recordUnfinished(this, pieces);
    if (m_job.steps.isEmpty() || !runStep(0)) {
        deletePieces();
        forgetUnfinished(this);
        return false;
    }
    m_running = true;
    return true;
}

bool CutRun::runStep(int i)
{
    const cut::CutStep &step = m_job.steps.at(i);
    if (!step.writeFile.isEmpty()) {
        // The file object lives only in this block, so the text is flushed and closed before the
        // job starts. A short write counts as a failed step.
        QFile f(step.writeFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(step.fileText) != step.fileText.size())
            return false;
    }
    // The caller's text handling is kept for every step, but its onComplete is replaced: the chain
    // has to see each end itself.
    JobHandlers h = m_handlers;
    QPointer<CutRun> self(this);
    const quint64 serial = m_serial;
    h.onComplete = [self, i, serial](const JobEnd &end) {
        if (self && self->m_serial == serial)
            self->stepDone(i, end);
    };
    if (!m_jobs.startJob(m_name, step.command, h))
        return false;
    if (log)
        log(m_name + QStringLiteral(": ") + step.command.displayText());
    return true;
}

void CutRun::stepDone(int i, const JobEnd &end)
{
    if (end.canceled || m_jobs.cancelFlag()) {
        deletePieces();
        CutOutcome o;
        o.canceled = true;
        o.end = end;
        o.job = m_job;
        finish(o);
        return;
    }
    if (i + 1 == m_job.steps.size()) {
        lastStepDone(end);
        return;
    }
    // The join of the pieces is not always the last step (mkvmerge may follow it).
    if (m_job.kind == cut::CutKind::Exact && m_fallback && m_job.steps.at(i).join && m_job.orderCheck == 0 &&
        joinMended(end.text)) {
        fallBack();
        return;
    }
    const QString piece = outputOf(m_job.steps.at(i));
    // A missing file is passed as size -1, which keeps it apart from an empty one. The next step
    // starts only when this one is judged good.
    const ToolResult r = judgeToolResult(end.text, QFileInfo::exists(piece) ? fileSize(piece) : -1, false);
    if (!r.failed && runStep(i + 1))
        return;
    if (m_job.kind == cut::CutKind::Exact && m_fallback) {
        fallBack();
        return;
    }
    deletePieces();
    CutOutcome o;
    // When the tool's result was good, getting here means that runStep returned false for the next
    // step.
    o.stepFailure = r.failed ? r.reason : m_name + QStringLiteral(" could not start its next step");
    o.end = end;
    o.job = m_job;
    finish(o);
}

void CutRun::lastStepDone(const JobEnd &end)
{
    deletePieces();
    // Once the fallback has been taken m_fallback is empty, so its own output is still counted but
    // cannot trigger another fallback.
    const bool exact = m_job.kind == cut::CutKind::Exact && m_fallback;
    if (exact && m_job.orderCheck == 0 && joinMended(end.text)) {
        fallBack();
        return;
    }
    const QString output = outputOf(m_job.steps.last());
    CutOutcome o;
    o.end = end;
    o.job = m_job;
    if (m_job.pictures < 0 || !QFileInfo::exists(output) || fileSize(output) < 2) {
        finish(o); // nothing to count: the caller judges the missing output
        return;
    }
    const quint64 serial = m_serial;
    const int orderCheck = exact ? m_job.orderCheck : 0;
    QPointer<CutRun> self(this);
    // The count and the carried tracks come from one read by the program's probe helper; a
    // decode of the pictures around an HEVC seam needs the probe tool.
    if (orderCheck == 0 &&
        probeWithSharedHelper(
            output,
            [self, o, serial, exact](const ProbeAnswer &a) {
                if (self && serial == self->m_serial)
                    self->outputSeen(o, exact,
                                     {cut::parseStreamPictures(a.report), carry::parseOutputCarry(a.report), true});
            },
            ProbeKind::Streams, kCountTimeoutMs))
        return;
    const QString tools = m_toolFolder;
    // The order check cannot expect more pictures than the cut holds: with an orderCheck of 48 and
    // a cut of 30 pictures, 30 are expected.
    const int orderPictures = std::min(orderCheck, m_job.pictures);
    // The work captures copies and not this, so it reads no member that could change meanwhile;
    // the serial is compared when the result comes back.
    runInBackground<OutputSeen>(
        this,
        [tools, output, orderCheck, orderPictures] {
            OutputSeen seen{countOutputPictures(tools, output), readOutputCarry(tools, output), true};
            if (orderCheck > 0)
                seen.inOrder = cut::picturesInOrder(
                    runProbeTool(cut::pictureOrderCommand(ffprobeProgram(tools), output, orderCheck),
                                 kOrderCheckTimeoutMs),
                    orderPictures);
            return seen;
        },
        [this, o, serial, exact](OutputSeen seen) {
            if (serial == m_serial)
                outputSeen(o, exact, seen);
        });
}

void CutRun::outputSeen(CutOutcome o, bool exact, const OutputSeen &seen)
{
    o.carried = seen.carried;
    if (m_jobs.cancelFlag()) {
        o.canceled = true;
        finish(o);
        return;
    }
    const cut::StreamPictures &p = seen.pictures;
    o.pictures = p.read ? p.pictures : -1;
    o.shortfall = cut::pictureShortfall(m_job.pictures, m_job.seams, o.pictures);
    // A negative start skips the comparison. Starts of 0.00 and 0.08 pass, 0.00 and 0.25 are out
    // of step; this counts only for an exact cut.
    const bool outOfStep =
        p.videoStart >= 0 && p.audioStart >= 0 && std::abs(p.videoStart - p.audioStart) > kSyncTolerance;
    if (exact && (!o.shortfall.isEmpty() || outOfStep || !seen.inOrder)) {
        fallBack();
        return;
    }
    finish(o);
}

// Needs m_fallback to be set, which the callers check. The old output and pieces go first, because
// both are looked up through m_job, which the fallback then replaces.
void CutRun::fallBack()
{
    const QString output = outputOf(m_job.steps.last());
    if (QFile::exists(output))
        QFile::remove(output);
    deletePieces();
    m_job = *m_fallback;
    m_fallback.reset();
    if (log)
        log(m_name + QStringLiteral(": ") + m_job.note);
    if (runStep(0))
        return;
    CutOutcome o;
    o.stepFailure = m_name + QStringLiteral(" could not start the key-frame cut");
    o.job = m_job;
    finish(o);
}

void CutRun::finish(CutOutcome outcome)
{
    m_running = false;
    forgetUnfinished(this);
    // Makes any completion or probe answer still on its way stale.
    ++m_serial;
    // Called through a copy, since a callback that starts another cut replaces m_done while it is
    // still running.
    const std::function<void(const CutOutcome &)> done = m_done;
    if (done)
        done(outcome);
}

void CutRun::deletePieces()
{
    for (const QString &f : m_job.tempFiles)
        if (QFile::exists(f))
            QFile::remove(f);
}

} // namespace qm
