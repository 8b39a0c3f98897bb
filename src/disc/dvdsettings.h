#pragma once
// The ripper window's settings, key "SOFTWARE\plumex\Quillmoor\DVD" of the current user: read once
// when the window is made, written when it goes. A missing value leaves the window's default.

#include <QRect>
#include <QString>

#include <optional>

namespace qm
{

struct DvdSettings {
    std::optional<QRect> bounds; // "DVDleft", "DVDtop", "DVDWidth", "DVDHeight"
    int ripEngine = 0;           // "RipEngine": 0 makemkv, 1 mencoder
    int ripTime = 0;             // "RipTime": 0 Partial, 1 ALL
    int coreUse = 0;             // "DVDCoreUse": index of the core-use box
    QString saveFolder;          // "DVDSaveFolder", ends with '/'
    QString localFolder;         // "DVDLocalFolder", as stored (the VIDEO_TS rule is the window's)
    bool getLocal = false;       // "GetLocal": "Rip From Hard Drive"
};

// Reads the values. Negative choices read as 0; a folder that is not a full path (or is missing)
// reads as defaultFolder.
DvdSettings readDvdSettings(const QString &defaultFolder);
// Writes every value, creating the key when it is missing. False when the store could not be written.
bool writeDvdSettings(const DvdSettings &settings);

} // namespace qm
