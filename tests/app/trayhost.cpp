/*
 * Takes the watcher's name on a bus, records the items that call in, and calls the first of them
 * back. Call start first: it sets the connection name under which request later looks the
 * connection up. Registrations are stored as bus name plus object path, and request splits them
 * again at the first slash. Failures return false with a message written through error, which must
 * therefore not be null.
 */
#include "trayhost.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>

namespace qmtest
{

namespace
{
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
} // namespace

TrayHost::TrayHost() = default;

TrayHost::~TrayHost()
{
    if (!m_connection.isEmpty())
        QDBusConnection::disconnectFromBus(m_connection);
}

bool TrayHost::start(const QString &busAddress, QString *error)
{
    m_connection = QStringLiteral("qmtest-tray-host");
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connection);
    if (!bus.isConnected()) {
        *error = QStringLiteral("cannot reach the bus: ") + bus.lastError().message();
        return false;
    }
    // The object is exported before the name is claimed, so a program that sees the name appear
    // already finds the object there.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(kWatcher)) {
        *error = QStringLiteral("cannot register the watcher: ") + bus.lastError().message();
        return false;
    }
    return true;
}

void TrayHost::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    // An item names its bus name, or only its object path on the caller's connection.
    const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
                             ? message().service() + serviceOrPath
                             : serviceOrPath + QStringLiteral("/StatusNotifierItem");
    if (!m_items.contains(item))
        m_items << item;
    emit StatusNotifierItemRegistered(item);
}

void TrayHost::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

bool TrayHost::activate(int x, int y, QString *error)
{
    return request(QStringLiteral("Activate"), x, y, error);
}

bool TrayHost::contextMenu(int x, int y, QString *error)
{
    return request(QStringLiteral("ContextMenu"), x, y, error);
}

bool TrayHost::request(const QString &method, int x, int y, QString *error)
{
    if (m_items.isEmpty()) {
        *error = QStringLiteral("no item registered");
        return false;
    }
    const QString item = m_items.first();
    // Bus names hold no slash, so ":1.5/StatusNotifierItem" splits into ":1.5" and
    // "/StatusNotifierItem".
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    QDBusMessage call =
        QDBusMessage::createMethodCall(item.left(slash), item.mid(slash), kItemInterface, method);
    call << x << y;
    // Answered while this thread goes on serving the bus (the item may ask the watcher back).
    QDBusPendingCallWatcher watcher(QDBusConnection(m_connection).asyncCall(call, 20000));
    QEventLoop loop;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A backstop longer than the call's own 20 s limit, which normally ends the wait first with an
    // error reply.
    QTimer::singleShot(25000, &loop, &QEventLoop::quit);
    // If the call has already finished, its signal would not come again and the loop would sit
    // until the timer.
    if (!watcher.isFinished())
        loop.exec();
    const QDBusPendingReply<> reply = watcher;
    if (!watcher.isFinished() || reply.isError()) {
        *error = watcher.isFinished() ? reply.error().message() : QStringLiteral("no answer");
        return false;
    }
    return true;
}

} // namespace qmtest
