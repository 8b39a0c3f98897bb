#pragma once
// The "Check" of the render hosts: connects to each host with the run's own ssh settings (batch
// mode, 10 s to connect, the program's known-hosts file) and reports per host whether it answered,
// the ffmpeg version found there and its slots, or ssh's error in plain words. The hosts are checked
// at the same time; each answer arrives on its own.
//
// Main thread only.

#include "core/renderhosts.h"

#include <QList>
#include <QObject>
#include <QString>

namespace qm
{

class ChildLauncher;

class HostCheck : public QObject
{
    Q_OBJECT
public:
    explicit HostCheck(QObject *parent = nullptr);
    ~HostCheck() override;

    // Checks every host; a check still running is stopped first. workFolder receives the ssh
    // settings file of the check.
    void check(const QList<hosts::RenderHost> &hosts, const QString &identityFile,
               const QString &knownHostsFile, const QString &workFolder,
               const QString &sshProgram = QStringLiteral("ssh"));
    bool running() const { return m_pending > 0; }

signals:
    void hostChecked(int index, const qm::hosts::HostCheckResult &result);
    void allChecked();

private:
    void stop();
    QList<ChildLauncher *> m_checks;
    int m_pending = 0;
};

} // namespace qm
