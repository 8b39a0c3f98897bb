/*
 * Turns a job's latest progress line into an update of its row. Each step refreshes the elapsed
 * text, parses the line into m_record, combines that with the facts from run() and passes the
 * result to the job table's sinks.
 */
#include "runner/singlejobmonitor.h"

#include "runner/jobtable.h"

#include "core/timerules.h"

namespace qm
{

namespace
{
constexpr int kMessageRowId = 101;
}

SingleJobMonitor::SingleJobMonitor(JobTable &jobs, QString jobName)
    : m_jobs(jobs), m_jobName(std::move(jobName))
{
}

void SingleJobMonitor::step()
{
    if (m_jobs.cancelFlag())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = m_jobs.runStartTime();
    // Set before the returns below, so lastElapsed() advances even without a usable line; with no
    // valid start time it measures from now to now.
    m_lastElapsed = elapsedText(now, start.isValid() ? start : now, true);

    const QString line = m_jobs.lastProgressLine(m_jobName);
    if (!line.contains(QLatin1String("time="), Qt::CaseSensitive))
        return;
    const ProgressParse parsed = parseProgressLine(line, m_record);
    const JobSinks &sinks = m_jobs.sinks();
    if (!parsed.error.isEmpty()) {
        if (sinks.statusBar)
            sinks.statusBar(1, parsed.error);
        return;
    }
    const SingleJobRun facts = run ? run() : SingleJobRun{};
    const SingleJobStep s = singleJobStep(m_record, facts, m_lastElapsed);
    if (!s.show)
        return;
    if (testMode && sinks.setRowInfo)
        sinks.setRowInfo(kMessageRowId, line);
    // A raised done flag keeps this step from overwriting the finished job's row.
    if (!m_jobs.doneFlag(m_jobName) && sinks.updateRow)
        sinks.updateRow(s.row);
}

} // namespace qm
