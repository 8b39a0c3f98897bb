/*
 * Answers questions about drives from the file system, /dev and /proc/mounts, keeping no drive
 * state between calls. opticalDrives() goes from device to mount point, while volumeLabel() uses
 * the same table the other way, from a mounted folder back to its device, and reads the label from
 * the raw sectors. Failures come back as plain values, not as errors.
 */
#include "platform/drives.h"

#include "core/pathrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace qm
{

namespace
{

// Mount table lines: device, mount point (with "\040" for a blank and so on).
QString unescapeMount(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three octal digits after a backslash make one byte: in "My\040Disc" 040 is 32, a blank.
        // What does not parse is kept as it stands. Bytes are gathered before decoding so that
        // multi-byte characters stay whole.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromLocal8Bit(out);
}

QList<std::pair<QString, QString>> mounts()
{
    QList<std::pair<QString, QString>> result;
    QFile file(QStringLiteral("/proc/mounts"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            result.append({unescapeMount(fields[0]), unescapeMount(fields[1])});
    }
    return result;
}

} // namespace

qint64 driveFreeSpace(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    // Climbs to the nearest existing folder: for /data/new/out.avi with only /data present it
    // tries /data/new, then /data. The root is its own parent, which ends the climb.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return -1;
        info = QFileInfo(parent);
    }
    struct statvfs fs {
    };
    if (statvfs(QFile::encodeName(info.absoluteFilePath()).constData(), &fs) != 0)
        return -1;
    // f_bavail leaves out blocks reserved for root, and it counts in units of f_frsize.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

QList<OpticalDrive> opticalDrives()
{
    QList<OpticalDrive> drives;
    // Device nodes are listed only with QDir::System.
    const QStringList devices =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("sr*")}, QDir::System, QDir::Name);
    const auto table = mounts();
    for (const QString &name : devices) {
        OpticalDrive drive;
        drive.device = QStringLiteral("/dev/") + name;
        const QString real = QFileInfo(drive.device).canonicalFilePath();
        // The table may name the drive through a link, so resolved paths are compared too. With
        // several mounts the last one wins.
        for (const auto &[device, mountPoint] : table)
            if (device == drive.device || QFileInfo(device).canonicalFilePath() == real)
                drive.mountPoint = withTrailingSlash(mountPoint);
        drives << drive;
    }
    return drives;
}

QString volumeLabel(const QString &path)
{
    static const QString none = QStringLiteral("No CD Present");
    QString source = path;
    const QFileInfo info(path);
    if (info.isDir()) {
        // A mount point: read the device mounted there.
        source.clear();
        const QString folder = info.canonicalFilePath();
        // The last match is kept, since a later mount on the same folder covers the earlier one.
        for (const auto &[device, mountPoint] : mounts())
            if (QFileInfo(mountPoint).canonicalFilePath() == folder)
                source = device;
        if (source.isEmpty())
            return none;
    }
    QFile disc(source);
    // Descriptors start at sector 16, byte 32768; the loop then reads on one sector at a time.
    if (!disc.open(QIODevice::ReadOnly) || !disc.seek(16 * 2048))
        return none;
    // The primary volume descriptor: type 1, "CD001", the volume identifier at bytes 40 to 71.
    for (int sector = 16; sector < 32; ++sector) {
        const QByteArray descriptor = disc.read(2048);
        if (descriptor.size() < 72 || descriptor.mid(1, 5) != "CD001")
            return none;
        // A blank identifier gives an empty string, not the "No CD Present" text.
        if (uchar(descriptor[0]) == 1)
            return QString::fromLatin1(descriptor.mid(40, 32)).trimmed();
        // Type 255 closes the descriptor list.
        if (uchar(descriptor[0]) == 255)
            break;
    }
    return none;
}

} // namespace qm
