/*
 * Checks a list of render hosts side by side, with one ssh settings file for the whole list and
 * one child process per host. Each process that ends is turned into a hostChecked() with the
 * host's place in the list, and the last one also brings allChecked(). When ssh or the settings
 * file is not to be had, each host gets the same reason instead and no process starts.
 */
#include "operations/hostcheck.h"

#include "runner/childlauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace qm
{

namespace
{
// A host that logs in but never answers the check's command is given up after this long.
constexpr int kCheckAnswerMs = 30000;
} // namespace

HostCheck::HostCheck(QObject *parent) : QObject(parent) {}

HostCheck::~HostCheck()
{
    stop();
}

void HostCheck::stop()
{
    // Each check still under way ends at once, without its answer (also from an answer's handler).
    for (ChildLauncher *launcher : std::as_const(m_checks)) {
        // Disconnected first, so that no late answer arrives with an index into the old list.
        // deleteLater() is needed because this can run inside the launcher's own finished signal.
        launcher->disconnect(this);
        launcher->abandon();
        launcher->deleteLater();
    }
    m_checks.clear();
    m_pending = 0;
}

void HostCheck::check(const QList<hosts::RenderHost> &list, const QString &identityFile,
                      const QString &knownHostsFile, const QString &workFolder, const QString &sshProgram)
{
    stop();
    // Emits before check() returns, so the receiver must be connected beforehand. allChecked()
    // follows here too, so a caller waiting for it is not left hanging.
    const auto failAll = [&](const QString &why) {
        for (int i = 0; i < list.size(); ++i) {
            hosts::HostCheckResult r;
            r.message = list.at(i).label() + QStringLiteral(": ") + why;
            emit hostChecked(i, r);
        }
        emit allChecked();
    };
    if (QStandardPaths::findExecutable(sshProgram).isEmpty() && !QFileInfo(sshProgram).isExecutable()) {
        failAll(hosts::missingToolMessage(true, false));
        return;
    }
    const QString config = workFolder + QStringLiteral("check_ssh_config");
    QSaveFile f(config);
    if (!QDir().mkpath(workFolder) || !f.open(QIODevice::WriteOnly) ||
        f.write(hosts::sshConfigText(list, identityFile, knownHostsFile).toUtf8()) < 0 || !f.commit()) {
        failAll(QStringLiteral("cannot write ") + config);
        return;
    }
    if (list.isEmpty()) {
        emit allChecked();
        return;
    }
    // The full count is set before the first start: counting up inside the loop could reach 0
    // after an early answer and announce the end while hosts are still to be started.
    m_pending = int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const Command c = hosts::hostCheckCommand(config, i);
        auto *launcher = new ChildLauncher(this);
        m_checks << launcher;
        // A copy, because list belongs to the caller and may be gone when the answer comes.
        const hosts::RenderHost host = list.at(i);
        connect(launcher, &ChildLauncher::finished, this,
                [this, i, host, knownHostsFile](const LaunchEnd &end) {
                    const QStringList lines = QString::fromLocal8Bit(end.output).split(QLatin1Char('\n'));
                    const int exitCode = end.started && end.signal == 0 ? end.exitCode : 255;
                    hosts::HostCheckResult r =
                        hosts::readHostCheck(host, host.slotCount, lines, exitCode, knownHostsFile);
                    // A timeout overrides whatever was read from the partial output; the message
                    // says 30 s (30000 / 1000).
                    if (end.timedOut) {
                        r.reachable = false;
                        r.problem = hosts::HostProblem::Timeout;
                        r.message = host.label() +
                                    QStringLiteral(": did not answer within %1 s").arg(kCheckAnswerMs / 1000);
                    }
                    emit hostChecked(i, r);
                    if (--m_pending == 0)
                        emit allChecked();
                });
        LaunchOptions options;
        options.timeoutMs = kCheckAnswerMs;
        // A sshProgram other than "ssh" replaces only the program; the arguments stay those of the
        // host's check command.
        launcher->start(
            commandOf(sshProgram == QStringLiteral("ssh") ? c.program() : sshProgram, c.arguments()),
            options);
    }
}

} // namespace qm
