#include "platform/singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm
{

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

QString SingleInstanceLock::lockFilePath(const QString &executableName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(executableName + QStringLiteral(".lock"));
    // The temp folder is shared by every user: the user id keeps one user's lock from refusing another.
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    return QDir(temp).filePath(QStringLiteral("%1-%2.lock").arg(executableName).arg(getuid()));
}

bool SingleInstanceLock::acquire(const QString &executableName)
{
    release();
    m_error.clear();
    m_heldElsewhere = false;
    const QByteArray path = QFile::encodeName(lockFilePath(executableName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open %1: %2")
                      .arg(QFile::decodeName(path), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_heldElsewhere = errno == EWOULDBLOCK;
        m_error = errno == EWOULDBLOCK
                      ? QStringLiteral("Another instance holds %1").arg(QFile::decodeName(path))
                      : QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    // The holder's process id, for people looking at the file.
    const QByteArray pid = QByteArray::number(getpid()) + '\n';
    if (ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0) {
        // not needed for the lock itself
    }
    m_fd = fd;
    return true;
}

void SingleInstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the only descriptor drops the lock
        m_fd = -1;
    }
}

} // namespace qm
