/*
 * Brings up a private desktop for screen-sharing tests: its own session bus, PipeWire,
 * WirePlumber, xdg-desktop-portal and a ScreenCast backend inside this process that answers from
 * plain fields instead of a dialog. start() launches the parts in dependency order and waits until
 * each can be reached; stop() takes them down with the bus last. The parts meet through one folder
 * and through environment variables that the child processes inherit. Portal requests reach the
 * backend as slot calls over a second bus connection, so they need the event loop of the thread it
 * lives in.
 */
#include "portaldesktop.h"

#include "testenv.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <atomic>

using namespace std::chrono_literals;

namespace
{

// Travels as the D-Bus structure (ua{sv}). The operators below must write and read the members in
// this same order, because the order is the wire signature.
struct StreamEntry {
    uint node = 0;
    QVariantMap props;
};
struct StreamSize {
    int width = 0, height = 0;
};
// Travels as (suv): the variant lets the backend keep data of its own choosing, here a string.
struct RestoreData {
    QString vendor;
    uint version = 0;
    QDBusVariant data;
};

} // namespace

// The metatype macro has to stand at global scope, which is why the unnamed namespace closes and
// opens again around it. QVariant::fromValue below depends on these declarations.
Q_DECLARE_METATYPE(StreamEntry)
Q_DECLARE_METATYPE(StreamSize)
Q_DECLARE_METATYPE(RestoreData)

namespace
{

QDBusArgument &operator<<(QDBusArgument &a, const StreamEntry &e)
{
    a.beginStructure();
    a << e.node << e.props;
    a.endStructure();
    return a;
}
// The backend just sends stream entries, but qDBusRegisterMetaType needs both directions to
// compile.
const QDBusArgument &operator>>(const QDBusArgument &a, StreamEntry &e)
{
    a.beginStructure();
    a >> e.node >> e.props;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const StreamSize &s)
{
    a.beginStructure();
    a << s.width << s.height;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, StreamSize &s)
{
    a.beginStructure();
    a >> s.width >> s.height;
    a.endStructure();
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const RestoreData &r)
{
    a.beginStructure();
    a << r.vendor << r.version << r.data;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, RestoreData &r)
{
    a.beginStructure();
    a >> r.vendor >> r.version >> r.data;
    a.endStructure();
    return a;
}

// Qt keeps bus connections by name for the whole process, and connecting under a name in use
// returns the old connection. Counting up gives each desktop its own: a full one takes 1 and 2, so
// the next one's application connection is 3 and goes to the new bus.
std::atomic<int> connectionCounter{0};

} // namespace

