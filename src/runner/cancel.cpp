#include "runner/cancel.h"

#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>

namespace qm
{

namespace
{
constexpr int kCleanupSegments = 4;
}

ConverterCancel::ConverterCancel(JobTable &jobs, Monitors &monitors, QObject *parent)
    : QObject(parent), m_jobs(jobs), m_monitors(monitors)
{
    m_cleanup.setSingleShot(true);
    m_cleanup.setInterval(1000);
    connect(&m_cleanup, &QTimer::timeout, this, &ConverterCancel::cleanupTimerFired);
}

QStringList ConverterCancel::btnCancelClick()
{
    m_jobs.raiseCancelFlag();
    if (m_hooks.lowerJoinPending)
        m_hooks.lowerJoinPending();

    const QStringList signalled = m_jobs.cancelOwnJobs(m_killGraceMs);
    if (m_hooks.stopOtherWork)
        m_hooks.stopOtherWork();

    m_cleanup.start();

    // No monitor step can run between the kills and here (all on the main thread), so the
    // described 50 ms pause before stopping the groups changes nothing and is left out.
    m_monitors.stopGroup(monitor::ThreadGroupCancel);
    m_monitors.stopGroup(monitor::ThreadGroupSplitCancel);

    if (m_jobs.sinks().memoInfo)
        m_jobs.sinks().memoInfo(QStringLiteral("Canceled !"));
    if (m_hooks.busyOff)
        m_hooks.busyOff();
    return signalled;
}

void ConverterCancel::cleanupTimerFired()
{
    m_cleanup.stop();
    QStringList deleted;
    if (m_hooks.deleteTempFiles && m_hooks.deleteTempFiles() && m_hooks.segmentFiles) {
        const QStringList files = m_hooks.segmentFiles();
        for (int i = 0; i < kCleanupSegments && i < files.size(); ++i) {
            const QString &path = files.at(i);
            if (!path.isEmpty() && QFile::exists(path) && QFile::remove(path))
                deleted << path;
        }
    }
    emit cleanedUp(deleted);
}

} // namespace qm
