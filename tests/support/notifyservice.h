#pragma once
// A stand-in desktop notification service for tests: a private D-Bus daemon of the test's own and,
// on it, an object that answers org.freedesktop.Notifications.Notify and keeps what it was sent.
// Nothing reaches the real desktop.
//
//   qmtest::NotifyService service;
//   ASSERT_TRUE(service.start(&error));
//   notifier.setBusAddress(service.address());
//   ASSERT_TRUE(qmtest::waitFor([&] { return service.received().size() == 1; }, 10s));

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace qmtest
{

struct ReceivedNotice {
    QString appName, icon, summary, body;
    QVariantMap hints;
};

class NotifyService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotifyService();
    ~NotifyService() override;

    // Starts the private bus and registers the service on it. False, with why, when not.
    bool start(QString *error);
    QString address() const { return m_address; }
    const QList<ReceivedNotice> &received() const { return m_received; }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    QStringList GetCapabilities();

private:
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_connection;
    QList<ReceivedNotice> m_received;
};

} // namespace qmtest
