#pragma once
// A StatusNotifierItem host for tests, on a private bus: it answers as org.kde.StatusNotifierWatcher
// (with a host registered, so Qt puts its tray icon there), keeps the items that register, and sends
// them the requests a tray sends on a click: Activate and ContextMenu.
//
//   qmtest::NotifyService bus;  bus.start(&error);   // the private bus (and a notification service)
//   qmtest::TrayHost tray;      tray.start(bus.address(), &error);
//   waitFor([&] { return !tray.items().isEmpty(); }, 20s);
//   tray.activate(0, 0);
//
// Main thread only; the program under test runs in another process.

#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace qmtest
{

class TrayHost : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    TrayHost();
    ~TrayHost() override;

    bool start(const QString &busAddress, QString *error);
    // The registered items as "<bus name><object path>".
    QStringList items() const { return m_items; }
    // An item whose program has ended: requests go to the next one.
    void forgetItem(const QString &item) { m_items.removeAll(item); }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The requests to the first registered item, as a tray sends them at a screen point. The
    // answer is waited for (false with why when it is an error).
    bool activate(int x, int y, QString *error);
    bool contextMenu(int x, int y, QString *error);

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    bool request(const QString &method, int x, int y, QString *error);
    QString m_connection;
    QStringList m_items;
};

} // namespace qmtest
