/*
 * Runs a private dbus-daemon and registers this object on it under the standard notification name,
 * so that a client given the address talks to the test. start() must succeed before address() is
 * of use, and calls are delivered through the Qt event loop, which the test has to keep running.
 */
#include "notifyservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>

namespace qmtest
{

NotifyService::NotifyService() = default;

NotifyService::~NotifyService()
{
    // The name is empty if start() never got as far as connecting. The connection is closed before
    // its daemon is killed.
    if (!m_connection.isEmpty())
        QDBusConnection::disconnectFromBus(m_connection);
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

bool NotifyService::start(QString *error)
{
    m_daemon = std::make_unique<QProcess>();
    // Its own bus: the session configuration, listening on a fresh socket; the address comes on
    // its standard output.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (!m_daemon->canReadLine() && t.elapsed() < 10000)
        m_daemon->waitForReadyRead(200);
    m_address = QString::fromLocal8Bit(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty()) {
        *error =
            QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_daemon->readAll());
        return false;
    }
    // Qt keeps connections by name across the process, which is how the destructor finds this one
    // again.
    m_connection = QStringLiteral("qmtest-notify-service");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connection);
    if (!bus.isConnected()) {
        *error = QStringLiteral("cannot reach the private bus: ") + bus.lastError().message();
        return false;
    }
    // The object is registered before the service name, so a client that sees the name also finds
    // the object.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        *error = QStringLiteral("cannot register the stand-in: ") + bus.lastError().message();
        return false;
    }
    return true;
}

uint NotifyService::Notify(const QString &appName, uint, const QString &icon, const QString &summary,
                           const QString &body, const QStringList &, const QVariantMap &hints, int)
{
    m_received << ReceivedNotice{appName, icon, summary, body, hints};
    // Ids run 1, 2, 3; the notification protocol does not allow 0. A replacing notice is appended
    // like a new one.
    return uint(m_received.size());
}

QStringList NotifyService::GetCapabilities()
{
    return {QStringLiteral("body")};
}

} // namespace qmtest
