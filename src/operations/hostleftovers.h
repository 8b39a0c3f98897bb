#pragma once
// Work folders on render hosts that are still to be removed: those the journal of a killed
// session named, and those a run could not clear in time (a cancel gives the hosts 5 s). They stay
// in this process's journal of unfinished work until they are gone, so a later start still knows
// them; the next run that uses a host removes its folders first, and the windows try at start.
//
// Main thread only.

#include "core/renderhosts.h"

#include <QList>
#include <QObject>
#include <QStringList>

namespace qm
{

class HostLeftovers : public QObject
{
    Q_OBJECT
public:
    static HostLeftovers &instance();

    // Journal records (hosts::hostWorkRecord); what is not plainly ours is dropped. Returns the
    // message line for the hosts that hold such folders, or empty.
    QString adopt(const QStringList &records);
    void add(const hosts::HostWork &work);
    // The folder names still to remove on a host (same user, address and port).
    QStringList foldersFor(const hosts::RenderHost &host) const;
    // The host has removed these.
    void removed(const hosts::RenderHost &host, const QStringList &folders);
    QList<hosts::HostWork> pending() const { return m_work; }

    // Removes every pending folder now, each host once, with the program's own ssh settings
    // (written into workFolder) and known-hosts file; a host that does not answer keeps its folders
    // for later. Returns at once; cleaned() follows.
    void cleanNow(const QString &workFolder, const QString &knownHostsFile);

signals:
    void cleaned();

private:
    HostLeftovers() = default;
    void keep();
    QList<hosts::HostWork> m_work;
    int m_calls = 0;
};

// The windows' start: the pending folders go, with the settings files in the extra tool folder.
void cleanLeftoverHostWork(const QString &extraToolFolder);

} // namespace qm
