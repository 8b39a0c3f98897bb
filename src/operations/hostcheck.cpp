#include "operations/hostcheck.h"
#include "platform/endwithprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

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
    for (QProcess *p : std::as_const(m_processes)) {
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
            hosts::HostCheckResult r =
                hosts::readHostCheck(host, host.slotCount, lines, exitCode, knownHostsFile);
            if (p->property("qmTimedOut").toBool()) {
                r.reachable = false;
                r.problem = hosts::HostProblem::Timeout;
                r.message =
                    host.label() + QStringLiteral(": did not answer within %1 s").arg(kCheckAnswerMs / 1000);
            }
            emit hostChecked(i, r);
            if (--m_pending == 0)
                emit allChecked();
        };
        connect(p, &QProcess::finished, this, [p, done](int code, QProcess::ExitStatus status) {
            done(status == QProcess::NormalExit ? code : 255);
        });
        connect(p, &QProcess::errorOccurred, this, [p, done](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                done(255);
            (void)p;
        });
        p->start(sshProgram == QStringLiteral("ssh") ? c.program() : sshProgram, c.arguments());
        QTimer::singleShot(kCheckAnswerMs, p, [p] {
            if (p->state() != QProcess::NotRunning) {
                p->setProperty("qmTimedOut", true);
                p->kill();
            }
        });
    }
}

} // namespace qm
