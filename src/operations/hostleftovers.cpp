/*
 * Remembers which work folders may still lie on render hosts and removes them over ssh. Entries
 * come from an earlier run's records or from add(), and each change to the list is written to the
 * work journal through keep(), so it outlives the program. cleanNow() calls all hosts at once, and
 * only a host that answers has its folders struck off; the others stay for a later attempt.
 */
#include "operations/hostleftovers.h"

#include "operations/hostcall.h"
#include "operations/hostkeys.h"
#include "platform/workjournalfile.h"

#include <QDir>
#include <QSaveFile>

namespace qm
{

namespace
{
// One host's clean-up at start: connecting and the script together.
constexpr int kLeftoverCallMs = 20000;

// The identity file is left out: work done on one host with two identity files still belongs to
// one host.
bool sameHost(const hosts::RenderHost &a, const hosts::RenderHost &b)
{
    return a.user == b.user && a.host == b.host && a.port == b.port;
}
} // namespace

HostLeftovers &HostLeftovers::instance()
{
    static HostLeftovers *leftovers = new HostLeftovers; // lives as long as the program
    return *leftovers;
}

void HostLeftovers::keep()
{
    if (m_work.isEmpty()) {
        forgetUnfinished(this);
        return;
    }
    journal::Entry e;
    for (const hosts::HostWork &w : std::as_const(m_work))
        e.hostWork << hosts::hostWorkRecord(w);
    recordUnfinished(this, e);
}

QString HostLeftovers::adopt(const QStringList &records)
{
    bool changed = false;
    QStringList labels;
    for (const QString &r : records) {
        const std::optional<hosts::HostWork> w = hosts::readHostWorkRecord(r);
        if (!w)
            continue;
        // Collected even for work already in the list, so the returned message names each host in
        // the records once.
        if (!labels.contains(w->host.label()))
            labels << w->host.label();
        if (!m_work.contains(*w)) {
            m_work << *w;
            changed = true;
        }
    }
    if (changed)
        keep();
    if (labels.isEmpty())
        return {};
    return QStringLiteral(
               "Render host%1 %2 may still hold work of an earlier run that was cut short; it is removed "
               "there once the host answers.")
        .arg(labels.size() == 1 ? QString() : QStringLiteral("s"), labels.join(QStringLiteral(", ")));
}

void HostLeftovers::add(const hosts::HostWork &work)
{
    // The name later goes into the script that cleanNow() sends to the host, so other names are
    // refused here.
    if (!hosts::isWorkFolderName(work.folder) || m_work.contains(work))
        return;
    m_work << work;
    keep();
}

QStringList HostLeftovers::foldersFor(const hosts::RenderHost &host) const
{
    QStringList out;
    for (const hosts::HostWork &w : m_work)
        if (sameHost(w.host, host) && !out.contains(w.folder))
            out << w.folder;
    return out;
}

void HostLeftovers::removed(const hosts::RenderHost &host, const QStringList &folders)
{
    const qsizetype before = m_work.size();
    m_work.removeIf(
        [&](const hosts::HostWork &w) { return sameHost(w.host, host) && folders.contains(w.folder); });
    // The journal is rewritten only if something was struck off.
    if (m_work.size() != before)
        keep();
}

void HostLeftovers::cleanNow(const QString &workFolder, const QString &knownHostsFile)
{
    // Each host once, with the identity file its work was done with.
    QList<hosts::HostWork> byHost;
    // The first entry of a host wins: A/f1, A/f2 and B/f3 give two calls, and the call to A
    // carries both f1 and f2.
    for (const hosts::HostWork &w : std::as_const(m_work)) {
        bool seen = false;
        for (const hosts::HostWork &b : byHost)
            seen = seen || sameHost(b.host, w.host);
        if (!seen)
            byHost << w;
    }
    if (byHost.isEmpty()) {
        emit cleaned();
        return;
    }
    QDir().mkpath(workFolder);
    for (int i = 0; i < byHost.size(); ++i) {
        const hosts::HostWork w = byHost.at(i);
        // Numbered per host, because the calls run at the same time and each needs its own
        // settings.
        const QString config = workFolder + QStringLiteral("leftover_ssh_config_%1").arg(i + 1);
        QSaveFile f(config);
        // A host whose settings cannot be written is skipped and stays in the list.
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(hosts::sshConfigText({w.host}, w.identityFile, knownHostsFile).toUtf8()) < 0 ||
            !f.commit())
            continue;
        // Fixed at this point: a folder added while the call runs was not sent, so it must not be
        // struck off by the answer.
        const QStringList folders = foldersFor(w.host);
        ++m_calls;
        auto *call = new HostCall(this);
        call->start(
            QStringLiteral("ssh"),
            {QStringLiteral("-F"), config, hosts::hostAlias(0), hosts::preflightScript(true, folders)},
            kLeftoverCallMs, [this, call, w, folders, config](const HostCallEnd &e) {
                // The script's answer decides, not the exit code; without one the folders stay
                // recorded.
                if (hosts::readPreflight(e.lines).answered)
                    removed(w.host, folders);
                QFile::remove(config);
                call->deleteLater();
                if (--m_calls == 0)
                    emit cleaned();
            });
    }
    // With no call started, no callback would announce the end.
    if (m_calls == 0)
        emit cleaned();
}

void cleanLeftoverHostWork(const QString &extraToolFolder)
{
    if (HostLeftovers::instance().pending().isEmpty())
        return;
    // extraToolFolder must end with a slash, here and for the known-hosts path.
    HostLeftovers::instance().cleanNow(extraToolFolder + QStringLiteral("renderhosts/"),
                                       knownHostsFileFor(extraToolFolder));
}

} // namespace qm
