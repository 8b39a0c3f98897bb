#pragma once
// Facts about the machine and its processes: processor count and name, whether a program runs,
// test mode, and showing a folder in the desktop's file manager.

#include <QList>
#include <QString>

#include <sys/types.h>

namespace qm
{

// The processes that still run (not the dead ones waiting to be reaped) whose process group is one
// of groups.
QList<pid_t> liveGroupMembers(const QList<pid_t> &groups);

// True when a process runs whose executable has this name ("ffmpeg") or this full path, compared
// without regard to case. Processes of other users are seen as far as /proc shows them.
bool processRunningTest(const QString &nameOrPath);

// The number of cores the program may use as text, "1" to "6" (more give "6").
QString cpuCount();
// The processor's name as /proc/cpuinfo gives it ("model name"), empty when it does not say.
QString cpuName();
// The same, read from a cpuinfo text (for tests and other machines' reports).
QString cpuNameFromInfo(const QString &cpuinfo);

// True when a file "testing.log" exists in the program folder now.
bool testMode();

// Shows the folder (or the file's folder) in the desktop's file manager. False when none could be
// started. Main thread only.
bool openInFileManager(const QString &path);

} // namespace qm
