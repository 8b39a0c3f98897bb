#include "runner/doscmdprocess.h"

#include "platform/startupstate.h"
#include "runner/childprocess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm
{

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long Stop(true) lets the child's group end on SIGTERM before it sends SIGKILL.
constexpr auto StopGrace = 1500ms;
// After the child has exited, how long the reader keeps waiting for the end of the pipe while a
// process the child left behind still holds it open.
constexpr auto DrainLimit = 2000ms;
// How often the reader looks at the child's process group while it drains.
constexpr int DrainPollMs = 25;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A bare program name is looked up in the system folder first (where the tool adapters live),
// then on the search path; a name with a folder is used as it stands.
QByteArray resolveProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return QFile::encodeName(program);
    const QString inSystem = startupState().systemFolder + program;
    const QFileInfo info(inSystem);
    if (info.isFile() && info.isExecutable())
        return QFile::encodeName(inSystem);
    return QFile::encodeName(program);
}

// The state of one runner, shared by the caller, the reader and the waiter.
struct RunState {
    std::recursive_mutex userLock; // Lock()/Unlock()

    // Everything below is guarded by `m`.
    std::mutex m;
    std::condition_variable changed;
    pid_t pid = 0;
    int readFd = -1;   // parent's end of the output pipe
    int wakeRead = -1; // wakes the reader out of poll()
    int wakeWrite = -1;
    bool childExited = false;   // reaped by the waiter
    bool readerDone = false;    // the reader has left its loop
    bool waiterDone = true;     // the completion handler has returned (or was skipped)
    bool stopRequested = false; // Stop(true): no more events, reader leaves at once
    std::thread pipeThread;     // TPipeThread
    std::thread waitThread;     // TWaitThread

    void wakeReader()
    {
        if (wakeWrite >= 0) {
            const char b = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &b, 1);
        }
    }
};

// The reader (TPipeThread): one read of up to bufferSize bytes is one text event, never split
// or joined. It ends at the end of the pipe, on Stop(true), or once the child has exited and
// whatever it left behind no longer writes (its process group is gone, or the drain limit passed).
class TPipeThread
{
public:
    TPipeThread(TDosCmdProcess &owner, RunState &d, TDosCmdProcess::TextEvent onText, quint32 bufferSize)
        : m_owner(owner), m_d(d), m_onText(std::move(onText)), m_buffer(bufferSize ? bufferSize : 2048)
    {
    }

    // Runs on the runner's reader thread.
    void run()
    {
        int fd, wake;
        pid_t group;
        {
            std::lock_guard g(m_d.m);
            fd = m_d.readFd;
            wake = m_d.wakeRead;
            group = m_d.pid;
        }
        Clock::time_point exitedAt{};
        bool draining = false;
        for (;;) {
            {
                std::lock_guard g(m_d.m);
                if (m_d.stopRequested)
                    break;
                if (m_d.childExited && !draining) {
                    draining = true;
                    exitedAt = Clock::now();
                }
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            const int rc = ::poll(fds, 2, draining ? DrainPollMs : -1);
            if (rc < 0 && errno != EINTR)
                break;
            if (rc > 0 && (fds[1].revents & POLLIN)) {
                char junk[64];
                [[maybe_unused]] const ssize_t n = ::read(wake, junk, sizeof junk);
            }
            if (rc > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                if (!readOnce(fd))
                    break; // end of the pipe: every writer has closed it
                continue;
            }
            if (draining && (!childGroupAlive(group) || Clock::now() - exitedAt >= DrainLimit)) {
                readWhatIsLeft(fd);
                break;
            }
        }
        std::lock_guard g(m_d.m);
        m_d.readerDone = true;
        m_d.changed.notify_all();
    }

private:
    // False at the end of the pipe or on a read error.
    bool readOnce(int fd)
    {
        const ssize_t n = ::read(fd, m_buffer.data(), m_buffer.size());
        if (n < 0)
            return errno == EINTR || errno == EAGAIN;
        if (n == 0)
            return false;
        {
            std::lock_guard g(m_d.m);
            if (m_d.stopRequested)
                return false;
        }
        if (m_onText)
            m_onText(m_owner, QByteArray(m_buffer.data(), static_cast<qsizetype>(n)));
        return true;
    }

    void readWhatIsLeft(int fd)
    {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)) || !readOnce(fd))
                return;
        }
    }

    TDosCmdProcess &m_owner;
    RunState &m_d;
    TDosCmdProcess::TextEvent m_onText;
    std::vector<char> m_buffer;
};

// The waiter (TWaitThread): reaps the child, lets the reader finish the pipe, then raises the
// completion unless Stop(true) came first.
class TWaitThread
{
public:
    TWaitThread(TDosCmdProcess &owner, RunState &d, TDosCmdProcess::CompleteEvent onComplete)
        : m_owner(owner), m_d(d), m_onComplete(std::move(onComplete))
    {
    }

