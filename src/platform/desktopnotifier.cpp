/*
 * Sends desktop notifications over D-Bus and decides at the end of a run whether one is due.
 * runStarted() starts a clock; runEnded() weighs the elapsed time and the window's state, stops
 * the clock and, where wanted, hands the text to a DesktopNotifier. The call is asynchronous: true
 * means it was sent on a connected bus, and the service's verdict comes later as a signal.
 */
#include "platform/desktopnotifier.h"

#include "core/runnotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <atomic>

namespace qm
{

namespace
{

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusConnection busOf(const QString &name)
{
    return QDBusConnection(name);
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent, const QString &busAddress) : QObject(parent)
{
    static std::atomic<int> counter{0};
    if (busAddress.isEmpty()) {
        m_connectionName = QDBusConnection::sessionBus().name();
    } else {
        // Qt keeps connections by name, so each private one needs a name of its own. The prefix
        // also tells the destructor which connections to close.
        m_connectionName = QStringLiteral("qm-notify-%1").arg(++counter);
        QDBusConnection::connectToBus(busAddress, m_connectionName);
    }
}

DesktopNotifier::~DesktopNotifier()
{
    // The session bus connection is shared by the whole process and must stay open for its other
    // users.
    if (m_connectionName.startsWith(QLatin1String("qm-notify-")))
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool DesktopNotifier::notify(const QString &summary, const QString &body)
{
    QDBusConnection bus = busOf(m_connectionName);
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quillmoor"));
    // The body is plain text: a file name with "<" or "&" must not be read as markup.
    QString plain = body.toHtmlEscaped();
    // The casts fix the argument types that the Notify signature asks for: an unsigned id to
    // replace, 0 for a new notification, and a signed timeout, where -1 leaves the time to the
    // service.
    call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kIconName) << summary << plain
         << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            emit failed(reply.error().message());
        else
            emit answered(reply.value());
        w->deleteLater();
    });
    return true;
}

RunEndNotifier::RunEndNotifier(QObject *parent) : QObject(parent), m_limitMs(kNotifyAfterMs) {}

RunEndNotifier::~RunEndNotifier() = default;

void RunEndNotifier::runStarted()
{
    m_clock.start();
}

bool RunEndNotifier::wanted(bool windowHidden) const
{
    return m_clock.isValid() && shouldNotify(m_clock.elapsed(), windowHidden, m_limitMs);
}

bool RunEndNotifier::send(bool ok, const QString &file)
{
    const RunNotice n = runNotice(ok, file);
    return notifier().notify(n.summary, n.body);
}

bool RunEndNotifier::runEnded(bool windowHidden, bool ok, const QString &file)
{
    const bool notify = wanted(windowHidden);
    // Cleared only after wanted() has read it; a second end without a new start then sends
    // nothing.
    m_clock.invalidate();
    return notify && send(ok, file);
}

void RunEndNotifier::setBusAddress(const QString &address)
{
    m_busAddress = address;
    // Pending replies and connections to the old notifier's signals go with it, so a reference
    // from notifier() must not be kept across this call.
    delete m_notifier;
    m_notifier = nullptr;
}

DesktopNotifier &RunEndNotifier::notifier()
{
    // Made on first use: a program that never ends a long run in the background never opens the bus.
    if (!m_notifier)
        m_notifier = new DesktopNotifier(this, m_busAddress);
    return *m_notifier;
}

} // namespace qm
