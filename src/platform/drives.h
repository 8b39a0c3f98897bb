#pragma once
// Drives: free space for the free-space checks, the optical drives and their volume labels.

#include <QList>
#include <QString>

namespace qm
{

// Bytes free to the caller on the file system that holds path (the path itself need not exist yet:
// its nearest existing folder is asked). -1 when no file system can be asked.
qint64 driveFreeSpace(const QString &path);

struct OpticalDrive {
    QString device;     // "/dev/sr0"
    QString mountPoint; // where it is mounted, ending with "/"; empty when not mounted
};
// The optical drives (/dev/sr*), in device order.
QList<OpticalDrive> opticalDrives();

// The label of a disc: path may be a device ("/dev/sr0"), a disc image file, or a folder where a disc
// is mounted. The ISO 9660 volume identifier, trimmed; "No CD Present" when none can be read.
QString volumeLabel(const QString &path);

} // namespace qm
