#include "toolrun.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace qmtools
{

namespace
{

using Clock = std::chrono::steady_clock;

// How long a tool may take to end after a forwarded stop signal before it is killed.
constexpr auto KillGrace = std::chrono::milliseconds(3000);
// The same once the program that started the adapter is gone: nobody waits for the output any more
// and the next start deletes it, so the tool only gets a moment to end on its own.
constexpr auto OrphanGrace = std::chrono::milliseconds(1000);
// After the tool has exited, how long a line pipe still held open by something it left behind
// is read before the adapter gives up on it.
constexpr int LeftoverDrainMs = 500;

std::string g_name = "qm-adapter";
int g_wakeRead = -1;
int g_wakeWrite = -1;
volatile sig_atomic_t g_stopSignal = 0;
pid_t g_parent = 0; // the process that started the adapter, 0 when not watched

void onSignal(int sig)
{
    const int saved = errno;
    if (sig != SIGCHLD && g_stopSignal == 0)
        g_stopSignal = sig;
    const char b = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_wakeWrite, &b, 1);
    errno = saved;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Splits what arrives on a pipe into lines; CR, LF and CR LF all end a line.
class LineReader
{
public:
    explicit LineReader(std::function<void(const std::string &)> onLine) : m_onLine(std::move(onLine)) {}
    void feed(const char *data, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\n' || c == '\r') {
                if (!(c == '\n' && m_lastWasCr))
                    emit();
                m_lastWasCr = c == '\r';
            } else {
                m_lastWasCr = false;
                m_line.push_back(c);
            }
        }
    }
    void finish()
    {
        if (!m_line.empty())
            emit();
    }

private:
    void emit()
    {
        if (m_onLine)
            m_onLine(m_line);
        m_line.clear();
    }
    std::function<void(const std::string &)> m_onLine;
    std::string m_line;
    bool m_lastWasCr = false;
};

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// True once the process that started the adapter has ended (the adapter now has another parent).
bool parentGone()
{
    return g_parent > 0 && ::getppid() != g_parent;
}

// The adapter leads the process group the program made for it (the tool, and whatever the tool
// starts, are in it too); started by hand from a shell it shares the shell job's group instead.
bool leadsOwnGroup()
{
    return ::getpgrp() == ::getpid();
}

// The other live processes of the adapter's own group: the tool and whatever it started.
std::vector<pid_t> othersInGroup()
{
    std::vector<pid_t> others;
    const pid_t self = ::getpid();
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return others;
    while (const dirent *e = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const std::string statPath = std::string("/proc/") + e->d_name + "/stat";
        const int fd = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
        const char *close = std::strrchr(buf, ')');
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (close && std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 && pgrp == self &&
            state != 'Z' && state != 'X')
            others.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return others;
}

// Stops the tool: with the signal itself, and where the adapter leads its group (as the program
// starts it) every other process of the group too, so the commands a script started stop with it.
void signalTool(pid_t tool, int sig)
{
    if (!leadsOwnGroup()) {
        ::kill(tool, sig);
        return;
    }
    for (pid_t pid : othersInGroup())
        ::kill(pid, sig);
}

} // namespace

const std::string &adapterName()
{
    return g_name;
}

void setAdapterName(const std::string &name)
{
    g_name = name;
}

void writeLine(const std::string &line)
{
    const std::string text = line + "\n";
    writeAll(1, text.data(), text.size());
}

int fail(const std::string &text, int code)
{
    writeLine(g_name + ": " + text);
    return code;
}

std::string findTool(const std::string &name)
{
    struct stat self {
    };
    const bool haveSelf = ::stat("/proc/self/exe", &self) == 0;
    const char *pathEnv = std::getenv("PATH");
    const std::string path = pathEnv && *pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {
        };
        if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::access(candidate.c_str(), X_OK) != 0)
            continue;
        if (haveSelf && sameFile(st, self))
            continue; // one of our own names: the real tool lies further on
        return candidate;
    }
    return {};
}

std::string adapterFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    return folderOf(std::string(buf, static_cast<size_t>(n)));
}

int toolMissing(const std::string &name, const std::string &package)
{
    return fail(name + " not found on this system (install the " + package + " package)", 127);
}

void installSignalForwarding()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
    struct sigaction sa {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(sig, &sa, nullptr);
    // A write to the pipe of a program that has gone must not end the adapter before its tool.
    ::signal(SIGPIPE, SIG_IGN);

    // The tool dies with the program: when the process that started the adapter ends, the kernel
    // sends SIGTERM, which stops the tool as a forwarded SIGTERM does. A parent that ended before
    // the request was made is noticed here (the program's runner arms the same signal before the
    // adapter starts, so an end even earlier than that ends the adapter at once).
    g_parent = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || parentGone())
        g_stopSignal = SIGTERM;
}

bool stopRequested()
{
    return g_stopSignal != 0;
}

int stoppedExitCode()
{
    return 128 + (g_stopSignal ? g_stopSignal : SIGTERM);
}

bool dryRun()
{
    const char *v = std::getenv("QM_ADAPTER_DRYRUN");
    return v && *v;
}

