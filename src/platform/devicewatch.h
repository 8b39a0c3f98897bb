#pragma once
// The device watch: tells when an optical drive, its disc or its mount changes, so the ripper can
// look at its drives again. It watches /dev (drives that come and go), /proc/mounts (discs mounted
// and unmounted; the kernel flags that file when the table changes) and asks each /dev/sr* drive
// for its disc state every few seconds (a disc put in that nobody mounts). changed() is raised once
// per change, never for a look that finds everything as it was.
//
//   qm::DeviceWatch watch;
//   connect(&watch, &qm::DeviceWatch::changed, this, &TDvdForm::RefreshDrives);
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;
class QSocketNotifier;

namespace qm
{

// What the watch compares: the optical drives, their mount lines and their disc states, as one text.
QString opticalSnapshot();

class DeviceWatch : public QObject
{
    Q_OBJECT
public:
    // snapshot: what is compared (tests pass their own); pollMs: how often the drives are asked.
    explicit DeviceWatch(QObject *parent = nullptr, std::function<QString()> snapshot = opticalSnapshot,
                         int pollMs = 2000);
    ~DeviceWatch() override;

    // Looks now; raises changed() when the snapshot differs from the last one.
    void check();

signals:
    void changed();

private:
    std::function<QString()> m_snapshot;
    QString m_last;
    QTimer m_poll;
    QTimer m_settle; // events come in bursts: look once they have settled
    QFileSystemWatcher *m_devWatch = nullptr;
    QSocketNotifier *m_mountsNotifier = nullptr;
    int m_mountsFd = -1;
};

} // namespace qm
