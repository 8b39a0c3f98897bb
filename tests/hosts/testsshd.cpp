/*
 * Runs a private sshd on loopback for tests, under an account made for it. start() picks a port,
 * makes the account and both key pairs, then hands over to launch(), which writes the settings,
 * spawns the daemon and waits for it to accept connections. restart() and newHostKey() pass
 * through stop() and launch() again, so the port stays the same throughout. m_pid tells whether
 * there is a daemon to signal, and m_uid picks out the account's processes in /proc.
 */
#include "testsshd.h"

#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace std::chrono_literals;

namespace qmtest
{

QString TestSshd::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("the render-host tests need root to make a worker account for their own sshd");
    if (!QFileInfo(QStringLiteral("/usr/sbin/sshd")).isExecutable())
        return QStringLiteral("sshd is not installed (scripts/install-deps installs openssh-server)");
    if (!QFileInfo(QStringLiteral("/usr/sbin/useradd")).isExecutable())
        return QStringLiteral("useradd is missing");
    return {};
}

// Output and errors are merged so that m_error carries the tool's own message. A program that
// cannot be started also fails here, since waitForFinished() then returns false.
bool TestSshd::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool TestSshd::start(const QString &folder)
{
    m_folder = folder;
    QDir().mkpath(m_folder);
    // A port nobody listens on now.
    {
        // Port 0 lets the kernel choose. The probe closes at the end of this block, before sshd
        // has to bind the same port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = QStringLiteral("no free port");
            return false;
        }
        m_port = probe.serverPort();
    }
    // The process id keeps test programs running side by side apart: process 4321 gets "qmw4321".
    // Two live objects in one process would ask for the same name, and the second useradd would
    // fail.
    m_user = QStringLiteral("qmw%1").arg(::getpid());
    m_home = m_folder + QStringLiteral("home/");
    // The worker reaches its home through the test's folders.
    for (QString d = m_folder; d.size() > 1 && d.startsWith(scratchDir());
         d = QFileInfo(d.chopped(1)).path() + '/')
        QFile::setPermissions(d, QFile::permissions(d) | QFileDevice::ExeOther | QFileDevice::ExeGroup);
    QFile::setPermissions(scratchDir(), QFile::permissions(scratchDir()) | QFileDevice::ExeOther);
    // -M leaves the home to the steps below. The "*" matches no password yet does not mark the
    // account as locked, as a leading "!" would; without PAM, sshd refuses locked accounts even
    // with a valid key.
    if (!run(QStringLiteral("/usr/sbin/useradd"),
             {"-M", "-d", m_home.chopped(1), "-s", "/bin/sh", "-p", "*", m_user}))
        return false;
    // Set only once useradd has succeeded, so the destructor never removes an account this object
    // did not make.
    m_accountMade = true;
    if (const passwd *pw = ::getpwnam(m_user.toLocal8Bit().constData()))
        m_uid = pw->pw_uid;
    QDir().mkpath(m_home + QStringLiteral(".ssh"));
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", m_folder + "host_key"}) ||
        !run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", clientKey()}))
        return false;
    // QFile::copy() does not overwrite, so an earlier file has to go first.
    QFile::remove(m_home + QStringLiteral(".ssh/authorized_keys"));
    QFile::copy(clientKey() + QStringLiteral(".pub"), m_home + QStringLiteral(".ssh/authorized_keys"));
    // Root made everything so far; without this step the worker could not create its work folders
    // in its home. It must follow the last file written there.
    if (!run(QStringLiteral("chown"), {"-R", m_user + ":", m_home}))
        return false;
    // sshd wants its privilege-separation folder.
    QDir().mkpath(QStringLiteral("/run/sshd"));
    return launch();
}

bool TestSshd::writeConfig()
{
    QFile config(m_folder + QStringLiteral("sshd_config"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // StrictModes is off because sshd would otherwise judge the owners and modes of the folders
    // leading to the key file.
    config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2host_key\nPidFile none\n"
                                "AuthorizedKeysFile .ssh/authorized_keys\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\nAllowUsers %3\n"
                                "PrintMotd no\n")
                     .arg(m_port)
                     .arg(m_folder, m_user)
                     .toUtf8());
    // The file is written anew at each launch, which is why a changed command needs a restart to
    // take effect.
    if (!m_forceCommand.isEmpty())
        config.write(QStringLiteral("ForceCommand %1\n").arg(m_forceCommand).toUtf8());
    return true;
}

