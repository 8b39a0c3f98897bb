/*
 * Opens its own read handle on a file in keep() and, when restore() finds the path gone, copies
 * everything from that handle into a new file there.
 */
#include "recorder/filekeeper.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace qm
{

bool FileKeeper::keep(const QString &path)
{
    release();
    m_path = path;
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

void FileKeeper::release()
{
    if (m_file.isOpen())
        m_file.close();
    m_restored = false;
}

bool FileKeeper::restore(QString *error)
{
    if (QFileInfo::exists(m_path))
        return true;
    if (!m_file.isOpen()) {
        *error = QStringLiteral("%1 is gone").arg(m_path);
        return false;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and puts it at the path only in commit(), so a failed
    // copy leaves no partial file there.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1 again: %2").arg(m_path, out.errorString());
        return false;
    }
    // Starts from the first byte wherever an earlier read left the handle, then copies in chunks
    // of 1 << 20 = 1048576 bytes.
    m_file.seek(0);
    while (!m_file.atEnd()) {
        const QByteArray chunk = m_file.read(1 << 20);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            *error = QStringLiteral("cannot write %1 again: %2").arg(m_path, out.errorString());
            return false;
        }
    }
    if (!out.commit()) {
        *error = QStringLiteral("cannot write %1 again: %2").arg(m_path, out.errorString());
        return false;
    }
    m_restored = true;
    return true;
}

} // namespace qm
