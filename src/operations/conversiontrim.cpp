// The stream-copy trim of a conversion run: "RunTrim" copies the streams (the whole clip or the
// partial range) into the output, or into the trim file when "IndexTrim" re-muxes it afterwards
// (.asf/.wmv). The trim reports Failed! when its output is missing or under 2 bytes, and the trim
// file never stays behind.
#include "operations/conversionrun.h"

#include "platform/files.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "operations/conversionhost.h"

#include <QFile>
#include <QTimer>

namespace qm {

using namespace conv;

namespace {
// The pause between the copy's end and the index job, and before the trim file is deleted.
constexpr int kTrimPauseMs = 50;
}  // namespace

void ConversionRun::startTrim()
{
    RowUpdate m;
    m.runId = kMessageRowId;
    m.keepBar = true;
    m.moveBar = true;
    m.outputInfo = QStringLiteral("Running...");
    m_window.updateRow(m);
    addRunRow();

    JobHandlers h;
    h.pattern = TextPattern::ProgressShortClipErrors;
    h.bufferOf = jobname::ShortClip;
    h.onComplete = [this](const JobEnd &end) { runTrimDone(end); };
    if (!m_jobs.startJob(jobname::RunTrim, m_plan.trim.trimCommand, h))
        abortRun(QStringLiteral("The cut or trim could not start: ") + m_plan.trim.trimCommand.displayText());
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
    QTimer::singleShot(kTrimPauseMs, this, [this] {
        JobHandlers h;
        if (m_in.testMode)
            h.onText = [this](const JobText &text) {
                const QString chunk = QString::fromLocal8Bit(text.chunk);
                m_jobs.toMainThread([this, chunk] { m_window.testEcho(chunk); });
            };
        h.onComplete = [this](const JobEnd &e) { indexTrimDone(e); };
        if (!m_jobs.startJob(jobname::IndexTrim, m_plan.trim.indexCommand, h)) {
            deleteTrimFile();
            abortRun(QStringLiteral("The index job could not start: ") + m_plan.trim.indexCommand.displayText());
            return;
        }
        m_window.logInfo(QStringLiteral("DosRunTrim done. Run DosCmdIndex: ") + m_plan.trim.indexCommand.displayText());
        if (!m_monitors.isRunning(monitor::ThreadConvertALLShortMon))
            m_monitors.start(monitor::ThreadConvertALLShortMon);
    });
}

void ConversionRun::indexTrimDone(const JobEnd &end)
{
    QTimer::singleShot(kTrimPauseMs, this, [this, end] { finishTrim(end); });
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
    judgeRun(e);
}

}  // namespace qm
