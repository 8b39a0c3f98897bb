#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), as every Linux desktop shows them.
//
//   DesktopNotifier notifier;
//   notifier.notify(QStringLiteral("Done"), QStringLiteral("/home/me/Trip.avi"));
//
// Main thread only. A desktop without the service (or without a session bus) shows nothing; the
// call never blocks the window.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

namespace qm
{

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // busAddress: a bus to use instead of the session bus (tests bring a private one).
    explicit DesktopNotifier(QObject *parent = nullptr, const QString &busAddress = {});
    ~DesktopNotifier() override;

    // Sends the notification. False when no bus could be reached; the service's answer arrives
    // later (answered() with its id, or failed()).
    bool notify(const QString &summary, const QString &body);

    // The application name, icon and desktop entry the notifications carry.
    static constexpr char kAppName[] = "Quillmoor";
    static constexpr char kIconName[] = "quillmoor";

signals:
    void answered(uint id);
    void failed(const QString &error);

private:
    QString m_connectionName;
};

// The end of a window's runs told to the desktop: the window starts the clock when a run starts and
// reports its end; a run longer than ten seconds that ends while the window is hidden or minimised
// becomes a notification saying "Done" or "Failed!" with the file.
class RunEndNotifier : public QObject
{
    Q_OBJECT
public:
    explicit RunEndNotifier(QObject *parent = nullptr);
    ~RunEndNotifier() override;

    void runStarted();
    // Whether the run that ends now is worth a notification (core/runnotice.h).
    bool wanted(bool windowHidden) const;
    // Sends the notification for the run's end. False when no notification service could be reached.
    bool send(bool ok, const QString &file);
    // wanted() and send() in one: true when a notification went out.
    bool runEnded(bool windowHidden, bool ok, const QString &file);

    // Tests: another limit than ten seconds, a private bus.
    void setLimitMs(qint64 ms) { m_limitMs = ms; }
    void setBusAddress(const QString &address);
    DesktopNotifier &notifier();

private:
    QElapsedTimer m_clock;
    qint64 m_limitMs;
    QString m_busAddress;
    DesktopNotifier *m_notifier = nullptr;
};

} // namespace qm