namespace qmtest
{

// Registration must come before any of these types is marshalled. The list is a type of its own to
// Qt and is registered besides its element, since "streams" is sent as a list.
ScreenCastBackend::ScreenCastBackend(QObject *parent) : QObject(parent)
{
    qDBusRegisterMetaType<StreamEntry>();
    qDBusRegisterMetaType<QList<StreamEntry>>();
    qDBusRegisterMetaType<StreamSize>();
    qDBusRegisterMetaType<RestoreData>();
}

// Qt sends the return value first and the non-const reference after it, which gives the reply a
// response code and a results map. Code 0 means success.
uint ScreenCastBackend::CreateSession(const QDBusObjectPath &, const QDBusObjectPath &, const QString &,
                                      const QVariantMap &, QVariantMap &results)
{
    results.clear();
    return 0;
}

uint ScreenCastBackend::SelectSources(const QDBusObjectPath &, const QDBusObjectPath &, const QString &,
                                      const QVariantMap &options, QVariantMap &results)
{
    QVariantMap seen = options;
    if (options.contains(QStringLiteral("restore_data"))) {
        // A structure inside a variant arrives still marshalled, as a QDBusArgument, so it is cast
        // here. It is then flattened to text that tests can compare, such as
        // "quillmoortest/1/monitor-1".
        const RestoreData r =
            qdbus_cast<RestoreData>(options.value(QStringLiteral("restore_data")).value<QDBusArgument>());
        seen.insert(QStringLiteral("restore_data"),
                    QStringLiteral("%1/%2/%3").arg(r.vendor).arg(r.version).arg(r.data.variant().toString()));
    }
    selections << seen;
    results.clear();
    return 0;
}

uint ScreenCastBackend::Start(const QDBusObjectPath &, const QDBusObjectPath &, const QString &,
                              const QString &, const QVariantMap &, QVariantMap &results)
{
    // Refused starts count too, and the count is raised before it goes into the token below: the
    // first start after a reset to 0 hands out "monitor-1".
    ++starts;
    results.clear();
    // A non-zero answer goes back as the response code with empty results, so no stream or token
    // accompanies a refusal.
    if (startAnswer != 0)
        return startAnswer;
    StreamEntry entry;
    entry.node = node;
    entry.props.insert(QStringLiteral("size"), QVariant::fromValue(StreamSize{size.width(), size.height()}));
    // The explicit uint matters: a plain int would be sent with signature i instead of u.
    entry.props.insert(QStringLiteral("source_type"), uint(1));
    results.insert(QStringLiteral("streams"), QVariant::fromValue(QList<StreamEntry>{entry}));
    results.insert(QStringLiteral("persist_mode"), uint(2));
    results.insert(QStringLiteral("restore_data"),
                   QVariant::fromValue(RestoreData{QStringLiteral("quillmoortest"), 1,
                                                   QDBusVariant(QStringLiteral("monitor-%1").arg(starts))}));
    return 0;
}

PortalDesktop::~PortalDesktop()
{
    stop();
}

// The process is stored in the caller's member before it starts, so stop() finds it whatever
// happens next. True means that the program was launched, not that it is ready; start() waits for
// readiness separately.
bool PortalDesktop::startProcess(std::unique_ptr<QProcess> &process, const QString &program,
                                 const QStringList &args, QString *error)
{
    process = std::make_unique<QProcess>();
    // The desktop's services keep their state (WirePlumber's, the portal's) in its own folder, never
    // in the real home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir + QStringLiteral("home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir + QStringLiteral("state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir + QStringLiteral("cache"));
    // Without these two variables the services do not pick up the display of the session running
    // the tests.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(m_dir + QFileInfo(program).fileName() + QStringLiteral(".log"));
    process->start(program, args);
    if (!process->waitForStarted(10000)) {
        *error = program + QStringLiteral(" does not start: ") + process->errorString();
        return false;
    }
    return true;
}

// On failure *error is set and the parts already running are left for stop() or the destructor to
// end.
bool PortalDesktop::start(Parts parts, QString *error)
{
    m_dir = newDir(QStringLiteral("desktop"));
    const QString services = m_dir + QStringLiteral("services/");
    const QString portals = m_dir + QStringLiteral("portals/");
    QDir().mkpath(services);
    QDir().mkpath(portals);
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // Only the permission store can be started by the bus: no portal or desktop service of the
    // machine's own comes up by accident.
    write(services + QStringLiteral("org.freedesktop.impl.portal.PermissionStore.service"),
          "[D-BUS Service]\nName=org.freedesktop.impl.portal.PermissionStore\n"
          "Exec=/usr/libexec/xdg-permission-store\n");
    // UseIn matches XDG_CURRENT_DESKTOP set below, and DBusName matches the name the backend
    // registers. All must change together, or the portal will not find the backend.
    write(portals + QStringLiteral("quillmoortest.portal"),
          "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.quillmoortest\n"
          "Interfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=QuillmoorTest\n");
    const QString socket = m_dir + QStringLiteral("bus");
    write(m_dir + QStringLiteral("bus.conf"),
          QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                         "<servicedir>%2</servicedir>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
              .arg(socket, services)
              .toUtf8());

    // Every part, and this program's PipeWire clients, meet in the desktop's own folder.
    m_address = QStringLiteral("unix:path=") + socket;
    // Set in this process because its own PipeWire clients need them as well, and before the first
    // startProcess(), which copies the environment. chopped(1) drops the trailing slash of the
    // folder.
    qputenv("PIPEWIRE_RUNTIME_DIR", m_dir.chopped(1).toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "QuillmoorTest");
    qputenv("XDG_DESKTOP_PORTAL_DIR", portals.chopped(1).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    qputenv("GIO_USE_VFS", "local");
    qputenv("GSETTINGS_BACKEND", "memory");
    qunsetenv("PIPEWIRE_REMOTE");

    // With --nofork the daemon stays the direct child of QProcess, so stop() can terminate it.
    if (!startProcess(m_bus, QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"),
                       QStringLiteral("--config-file=") + m_dir + QStringLiteral("bus.conf")},
                      error))
        return false;
    if (!waitFor([&] { return QFile::exists(socket); }, 20s)) {
        *error = QStringLiteral("the private D-Bus did not come up");
        return false;
    }
    m_appName = QStringLiteral("qmtest-app-%1").arg(++connectionCounter);
    QDBusConnection app = QDBusConnection::connectToBus(m_address, m_appName);
    if (!app.isConnected()) {
        *error = QStringLiteral("cannot connect to the private D-Bus: ") + app.lastError().message();
        return false;
    }
    // No service file offers the portal on this bus, so a request for it finds no owner and cannot
    // start one.
    if (parts == Parts::BusOnly)
        return true;

    if (!startProcess(m_pipewire, QStringLiteral("pipewire"), {}, error))
        return false;
    if (!waitFor([&] { return QFile::exists(m_dir + QStringLiteral("pipewire-0")); }, 20s)) {
        *error = QStringLiteral("PipeWire did not come up");
        return false;
    }
    if (!startProcess(m_wireplumber, QStringLiteral("wireplumber"), {}, error))
        return false;
    // Unlike PipeWire, WirePlumber is not recognised by a socket file here; it counts as up once
    // it is listed among PipeWire's clients.
    const bool managed = waitFor(
        [&] {
            return runTool(QStringLiteral("pw-cli"), {QStringLiteral("ls"), QStringLiteral("Client")},
                           nullptr, 5000)
                .contains(QStringLiteral("WirePlumber"));
        },
        20s);
    if (!managed) {
        *error = QStringLiteral("WirePlumber did not come up");
        return false;
    }

    // Without the full set the .portal file still names the backend, but nobody owns that name on
    // the bus.
    if (parts == Parts::Full) {
        m_backendName = QStringLiteral("qmtest-backend-%1").arg(++connectionCounter);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_backendName);
        m_backend = std::make_unique<ScreenCastBackend>();
        // The object is exported before the name is claimed, so whoever sees the name can already
        // call it. Properties are exported too, since a portal reads a backend's abilities from
        // them.
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_backend.get(),
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
            !bus.registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.quillmoortest"))) {
            *error = QStringLiteral("the test backend cannot register: ") + bus.lastError().message();
            return false;
        }
    }
    if (!startProcess(m_portal, QStringLiteral("/usr/libexec/xdg-desktop-portal"), {QStringLiteral("-r")},
                      error))
        return false;
    if (!waitFor(
            [&] {
                return app.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"));
            },
            20s)) {
        *error = QStringLiteral("xdg-desktop-portal did not come up");
        return false;
    }
    return true;
}

