/*
 * Builds the process-wide start-up state and hands it out by reference. initStartupState() fills a
 * local StartupState from the environment, /proc and the cgroup files, creates the folders and
 * then copies the result into g_state; startupState() runs it on first use. The core count starts
 * from the CPU affinity and takes in the quotas of the program's cgroup and its parents. Nothing
 * here is locked, so the first initialisation has to finish before other threads read the state.
 */
#include "platform/startupstate.h"

#include "core/coreuse.h"
#include "core/pathrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sched.h>
#include <unistd.h>

namespace qm {

namespace {

StartupState g_state;
bool g_initialised = false;

// A variable set to an empty text counts as unset. The slash added here lets callers append names
// directly: XDG_DATA_HOME=/data leads to "/data/quillmoor/pxtemp/".
QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return withTrailingSlash(value.isEmpty() ? fallback : value);
}

QString executableFolder()
{
    // /proc/self/exe works before a QCoreApplication exists, and in tests it is the test program.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // When the binary was replaced while running, the link ends in " (deleted)". That only touches
    // the file name, which absolutePath() cuts off.
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return withTrailingSlash(QFileInfo(target).absolutePath());
    return withTrailingSlash(QDir::currentPath());
}

QString cgroupFileText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64 * 1024));
}

// The mount point of the cgroup v2 hierarchy ("/sys/fs/cgroup", "/sys/fs/cgroup/unified"), empty
// when none is mounted.
QString cgroup2Mount()
{
    // "36 25 0:31 / /sys/fs/cgroup rw,... - cgroup2 cgroup2 rw,..."
    const QStringList lines = cgroupFileText(QStringLiteral("/proc/self/mountinfo")).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The number of optional fields before " - " varies, so the file system type is looked up
        // behind the separator. The blank in "cgroup2 " makes it a whole-word match. In the sample
        // line, field 4 is "/sys/fs/cgroup".
        const qsizetype dash = line.indexOf(QLatin1String(" - "));
        if (dash < 0 || !line.mid(dash + 3).startsWith(QLatin1String("cgroup2 ")))
            continue;
        const QStringList fields = line.left(dash).split(QLatin1Char(' '));
        if (fields.size() >= 5)
            return fields.at(4);
    }
    return {};
}

// The program's cgroup v2 path from /proc/self/cgroup ("0::/user.slice/x.scope").
QString ownCgroupPath()
{
    const QStringList lines = cgroupFileText(QStringLiteral("/proc/self/cgroup")).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("0::")))
            return line.mid(3).trimmed();
    return {};
}

}  // namespace

int affinityCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // Reached when the kernel's CPU mask does not fit into cpu_set_t, for one. sysconf() gives -1
    // on failure, which becomes 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

int usableCoreCount(const CoreSources &sources)
{
    const int affinity = sources.affinityCores ? *sources.affinityCores : affinityCoreCount();
    const QString root = sources.cgroupRoot.isEmpty() ? cgroup2Mount() : sources.cgroupRoot;
    QList<std::optional<double>> quotas;
    if (!root.isEmpty()) {
        // The program's own cgroup and every one above it, up to the root, may hold a quota.
        QString path = QDir::cleanPath(QLatin1Char('/') + (sources.cgroupPath ? *sources.cgroupPath : ownCgroupPath()));
        for (;;) {
            // A path that climbs out of the hierarchy ("..") reads nothing outside it.
            if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/../")))
                break;
            // For "/a/b" this reads /a/b/cpu.max, then /a/cpu.max, then //cpu.max below the mount
            // point, where the double slash does no harm. An unreadable file adds an empty text's
            // result to the list.
            quotas << cpuMaxCores(cgroupFileText(root + path + QStringLiteral("/cpu.max")));
            if (path == QLatin1String("/"))
                break;
            path = QFileInfo(path).path();
        }
    }
    return usableCoreCount(affinity, quotas);
}

const StartupState &initStartupState()
{
    StartupState s;
    s.affinityCores = affinityCoreCount();
    s.usableCores = usableCoreCount();
    s.coreCount = offeredCoreCount(s.usableCores);
    s.programFolder = executableFolder();
    s.tempFolder = envFolder("TMPDIR", QStringLiteral("/tmp"));
    // Needs programFolder, so it comes after it.
    s.systemFolder = envFolder("QUILLMOOR_SYSTEM_FOLDER", s.programFolder + QStringLiteral("tools"));
    const QString dataHome = envFolder("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    s.extraToolFolder = dataHome + QStringLiteral("quillmoor/pxtemp/");
    QDir().mkpath(s.extraToolFolder);
    s.imageWorkFolder = s.extraToolFolder + QStringLiteral("ImageProcessing/");
    s.systemRoot = envFolder("QUILLMOOR_ROOT", QDir::homePath());
    static const char *const names[] = {"zStore",       "zStore/z Convert",   "zStore/z SaveConvert",
                                        "zStore/z Join", "zStore/z SaveJoin", "zStore/z Audio",
                                        "zStore/z SaveAudio", "zStore/z SaveJoinAudio", "zStore/z ImageVideo"};
    for (const char *name : names) {
        const QString folder = s.systemRoot + QLatin1String(name) + QLatin1Char('/');
        s.workFolders << folder;
        QDir().mkpath(folder);  // failures are silent: later writes fail where they happen
    }
    QDir().mkpath(s.imageWorkFolder);
    s.testMode = QFile::exists(s.programFolder + QStringLiteral("testing.log"));
    // Assigned only when complete. References handed out earlier stay valid and show the new
    // values after a repeated initialisation.
    g_state = s;
    g_initialised = true;
    return g_state;
}

void setStartupTestMode(bool on)
{
    // Initialises first; otherwise a later first use would run initStartupState() and overwrite
    // the flag set here.
    startupState();
    g_state.testMode = on;
}

const StartupState &startupState()
{
    if (!g_initialised)
        initStartupState();
    return g_state;
}

}  // namespace qm
