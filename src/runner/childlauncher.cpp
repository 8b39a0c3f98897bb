#include "runner/childlauncher.h"

#include "runner/childprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm
{

namespace
{

using LaunchClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a child's group has between SIGTERM and SIGKILL.
constexpr auto kLaunchStopGrace = 2000ms;
// After the child has exited, how long its output is still read while a process it left behind
// holds the pipe open.
constexpr auto kLaunchDrainLimit = 2000ms;
// How often the group is looked at while draining, and the child's state where the kernel offers no
// process descriptor to wait on.
constexpr int kLaunchPollMs = 25;

// What the owner asks of a running watch, written to its stop pipe.
constexpr char kStopPolitely = 1;
constexpr char kStopNow = 2;

void closeLaunchFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void keepTail(QByteArray &kept, const QByteArray &chunk)
{
    kept += chunk;
    if (kept.size() > LaunchEnd::kMaxKeptBytes)
        kept.remove(0, kept.size() - LaunchEnd::kMaxKeptBytes);
}

using ChunkHook = std::function<void(const QByteArray &chunk, bool isError)>;

// One started child and the descriptors that watch it. Any one thread at a time.
class ChildWatch
{
public:
    ~ChildWatch()
    {
        closeLaunchFd(m_out);
        closeLaunchFd(m_err);
        closeLaunchFd(m_pidFd);
        closeLaunchFd(m_in);
    }

    // Starts the child; false (end.startError set) when it could not be started.
    bool start(const Command &command, const LaunchOptions &options)
    {
        m_options = options;
        int out[2] = {-1, -1}, err[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || (options.separateErrors && ::pipe2(err, O_CLOEXEC) != 0)) {
            m_end.startError = QString::fromLocal8Bit(std::strerror(errno));
            closeLaunchFd(out[0]);
            closeLaunchFd(out[1]);
            return false;
        }
        // The input is a socket, so a write to a child that went away fails instead of raising
        // SIGPIPE in the program.
        int in[2] = {-1, -1};
        if (options.writableInput && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
            m_end.startError = QString::fromLocal8Bit(std::strerror(errno));
            for (int *fd : {&out[0], &out[1], &err[0], &err[1]})
                closeLaunchFd(*fd);
            return false;
        }
        ChildSpec spec;
        spec.inputFd = in[0];
        spec.program = QFile::encodeName(command.program());
        spec.argv.push_back(spec.program);
        for (const QString &a : command.arguments())
            spec.argv.push_back(QFile::encodeName(a));
        spec.workingFolder = QFile::encodeName(options.workingFolder);
        spec.outputFd = out[1];
        spec.errorFd = err[1];
        int error = 0;
        m_pid = startChild(spec, &error);
        // The parent keeps no write end, so the reads see the end of the output.
        closeLaunchFd(out[1]);
        closeLaunchFd(err[1]);
        closeLaunchFd(in[0]);
        m_out = out[0];
        m_err = err[0];
        m_in = in[1];
        if (m_in >= 0)
            ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);
        if (m_pid <= 0) {
            m_pid = 0;
            m_end.startError = command.program() + QStringLiteral(": ") +
                               QString::fromLocal8Bit(std::strerror(error ? error : ECHILD));
            return false;
        }
        m_end.started = true;
        m_pidFd = int(::syscall(SYS_pidfd_open, m_pid, 0));
        return true;
    }

    pid_t pid() const { return m_pid; }
    LaunchEnd &end() { return m_end; }
    // The write end of the child's standard input (LaunchOptions::writableInput), handed over once.
    int takeInput()
    {
        const int fd = m_in;
        m_in = -1;
        return fd;
    }

    // Reads the child's output until it has ended; stopFd (or -1) carries the owner's requests.
    void watch(int stopFd, const ChunkHook &onChunk)
    {
        const auto limit = m_options.timeoutMs > 0
                               ? LaunchClock::now() + std::chrono::milliseconds(m_options.timeoutMs)
                               : LaunchClock::time_point::max();
        for (;;) {
            reap();
            const auto now = LaunchClock::now();
            if (m_exited && finishedAfterExit(now, onChunk))
                return;
            if (!m_exited && !m_terminating && now >= limit) {
                m_end.timedOut = true;
                terminate(false);
            }
            if (m_terminating && m_killAt != LaunchClock::time_point::max() && now >= m_killAt) {
                ::kill(-m_pid, SIGKILL);
                m_killAt = LaunchClock::time_point::max();
            }
            pollfd fds[4] = {
                {m_out, POLLIN, 0}, {m_err, POLLIN, 0}, {m_pidFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            const int rc = ::poll(fds, 4, waitMs(limit));
            if (rc < 0 && errno != EINTR)
                return;
            if (rc <= 0)
                continue;
            if (fds[3].revents & (POLLIN | POLLHUP))
                takeRequest(stopFd);
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
                readOnce(m_out, false, onChunk);
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                readOnce(m_err, true, onChunk);
        }
    }

private:
    // Once the child has exited: whether the watch is over. It is when the output has been read to
    // the end, or nothing of the group is left to write it, or the drain limit has passed; while
    // the group is being ended, what the child left behind first gets the rest of its grace, and
    // SIGKILL at the end.
    bool finishedAfterExit(LaunchClock::time_point now, const ChunkHook &onChunk)
    {
        const bool groupAlive = childGroupAlive(m_pid);
        const bool inGrace = m_terminating && groupAlive && m_killAt != LaunchClock::time_point::max();
        if (inGrace || !((m_out < 0 && m_err < 0) || !groupAlive || now - m_exitedAt >= kLaunchDrainLimit))
            return false;
        readWhatIsLeft(onChunk);
        if (m_terminating && groupAlive)
            ::kill(-m_pid, SIGKILL);
        return true;
    }

    void reap()
    {
        if (m_exited)
            return;
        int status = 0;
        const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
        if (got != m_pid)
            return;
        m_exited = true;
        m_exitedAt = LaunchClock::now();
        closeLaunchFd(m_pidFd);
        if (WIFEXITED(status)) {
            m_end.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            m_end.signal = WTERMSIG(status);
            m_end.exitCode = -1;
        }
    }

    // SIGTERM to the group, SIGKILL after the grace (or at once).
    void terminate(bool now)
    {
        if (now) {
            ::kill(-m_pid, SIGKILL);
            m_killAt = LaunchClock::time_point::max();
        } else if (!m_terminating) {
            ::kill(-m_pid, SIGTERM);
            m_killAt = LaunchClock::now() + kLaunchStopGrace;
        }
        m_terminating = true;
    }

    void takeRequest(int &stopFd)
    {
        char request = 0;
        const ssize_t n = ::read(stopFd, &request, 1);
        if (n <= 0) {
            stopFd = -1; // the owner went: nothing more to ask
            return;
        }
        m_end.stopped = true;
        if (!m_exited || childGroupAlive(m_pid))
            terminate(request == kStopNow);
    }

    int waitMs(LaunchClock::time_point limit) const
    {
        if (m_exited || m_pidFd < 0)
            return kLaunchPollMs;
        auto next = m_terminating ? m_killAt : limit;
        if (next == LaunchClock::time_point::max())
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - LaunchClock::now());
        return int(std::clamp<qint64>(left.count() + 1, 0, 60000));
    }

    void readOnce(int &fd, bool isError, const ChunkHook &onChunk)
    {
        char buffer[8192];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            closeLaunchFd(fd);
            return;
        }
        const QByteArray chunk(buffer, qsizetype(n));
        keepTail(isError ? m_end.errors : m_end.output, chunk);
        if (onChunk)
            onChunk(chunk, isError);
    }

    void readWhatIsLeft(const ChunkHook &onChunk)
    {
        for (int *fd : {&m_out, &m_err}) {
            while (*fd >= 0) {
                pollfd p{*fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    break;
                readOnce(*fd, fd == &m_err, onChunk);
            }
        }
    }

    LaunchOptions m_options;
    LaunchEnd m_end;
    pid_t m_pid = 0;
    int m_out = -1, m_err = -1, m_pidFd = -1, m_in = -1;
    bool m_exited = false;
    bool m_terminating = false;
    LaunchClock::time_point m_exitedAt{};
    LaunchClock::time_point m_killAt = LaunchClock::time_point::max();
};

} // namespace

LaunchEnd runToEnd(const Command &command, const LaunchOptions &options)
{
    ChildWatch watch;
    if (watch.start(command, options))
        watch.watch(-1, {});
    return watch.end();
}

LaunchEnd runToEnd(const QString &program, const QStringList &args, const LaunchOptions &options)
{
    return runToEnd(commandOf(program, args), options);
}

Command commandOf(const QString &program, const QStringList &args)
{
    Command command(program);
    for (const QString &a : args)
        command.arg(a);
    return command;
}

// ---------------------------------------------------------------------------------------------
// ChildLauncher

struct ChildLauncher::Watch {
    ChildWatch child;
    int stopRead = -1, stopWrite = -1;
    std::thread thread;
    std::atomic<bool> ownerGone{false}; // no more events once the owner has let the run go

    ~Watch()
    {
        if (thread.joinable())
            thread.join();
        closeLaunchFd(stopRead);
        closeLaunchFd(stopWrite);
    }
    void ask(char request)
    {
        if (stopWrite >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(stopWrite, &request, 1);
        }
    }
};

ChildLauncher::ChildLauncher(QObject *parent) : QObject(parent) {}

ChildLauncher::~ChildLauncher()
{
    abandon();
}

void ChildLauncher::abandon()
{
    dropInput();
    ++m_generation; // events of the run still on their way are dropped
    if (m_watch) {
        m_watch->ownerGone = true;
        m_watch->ask(kStopNow);
    }
    m_watch.reset(); // waits for the watch to end
    m_running = false;
}

bool ChildLauncher::start(const Command &command, const LaunchOptions &options)
{
    if (m_running)
        return false;
    m_watch.reset();
    dropInput();
    auto watch = std::make_unique<Watch>();
    m_running = true;
    m_pid = 0;
    const quint64 generation = ++m_generation;
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) == 0) {
        watch->stopRead = stop[0];
        watch->stopWrite = stop[1];
    }
    if (watch->stopRead < 0 || !watch->child.start(command, options)) {
        if (watch->child.end().startError.isEmpty())
            watch->child.end().startError = QString::fromLocal8Bit(std::strerror(errno));
        const LaunchEnd end = watch->child.end();
        QMetaObject::invokeMethod(
            this, [this, generation, end] { ended(generation, end); }, Qt::QueuedConnection);
        return true;
    }
    Watch *w = watch.get();
    m_pid = w->child.pid();
    m_input = w->child.takeInput();
    w->thread = std::thread([this, w, generation] {
        // Called on the watch's own thread: every event is handed to the main thread.
        w->child.watch(w->stopRead, [this, w, generation](const QByteArray &chunk, bool isError) {
            if (w->ownerGone)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, generation, chunk, isError] {
                    if (generation != m_generation)
                        return;
                    if (isError)
                        emit errorOutput(chunk);
                    else
                        emit output(chunk);
                },
                Qt::QueuedConnection);
        });
        if (w->ownerGone)
            return;
        const LaunchEnd end = w->child.end();
        QMetaObject::invokeMethod(
            this, [this, generation, end] { ended(generation, end); }, Qt::QueuedConnection);
    });
    m_watch = std::move(watch);
    return true;
}

