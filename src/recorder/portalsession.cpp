/*
 * Asks the desktop's portal over D-Bus for a screen or window to share, as a chain of asynchronous
 * steps. start() reads the portal's properties, then a session is created, its sources are
 * selected, sharing is started and the PipeWire descriptor is fetched, after which ready() is
 * emitted. The middle three steps go through callWithRequest() and are carried on by onResponse(),
 * which uses m_step to tell whose answer it has. Replies that no longer fit m_step are dropped.
 * Failures go through fail(), which tears down the request and the session before it reports.
 */
#include "recorder/portalsession.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace qm
{

namespace
{

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Bits of the source type mask: both together are 1 | 2 = 3.
constexpr quint32 kMonitor = 1, kWindow = 2;
constexpr quint32 kCursorHidden = 1, kCursorEmbedded = 2;
constexpr quint32 kPersistUntilRevoked = 2;

// Nested D-Bus maps can arrive still packed as a QDBusArgument, which toMap() would not unpack.
QVariantMap mapOf(const QVariant &v)
{
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

} // namespace

PortalSession::PortalSession(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Needed for the stream to travel as a signal argument through a queued connection.
    qRegisterMetaType<qm::PortalStream>();
}

PortalSession::~PortalSession()
{
    close();
}

// Turns our unique bus name into the form the portal uses in request paths: ":1.42" becomes
// "1_42".
QString PortalSession::senderPart() const
{
    QString name = m_bus.baseService();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

void PortalSession::start(const PortalOptions &options)
{
    // Drops a running session first, and must come before m_stream is reset, because close() still
    // looks at the old descriptor.
    close();
    m_options = options;
    m_stream = PortalStream{};
    if (!m_bus.isConnected()) {
        fail(QString::fromLatin1(kNoPortal) + QStringLiteral(" (there is no session D-Bus)"));
        return;
    }
    askProperties();
}

void PortalSession::askProperties()
{
    m_step = Step::Properties;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << kScreenCast;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // The step has moved on if close() or a failure came before this reply, and then the reply
        // must not start a session.
        if (m_step != Step::Properties)
            return;
        const QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            const QString name = reply.error().name();
            // These errors mean that nothing answered under the service name, so the message is
            // that there is no portal. Any other error is taken as a portal without screen
            // sharing.
            if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ChildExited") ||
                name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn")) ||
                name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
                fail(QString::fromLatin1(kNoPortal) + QStringLiteral(" (%1)").arg(reply.error().message()));
            else
                fail(QString::fromLatin1(kNoScreenCast) +
                     QStringLiteral(" (%1)").arg(reply.error().message()));
            return;
        }
        const QVariantMap props = reply.value();
        // A property missing from the reply reads as 0, so the test below also catches a portal
        // that leaves out the version or the source types.
        m_version = props.value(QStringLiteral("version")).toUInt();
        m_sourceTypes = props.value(QStringLiteral("AvailableSourceTypes")).toUInt();
        m_cursorModes = props.value(QStringLiteral("AvailableCursorModes")).toUInt();
        if (m_version == 0 || (m_sourceTypes & (kMonitor | kWindow)) == 0) {
            fail(QString::fromLatin1(kNoScreenCast));
            return;
        }
        createSession();
    });
}

// Sends a portal method whose real result comes later as a Response signal on a request object.
// The options always go last, after the given arguments. For the bus name ":1.42", process 900 and
// counter 3 the token is quillmoor900_3 and the path ends in request/1_42/quillmoor900_3.
void PortalSession::callWithRequest(const QString &method, const QVariantList &arguments, QVariantMap options)
{
    // The request's object path is known before the call: listen first, so that no answer is missed.
    const QString token = QStringLiteral("quillmoor%1_%2").arg(getpid()).arg(++m_counter);
    options.insert(QStringLiteral("handle_token"), token);
    // One request is followed at a time, so the listener of an earlier one is removed before its
    // path is overwritten.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
    m_requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(), token);
    m_bus.connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    QVariantList args = arguments;
    args << options;
    call.setArguments(args);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied now, because the Response signal can be handled before this method reply. By then
    // m_step and m_requestPath belong to the next request, and the old reply must not replace that
    // path.
    const Step step = m_step;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step, method](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (m_step != step)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                // An error reply means that no Response signal will follow, so the chain ends
                // here.
                if (reply.isError()) {
                    fail(QStringLiteral("%1: the portal refused %2 (%3).")
                             .arg(QString::fromLatin1(kNotAllowed), method, reply.error().message()));
                    return;
                }
                const QString path = reply.value().path();
                if (path != m_requestPath) {
                    // An older portal names the request itself: listen there instead.
                    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                                     SLOT(onResponse(QDBusMessage)));
                    m_requestPath = path;
                    m_bus.connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                                  SLOT(onResponse(QDBusMessage)));
                }
            });
}

