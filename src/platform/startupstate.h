#pragma once
// The start-up state every part of the program reads: where the tools are, the temp, extra tool and
// work folders, the core count and the test-mode flag. Fixed once by initStartupState() at start
// (tests call it again after changing the environment). Every folder text ends with '/'.

#include <QString>
#include <QStringList>

namespace qm {

struct StartupState {
    QString programFolder;    // folder of the running executable
    QString tempFolder;       // $TMPDIR, else /tmp/
    QString systemFolder;     // the tool adapters: <program folder>tools/, or $QUILLMOOR_SYSTEM_FOLDER
    QString extraToolFolder;  // $XDG_DATA_HOME/quillmoor/pxtemp/
    QString imageWorkFolder;  // extra tool folder + "ImageProcessing/"
    QString systemRoot;       // the home folder, or $QUILLMOOR_ROOT
    QStringList workFolders;  // systemRoot + "zStore/", "zStore/z Convert/", ... in the described order
    int coreCount = 1;        // 1 to 6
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

// Fixes the start-up state: folders from the environment, creates the extra tool folder, the work
// folders and the image work folder (failures are silent), reads the core count and test mode.
const StartupState &initStartupState();
// The state fixed by the last initStartupState(); initialises it on first use.
const StartupState &startupState();
// Tests switch test mode as "testing.log" beside the program would, without touching the folder the
// other test programs share.
void setStartupTestMode(bool on);

}  // namespace qm
