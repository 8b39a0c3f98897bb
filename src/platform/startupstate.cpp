/*
 * Gathers the program's folders, processor count and test flag into one process-wide object.
 * initStartupState() fills a local copy, creates the folders it names and then assigns the copy to
 * the shared global; startupState() does the same on first use and afterwards just returns the
 * global. References handed out stay valid, but show new values after another initialisation or
 * setStartupTestMode(). Nothing here locks, so the first use has to come before other threads read
 * the state.
 */
#include "platform/startupstate.h"

#include "core/pathrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace qm {

namespace {

StartupState g_state;
bool g_initialised = false;

QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return withTrailingSlash(value.isEmpty() ? fallback : value);
}

QString executableFolder()
{
    // /proc/self/exe works before a QCoreApplication exists, and in tests it is the test program.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty())
        return withTrailingSlash(QFileInfo(target).absolutePath());
    return withTrailingSlash(QDir::currentPath());
}

int onlineCpuCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1)
        return 1;
    // A count of 4 stays 4, 16 becomes 6, and the -1 that sysconf gives on failure has already
    // become 1.
    return n > 6 ? 6 : static_cast<int>(n);
}

}  // namespace

const StartupState &initStartupState()
{
    StartupState s;
    s.coreCount = onlineCpuCount();
    s.programFolder = executableFolder();
    s.tempFolder = envFolder("TMPDIR", QStringLiteral("/tmp"));
    // Needs programFolder set first and relies on its closing slash: "/opt/app/" gives
    // "/opt/app/tools/".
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
    g_state = s;
    g_initialised = true;
    return g_state;
}

void setStartupTestMode(bool on)
{
    // Initialises first; otherwise the first later startupState() would overwrite the flag set
    // here.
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