bool TestSshd::launch()
{
    if (!writeConfig())
        return false;
    // sshd re-executes itself and insists on an absolute path. These three arrays must outlive the
    // spawn, as argv only points into them.
    const QByteArray program = "/usr/sbin/sshd";
    const QByteArray cfg = (m_folder + QStringLiteral("sshd_config")).toLocal8Bit();
    const QByteArray log = (m_folder + QStringLiteral("sshd.log")).toLocal8Bit();
    // -D keeps sshd in the foreground, so m_pid stays the daemon's. Detached, it would run on
    // under another id and stop() would miss it.
    char *argv[] = {const_cast<char *>(program.constData()),
                    const_cast<char *>("-D"),
                    const_cast<char *>("-f"),
                    const_cast<char *>(cfg.constData()),
                    const_cast<char *>("-E"),
                    const_cast<char *>(log.constData()),
                    nullptr};
    // posix_spawn returns the error number itself, and m_pid is unspecified after a failure, hence
    // the reset to 0.
    if (::posix_spawn(&m_pid, program.constData(), nullptr, nullptr, argv, environ) != 0) {
        m_error = QStringLiteral("sshd did not start");
        m_pid = 0;
        return false;
    }
    // A successful spawn only means that a process exists; the port answers later. On a timeout
    // m_pid is kept, so stop() can still end the daemon.
    const bool up = waitFor(
        [this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            return s.waitForConnected(200);
        },
        20s);
    if (!up)
        m_error = QStringLiteral("sshd does not answer on port %1").arg(m_port);
    return up;
}

void TestSshd::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::kill(m_pid, SIGCONT); // a frozen daemon takes the signal once it runs again
        // Waiting reaps the daemon and ensures it has let go of the port before a relaunch binds
        // it.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
}

bool TestSshd::restart()
{
    stop();
    return launch();
}

bool TestSshd::newHostKey()
{
    stop();
    // ssh-keygen asks before it overwrites a key, so the old pair goes first. knownHostsLine() and
    // fingerprint() read the new file from then on.
    QFile::remove(m_folder + QStringLiteral("host_key"));
    QFile::remove(m_folder + QStringLiteral("host_key.pub"));
    if (!run(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", m_folder + "host_key"}))
        return false;
    return launch();
}

// Needs an account that start() has looked up: with m_uid still 0, this would list root's
// processes, and callers send signals to the result.
QList<int> TestSshd::accountProcesses() const
{
    QList<int> pids;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (pid.at(0).isDigit() && QFileInfo(QStringLiteral("/proc/") + pid).ownerId() == m_uid)
            pids << pid.toInt();
    return pids;
}

void TestSshd::dropEverything()
{
    stop();
    // Repeated because a process can fork between the listing and the kill. It gives up after five
    // rounds of at most about two seconds' waiting each.
    for (int round = 0; round < 5 && !accountProcesses().isEmpty(); ++round) {
        for (int pid : accountProcesses())
            ::kill(pid, SIGKILL);
        waitFor([&] { return accountProcesses().isEmpty(); }, 2s);
    }
}

void TestSshd::freeze(bool frozen)
{
    // The kernel still completes connections to a stopped daemon's port, so a new client waits for
    // a greeting instead of being refused.
    const int sig = frozen ? SIGSTOP : SIGCONT;
    // The daemon first, so that it starts no session while its account's processes are stopped.
    if (m_pid > 0)
        ::kill(m_pid, sig);
    // Twice: a process forked while the first round went through is stopped by the second.
    for (int round = 0; round < 2; ++round)
        for (int pid : accountProcesses())
            ::kill(pid, sig);
}

QString TestSshd::knownHostsLine() const
{
    QFile pub(m_folder + QStringLiteral("host_key.pub"));
    if (!pub.open(QIODevice::ReadOnly))
        return {};
    const QStringList words = QString::fromLatin1(pub.readAll()).split(QLatin1Char(' '));
    return QStringLiteral("[127.0.0.1]:%1 %2 %3\n").arg(m_port).arg(words.value(0), words.value(1).trimmed());
}

bool TestSshd::encoding() const
{
    // The names begin with a dot, so without QDir::Hidden nothing would be found.
    const QStringList folders = QDir(m_home).entryList({QStringLiteral(".quillmoor-work-*")},
                                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &f : folders)
        if (!QDir(m_home + f).entryList({QStringLiteral("seg*.in.*")}, QDir::Files).isEmpty())
            return processesOf(m_uid, QStringLiteral("ffmpeg")) > 0;
    return false;
}

QString TestSshd::fingerprint() const
{
    QProcess p;
    p.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), m_folder + QStringLiteral("host_key.pub")});
    p.waitForFinished(10000);
    // The line reads "256 SHA256:... comment (ED25519)"; the second field is the fingerprint.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
}

// The account's processes must end before userdel, which refuses a user that is still running
// something.
TestSshd::~TestSshd()
{
    // Sessions a killed client left open (its shared connection lingers for a while) hold the
    // test's output open: they end with the daemon.
    if (m_uid != 0)
        dropEverything();
    stop();
    if (m_accountMade) {
        // Whatever still runs under the worker account was started by this test's daemon.
        run(QStringLiteral("/usr/sbin/userdel"), {m_user});
    }
}

QString TestSshd::hostLine(int slotCount) const
{
    return QStringLiteral("%1@127.0.0.1:%2 %3").arg(m_user).arg(m_port).arg(slotCount);
}

QStringList treeBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order; sorted, two listings can be compared directly, as the tests
    // do before and after a run.
    out.sort();
    return out;
}

int processesOf(uid_t uid, const QString &name)
{
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFileInfo info(QStringLiteral("/proc/") + pid);
        if (!pid.at(0).isDigit() || info.ownerId() != uid)
            continue;
        // The kernel cuts this name to 15 characters, so a longer name would never match.
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace qmtest
