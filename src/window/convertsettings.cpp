/*
 * Moves the converter window's settings between a ConvertSettings struct and a registry-style key,
 * and turns stored values that cannot be used into ones that can. Each field is an optional, so
 * reading leaves it unset when the store has no usable value, and writing passes over what is
 * unset. The reader checks only the geometry; indexes and folders come back exactly as stored. The
 * small functions at the end work on single values without touching the key, and the folder and
 * sound file ones look at the disk.
 */
#include "window/convertsettings.h"

#include "platform/settingsstore.h"
#include "core/folderrules.h"

#include <QFileInfo>

namespace qm
{

namespace
{

const QString kKey = QString::fromLatin1(kQuillmoorKey);

// Leaves out untouched when the value is missing or is not held as a 32-bit integer, so a value of
// the wrong type counts as missing and never reaches std::get, which would throw.
void readInt(const RegistryKey &key, const char *name, std::optional<int> &out)
{
    const QString n = QString::fromLatin1(name);
    if (!key.valueExists(n))
        return;
    const auto v = key.value(n);
    if (v && std::holds_alternative<qint32>(*v))
        out = std::get<qint32>(*v);
}

void readText(const RegistryKey &key, const char *name, std::optional<QString> &out)
{
    const QString n = QString::fromLatin1(name);
    const auto v = key.value(n);
    if (v && std::holds_alternative<QString>(*v))
        out = std::get<QString>(*v);
}

// Goes through readInt, so a flag must be stored as an integer: 0 gives false, any other number
// true, and a text leaves it unset.
void readFlag(const RegistryKey &key, const char *name, std::optional<bool> &out)
{
    std::optional<int> v;
    readInt(key, name, v);
    if (v)
        out = *v != 0;
}

} // namespace

ConvertSettings readConvertSettings(bool atWork)
{
    ConvertSettings s;
    RegistryKey key;
    // A key that cannot be opened gives a struct with every field unset, the same as a key without
    // values.
    if (!key.open(Hive::LocalMachine, kKey))
        return s;
    if (atWork) {
        std::optional<int> top, left, width, height;
        readInt(key, "FormTop", top);
        readInt(key, "FormLeft", left);
        readInt(key, "FormWidth", width);
        readInt(key, "FormHeight", height);
        // The four numbers count only together, since a partly stored rectangle has no meaning.
        // Top and left may be negative, but a width or height of 0 or less drops the whole
        // geometry.
        if (top && left && width && height && *width > 0 && *height > 0)
            s.geometry = QRect(*left, *top, *width, *height);
    }
    readInt(key, "favimage", s.favImage);
    readInt(key, "Tab", s.tab);
    readInt(key, "CoreUse", s.coreUse);
    readInt(key, "ConvertType", s.convertType);
    readText(key, "ConvertFolder", s.convertFolder);
    readText(key, "JoinFolder", s.joinFolder);
    readText(key, "SaveJoinFolder", s.saveJoinFolder);
    readText(key, "AudioFolder", s.audioFolder);
    readText(key, "SaveAudioFolder", s.saveAudioFolder);
    readText(key, "AddAudioFolder", s.addAudioFolder);
    readText(key, "SaveConvertFolder", s.saveConvertFolder);
    readInt(key, "VideoQual", s.videoQual);
    readInt(key, "JoinFileType", s.joinFileType);
    readInt(key, "VolBoost", s.volBoost);
    readFlag(key, "ConvertOpt", s.convertAll);
    readInt(key, "qscaleorbitrate", s.qscale);
    readInt(key, "FramePreset", s.framePreset);
    readInt(key, "SizeFavor", s.sizeFavor);
    readText(key, "AudioReplaceName", s.audioReplaceName);
    readText(key, "RenderHosts", s.renderHosts);
    readText(key, "VideoCodec", s.videoCodec);
    readText(key, "RenderHostsKey", s.renderHostsKey);
    return s;
}

bool storeConvertSettings(const ConvertSettings &s, bool atWork)
{
    RegistryKey key;
    if (!key.open(Hive::LocalMachine, kKey, RegistryKey::Access::Full, true))
        return false;
    bool ok = true;
    // The write stands before "&& ok" so that it still runs after an earlier one failed; the other
    // way round, the first failure would skip all later values. An unset field leaves the stored
    // value as it was, so clearing a text takes a set but empty string.
    const auto putInt = [&](const char *name, const std::optional<int> &v) {
        if (v)
            ok = key.writeInteger(QString::fromLatin1(name), *v) && ok;
    };
    const auto putText = [&](const char *name, const std::optional<QString> &v) {
        if (v)
            ok = key.writeText(QString::fromLatin1(name), *v) && ok;
    };
    const auto putFlag = [&](const char *name, const std::optional<bool> &v) {
        if (v)
            ok = key.writeFlag(QString::fromLatin1(name), *v) && ok;
    };
    if (atWork && s.geometry) {
        putInt("FormTop", s.geometry->top());
        putInt("FormLeft", s.geometry->left());
        putInt("FormWidth", s.geometry->width());
        putInt("FormHeight", s.geometry->height());
    }
    putInt("favimage", s.favImage);
    putInt("Tab", s.tab);
    putInt("CoreUse", s.coreUse);
    putInt("ConvertType", s.convertType);
    putText("ConvertFolder", s.convertFolder);
    putText("JoinFolder", s.joinFolder);
    putText("SaveJoinFolder", s.saveJoinFolder);
    putText("AudioFolder", s.audioFolder);
    putText("SaveAudioFolder", s.saveAudioFolder);
    putText("AddAudioFolder", s.addAudioFolder);
    putText("SaveConvertFolder", s.saveConvertFolder);
    putText("RenderHosts", s.renderHosts);
    putText("VideoCodec", s.videoCodec);
    putText("RenderHostsKey", s.renderHostsKey);
    putInt("VideoQual", s.videoQual);
    putInt("JoinFileType", s.joinFileType);
    putInt("VolBoost", s.volBoost);
    putFlag("ConvertOpt", s.convertAll);
    putInt("qscaleorbitrate", s.qscale);
    putInt("FramePreset", s.framePreset);
    putInt("SizeFavor", s.sizeFavor);
    putText("AudioReplaceName", s.audioReplaceName);
    putFlag("RunConvert", s.runConvert);
    return ok;
}

int favImageAsRead(int stored)
{
    return stored <= 0 ? 1 : stored;
}

int nextFavImage(int current)
{
    // A current number outside 1 to 3 restarts at 1: 3 gives 4, while 4, 0 and 9 all give 1.
    return (current >= 1 && current < 4) ? current + 1 : 1;
}

// With a count of 5, a stored 4 is kept and a stored 5 or -1 gives the fallback; with a count of 0
// every stored value does. Neither defaultIndex nor fallback is checked against count.
int storedIndexOr(const std::optional<int> &stored, int count, int defaultIndex, int fallback)
{
    if (!stored)
        return defaultIndex;
    return (*stored >= 0 && *stored < count) ? *stored : fallback;
}

QString resolveSaveConvertFolder(const QString &stored, const QString &defaultSaveFolder,
                                 const QString &sourceFolder)
{
    // The form of the path is tested before the disk, because the two failures lead to different
    // folders. The folder returned in either case is passed on without a check of its own.
    const QString folder = withTrailingSlash(stored);
    if (!isFullFolderPath(folder))
        return defaultSaveFolder;
    if (!QFileInfo(folder).isDir())
        return sourceFolder;
    return folder;
}

QString resolveSaveFolder(const QString &stored, const QString &fallback)
{
    const QString folder = withTrailingSlash(stored);
    // One fallback serves both a malformed path and a missing folder, so the disk test is enough
    // here. The stored folder comes back with its trailing slash, the fallback as given.
    return QFileInfo(folder).isDir() ? folder : fallback;
}

bool addSoundFileUsable(const QString &path)
{
    const QFileInfo info(path);
    // Exactly 100 bytes is still too small, 101 passes. A directory fails at isFile(), and the
    // content is not examined.
    return !path.isEmpty() && info.isFile() && info.size() > 100;
}

} // namespace qm
