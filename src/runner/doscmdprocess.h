#pragma once
// TDosCmdProcess runs one console command as a child process with no shell and no input. Everything
// the child writes to standard output and standard error (one merged pipe) is handed to
// OnProcessText as it arrives, one read of up to BufferSize bytes per call; OnProcessComplete is
// raised once the child has exited and its output has been read to the end.
//
// The child runs in the program folder, in a process group of its own, so Cancel can end it
// together with whatever it started; it gets SIGTERM when the program ends, by a crash too
// (childprocess.h).

#include "core/command.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>

namespace qm {

class TDosCmdProcess {
public:
    // Called on the runner's reader thread. Handlers of the job table bracket their work
    // with Lock()/Unlock().
    using TextEvent = std::function<void(TDosCmdProcess &sender, const QByteArray &text)>;
    // Called on the runner's waiter thread, after the child exited and its output was read to the
    // end. Must not call Stop() or destroy the sender.
    using CompleteEvent = std::function<void(TDosCmdProcess &sender)>;

    TDosCmdProcess();
    ~TDosCmdProcess();  // Stop(true)
    TDosCmdProcess(const TDosCmdProcess &) = delete;
    TDosCmdProcess &operator=(const TDosCmdProcess &) = delete;

    Command CmdLine;
    TextEvent OnProcessText;
    CompleteEvent OnProcessComplete;
    quint32 BufferSize = 2048;
    // Working folder of the child; empty means the program folder.
    QString WorkingFolder;

    // Starts the child. False when a previous child of this runner still runs (or its completion
    // handler has not returned), or when the program cannot be started; no event is raised then.
    bool Execute();
    // Ends a run. Without force it refuses (false) while the child still runs. With force it kills
    // the child's whole process group and raises no completion.
    bool Stop(bool force);
    void Lock();
    void Unlock();

    // The child's process id, which is also its process group id; 0 when none was started.
    pid_t ProcessId() const;
    // True from a successful Execute until the completion handler has returned.
    bool Running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace qm
