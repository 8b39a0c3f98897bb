#pragma once
// One instance per executable name: an exclusive flock on "<name>.lock" in $XDG_RUNTIME_DIR (else
// "<name>-<uid>.lock" in the temp folder). The system drops the lock when the process ends in any
// way, so a crashed instance never blocks the next start. A copy under another file name takes
// another lock.

#include <QString>

namespace qm
{

class SingleInstanceLock
{
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // The lock file for an executable name (no folder).
    static QString lockFilePath(const QString &executableName);

    // True when this is now the only instance. The lock is held until release() or destruction (and
    // is not inherited by the tools the program starts). False when another process holds it, or
    // when the lock file cannot be opened (error() says why).
    bool acquire(const QString &executableName);
    void release();
    bool held() const { return m_fd >= 0; }
    // After a failed acquire(): true when another process holds the lock (the program runs), false
    // when the lock file could not be used at all.
    bool heldElsewhere() const { return m_heldElsewhere; }
    const QString &error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
    QString m_error;
};

} // namespace qm
