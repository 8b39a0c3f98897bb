// The stream-copy trim of a conversion run: "RunTrim" copies the streams (the whole clip or the
// partial range) into the output, or into the trim file when "IndexTrim" re-muxes it afterwards
// (.asf/.wmv). A partial trim reads the clip's key frames first (once per clip, off the main
// thread) and starts on the marked picture where the clip allows it, else on the key frame before
// it and says so; its commands all run as "RunTrim". The trim reports Failed! when its output is
// missing, under 2 bytes or short of the range's pictures, and the trim file never stays behind.
#include "operations/conversionrun.h"

#include "operations/clipframes.h"
#include "operations/conversionhost.h"
#include "platform/files.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>

namespace qm
{

using namespace conv;

void ConversionRun::startTrim()
{
    RowUpdate m;
    m.runId = kMessageRowId;
    m.keepBar = true;
    m.moveBar = true;
    m.outputInfo = QStringLiteral("Running...");
    m_window.updateRow(m);
    addRunRow();
    m_trimNote.clear();
    if (!trimNeedsFrames(m_plan.trim)) {
        startTrimCut({}); // the whole clip: a plain copy keeps every picture
        return;
    }
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Reading the key frames..."));
    readClipFrames(this, m_folders.toolFolder, m_in.clipPath, [this](const cut::ClipFrames &frames) {
        if (!m_active)
            return;
        if (m_jobs.cancelFlag())
            abortRun(kCanceledReason);
        else
            startTrimCut(frames);
    });
}

void ConversionRun::startTrimCut(const cut::ClipFrames &frames)
{
    TrimCut t;
    if (frames.hasVideo()) {
        t = planTrimCut(ToolPaths{m_folders.toolFolder}, m_plan.trim, frames);
        m_carried = t.carried;
    } else {
        t.job.steps << cut::CutStep{m_plan.trim.trimCommand, {}, {}};
    }
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Running..."));
    JobHandlers h;
    h.pattern = TextPattern::ProgressShortClipErrors;
    h.bufferOf = jobname::ShortClip;
    m_trimCut.log = [this](const QString &line) { m_window.logInfo(line); };
    if (!m_trimCut.start(jobname::RunTrim, t.job, t.fallback, h,
                         [this](const CutOutcome &o) { trimCutDone(o); }))
        abortRun(QStringLiteral("The cut or trim could not start: ") +
                 t.job.steps.value(0).command.displayText());
}

void ConversionRun::trimCutDone(const CutOutcome &outcome)
{
    m_trimNote = outcome.job.note;
    const QString failure = outcome.canceled                 ? QString()
                            : !outcome.stepFailure.isEmpty() ? outcome.stepFailure
                                                             : outcome.shortfall;
    if (failure.isEmpty()) {
        runTrimDone(outcome.end);
        return;
    }
    // A cut that lost pictures is no result: the file goes, the row says why.
    if (QFile::exists(m_plan.trim.trimTarget) && QFile::remove(m_plan.trim.trimTarget))
        m_window.logInfo(QStringLiteral("Deleted: ") + m_plan.trim.trimTarget);
    abortRun(QStringLiteral("Cut or trim failed: ") + failure);
}

void ConversionRun::runTrimDone(const JobEnd &end)
{
    if (!m_plan.trim.indexAfterTrim || end.canceled) {
        finishTrim(end);
        return;
    }
    // A copy that wrote nothing is not re-indexed.
    if (fileSize(m_plan.trim.trimFile) < 2) {
        finishTrim(end);
        return;
    }
    // A job's end comes once its tool has exited and its output was read to the end: the trim file
    // is closed and whole, so the index job starts at once.
    JobHandlers h;
    if (m_in.testMode)
        h.onText = [this](const JobText &text) {
            const QString chunk = QString::fromLocal8Bit(text.chunk);
            m_jobs.toMainThread([this, chunk] { m_window.testEcho(chunk); });
        };
    h.startsShortMonitor = true;
    h.onComplete = [this](const JobEnd &e) { indexTrimDone(e); };
    if (!m_jobs.startJob(jobname::IndexTrim, m_plan.trim.indexCommand, h)) {
        deleteTrimFile();
        abortRun(QStringLiteral("The index job could not start: ") + m_plan.trim.indexCommand.displayText());
        return;
    }
    m_window.logInfo(QStringLiteral("DosRunTrim done. Run DosCmdIndex: ") +
                     m_plan.trim.indexCommand.displayText());
    if (!m_monitors.isRunning(monitor::ThreadConvertALLShortMon))
        m_monitors.start(monitor::ThreadConvertALLShortMon);
}

void ConversionRun::indexTrimDone(const JobEnd &end)
{
    // The index tool has exited (its completion comes after that): the trim file may go now.
    finishTrim(end);
}

void ConversionRun::deleteTrimFile()
{
    const QString trimFile = m_plan.trim.trimFile;
    if (!trimFile.isEmpty() && QFile::exists(trimFile) && QFile::remove(trimFile))
        m_window.logInfo(QStringLiteral("Deleted: ") + trimFile);
}

void ConversionRun::finishTrim(const JobEnd &end)
{
    m_monitors.stop(monitor::ThreadConvertALLShortMon);
    if (m_plan.trim.indexAfterTrim)
        deleteTrimFile();
    RunEnd e = runEnd(Finisher::Trim, end);
    e.soundReplace = false;
    e.note = m_trimNote;
    judgeRun(e);
}

} // namespace qm