void ChildLauncher::stop()
{
    if (m_running && m_watch)
        m_watch->ask(kStopPolitely);
}

void ChildLauncher::ended(quint64 generation, const LaunchEnd &end)
{
    if (generation != m_generation)
        return;
    m_watch.reset(); // the watch has returned: this only joins its thread
    m_running = false;
    dropInput();
    emit finished(end);
}

bool ChildLauncher::write(const QByteArray &bytes)
{
    if (m_input < 0 || m_closeInputWhenSent)
        return false;
    m_inputBuffer += bytes;
    flushInput();
    return true;
}

void ChildLauncher::closeInput()
{
    m_closeInputWhenSent = true;
    flushInput();
}

void ChildLauncher::flushInput()
{
    while (m_input >= 0 && !m_inputBuffer.isEmpty()) {
        const ssize_t n = ::send(m_input, m_inputBuffer.constData(), size_t(m_inputBuffer.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_inputBuffer.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The child reads slower than it is written to: go on when it has taken some.
            if (!m_inputReady) {
                m_inputReady = std::make_unique<QSocketNotifier>(m_input, QSocketNotifier::Write);
                connect(m_inputReady.get(), &QSocketNotifier::activated, this, [this] { flushInput(); });
            }
            m_inputReady->setEnabled(true);
            return;
        }
        dropInput(); // the child closed its input or went away
        return;
    }
    if (m_inputReady)
        m_inputReady->setEnabled(false);
    if (m_input >= 0 && m_closeInputWhenSent && m_inputBuffer.isEmpty())
        dropInput();
}

void ChildLauncher::dropInput()
{
    m_inputReady.reset();
    closeLaunchFd(m_input);
    m_inputBuffer.clear();
    m_closeInputWhenSent = false;
}

bool ChildLauncher::startUnwatched(const Command &command)
{
    auto *launcher = new ChildLauncher(QCoreApplication::instance());
    connect(launcher, &ChildLauncher::finished, launcher, &QObject::deleteLater);
    launcher->start(command);
    return launcher->m_watch != nullptr; // one that could not start still ends and goes
}

} // namespace qm