    // Runs on the runner's waiter thread.
    void run()
    {
        pid_t pid;
        {
            std::lock_guard g(m_d.m);
            pid = m_d.pid;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        bool raise;
        {
            std::unique_lock g(m_d.m);
            m_d.childExited = true;
            m_d.wakeReader();
            m_d.changed.notify_all();
            m_d.changed.wait(g, [this] { return m_d.readerDone; });
            raise = !m_d.stopRequested;
        }
        if (raise && m_onComplete)
            m_onComplete(m_owner);
        std::lock_guard g(m_d.m);
        m_d.waiterDone = true;
        m_d.changed.notify_all();
    }

private:
    TDosCmdProcess &m_owner;
    RunState &m_d;
    TDosCmdProcess::CompleteEvent m_onComplete;
};

} // namespace

struct TDosCmdProcess::Impl : RunState {
};

TDosCmdProcess::TDosCmdProcess() : d(std::make_unique<Impl>()) {}

TDosCmdProcess::~TDosCmdProcess()
{
    Stop(true);
}

void TDosCmdProcess::Lock()
{
    d->userLock.lock();
}

void TDosCmdProcess::Unlock()
{
    d->userLock.unlock();
}

pid_t TDosCmdProcess::ProcessId() const
{
    std::lock_guard g(d->m);
    return d->pid;
}

bool TDosCmdProcess::Running() const
{
    std::lock_guard g(d->m);
    return d->waitThread.joinable() && !d->waiterDone;
}

bool TDosCmdProcess::Stop(bool force)
{
    std::unique_lock g(d->m);
    if (d->waitThread.joinable()) {
        const auto self = std::this_thread::get_id();
        if (self == d->waitThread.get_id() || self == d->pipeThread.get_id())
            return false; // called from one of its own handlers: cannot wait for itself
        if (!force && !d->waiterDone)
            return false;
        if (force && !d->waiterDone) {
            d->stopRequested = true;
            d->wakeReader();
            const pid_t group = d->pid;
            if (!d->childExited || childGroupAlive(group)) {
                ::kill(-group, SIGTERM);
                const auto deadline = Clock::now() + StopGrace;
                while (!(d->childExited && !childGroupAlive(group)) && Clock::now() < deadline)
                    d->changed.wait_for(g, 10ms);
                if (!d->childExited || childGroupAlive(group))
                    ::kill(-group, SIGKILL);
            }
        }
        g.unlock();
        d->waitThread.join();
        d->pipeThread.join();
        g.lock();
    } else if (d->pipeThread.joinable()) {
        d->stopRequested = true;
        d->wakeReader();
        g.unlock();
        d->pipeThread.join();
        g.lock();
    }
    closeFd(d->readFd);
    closeFd(d->wakeRead);
    closeFd(d->wakeWrite);
    d->pid = 0;
    d->waiterDone = true;
    return true;
}

bool TDosCmdProcess::Execute()
{
    if (!Stop(false))
        return false;
    if (CmdLine.isEmpty())
        return false;

    int out[2], wake[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }

    ChildSpec spec;
    spec.program = resolveProgram(CmdLine.program());
    spec.argv.push_back(QFile::encodeName(CmdLine.program()));
    for (const QString &a : CmdLine.arguments())
        spec.argv.push_back(QFile::encodeName(a));
    spec.workingFolder =
        QFile::encodeName(WorkingFolder.isEmpty() ? startupState().programFolder : WorkingFolder);
    spec.outputFd = out[1];

    // A program that cannot be started (missing, no permission, bad folder) is reported here.
    int error = 0;
    const pid_t pid = startChild(spec, &error);
    // The parent keeps no copy of the write end, so the reader sees the end of the output.
    ::close(out[1]);
    if (pid <= 0) {
        ::close(out[0]);
        ::close(wake[0]);
        ::close(wake[1]);
        return false;
    }

    std::lock_guard g(d->m);
    d->pid = pid;
    d->readFd = out[0];
    d->wakeRead = wake[0];
    d->wakeWrite = wake[1];
    d->childExited = false;
    d->readerDone = false;
    d->waiterDone = false;
    d->stopRequested = false;
    // The handlers as they are now: later changes do not reach this run.
    auto reader = std::make_shared<TPipeThread>(*this, *d, OnProcessText, BufferSize);
    auto waiter = std::make_shared<TWaitThread>(*this, *d, OnProcessComplete);
    d->pipeThread = std::thread([reader] { reader->run(); });
    d->waitThread = std::thread([waiter] { waiter->run(); });
    return true;
}

} // namespace qm
