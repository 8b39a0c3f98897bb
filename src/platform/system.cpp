/*
 * Answers questions about the machine from /proc and opens folders on the desktop. The process
 * queries walk the numeric folders of /proc, so their answers are snapshots: a process may end or
 * start during the walk, and entries that can no longer be read are passed over. The core count
 * and test mode are worked out anew at each call rather than taken from the stored start-up
 * values.
 */
#include "platform/system.h"

#include "core/coreuse.h"
#include "platform/startupstate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace qm
{

namespace
{

// argv[0] of a process, from its command line.
QString firstArgument(const QString &pid)
{
    QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = cmdline.read(4096);
    // Zero bytes separate the arguments: "ffmpeg\0-i\0a.avi\0" gives "ffmpeg". Kernel threads have
    // an empty command line and so an empty name, which sameProgramName() refuses.
    return QString::fromLocal8Bit(bytes.left(bytes.indexOf('\0')));
}

bool sameProgramName(const QString &candidate, const QString &wanted)
{
    if (candidate.isEmpty())
        return false;
    if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    // Lets a bare name match a full path: "/usr/bin/FFmpeg" matches "ffmpeg".
    return QFileInfo(candidate).fileName().compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

bool processRunningTest(const QString &nameOrPath)
{
    if (nameOrPath.isEmpty())
        return false;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.at(0).isDigit())
            continue;
        // The link of another user's process may be unreadable and then gives an empty text, which
        // leaves argv[0] to decide. The kernel adds " (deleted)" when the binary was removed or
        // replaced, and that would spoil the comparison.
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
        exe.remove(QStringLiteral(" (deleted)"));
        if (sameProgramName(exe, nameOrPath) || sameProgramName(firstArgument(pid), nameOrPath))
            return true;
    }
    return false;
}

QString cpuCount()
{
    return QString::number(offeredCoreCount(usableCoreCount()));
}

QString cpuNameFromInfo(const QString &cpuinfo)
{
    // x86 says "model name"; ARM kernels say "Processor" (capital P: "processor" is the index) or
    // "Hardware" instead.
    static const char *const keys[] = {"model name", "Processor", "cpu model", "Hardware"};
    const QStringList lines = cpuinfo.split(QLatin1Char('\n'));
    // Keys form the outer loop, so an earlier key wins wherever it stands in the text: "Hardware"
    // on the first line still loses to "model name" further down. A key with an empty value does
    // not end the search.
    for (const char *key : keys) {
        for (const QString &line : lines) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0 || line.left(colon).trimmed() != QLatin1String(key))
                continue;
            const QString value = line.mid(colon + 1).simplified();
            if (!value.isEmpty())
                return value;
        }
    }
    return QString();
}

QString cpuName()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return QString();
    return cpuNameFromInfo(QString::fromLocal8Bit(info.readAll()));
}

bool testMode()
{
    // Looks at the disk each time, so it follows the file and not setStartupTestMode().
    return QFile::exists(startupState().programFolder + QStringLiteral("testing.log"));
}

bool openInFileManager(const QString &path)
{
    const QFileInfo info(path);
    // A path that does not exist is treated like a file: its parent folder is opened.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QList<pid_t> liveGroupMembers(const QList<pid_t> &groups)
{
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skips ") " so that the state comes first: "4712 (a) b) S 4000 4711 ..." gives "S",
        // "4000", "4711", and fields[2] is the process group. Z and X mark dead processes.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields[0] == "Z" || fields[0] == "X")
            continue;
        if (groups.contains(pid_t(fields[2].toInt())))
            found << pid;
    }
    return found;
}

} // namespace qm
