#include "runner/childprocess.h"

#include "platform/system.h"

#include <QByteArrayList>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace qm
{

namespace
{

// The thread every child is started from. It is made on first use and never ends, so the signal
// a child gets when its starting thread ends comes only with the end of the program. It blocks every
// signal: the program's handlers run elsewhere, and a child starts with all signals held until its
// own handling is set.
class StarterThread
{
public:
    static StarterThread &instance()
    {
        // Never destroyed: the thread waits on these members until the process ends.
        static StarterThread *starter = new StarterThread;
        return *starter;
    }

    // Runs fn on the starter thread and returns when it has run.
    void run(const std::function<void()> &fn)
    {
        bool done = false;
        std::unique_lock lock(m_mutex);
        m_tasks.push_back({&fn, &done});
        m_changed.notify_all();
        m_changed.wait(lock, [&done] { return done; });
    }

private:
    struct Task {
        const std::function<void()> *fn;
        bool *done;
    };

    StarterThread()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_tasks.empty(); });
            const Task task = m_tasks.front();
            m_tasks.pop_front();
            lock.unlock();
            (*task.fn)();
            lock.lock();
            *task.done = true;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
};

// The search path lookup of execvp, done before the fork: the first executable regular file.
QByteArray findOnSearchPath(const QByteArray &name)
{
    const char *env = std::getenv("PATH");
    const QByteArray path = env && *env ? QByteArray(env) : QByteArrayLiteral("/usr/local/bin:/usr/bin:/bin");
    for (QByteArray dir : path.split(':')) {
        if (dir.isEmpty())
            dir = ".";
        const QByteArray candidate = dir + '/' + name;
        struct stat st {
        };
        if (::stat(candidate.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.constData(), X_OK) == 0)
            return candidate;
    }
    return {};
}

[[noreturn]] void childFailed(int reportFd, int error)
{
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeTool(const char *program, char *const *argv, const char *folder, int inputFd,
                             int outputFd, int errorFd, int reportFd, pid_t parent)
{
    // Every signal is held (the starter thread's mask): first the default handling for all of them,
    // so a signal that arrives from here on acts as it would on the tool.
    struct sigaction byDefault {
    };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127); // the program ended before the request took effect
    const int input = inputFd >= 0 ? inputFd : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0)
        childFailed(reportFd, errno);
    if (::dup2(input, 0) < 0 || ::dup2(outputFd, 1) < 0 || ::dup2(errorFd < 0 ? outputFd : errorFd, 2) < 0)
        childFailed(reportFd, errno);
    if (folder && *folder && ::chdir(folder) != 0)
        childFailed(reportFd, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, environ);
    childFailed(reportFd, errno);
}

} // namespace

pid_t startChild(const ChildSpec &spec, int *error)
{
    *error = 0;
    QByteArray program = spec.program;
    if (!program.contains('/')) {
        program = findOnSearchPath(program);
        if (program.isEmpty()) {
            *error = ENOENT;
            return 0;
        }
    }
    std::vector<QByteArray> args = spec.argv;
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return 0;
    }

    pid_t pid = -1;
    int forkError = 0;
    StarterThread::instance().run([&] {
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid == 0)
            becomeTool(program.constData(), argv.data(), spec.workingFolder.constData(), spec.inputFd,
                       spec.outputFd, spec.errorFd, report[1], parent);
        if (pid < 0)
            forkError = errno;
    });
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *error = forkError;
        return 0;
    }
    // The report pipe closes at the exec; a number on it is why the exec did not happen.
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof childError) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        *error = childError ? childError : ECHILD;
        return 0;
    }
    return pid;
}

bool childGroupAlive(pid_t group)
{
    return group > 0 && ::kill(-group, 0) == 0 && !liveGroupMembers({group}).isEmpty();
}

} // namespace qm