int runTool(const RunSpec &spec)
{
    if (dryRun()) {
        writeLine("exec " + fileNameOf(spec.program));
        for (const std::string &a : spec.args)
            writeLine("arg " + a);
        return 0;
    }
    if (stopRequested())
        return stoppedExitCode();

    struct Source {
        int fd = -1;
        LineReader reader;
    };
    std::vector<Source> sources;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    bool captured[3] = {false, false, false};
    for (const LineSource &ls : spec.lines) {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) {
            for (int fd : childEnds)
                ::close(fd);
            for (Source &src : sources)
                ::close(src.fd);
            posix_spawn_file_actions_destroy(&actions);
            return fail(std::string("cannot create a pipe: ") + std::strerror(errno), -1);
        }
        posix_spawn_file_actions_adddup2(&actions, p[1], ls.childFd);
        if (ls.childFd >= 0 && ls.childFd < 3)
            captured[ls.childFd] = true;
        childEnds.push_back(p[1]);
        sources.push_back(Source{p[0], LineReader(ls.onLine)});
    }
    if (spec.quiet) {
        for (int fd : {1, 2})
            if (!captured[fd])
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    std::string program = spec.program;
    argv.push_back(program.data());
    std::vector<std::string> args = spec.args;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    for (int fd : childEnds)
        ::close(fd);
    if (rc != 0) {
        for (Source &src : sources)
            ::close(src.fd);
        return fail("cannot start " + spec.program + ": " + std::strerror(rc), -1);
    }

    // The tool's exit wakes this loop by itself (a process descriptor), not only by the SIGCHLD
    // byte of the wake pipe, which another thread's run may have taken.
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto openSources = [&] {
        return std::count_if(sources.begin(), sources.end(), [](const Source &s) { return s.fd >= 0; });
    };
    const auto closeSource = [](Source &src) {
        src.reader.finish();
        ::close(src.fd);
        src.fd = -1;
    };
    bool exited = false;
    int status = 0;
    bool forwarded = false;
    bool orphaned = false;
    Clock::time_point killAt{};
    Clock::time_point exitedAt{};
    char buffer[8192];
    for (;;) {
        if (!exited) {
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) {
                exited = true;
                exitedAt = Clock::now();
            }
        }
        if (!exited && stopRequested() && !forwarded) {
            signalTool(pid, g_stopSignal);
            forwarded = true;
            orphaned = parentGone();
            killAt = Clock::now() + (orphaned ? OrphanGrace : KillGrace);
        } else if (forwarded && !orphaned && parentGone()) {
            // The program went while the tool was being stopped (or the signal came as its
            // threads ended, before it was gone): nobody waits for the tool any more.
            orphaned = true;
            killAt = std::min(killAt, Clock::now() + OrphanGrace);
        }
        if (exited && openSources() == 0)
            break;

        int timeout = -1;
        const auto msUntil = [](Clock::time_point t) {
            return std::max<int>(
                0, static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count()));
        };
        if (exited)
            timeout = msUntil(exitedAt + std::chrono::milliseconds(LeftoverDrainMs));
        else if (forwarded)
            timeout = msUntil(killAt);
        std::vector<pollfd> fds{{g_wakeRead, POLLIN, 0}};
        for (const Source &src : sources)
            fds.push_back({src.fd, static_cast<short>(src.fd >= 0 ? POLLIN : 0), 0});
        fds.push_back({exited ? -1 : exitFd, POLLIN, 0});
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0 && (fds[0].revents & POLLIN)) {
            while (::read(g_wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
        for (size_t i = 0; n > 0 && i < sources.size(); ++i) {
            Source &src = sources[i];
            if (src.fd < 0 || !(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(src.fd, buffer, sizeof buffer);
            if (got > 0)
                src.reader.feed(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                closeSource(src);
        }
        if (n == 0 && exited) {
            // Something the tool left behind still holds a pipe open.
            for (Source &src : sources)
                if (src.fd >= 0)
                    closeSource(src);
        }
        if (!exited && forwarded && Clock::now() >= killAt) {
            signalTool(pid, SIGKILL);
            killAt = Clock::now() + std::chrono::hours(24);
        }
    }
    if (exitFd >= 0)
        ::close(exitFd);
    // What the tool started may outlive it (a script's commands): after a stop, they get until the
    // kill time to end, then are killed.
    if (forwarded && leadsOwnGroup()) {
        const auto waitedEnough = Clock::now() + KillGrace;
        while (!othersInGroup().empty() && Clock::now() < std::min(killAt, waitedEnough)) {
            if (!orphaned && parentGone()) {
                orphaned = true;
                killAt = std::min(killAt, Clock::now() + OrphanGrace);
            }
            ::poll(nullptr, 0, 20);
        }
        signalTool(pid, SIGKILL);
    }
    return exitCodeOf(status);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string &path)
{
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string absolutePath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

std::string sideFile(const std::string &target, const std::string &tag, const std::string &ending)
{
    const std::string folder = folderOf(target);
    const std::string prefix = folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/");
    return prefix + "." + fileNameOf(target) + "." + tag + "-" + std::to_string(::getpid()) + ending;
}

} // namespace qmtools
