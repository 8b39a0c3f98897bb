/*
 * Runs one ssh process per host, all at the same time, and turns the output and exit code of each
 * into a hostChecked() signal. check() clears the previous check, writes the ssh settings file and
 * then starts the processes. m_pending counts the hosts without an answer, and allChecked()
 * follows when it reaches 0. Ended processes stay in m_processes until stop() deletes them.
 */
#include "operations/hostcheck.h"
#include "platform/endwithprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace qm
{

HostCheck::HostCheck(QObject *parent) : QObject(parent) {}

HostCheck::~HostCheck()
{
    stop();
}

void HostCheck::stop()
{
    for (QProcess *p : std::as_const(m_processes)) {
        // Disconnected before the kill, because waitForFinished() would otherwise deliver the end
        // as a host's answer.
        p->disconnect(this);
        p->kill();
        p->waitForFinished(2000);
        delete p;
    }
    m_processes.clear();
    m_pending = 0;
}

void HostCheck::check(const QList<hosts::RenderHost> &list, const QString &identityFile,
                      const QString &knownHostsFile, const QString &workFolder, const QString &sshProgram)
{
    stop();
    // Gives every host the same failure, so a listener still gets one answer per index before
    // allChecked().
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
    // Without a process nothing would count down to allChecked().
    if (list.isEmpty()) {
        emit allChecked();
        return;
    }
    // Set in full before the first start: counted up inside the loop, a start failing at once
    // could reach 0 while hosts remain.
    m_pending = int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const Command c = hosts::hostCheckCommand(config, i);
        auto *p = new QProcess(this);
        endWithProgram(*p);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardInputFile(QProcess::nullDevice());
        m_processes << p;
        const hosts::RenderHost host = list.at(i);
        const auto done = [this, p, i, host, knownHostsFile](int exitCode) {
            const QStringList lines = QString::fromLocal8Bit(p->readAll()).split(QLatin1Char('\n'));
            emit hostChecked(i, hosts::readHostCheck(host, host.slotCount, lines, exitCode, knownHostsFile));
            if (--m_pending == 0)
                emit allChecked();
        };
        // A crashed process has no usable exit code; 255 is what ssh itself returns for its own
        // errors.
        connect(p, &QProcess::finished, this, [p, done](int code, QProcess::ExitStatus status) {
            done(status == QProcess::NormalExit ? code : 255);
        });
        // Only a failed start is handled, since no finished signal follows it. A crash emits both
        // signals and would be counted twice.
        connect(p, &QProcess::errorOccurred, this, [p, done](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                done(255);
            (void)p;
        });
        p->start(sshProgram == QStringLiteral("ssh") ? c.program() : sshProgram, c.arguments());
    }
}

} // namespace qm
