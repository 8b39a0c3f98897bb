#pragma once
// Starting a tool as a child that does not outlive the program. The child runs in a process group of
// its own, with standard input from /dev/null, standard output and standard error into one
// descriptor (or standard error apart), default signal handling and no blocked signals; and it is asked to
// get SIGTERM when the program ends in any way, a crash or SIGKILL included (the tool adapters stop their
// tool on it).
//
// The kernel sends that signal when the thread that started the child ends, not the whole program,
// so every child is started from one thread that lives as long as the program does.
//
//   ChildSpec spec;
//   spec.program = "/usr/bin/ffprobe";
//   spec.argv = {"ffprobe", "-i", "clip.mp4"};
//   spec.outputFd = pipeWriteEnd;
//   int error = 0;
//   const pid_t pid = startChild(spec, &error); // 0 and error set when it could not start

#include <QByteArray>

#include <sys/types.h>

#include <vector>

namespace qm
{

struct ChildSpec {
    QByteArray program;           // a path, or a bare name looked up on the search path
    std::vector<QByteArray> argv; // argv[0] first
    QByteArray workingFolder;     // empty: the program's own
    int outputFd = -1;            // becomes standard output, and standard error unless errorFd is set
    int errorFd = -1;             // becomes standard error; -1: the same as outputFd
    int inputFd = -1;             // becomes standard input; -1: /dev/null
};

// Any thread. Returns the child's process id (also its process group id), or 0 with *error set to
// the reason (errno) when the program could not be started: not found, not executable, a working
// folder that cannot be entered. A child that could not start has been reaped already.
pid_t startChild(const ChildSpec &spec, int *error);

// Any thread. Whether any process of the child's group still runs. Members that have died but not
// yet been reaped by their new parent (zombies) do not count: they hold no pipe and take no signal.
bool childGroupAlive(pid_t group);

} // namespace qm