void PortalSession::createSession()
{
    m_step = Step::CreateSession;
    QVariantMap options;
    // The session's token takes its own number from the counter, apart from the one that
    // callWithRequest() draws for the request.
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("quillmoor%1_%2").arg(getpid()).arg(++m_counter));
    callWithRequest(QStringLiteral("CreateSession"), {}, options);
}

// Says what may be shared. The numbers are wrapped as quint32 because the portal expects unsigned
// D-Bus values, and a plain int would be sent as a signed one.
void PortalSession::selectSources()
{
    m_step = Step::SelectSources;
    QVariantMap options;
    options.insert(QStringLiteral("types"),
                   QVariant::fromValue<quint32>(m_sourceTypes & (kMonitor | kWindow)));
    options.insert(QStringLiteral("multiple"), false);
    // The cursor as "Include Cursor" says, where the desktop offers that mode.
    m_cursorMode = 0;
    // When the cursor is wanted but cannot be embedded, hidden is the next choice. If neither mode
    // is offered the value stays 0 and the option is left out, which leaves the choice to the
    // portal.
    if (m_options.includeCursor && (m_cursorModes & kCursorEmbedded))
        m_cursorMode = kCursorEmbedded;
    else if (m_cursorModes & kCursorHidden)
        m_cursorMode = kCursorHidden;
    if (m_cursorMode)
        options.insert(QStringLiteral("cursor_mode"), QVariant::fromValue<quint32>(m_cursorMode));
    // The portal interface knows these two options from version 4 on.
    if (m_version >= 4) {
        options.insert(QStringLiteral("persist_mode"), QVariant::fromValue<quint32>(kPersistUntilRevoked));
        if (!m_options.restoreToken.isEmpty())
            options.insert(QStringLiteral("restore_token"), m_options.restoreToken);
    }
    callWithRequest(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath))},
                    options);
}

// Needs the sources to be selected in the same session. Its response carries the chosen stream and
// the restore token.
void PortalSession::startSharing()
{
    m_step = Step::Start;
    callWithRequest(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QString()},
                    {});
}

// This method has no request object: the descriptor comes in the method reply itself, so it does
// not go through callWithRequest().
void PortalSession::openRemote()
{
    m_step = Step::OpenRemote;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(m_sessionPath)) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (m_step != Step::OpenRemote)
            return;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid()) {
            fail(QStringLiteral("%1: the desktop's PipeWire connection could not be opened (%2).")
                     .arg(QString::fromLatin1(kNotAllowed), reply.error().message()));
            return;
        }
        // The descriptor object closes its own copy.
        m_stream.fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        // The duplicate is numbered 3 or higher, clear of the standard streams, and is closed on
        // exec so that child programs do not inherit it.
        if (m_stream.fd < 0) {
            fail(QStringLiteral("%1: the desktop's PipeWire connection could not be opened.")
                     .arg(QString::fromLatin1(kNotAllowed)));
            return;
        }
        // Set before the signal, so that a slot already finds the session ready. The descriptor
        // passes to the receiver with ready().
        m_step = Step::Ready;
        emit ready(m_stream);
    });
}

