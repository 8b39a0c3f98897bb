#pragma once
// The converter window's settings in the local-machine hive, key "SOFTWARE\plumex\Quillmoor":
// read once when the window is created, written once when it is destroyed. A value that is missing
// leaves the window's default; the rules below turn stored values that select nothing into the
// fallbacks of the window.

#include <QRect>
#include <QString>

#include <optional>

namespace qm
{

struct ConvertSettings {
    std::optional<QRect> geometry;          // "FormLeft", "FormTop", "FormWidth", "FormHeight" (at work only)
    std::optional<int> favImage;            // "favimage"
    std::optional<int> tab;                 // "Tab": page of P2
    std::optional<int> coreUse;             // "CoreUse": ComboCpuCore index
    std::optional<int> convertType;         // "ConvertType": cBoxConvertType index
    std::optional<QString> convertFolder;   // "ConvertFolder"
    std::optional<QString> joinFolder;      // "JoinFolder"
    std::optional<QString> saveJoinFolder;  // "SaveJoinFolder"
    std::optional<QString> audioFolder;     // "AudioFolder"
    std::optional<QString> saveAudioFolder; // "SaveAudioFolder"
    std::optional<QString> addAudioFolder;  // "AddAudioFolder"
    std::optional<QString> saveConvertFolder; // "SaveConvertFolder"
    std::optional<int> videoQual;             // "VideoQual"
    std::optional<int> joinFileType;          // "JoinFileType": rgJoinSelection index
    std::optional<int> volBoost;              // "VolBoost"
    std::optional<bool> convertAll;           // "ConvertOpt": rbtnALL ticked
    std::optional<int> qscale;                // "qscaleorbitrate": grQScale index
    std::optional<int> framePreset;           // "FramePreset"
    std::optional<int> sizeFavor;             // "SizeFavor"
    std::optional<QString> videoCodec;        // "VideoCodec": the codec's word ("hevc"), empty for the type's own
    std::optional<QString> audioReplaceName;  // "AudioReplaceName"
    std::optional<bool> runConvert;           // "RunConvert" (written only)
    std::optional<QString> renderHosts;       // "RenderHosts": one host a line
    std::optional<QString> renderHostsKey;    // "RenderHostsKey": the ssh identity file
};

// Reads the values that are present. The window geometry only when atWork ("imatwork.txt").
ConvertSettings readConvertSettings(bool atWork);
// Writes every value that is set (the key is created when missing). The geometry only when atWork.
// False when the store could not be written.
bool storeConvertSettings(const ConvertSettings &settings, bool atWork);

// "favimage" as read: 0 or less becomes 1.
int favImageAsRead(int stored);
// "favimage" as written: the number after the current one: 1, 2, 3, 4, then 1 again.
int nextFavImage(int current);

// The item index a stored index gives a list of count items: a missing value keeps the default; a
// value that selects no item gives the fallback.
int storedIndexOr(const std::optional<int> &stored, int count, int defaultIndex, int fallback);

// The save folder from "SaveConvertFolder" (trailing '/' added): a text that is not a full path
// becomes the default save folder; a folder that does not exist becomes the source folder.
QString resolveSaveConvertFolder(const QString &stored, const QString &defaultSaveFolder,
                                 const QString &sourceFolder);
// A stored save folder that does not exist is replaced by the fallback (the join or audio folder).
QString resolveSaveFolder(const QString &stored, const QString &fallback);
// The add-sound file is kept only when it exists and is larger than 100 bytes.
bool addSoundFileUsable(const QString &path);

} // namespace qm
