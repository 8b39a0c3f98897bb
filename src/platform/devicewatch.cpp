/*
 * Compares text snapshots of the optical drives and raises changed() when one differs from the
 * last. Events from /dev and the mount table only restart a short settle timer, which then calls
 * check(); a repeating timer calls check() directly and catches changes that bring no event.
 */
#include "platform/devicewatch.h"

#include "platform/drives.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qm
{

namespace
{

// CDS_NO_DISC, CDS_TRAY_OPEN, CDS_DISC_OK, ... or -1 when the drive cannot be asked.
int discState(const QString &device)
{
    // O_NONBLOCK lets the open succeed on a drive without a disc, whose state is wanted too.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int state = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    ::close(fd);
    return state;
}

} // namespace

QString opticalSnapshot()
{
    QString text;
    for (const OpticalDrive &d : opticalDrives())
        text += d.device + QLatin1Char('|') + d.mountPoint + QLatin1Char('|') +
                QString::number(discState(d.device)) + QLatin1Char('\n');
    return text;
}

DeviceWatch::DeviceWatch(QObject *parent, std::function<QString()> snapshot, int pollMs)
    : QObject(parent), m_snapshot(std::move(snapshot))
{
    // The first look is the baseline, so drives already present raise nothing.
    m_last = m_snapshot();
    m_settle.setSingleShot(true);
    // Each event restarts the wait: events at 0, 100 and 200 ms lead to one look at about 500 ms.
    m_settle.setInterval(300);
    connect(&m_settle, &QTimer::timeout, this, &DeviceWatch::check);

    m_devWatch = new QFileSystemWatcher(this);
    m_devWatch->addPath(QStringLiteral("/dev"));
    connect(m_devWatch, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));

    // The kernel marks /proc/mounts as having an exceptional condition when the mount table changes.
    m_mountsFd = ::open("/proc/mounts", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd >= 0) {
        m_mountsNotifier = new QSocketNotifier(m_mountsFd, QSocketNotifier::Exception, this);
        connect(m_mountsNotifier, &QSocketNotifier::activated, this, [this] {
            // Reading the file to its end re-arms the notification.
            char buffer[4096];
            ::lseek(m_mountsFd, 0, SEEK_SET);
            while (::read(m_mountsFd, buffer, sizeof buffer) > 0) {
            }
            m_settle.start();
        });
    }

    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &DeviceWatch::check);
    m_poll.start();
}

DeviceWatch::~DeviceWatch()
{
    // Deleted by hand before the close; left to the QObject parent, the notifier would still be
    // watching a closed descriptor.
    delete m_mountsNotifier;
    if (m_mountsFd >= 0)
        ::close(m_mountsFd);
}

void DeviceWatch::check()
{
    const QString now = m_snapshot();
    if (now == m_last)
        return;
    // Stored before the signal, so a slot that calls check() does not raise the same change again.
    m_last = now;
    emit changed();
}

} // namespace qm
