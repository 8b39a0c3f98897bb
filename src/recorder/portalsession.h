#pragma once
// A screen-sharing session with the desktop portal (org.freedesktop.portal.ScreenCast): the desktop
// shows its own dialog where the user picks a monitor or a window, and hands over a PipeWire
// connection and the node of the chosen stream. The steps are CreateSession, SelectSources, Start and
// OpenPipeWireRemote; each of the first three answers through the Response signal of its request
// object. With persist mode 2 the desktop gives a restore token, sent again next time so that it asks
// only once.
//
// Main thread only. Every start() ends in ready() or failed(); after ready() the session stays open
// until close() (or the object goes), and closed() says that the desktop ended it first.

#include <QDBusConnection>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace qm
{

struct PortalOptions {
    bool includeCursor = false;
    QString restoreToken; // from the last session the desktop allowed; empty the first time
};

struct PortalStream {
    int fd = -1;                 // the PipeWire connection; the receiver owns it
    quint32 node = 0;            // the stream's PipeWire node
    QSize size;                  // as the desktop announced it; may be empty
    QString restoreToken;        // to send next time; empty when the desktop gave none
    bool cursorIncluded = false; // the desktop draws the cursor into the pictures
};

// The texts of the portal's failures.
inline constexpr char kNotAllowed[] = "The desktop did not allow screen recording";
inline constexpr char kNoPortal[] = "Screen recording on this Wayland desktop needs the desktop portal "
                                    "(xdg-desktop-portal), which is not running.";
inline constexpr char kNoScreenCast[] =
    "The desktop portal offers no screen recording here: install the portal backend of your desktop "
    "(for example xdg-desktop-portal-gnome, -kde or -wlr).";

class PortalSession : public QObject
{
    Q_OBJECT
public:
    explicit PortalSession(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                           QObject *parent = nullptr);
    ~PortalSession() override;

    void start(const PortalOptions &options);
    // Ends the session (the desktop stops sharing). Safe to call at any time.
    void close();
    bool isOpen() const { return !m_sessionPath.isEmpty(); }

signals:
    void ready(const qm::PortalStream &stream);
    void failed(const QString &message);
    // The desktop ended an open session (after ready()).
    void closed();

private slots:
    void onResponse(const QDBusMessage &message);
    void onSessionClosed(const QDBusMessage &message);

private:
    enum class Step { Idle, Properties, CreateSession, SelectSources, Start, OpenRemote, Ready, Failed };
    void askProperties();
    void createSession();
    void selectSources();
    void startSharing();
    void openRemote();
    // Calls a portal method that answers through a request object; the answer comes to onResponse.
    void callWithRequest(const QString &method, const QVariantList &arguments, QVariantMap options);
    void fail(const QString &message);
    QString senderPart() const;

    QDBusConnection m_bus;
    PortalOptions m_options;
    Step m_step = Step::Idle;
    QString m_requestPath;
    QString m_sessionPath;
    quint32 m_version = 0;
    quint32 m_sourceTypes = 0;
    quint32 m_cursorModes = 0;
    quint32 m_cursorMode = 0;
    PortalStream m_stream;
    int m_counter = 0;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::PortalStream)
