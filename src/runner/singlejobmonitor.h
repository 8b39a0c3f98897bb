#pragma once
// The step of ThreadConvertALLShortMon: every 150 ms it reads the watched job's last progress line
// and, while the job's done flag is down, writes percent, remaining time, size and elapsed time
// into the run row. Nothing happens while the cancel flag is raised. A line that does not parse
// leaves the row as it was and shows the number converter's message in the status bar; the next
// step goes on.
//
//   qm::SingleJobMonitor shortMon(jobs);
//   shortMon.run = [this] { return currentRun(); };
//   monitors.define(qm::monitor::ThreadConvertALLShortMon, [&] { shortMon.step(); });
//
// Main thread only.

#include "core/progress.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace qm
{

class JobTable;

class SingleJobMonitor
{
public:
    explicit SingleJobMonitor(JobTable &jobs, QString jobName = QStringLiteral("ShortClip"));

    std::function<SingleJobRun()> run; // the facts of the run being watched
    bool testMode = false;             // the raw progress line goes to the message row

    void step();
    // The elapsed text of the last step (the ShortClip failure row shows it).
    QString lastElapsed() const { return m_lastElapsed; }
    const ProgressRecord &record() const { return m_record; }
    void resetRecord() { m_record = {}; }

private:
    JobTable &m_jobs;
    QString m_jobName;
    ProgressRecord m_record;
    QString m_lastElapsed;
};

} // namespace qm
