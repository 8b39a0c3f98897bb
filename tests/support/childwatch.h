#pragma once
// Watching the processes a test's scripts leave behind: a pid a script wrote to a file, and whether
// a process has ended.

#include <QString>

#include <sys/types.h>

#include <chrono>

namespace qmtest
{

// Waits (up to 10 s) for a script to write the pid file and reads it; 0 when it never did.
pid_t readPidFile(const QString &pidFile);

// Waits (up to limit) until the process has ended. A dead process that its new parent has not
// reaped yet counts as ended.
bool processGone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace qmtest
