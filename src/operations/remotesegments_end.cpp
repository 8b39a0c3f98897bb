// The end of a run of render host segments: cancel, the clean-up on the hosts, the shared ssh
// connections closed, and the finish.

#include "operations/remotesegments.h"

#include "operations/hostcall.h"
#include "operations/hostleftovers.h"
#include "platform/workjournalfile.h"
#include "runner/childlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <signal.h>

namespace qm
{

namespace
{

// The clean-up after a run that ended on its own.
constexpr int kCleanupMs = 20000;
constexpr int kCloseMs = 3000;

} // namespace

void RemoteSegments::cancel()
{
    if (!m_running || m_canceled || m_finishing)
        return;
    m_canceled = true;
    m_waiting.clear();
    m_cancelLimit.start();
    // parallel, its ssh and rsync calls together: the hosts' side is ended by the clean-up below
    // (parallel's own stop left the remote encodes running).
    if (m_parallel && m_parallel->Running() && m_parallel->ProcessId() > 1) {
        ::kill(-m_parallel->ProcessId(), SIGTERM);
        m_killTimer.start();
    }
    for (const auto &p : std::as_const(m_local))
        if (p->Running() && p->ProcessId() > 1)
            ::kill(-p->ProcessId(), SIGTERM);
    if (m_asking) // the first calls and the key scans
        for (HostCall *c : findChildren<HostCall *>(Qt::FindDirectChildrenOnly))
            c->stop();
    // The hosts are cleaned once parallel has ended (below a second), so no transfer it still had
    // under way can bring the folder back.
    maybeFinish();
}

// Every host that took part ends what still works in the run's folder and removes it. What a host
// does not confirm is kept for later.
void RemoteSegments::startCleanup()
{
    if (m_cleaning || m_cleaned)
        return;
    m_cleaning = true;
    m_pendingCalls = 0;
    for (int i = 0; i < m_hosts.size(); ++i) {
        if (!m_hosts.at(i).used)
            continue;
        ++m_pendingCalls;
        const hosts::HostWork work{m_in.hosts.at(i), m_in.identityFile, m_remoteWorkDir};
        call(i)->start(
            m_in.sshProgram,
            {QStringLiteral("-F"), m_sshConfig, hosts::hostAlias(i), hosts::cleanupScript(m_remoteWorkDir)},
            m_canceled ? kCancelCleanupMs : kCleanupMs, [this, work](const HostCallEnd &e) {
                if (!e.outLines.contains(QStringLiteral("QM_CLEAN"))) {
                    HostLeftovers::instance().add(work);
                    emit logLine(QStringLiteral("Render host %1: the work folder %2 could not be removed "
                                                "now; the next run there removes it")
                                     .arg(work.host.label(), work.folder));
                }
                if (--m_pendingCalls == 0) {
                    m_cleaning = false;
                    m_cleaned = true;
                    maybeFinish();
                }
            });
    }
    if (m_pendingCalls == 0) {
        m_cleaning = false;
        m_cleaned = true;
    }
}

void RemoteSegments::maybeFinish()
{
    if (!m_running || m_finishing)
        return;
    const bool parallelRunning = m_parallel && m_parallel->Running();
    if (m_asking || m_preparing || parallelRunning || m_parallel || !m_local.isEmpty() ||
        (!m_waiting.isEmpty() && !m_canceled))
        return;
    if (m_parallelStarted && !m_cleaned) {
        startCleanup();
        if (!m_cleaned)
            return;
    }
    m_finishing = true;
    m_cancelLimit.stop();
    if (m_canceled) {
        m_ok = false;
        m_message = QStringLiteral("Canceled");
    } else {
        for (int n : std::as_const(m_fallback))
            if (QFileInfo(m_in.segmentPaths.at(n - 1)).size() < 2) {
                m_ok = false;
                m_message = QStringLiteral("Segment %1 was not encoded here either").arg(n);
                break;
            }
        if (m_ok)
            m_message = resultNote();
    }
    // The pieces and anything returned but not used.
    for (int k : std::as_const(m_in.numbers)) {
        for (const QString &ext : {QStringLiteral(".mov"), QStringLiteral(".mkv")})
            QFile::remove(m_in.workFolder + hosts::pieceName(k, ext));
        QFile::remove(m_in.workFolder + hosts::outputName(k, m_in.outputExtension));
    }
    // The hosts are clean, or what is left is kept by HostLeftovers.
    forgetUnfinished(this);
    closeSharedConnections();
}

// Every ssh call of a run goes through one connection a host (the first call, each piece sent,
// each job, each output fetched, the clean-up): on a host that is slow to log in, a new login for
// each of them was most of the run's overhead.
QString RemoteSegments::sharedConnectionFolder()
{
    // A socket path must stay under about 100 bytes: the folder's name plus ssh's 40-character hash.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || runtime.size() > 48)
        return {};
    QByteArray pattern = QFile::encodeName(runtime + QStringLiteral("/qm-ssh-XXXXXX"));
    if (!::mkdtemp(pattern.data())) // made private to this user
        return {};
    return QFile::decodeName(pattern);
}

// The shared connections close (each host's "ssh -O stop" is waited for, a few seconds at most),
// their folder goes, and then the run reports.
void RemoteSegments::closeSharedConnections()
{
    if (m_controlFolder.isEmpty()) {
        emitFinished();
        return;
    }
    const QString folder = m_controlFolder;
    m_controlFolder.clear();
    int *left = new int(0);
    for (int i = 0; i < m_hosts.size(); ++i) {
        ++*left;
        auto *c = new HostCall(this);
        m_closing << c;
        c->start(m_in.sshProgram,
                 {QStringLiteral("-F"), m_sshConfig, QStringLiteral("-O"), QStringLiteral("stop"),
                  hosts::hostAlias(i)},
                 kCloseMs, [this, c, left, folder](const HostCallEnd &) {
                     m_closing.removeAll(c);
                     c->deleteLater();
                     if (--*left == 0) {
                         delete left;
                         QDir().rmdir(folder);
                         emitFinished();
                     }
                 });
    }
    if (*left == 0) {
        delete left;
        QDir().rmdir(folder);
        emitFinished();
    }
}

void RemoteSegments::emitFinished()
{
    m_running = false;
    m_finishing = false;
    emit finished(m_ok, m_message);
}

} // namespace qm
