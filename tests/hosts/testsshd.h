#pragma once
// An sshd of the test's own: 127.0.0.1 only, at a free port, with its own host key and settings,
// and a worker account whose home lives in the test's folder; the client's key pair is written
// there too. Needs root (for the account). The daemon is ended by its process id and the account
// removed when the object goes.

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace qmtest
{

class TestSshd
{
public:
    // Why the daemon cannot run here (not root, no sshd), or empty.
    static QString unavailableReason();

    // Starts it in folder (made when missing). False, with error() saying why, when it cannot.
    bool start(const QString &folder);
    // Ends the daemon (the account stays until the object goes).
    void stop();
    // Starts it again at the same port with the same host key.
    bool restart();
    // Every login runs this command instead of the one asked for (a host that logs in and then
    // hangs), from the next restart on.
    void setForceCommand(const QString &command) { m_forceCommand = command; }
    // A new host key (a reinstalled machine, or another one at its address), then a restart.
    bool newHostKey();
    // The host goes away mid-run: the daemon and every process of the worker account end (the
    // sessions' own sshd processes included), so open connections break.
    void dropEverything();
    // The host stops answering, as a hung machine does (frozen: the daemon and every process of the
    // worker account are stopped; open connections stay open, new logins get no answer), or goes
    // on where it stopped.
    void freeze(bool frozen);
    // The host's key as a known-hosts line for 127.0.0.1 at its port, and its fingerprint as
    // ssh-keygen -lf prints it ("SHA256:...").
    QString knownHostsLine() const;
    // A segment is being encoded there now: a piece of ours in a work folder and an ffmpeg running
    // (not only the first call's ffmpeg -version).
    bool encoding() const;
    QString fingerprint() const;
    ~TestSshd();

    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString home() const { return m_home; }
    QString clientKey() const { return m_folder + QStringLiteral("client_key"); }
    uid_t uid() const { return m_uid; }
    QString error() const { return m_error; }
    // "user@127.0.0.1:port" and the slots
    QString hostLine(int slotCount) const;

private:
    QList<int> accountProcesses() const;
    bool run(const QString &program, const QStringList &args);
    bool launch();

    bool writeConfig();
    QString m_folder, m_user, m_home, m_error, m_forceCommand;
    int m_port = 0;
    pid_t m_pid = 0;
    uid_t m_uid = 0;
    bool m_accountMade = false;
};

// Everything below a folder, hidden files too, as sorted relative paths (what a run left on a host).
QStringList treeBelow(const QString &folder);

// The ffmpeg processes that run under an account now.
int processesOf(uid_t uid, const QString &name);

} // namespace qmtest
