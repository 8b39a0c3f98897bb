/*
 * Fetches, stores and describes the host keys of render hosts. scanHostKeys() only reports what a
 * host offers; nothing reaches the file until trustHostKeys() is called, which reads the present
 * text, merges the keys in and replaces the file as a whole. Reading and writing both use Latin-1,
 * so each byte maps to one character and back.
 */
#include "operations/hostkeys.h"

#include "operations/hostcall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm
{

// The folder must end with a slash: "/a/tools/" becomes "/a/tools/.." and so "/a/known_hosts",
// while "/a/tools" would give "/a/tools../known_hosts".
QString knownHostsFileFor(const QString &extraToolFolder)
{
    return QDir::cleanPath(extraToolFolder + QStringLiteral("..")) + QStringLiteral("/known_hosts");
}

KnownHostsText readKnownHostsFile(const QString &path)
{
    KnownHostsText r;
    // A missing file is empty text without an error, so the first key can be stored.
    if (!QFileInfo::exists(path))
        return r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = QStringLiteral("cannot read %1 (%2)").arg(path, f.errorString());
        return r;
    }
    // Byte for byte (key lines are ASCII): lines we do not understand are written back unchanged.
    r.text = QString::fromLatin1(f.read(4 << 20));
    return r;
}

bool trustHostKeys(const QString &path, const QString &host, int port, const QList<hosts::HostKey> &keys,
                   QString *error)
{
    const KnownHostsText now = readKnownHostsFile(path);
    if (!now.error.isEmpty()) {
        // Writing over a file we could not read would lose the keys it holds.
        *error = now.error;
        return false;
    }
    if (keys.isEmpty()) {
        *error = QStringLiteral("no key to store");
        return false;
    }
    const QString text = hosts::withHostKeys(now.text, host, port, keys);
    // Keys that are already there count as success, and the file is not touched.
    if (text == now.text)
        return true;
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toLatin1()) < 0 || !f.commit()) {
        *error = QStringLiteral("cannot write %1 (%2)").arg(path, f.errorString());
        return false;
    }
    // Set after commit(), when the new file has taken the path: only the owner may read and write
    // it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void scanHostKeys(QObject *context, const QString &host, int port,
                  std::function<void(const QList<hosts::HostKey> &, const QString &why)> done)
{
    auto *call = new HostCall(context);
    // The call's own limit is 8 s (5 + 3), leaving ssh-keyscan time to give up by itself first.
    // The "--" makes a host that begins with a dash a name, not an option.
    call->start(QStringLiteral("ssh-keyscan"),
                {QStringLiteral("-T"), QString::number(kKeyScanSeconds), QStringLiteral("-p"),
                 QString::number(port), QStringLiteral("--"), host},
                (kKeyScanSeconds + 3) * 1000, [call, host, port, done](const HostCallEnd &e) {
                    const QList<hosts::HostKey> keys =
                        hosts::readKeyScan(e.outLines.join(QLatin1Char('\n')), host, port);
                    QString why;
                    // Keys that arrived before a timeout still count; why is filled only when
                    // there are none.
                    if (keys.isEmpty())
                        why = e.timedOut ? QStringLiteral("no key came in time")
                                         : QStringLiteral("the host sent no key");
                    // Deleted later, since this runs inside the call's own callback.
                    call->deleteLater();
                    done(keys, why);
                });
}

QString keyProblemDetail(hosts::KeyState state, const QList<hosts::HostKey> &known,
                         const QList<hosts::HostKey> &offered, const QString &hostLabel)
{
    const QString offeredText =
        offered.isEmpty() ? QStringLiteral("its key could not be read") : hosts::shownKeys(offered);
    const QString trust =
        QStringLiteral("compare it with ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub on the host, then "
                       "trust it with 'quillmoor hosts --trust %1' or Check in \"Render Hosts...\"")
            .arg(hostLabel);
    if (state == hosts::KeyState::Changed)
        return QStringLiteral("trusted: %1; offered now: %2; if the host was reinstalled, %3")
            .arg(hosts::shownKeys(known), offeredText, trust);
    return QStringLiteral("offered: %1; %2").arg(offeredText, trust);
}

} // namespace qm
