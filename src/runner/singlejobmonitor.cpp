#include "runner/singlejobmonitor.h"

#include "runner/jobtable.h"

namespace qm {

namespace {
constexpr int kMessageRowId = 101;
}

QString elapsedSince(const QDateTime &from, const QDateTime &to, bool withMs)
{
    qint64 ms = from.isValid() && to.isValid() ? from.msecsTo(to) : 0;
    if (ms < 0)
        ms = 0;
    const qint64 secs = ms / 1000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                       .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(secs % 60, 2, 10, QLatin1Char('0'));
    if (withMs)
        text += QStringLiteral(":%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

SingleJobMonitor::SingleJobMonitor(JobTable &jobs, QString jobName) : m_jobs(jobs), m_jobName(std::move(jobName)) {}

void SingleJobMonitor::step()
{
    if (m_jobs.cancelFlag())
        return;
    m_lastElapsed = elapsedSince(m_jobs.runStartTime(), QDateTime::currentDateTime(), true);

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
    if (!m_jobs.doneFlag(m_jobName) && sinks.updateRow)
        sinks.updateRow(s.row);
}

}  // namespace qm
