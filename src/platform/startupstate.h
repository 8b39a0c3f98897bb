#pragma once
// The start-up state every part of the program reads: where the tools are, the temp, extra tool and
// work folders, the core count and the test-mode flag. Fixed once by initStartupState() at start
// (tests call it again after changing the environment). Every folder text ends with '/'.

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

struct StartupState {
    QString programFolder;    // folder of the running executable
    QString tempFolder;       // $TMPDIR, else /tmp/
    QString systemFolder;     // the tool adapters: <program folder>tools/, or $QUILLMOOR_SYSTEM_FOLDER
    QString extraToolFolder;  // $XDG_DATA_HOME/quillmoor/pxtemp/
    QString imageWorkFolder;  // extra tool folder + "ImageProcessing/"
    QString systemRoot;       // the home folder, or $QUILLMOOR_ROOT
    QStringList workFolders;  // systemRoot + "zStore/", "zStore/z Convert/", ... in the described order
    int coreCount = 1;        // 1 to 6: the usable cores, at most 6
    int usableCores = 1;      // the cores the program may use (usableCoreCount)
    int affinityCores = 1;    // the CPUs of its affinity, which the tools count by themselves
    bool testMode = false;    // "testing.log" in the program folder at start

    // Tool entries. Full paths of the adapters in the system folder.
    QString ffmpeg24503() const { return systemFolder + QStringLiteral("ffmpeg24503"); }
    QString ffmpeg22900() const { return systemFolder + QStringLiteral("ffmpeg22900"); }
    QString mencoder31950() const { return systemFolder + QStringLiteral("mencoder31950"); }
    QString mplayer31950() const { return systemFolder + QStringLiteral("mplayer31950"); }
    QString flvbind() const { return systemFolder + QStringLiteral("flvbind"); }
    QString mkvmerge() const { return systemFolder + QStringLiteral("mkvmerge"); }
    QString makemkvcon() const { return systemFolder + QStringLiteral("makemkvcon"); }
    QString winBash() const { return systemFolder + QStringLiteral("win-bash"); }
    // The "z Convert" style work folder by its name ("z Convert", "z SaveConvert", ...).
    QString workFolder(const QString &name) const { return systemRoot + QStringLiteral("zStore/") + name + QLatin1Char('/'); }
};

// Where the cores the program may use are read from; tests give a fake cgroup folder and affinity.
struct CoreSources {
    std::optional<int> affinityCores; // unset: the CPUs of sched_getaffinity
    // The cgroup v2 hierarchy's mount point; empty: the cgroup2 mount of /proc/self/mountinfo.
    QString cgroupRoot;
    // The program's cgroup inside it ("/user.slice/..."); unset: the "0::" line of /proc/self/cgroup.
    std::optional<QString> cgroupPath;
};

// The CPUs of the program's affinity (at least 1).
int affinityCoreCount();
// The cores the program may use: its affinity lowered to the cpu.max quota of its cgroup and of
// every cgroup above it, rounded down, at least 1.
int usableCoreCount(const CoreSources &sources = {});

// Fixes the start-up state: folders from the environment, creates the extra tool folder, the work
// folders and the image work folder (failures are silent), reads the core count and test mode.
const StartupState &initStartupState();
// The state fixed by the last initStartupState(); initialises it on first use.
const StartupState &startupState();
// Tests switch test mode as "testing.log" beside the program would, without touching the folder the
// other test programs share.
void setStartupTestMode(bool on);

}  // namespace qm