// Works on a desktop that came up in part and can be called again, because missing parts are
// skipped and handles are cleared. The services end before the bus they talk over; each gets five
// seconds to finish before it is killed.
void PortalDesktop::stop()
{
    for (auto *p : {&m_portal, &m_wireplumber, &m_pipewire}) {
        if (*p && (*p)->state() != QProcess::NotRunning) {
            (*p)->terminate();
            if (!(*p)->waitForFinished(5000)) {
                (*p)->kill();
                (*p)->waitForFinished(5000);
            }
        }
        p->reset();
    }
    // The connection goes before the backend object, so no portal call can be delivered to a
    // deleted object.
    if (!m_backendName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_backendName);
        m_backendName.clear();
    }
    m_backend.reset();
    if (!m_appName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_appName);
        m_appName.clear();
    }
    if (m_bus && m_bus->state() != QProcess::NotRunning) {
        m_bus->terminate();
        if (!m_bus->waitForFinished(5000)) {
            m_bus->kill();
            m_bus->waitForFinished(5000);
        }
    }
    m_bus.reset();
}

// Looks up the connection that start() opened under this name. Before start() and after stop() the
// name is empty and the result is not connected.
QDBusConnection PortalDesktop::appBus() const
{
    return QDBusConnection(m_appName);
}

} // namespace qmtest
