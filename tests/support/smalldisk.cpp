/*
 * Mounts a tmpfs of a set size on a new folder and fills part of it, so that a test can run out of
 * space; the destructor unmounts it.
 */
#include "smalldisk.h"

#include "testenv.h"

#include <QDir>

namespace qmtest
{

SmallDisk::SmallDisk(int totalMb, int takenMb) : m_folder(newDir(QStringLiteral("small-disk")))
{
    int rc = -1;
    const QString said =
        runTool(QStringLiteral("mount"),
                {"-t", "tmpfs", "-o", QStringLiteral("size=%1m").arg(totalMb), "tmpfs", m_folder}, &rc);
    if (rc != 0) {
        m_why = QStringLiteral("a tmpfs cannot be mounted here (the test needs root): ") + said;
        return;
    }
    // Set before the filler is made, so the destructor unmounts the disk even when that step
    // fails.
    m_mounted = true;
    runTool(QStringLiteral("fallocate"), {"-l", QStringLiteral("%1M").arg(takenMb), m_folder + "filler"},
            &rc);
    if (rc != 0)
        m_why = QStringLiteral("the filler could not be made");
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        runTool(QStringLiteral("umount"), {m_folder});
}

QStringList SmallDisk::leftovers() const
{
    // Hidden files are listed too, so temporary files with a leading dot show up.
    QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral("filler"));
    return names;
}

} // namespace qmtest
