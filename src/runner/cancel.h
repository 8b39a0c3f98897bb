#pragma once
// The converter's Cancel (btnCancelClick). In this order:
//  1. raise the cancel flag (monitor steps stop changing rows); lower the join-pending flag;
//  2. end our own jobs whose tool is on the cancel list (their process groups: SIGTERM, SIGKILL a
//     few seconds later), never another program's process of the same name;
//  3. arm the clean-up timer: when it fires it turns itself off and, with the delete-temporary-
//     files option (chkboxDelTempFile) on, deletes segment files 1 to 4 where they exist;
//  4. stop every monitor of ThreadGroupCancel and ThreadGroupSplitCancel;
//  5. add "Canceled !" to MemoInfo and lower the converter busy flag.
// The ended jobs still run their completion handlers. The cancel flag stays raised until the next
// Start lowers it (JobTable::resetBeforeStart).
//
// Main thread only.

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qm
{

class JobTable;
class Monitors;

struct CancelHooks {
    std::function<void()> lowerJoinPending;    // the multi-core run's join-pending flag
    std::function<bool()> deleteTempFiles;     // chkboxDelTempFile ticked
    std::function<QStringList()> segmentFiles; // the run's segment paths, 1 first
    std::function<void()> busyOff;             // lower the converter busy flag
    std::function<void()> stopOtherWork;       // work that is no job of the table (render hosts)
};

class ConverterCancel : public QObject
{
    Q_OBJECT
public:
    ConverterCancel(JobTable &jobs, Monitors &monitors, QObject *parent = nullptr);

    void setHooks(CancelHooks hooks) { m_hooks = std::move(hooks); }
    // The clean-up timer's interval and the grace before SIGKILL.
    void setCleanupDelayMs(int ms) { m_cleanup.setInterval(ms); }
    void setKillGraceMs(int ms) { m_killGraceMs = ms; }

    // Returns the names of the jobs it signalled.
    QStringList btnCancelClick();
    bool cleanupPending() const { return m_cleanup.isActive(); }

signals:
    // After the clean-up timer did its work (tests wait on it).
    void cleanedUp(const QStringList &deleted);

private:
    void cleanupTimerFired();

    JobTable &m_jobs;
    Monitors &m_monitors;
    CancelHooks m_hooks;
    QTimer m_cleanup;
    int m_killGraceMs = 3000;
};

} // namespace qm
