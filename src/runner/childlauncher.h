#pragma once
// Running one tool outside the job table: a probe, a check, ssh to a render host, a settings
// program. Every child is started with startChild (childprocess.h): a process group of its own,
// standard input from /dev/null, no shell, and SIGTERM when the program ends.
//
// Two forms share one watch over the child:
//   - ChildLauncher, a main-thread object: its output as it comes (output, errorOutput), then
//     finished once with the exit code and everything it printed;
//   - runToEnd, for work that already runs off the main thread: it returns when the child ended.
// Either may be given a time limit; past it, and on stop(), the child's whole group gets SIGTERM,
// then SIGKILL a moment later if it is still there. The end is reported once the child has exited
// and its output has been read to the end (or a process it left behind holding the output gave
// it up for a short while).
//
//   ChildLauncher probe;
//   connect(&probe, &ChildLauncher::finished, this, [](const LaunchEnd &end) { ... end.output ... });
//   probe.start(Command(QStringLiteral("ffprobe")).path(clip), {.timeoutMs = 20000});
//
//   const LaunchEnd end = runToEnd(command); // off the main thread

#include "core/command.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

#include <sys/types.h>

#include <memory>

namespace qm
{

struct LaunchOptions {
    int timeoutMs = 0;           // 0: no limit; past it the child's group is ended (timedOut)
    bool separateErrors = false; // standard error apart from standard output
    QString workingFolder;       // empty: the program's current folder
    // Standard input is a stream the owner writes with ChildLauncher::write (else /dev/null).
    bool writableInput = false;
};

struct LaunchEnd {
    bool started = false;
    QString startError; // why the program could not be started
    int exitCode = -1;  // -1 when it did not start or ended on a signal
    int signal = 0;     // the signal that ended it, 0 when it exited
    bool timedOut = false;
    bool stopped = false; // ended by stop()
    // What it printed: standard output (with standard error unless kept apart) and standard error.
    // Each keeps its last kMaxKeptBytes bytes.
    QByteArray output;
    QByteArray errors;

    static constexpr qsizetype kMaxKeptBytes = 16 << 20;

    // Exited by itself with code 0.
    bool succeeded() const { return started && !timedOut && !stopped && signal == 0 && exitCode == 0; }
};

// Any thread but the main thread's event work: blocks until the child has ended.
LaunchEnd runToEnd(const Command &command, const LaunchOptions &options = {});
LaunchEnd runToEnd(const QString &program, const QStringList &args, const LaunchOptions &options = {});

// The command of a program and its argument vector as they stand.
Command commandOf(const QString &program, const QStringList &args);

class ChildLauncher : public QObject
{
    Q_OBJECT
public:
    explicit ChildLauncher(QObject *parent = nullptr);
    // Ends a running child at once (its group gets SIGKILL) and waits for it; finished is not
    // emitted then.
    ~ChildLauncher() override;

    // Main thread only. False (and nothing changes) while a child of this launcher still runs.
    // Otherwise finished follows once, also when the program could not be started
    // (LaunchEnd::started false, startError set).
    bool start(const Command &command, const LaunchOptions &options = {});
    // Main thread only. True from start() until finished has been emitted.
    bool running() const { return m_running; }
    // Main thread only. Ends the child's group politely, then firmly; finished follows with stopped
    // set.
    void stop();
    // Main thread only. Ends a running child at once (its group gets SIGKILL) and waits for it;
    // finished is not emitted for it. The launcher can start again right away.
    void abandon();

    // Main thread only, with LaunchOptions::writableInput. Hands bytes to the child's standard
    // input in order, without blocking: what the child does not take yet waits here. False when
    // the child's input is closed (it ended, or closeInput was called).
    bool write(const QByteArray &bytes);
    // Main thread only. The child reads the end of its input once what was written has gone.
    void closeInput();
    // The running child's process id (also its group's), 0 when none runs.
    pid_t processId() const { return m_running ? m_pid : 0; }

    // Main thread only. Starts a program nobody waits for (a settings window): it runs on its own,
    // and ends with the program at the latest. False when it could not be started.
    static bool startUnwatched(const Command &command);

signals:
    // Main thread, in the order the child wrote them.
    void output(const QByteArray &chunk);
    void errorOutput(const QByteArray &chunk); // only with LaunchOptions::separateErrors
    void finished(const qm::LaunchEnd &end);

private:
    struct Watch;
    void ended(quint64 generation, const LaunchEnd &end);

    void flushInput();
    void dropInput();

    std::unique_ptr<Watch> m_watch;
    bool m_running = false;
    pid_t m_pid = 0;
    int m_input = -1; // the write end of the child's standard input
    QByteArray m_inputBuffer;
    bool m_closeInputWhenSent = false;
    std::unique_ptr<QSocketNotifier> m_inputReady;
    quint64 m_generation = 0; // the run whose events are still wanted
};

} // namespace qm
