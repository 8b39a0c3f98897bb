/*
 * Answers questions about files and folders straight from the file system and hands out output
 * names that are held by a real, empty file. The claim calls form a chain: claimFreeName creates
 * the file and records its device and inode, stillClaimed compares that pair with what now lies at
 * the path, and releaseClaim and moveIntoClaim act only when it matches. No state is kept between
 * calls; a claim lives entirely in the ClaimedFile the caller holds.
 */
#include "platform/files.h"

#include "core/pathrules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <cstring>

namespace qm
{

qint64 fileSize(const QString &path)
{
    // A folder also gives 0, and a link is followed to the file it points at.
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString fileSizeText(const QString &path)
{
    return sizeText(fileSize(path));
}

namespace
{

// True when the open file's flags (from /proc/<pid>/fdinfo/<fd>) include write access.
bool openForWriting(const QString &fdinfoPath)
{
    QFile info(fdinfoPath);
    if (!info.open(QIODevice::ReadOnly))
        return true; // cannot tell: count it as held
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("flags:"))
            continue;
        bool ok = false;
        // The kernel prints the flags in octal, and the lowest two bits hold the access mode:
        // "0100001" gives 1, write only, while "0100000" gives 0, read only.
        const uint flags = line.mid(6).trimmed().toUInt(&ok, 8);
        return !ok || (flags & 3u) != 0; // O_WRONLY or O_RDWR
    }
    return true;
}

} // namespace

// Walks the open descriptors of each other process in /proc and stops at the first one that has
// this file open for writing. Processes whose descriptors cannot be listed are passed over, so a
// false result covers only those that can be seen.
bool fileLocked(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    // The descriptor links in /proc show resolved paths, so a path through a symbolic link would
    // match nothing unless resolved first.
    const QByteArray target = QFile::encodeName(info.canonicalFilePath());
    const pid_t self = getpid();
    DIR *proc = opendir("/proc");
    if (!proc)
        return false;
    bool held = false;
    while (!held) {
        const dirent *process = readdir(proc);
        if (!process)
            break;
        const char *pid = process->d_name;
        if (*pid < '0' || *pid > '9' || atoi(pid) == self)
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + pid + "/fd/";
        DIR *fds = opendir(fdFolder.constData());
        if (!fds)
            continue; // gone, or not ours to see
        while (const dirent *fd = readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char link[PATH_MAX];
            const ssize_t n = readlink((fdFolder + fd->d_name).constData(), link, sizeof link);
            // readlink adds no terminating zero, so the lengths are compared first and then
            // exactly that many bytes.
            if (n != target.size() || memcmp(link, target.constData(), size_t(n)) != 0)
                continue;
            if (openForWriting(QStringLiteral("/proc/%1/fdinfo/%2")
                                   .arg(QString::fromLatin1(pid), QString::fromLatin1(fd->d_name)))) {
                held = true;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return held;
}

int deleteMatching(const QString &folder, const QString &mask)
{
    QDir dir(withTrailingSlash(folder));
    const QStringList names = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System);
    int deleted = 0;
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        if (info.isDir())
            continue; // a link to a folder is not a plain file
        if (QFile::remove(info.filePath()))
            ++deleted;
    }
    return deleted;
}

qint64 folderSize(const QString &folder, bool recursive)
{
    qint64 total = 0;
    const QDir dir(folder);
    // Hidden files count towards the sum, links to files do not.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &f : files)
        total += f.size();
    if (!recursive)
        return total;
    const QFileInfoList subfolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &sub : subfolders)
        if (!sub.fileName().startsWith(QLatin1Char('.')))
            total += folderSize(sub.filePath(), true);
    return total;
}

FolderAccess folderAccess(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return FolderAccess::Missing;
    const QByteArray local = QFile::encodeName(folder);
    // Making a file in a folder takes both write and search permission on it.
    return ::access(local.constData(), W_OK | X_OK) == 0 ? FolderAccess::Writable : FolderAccess::NotWritable;
}

namespace
{

// Climbs from the path to the first folder that exists: for "/mnt/a/new/x.avi" with only "/mnt/a"
// present, it asks "/mnt/a". The root is its own parent, which ends the climb.
bool deviceOf(const QString &path, dev_t *device)
{
    QString p = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    struct stat st {
    };
    while (::stat(QFile::encodeName(p).constData(), &st) != 0) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            return false;
        p = parent;
    }
    *device = st.st_dev;
    return true;
}

} // namespace

bool sameDrive(const QString &a, const QString &b)
{
    dev_t da = 0, db = 0;
    return deviceOf(a, &da) && deviceOf(b, &db) && da == db;
}

bool createExclusive(const QString &path, ClaimedFile *made, QString *error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {
    };
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (made) {
        made->path = path;
        made->device = known ? quint64(st.st_dev) : 0;
        made->inode = known ? quint64(st.st_ino) : 0;
    }
    return true;
}

ClaimedFile claimFreeName(const QString &path, bool threeDigits, bool fourDigits, QString *error)
{
    ClaimedFile claim;
    // The name is tested by creating it, so claim is filled only by a creation that succeeded and
    // otherwise keeps its empty path.
    claimNextFreeName(path, threeDigits, fourDigits, pathTaken,
                      [&](const QString &name) { return createExclusive(name, &claim, error); });
    return claim;
}

bool stillClaimed(const ClaimedFile &claim)
{
    struct stat st {
    };
    // lstat does not follow links, so a link put at the path fails the regular file test even when
    // it leads to the claimed file.
    return claim.claimed() && ::lstat(QFile::encodeName(claim.path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && quint64(st.st_dev) == claim.device && quint64(st.st_ino) == claim.inode;
}

bool releaseClaim(const ClaimedFile &claim)
{
    return stillClaimed(claim) && QFile::remove(claim.path);
}

bool moveIntoClaim(const QString &from, const ClaimedFile &claim)
{
    if (!stillClaimed(claim))
        return false;
    // The rename replaces the claimed file in one step. The path then holds the inode of from, so
    // stillClaimed turns false and releaseClaim no longer deletes the result.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(claim.path).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another drive: the bytes go into the claimed file itself, then the piece goes.
    QFile in(from), out(claim.path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (out.write(block) != block.size())
            return false;
    // An empty block means either the end or a read error, so the error is checked before the copy
    // counts as whole. The source is removed only after the output has closed without error.
    if (in.error() != QFileDevice::NoError || !out.flush())
        return false;
    out.close();
    return out.error() == QFileDevice::NoError && QFile::remove(from);
}

} // namespace qm
