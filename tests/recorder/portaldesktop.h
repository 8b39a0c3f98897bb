#pragma once
// A private desktop for the recorder's Wayland path: a session D-Bus of its own, a real PipeWire with
// WirePlumber, the real xdg-desktop-portal front end, and a ScreenCast backend of the test's own
// (registered through a .portal file in XDG_DESKTOP_PORTAL_DIR, picked by XDG_CURRENT_DESKTOP). The
// backend answers as a desktop's dialog would, as the test sets it: the node of the test's screen,
// a cancel or a failure. Everything lives in the test's runtime folder and ends with the object.
//
// TestScreen is the desktop's "screen": a PipeWire video source that sends a plain coloured picture
// at a steady rate, or only now and then as a desktop does when little changes.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

namespace qmtest
{

// The test backend of org.freedesktop.impl.portal.ScreenCast.
class ScreenCastBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
public:
    explicit ScreenCastBackend(QObject *parent = nullptr);

    uint availableSourceTypes() const { return 3; }
    uint availableCursorModes() const { return cursorModes; }
    uint version() const { return 4; }

    // How the "dialog" answers Start: 0 shared, 1 cancelled by the user, 2 failed.
    uint startAnswer = 0;
    uint cursorModes = 3; // hidden and embedded
    quint32 node = 0;
    QSize size;
    // What the front end passed to SelectSources, one map per call (restore_data as its private
    // text, "vendor/version/data").
    QList<QVariantMap> selections;
    int starts = 0;

public slots:
    uint CreateSession(const QDBusObjectPath &handle, const QDBusObjectPath &session, const QString &appId,
                       const QVariantMap &options, QVariantMap &results);
    uint SelectSources(const QDBusObjectPath &handle, const QDBusObjectPath &session, const QString &appId,
                       const QVariantMap &options, QVariantMap &results);
    uint Start(const QDBusObjectPath &handle, const QDBusObjectPath &session, const QString &appId,
               const QString &parentWindow, const QVariantMap &options, QVariantMap &results);
};

class PortalDesktop
{
public:
    enum class Parts { BusOnly, PortalWithoutBackend, Full };
    PortalDesktop() = default;
    ~PortalDesktop();
    PortalDesktop(const PortalDesktop &) = delete;
    PortalDesktop &operator=(const PortalDesktop &) = delete;

    // Starts the parts; false with why (the logs of what failed) when something did not come up.
    bool start(Parts parts, QString *error);
    void stop();

    // The program's connection to the private bus.
    QDBusConnection appBus() const;
    ScreenCastBackend *backend() const { return m_backend.get(); }
    QString address() const { return m_address; }

private:
    bool startProcess(std::unique_ptr<QProcess> &process, const QString &program, const QStringList &args,
                      QString *error);

    QString m_dir;
    QString m_address;
    QString m_appName, m_backendName;
    std::unique_ptr<QProcess> m_bus, m_pipewire, m_wireplumber, m_portal;
    std::unique_ptr<ScreenCastBackend> m_backend;
};

// A PipeWire video source of the given picture size and pixel format (an spa video format number;
// 0: BGRx), filled with one colour. It sends a picture every intervalMs.
class TestScreen
{
public:
    struct Options {
        int width = 160;
        int height = 120;
        uint32_t format = 0;
        int intervalMs = 40;
        uint8_t red = 200, green = 40, blue = 90;
        bool movingBar = false; // a white bar that moves one step per picture
    };
    TestScreen();
    ~TestScreen();
    TestScreen(const TestScreen &) = delete;
    TestScreen &operator=(const TestScreen &) = delete;

    // Connects to the PipeWire of XDG_RUNTIME_DIR and waits until the node is there.
    bool start(const Options &options, QString *error);
    // Removes the source (as a closed window or an unplugged monitor does).
    void stop();
    quint32 node() const;
    int64_t picturesSent() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace qmtest
