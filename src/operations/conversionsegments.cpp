// The multi-core run: N segment jobs ("DosCoreCmd1" on) encode time segments of the clip at the
// same time, ThreadConvertALLMon sums their progress into the run row, and when all have ended
// "JoinALLAfterConvert" joins the segment files into the output while ThreadJoinConvertALLMon shows
// it growing. A run that cannot go on (a segment that could not start or wrote nothing, no join, a
// join that could not start) ends with a Failed! row that says why; its segment files are deleted.
#include "operations/conversionrun.h"

#include "core/pathrules.h"
#include "operations/clipframes.h"
#include "operations/conversionhost.h"
#include "platform/files.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>
#include <QFileInfo>

#include <signal.h>

namespace qm
{

using namespace conv;

MultiCoreRun ConversionRun::multiCoreRun() const
{
    MultiCoreRun r;
    r.runId = m_runId;
    r.segments = int(m_plan.segmentCommands.size());
    r.durationSeconds = m_plan.durationSeconds;
    r.outputPath = m_plan.outputPath;
    r.runDurationText = m_plan.runDurationText;
    r.frameSizeText = m_plan.frameSizeText;
    return r;
}

void ConversionRun::runMultiCore()
{
    runningMessageRow();
    addRunRow();
    m_jobs.setFinishedSegments(0);
    m_segmentsStarted = 0;
    m_segmentsEnded = 0;
    m_segmentsCanceled = false;
    m_abortReason.clear();
    m_segmentText.clear();
    m_joinPending = false;
    m_joinSteps = 0;

    // Without a join tool for the output type the segments could never become the output.
    if (m_plan.join.isEmpty()) {
        abortRun(QStringLiteral("No tool joins ") + m_plan.outputExtension +
                 QStringLiteral(" segments: choose 1 core or another output type"));
        return;
    }
    // Each segment starts on a picture: the clip's picture times are read first (once per clip).
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Reading the picture times..."));
    readClipFrames(this, m_folders.toolFolder, m_in.clipPath, [this](const cut::ClipFrames &frames) {
        if (!m_active)
            return;
        if (m_jobs.cancelFlag()) {
            abortRun(kCanceledReason);
            return;
        }
        runningMessageRow();
        if (frames.hasVideo()) {
            const QStringList log =
                alignSegmentPlan(m_plan, m_in, ToolPaths{m_folders.toolFolder},
                                 [&frames](double t) { return frames.firstPictureFrom(t); });
            for (const QString &line : log)
                m_window.logInfo(line);
        }
        startSegments();
    });
}

void ConversionRun::startSegments()
{
    const int localSegments =
        m_plan.localSegments > 0 ? m_plan.localSegments : int(m_plan.segmentCommands.size());
    for (int k = 1; k <= localSegments; ++k) {
        JobHandlers h;
        h.pattern = k == 1 ? TextPattern::ProgressCoreErrors : TextPattern::Progress;
        h.emptiesProgressLine = h.countsSegment = true;
        h.onComplete = [this](const JobEnd &end) { segmentDone(end); };
        noteHardwareFallback(h);
        if (!m_jobs.startJob(jobname::coreCmd(k), m_plan.segmentCommands.at(k - 1), h)) {
            abortSegments(QStringLiteral("Segment job ") + jobname::coreCmd(k) +
                          QStringLiteral(" could not start"));
            return;
        }
        ++m_segmentsStarted;
    }
    if (!m_plan.remoteSegments.isEmpty())
        startRemoteSegments();
    m_monitors.start(monitor::ThreadConvertALLMon);
    m_window.setStatus(1, QStringLiteral("process ThreadConvertALLMon.Start "));
}

void ConversionRun::segmentDone(const JobEnd &end)
{
    m_window.logInfo(end.name + QStringLiteral(" done."));
    ++m_segmentsEnded;
    m_segmentText[end.name] = end.text;
    if (end.canceled || m_jobs.cancelFlag())
        m_segmentsCanceled = true;
    if (m_segmentsEnded < m_segmentsStarted)
        return;
    // Every started segment has ended. The normal end goes on in ThreadConvertALLMon; a stopped or
    // canceled run ends here.
    if (!m_abortReason.isEmpty()) {
        deleteSegmentFiles();
        abortRun(m_abortReason);
    } else if (m_segmentsCanceled && m_active) {
        m_monitors.stop(monitor::ThreadConvertALLMon);
        deleteSegmentFiles();
        abortRun(kCanceledReason);
    }
}

void ConversionRun::abortSegments(const QString &reason)
{
    m_abortReason = reason;
    m_monitors.stop(monitor::ThreadConvertALLMon);
    if (m_segmentsEnded >= m_segmentsStarted) {
        deleteSegmentFiles();
        abortRun(reason);
        return;
    }
    // Stop the segments already started; the last one to end writes the Failed! row.
    for (int k = 1; k <= m_segmentsStarted && k <= jobname::kCoreJobs; ++k)
        if (const pid_t group = m_jobs.processGroup(jobname::coreCmd(k)); group > 1)
            ::kill(-group, SIGTERM);
    stopRemoteSegments();
}

void ConversionRun::threadConvertAllMonStep()
{
    const QString elapsed = elapsedNow();
    QStringList lines;
    const MultiCoreRun run = multiCoreRun();
    for (int k = 1; k <= run.segments; ++k)
        lines << segmentProgressLine(k);
    const int ended = m_segmentsEnded >= m_segmentsStarted ? run.segments : m_segmentsEnded;
    const MultiCoreStep step = multiCoreStep(m_totals, lines, ended, run, elapsed, m_in.testMode);
    for (const QString &error : step.errors)
        m_window.setStatus(1, error);
    if (!step.testLine.isEmpty())
        m_window.setRowInfo(kMessageRowId, step.testLine);
    if (!step.labelText.isEmpty())
        m_window.setConvertString(step.labelText);
    if (step.show && !m_jobs.cancelFlag())
        m_window.updateRow(step.row);
    if (step.allEnded && m_abortReason.isEmpty() && !m_segmentsCanceled)
        endOfEncoding();
}

void ConversionRun::endOfEncoding()
{
    m_monitors.stop(monitor::ThreadConvertALLMon);
    m_window.logInfo(QStringLiteral("ThreadConvertALLMon.Stop"));

    // A segment that wrote nothing would leave a hole in the output.
    for (int k = 1; k <= m_plan.segmentCommands.size(); ++k) {
        if (fileSize(m_plan.segmentPaths.at(k - 1)) >= 2)
            continue;
        const QString reason = QStringLiteral("Segment %1 was not encoded: ").arg(k) +
                               failureReason(m_segmentText.value(jobname::coreCmd(k)));
        deleteSegmentFiles();
        abortRun(reason);
        return;
    }

    if (!m_jobs.startJob(jobname::JoinALLAfterConvert, m_plan.join, joinHandlers())) {
        deleteSegmentFiles();
        abortRun(QStringLiteral("The segment join could not start: ") + m_plan.join.displayText());
        return;
    }
    m_monitors.start(monitor::ThreadJoinConvertALLMon);
    emit stageChanged(Stage::Joining);
    m_window.logInfo(QStringLiteral("JoinString:") + QLatin1Char('\n') + m_plan.join.displayText());
    m_window.updateRow(endOfEncodingRow(m_totals, multiCoreRun()));
}

// Called on the join job's reader thread (the table's handlers run there); touches only the
// table's thread-safe error texts.
void ConversionRun::joinTextLine(const QString &line)
{
    const QString coreError = m_jobs.coreErrorText();
    if (isErrorText(coreError)) {
        m_jobs.setErrorText(coreError);
        return;
    }
    if (line.contains(QLatin1String("Cannot open demuxer")) || line.contains(QLatin1String("Error:")))
        m_jobs.collectErrorLine(line);
}

void ConversionRun::threadJoinConvertAllMonStep()
{
    const QString elapsed = elapsedNow();
    m_totals.elapsed = elapsed;
    const QString output = m_plan.outputPath;
    const bool exists = QFileInfo::exists(output);
    const JoinStep step =
        joinMonitorStep(m_totals, multiCoreRun(), exists, exists ? fileSize(output) : 0, elapsed);
    if (step.show && !m_jobs.cancelFlag())
        m_window.updateRow(step.row);
    m_window.setStatus(0, step.statusElapsed);
    m_window.setStatus(1, step.statusText);
}

JobHandlers ConversionRun::joinHandlers()
{
    JobHandlers h;
    h.onText = [this](const JobText &text) {
        for (const QString &line : text.lines)
            joinTextLine(line);
    };
    h.onComplete = [this](const JobEnd &end) { joinDone(end); };
    return h;
}

// After the join of the pictures, the same job name encodes the run's sound where it is encoded
// apart, then copies the pictures with the sound into the output. False when there is no next step
// or the last one did not make its file.
bool ConversionRun::startNextJoinStep(const JobEnd &end)
{
    QList<std::pair<Command, QString>> steps; // each step and the file the step before it makes
    if (!m_plan.soundEncode.isEmpty())
        steps.append({m_plan.soundEncode, m_plan.joinedPicturesPath});
    if (!m_plan.soundMux.isEmpty())
        steps.append({m_plan.soundMux, m_plan.soundEncode.isEmpty() ? m_plan.joinedPicturesPath : m_plan.soundFile});
    if (m_joinSteps >= steps.size() || end.canceled || m_jobs.cancelFlag() || isErrorText(m_jobs.errorText()))
        return false;
    const auto &[command, needs] = steps.at(m_joinSteps);
    if (fileSize(needs) < 2)
        return false;
    ++m_joinSteps;
    if (!m_jobs.startJob(jobname::JoinALLAfterConvert, command, joinHandlers()))
        return false;
    m_window.logInfo(QStringLiteral("JoinString:") + QLatin1Char('\n') + command.displayText());
    return true;
}

void ConversionRun::joinDone(const JobEnd &end)
{
    if (startNextJoinStep(end))
        return;
    m_joinPending = true;
    m_monitors.stop(monitor::ThreadJoinConvertALLMon);
    if (carryAfterJoin(end))
        return;
    joinFinished(end);
}

void ConversionRun::joinFinished(const JobEnd &end)
{
    RunEnd e = runEnd(Finisher::SegmentJoin, end);
    e.note = renderHostsNote();
    m_totals.clear();
    const RunOutcome outcome = runOutcome(e);
    if (!outcome.failed)
        m_window.logInfo(QStringLiteral(" CmdJoinALL Done."));
    deleteSegmentFiles();
    if (!outcome.failed && !end.canceled && e.soundReplace && handOverToAddSound(e))
        return;
    m_joinPending = false;
    judgeRun(e);
}

void ConversionRun::deleteSegmentFiles()
{
    if (!m_deleteTempFiles)
        return;
    for (const QString &path : m_plan.segmentPaths)
        if (QFile::exists(path))
            QFile::remove(path);
    for (const QString &path : {m_plan.joinedPicturesPath, m_plan.soundFile})
        if (!path.isEmpty() && QFile::exists(path))
            QFile::remove(path);
}

} // namespace qm