// Handles the Response of the current request and starts the step that follows. Anything but
// response 0 ends the chain; 1 is told apart because there the user cancelled.
void PortalSession::onResponse(const QDBusMessage &message)
{
    if (message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    // A request answers once. Its path is cleared before the next step, which sets its own.
    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(QDBusMessage)));
    m_requestPath.clear();
    const quint32 response = message.arguments().at(0).toUInt();
    const QVariantMap results = mapOf(message.arguments().at(1));
    if (response == 1) {
        fail(QString::fromLatin1(kNotAllowed) +
             QStringLiteral(": the choice of screen or window was cancelled."));
        return;
    }
    if (response != 0) {
        fail(QString::fromLatin1(kNotAllowed) + QStringLiteral(" (the portal answered with a failure)."));
        return;
    }
    switch (m_step) {
    case Step::CreateSession: {
        m_sessionPath = results.value(QStringLiteral("session_handle")).toString();
        if (m_sessionPath.isEmpty()) {
            fail(QString::fromLatin1(kNotAllowed) + QStringLiteral(" (the portal made no session)."));
            return;
        }
        // Connected as soon as the session exists, so that the desktop ending it is noticed in all
        // later steps.
        m_bus.connect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed(QDBusMessage)));
        selectSources();
        break;
    }
    case Step::SelectSources:
        startSharing();
        break;
    case Step::Start: {
        const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
        bool found = false;
        streams.beginArray();
        // Each element is a node number with a map of properties. Only the first is kept, but the
        // others are still read through, so that the argument is at the end of the array when
        // endArray() is called.
        while (!streams.atEnd()) {
            quint32 node = 0;
            QVariantMap props;
            streams.beginStructure();
            streams >> node >> props;
            streams.endStructure();
            if (found)
                continue;
            found = true;
            m_stream.node = node;
            const QVariant size = props.value(QStringLiteral("size"));
            // The size is optional and comes as a structure of two ints; without it m_stream.size
            // keeps the default set in start().
            if (size.canConvert<QDBusArgument>()) {
                const QDBusArgument s = size.value<QDBusArgument>();
                int w = 0, h = 0;
                s.beginStructure();
                s >> w >> h;
                s.endStructure();
                m_stream.size = QSize(w, h);
            }
        }
        streams.endArray();
        if (!found) {
            fail(QString::fromLatin1(kNotAllowed) + QStringLiteral(": nothing was chosen to share."));
            return;
        }
        // Reads as an empty string when the portal gave no token.
        m_stream.restoreToken = results.value(QStringLiteral("restore_token")).toString();
        // Compares the mode that was asked for, not the user's wish: with the cursor wanted but
        // only hidden on offer this is false.
        m_stream.cursorIncluded = m_cursorMode == kCursorEmbedded;
        openRemote();
        break;
    }
    default:
        break;
    }
}

// The desktop ended the session itself. After ready() that is reported as closed(); during the
// setup it counts as a failure.
void PortalSession::onSessionClosed(const QDBusMessage &message)
{
    if (message.path() != m_sessionPath)
        return;
    const bool wasReady = m_step == Step::Ready;
    m_bus.disconnect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QDBusMessage)));
    // Cleared first, so that close(), when reached through fail(), does not send Close to a
    // session that no longer exists.
    m_sessionPath.clear();
    if (wasReady) {
        m_step = Step::Idle;
        emit closed();
    } else if (m_step != Step::Idle && m_step != Step::Failed) {
        fail(QString::fromLatin1(kNotAllowed) + QStringLiteral(" (the desktop ended the session)."));
    }
}

void PortalSession::fail(const QString &message)
{
    // Read before close(), which sets the step to Idle. A second failure after the first finds
    // Failed here and emits nothing.
    const Step was = m_step;
    close();
    // Set before the signal is emitted, so a slot may call start() again without its new step
    // being overwritten.
    m_step = Step::Failed;
    if (was != Step::Failed)
        emit failed(message);
}

// Can be called in any step, also repeatedly, as each part is undone only if it is there. Ending
// in Idle makes replies still on their way fail their step test.
void PortalSession::close()
{
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
        m_requestPath.clear();
    }
    if (!m_sessionPath.isEmpty()) {
        m_bus.disconnect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed(QDBusMessage)));
        // Sent without waiting for a reply. The Closed listener is already gone, so our own
        // closing does not come back as closed().
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(kService, m_sessionPath, kSession, QStringLiteral("Close")));
        m_sessionPath.clear();
    }
    if (m_stream.fd >= 0 && m_step != Step::Ready)
        ::close(m_stream.fd);
    m_stream.fd = -1;
    m_step = Step::Idle;
}

} // namespace qm
