/*
 * Loads and saves one settings struct through a single registry key, with the value names below
 * shared by both directions. Reading starts from usable defaults and replaces them value by value,
 * so a missing key still gives a usable struct. Writing gives one result for the whole set.
 */
#include "disc/dvdsettings.h"

#include "core/pathrules.h"
#include "platform/settingsstore.h"

namespace qm
{

namespace
{

const QString kLeft = QStringLiteral("DVDleft");
const QString kTop = QStringLiteral("DVDtop");
const QString kWidth = QStringLiteral("DVDWidth");
const QString kHeight = QStringLiteral("DVDHeight");
const QString kRipEngine = QStringLiteral("RipEngine");
const QString kRipTime = QStringLiteral("RipTime");
const QString kCoreUse = QStringLiteral("DVDCoreUse");
const QString kSaveFolder = QStringLiteral("DVDSaveFolder");
const QString kLocalFolder = QStringLiteral("DVDLocalFolder");
const QString kGetLocal = QStringLiteral("GetLocal");

// A path counts as full only when it begins with '/': "/media/rips" is kept, while "rips" or an
// empty text gives the fallback.
QString fullFolderOr(const QString &stored, const QString &fallback)
{
    return stored.startsWith(QLatin1Char('/')) ? stored : fallback;
}

} // namespace

DvdSettings readDvdSettings(const QString &defaultFolder)
{
    DvdSettings s;
    s.saveFolder = withTrailingSlash(defaultFolder);
    s.localFolder = defaultFolder;
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorDvdKey)))
        return s;
    // All four values are needed; with one missing, bounds stays empty.
    if (key.valueExists(kLeft) && key.valueExists(kTop) && key.valueExists(kWidth) &&
        key.valueExists(kHeight))
        s.bounds = QRect(key.readInteger(kLeft), key.readInteger(kTop), key.readInteger(kWidth),
                         key.readInteger(kHeight));
    // A stored -3 becomes 0, but there is no upper limit here: 99 comes back as 99.
    s.ripEngine = qMax(0, key.readInteger(kRipEngine, 0));
    s.ripTime = qMax(0, key.readInteger(kRipTime, 0));
    s.coreUse = qMax(0, key.readInteger(kCoreUse, 0));
    s.saveFolder = withTrailingSlash(fullFolderOr(key.readText(kSaveFolder), s.saveFolder));
    s.localFolder = fullFolderOr(key.readText(kLocalFolder), s.localFolder);
    s.getLocal = key.readFlag(kGetLocal, false);
    return s;
}

bool writeDvdSettings(const DvdSettings &s)
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorDvdKey), RegistryKey::Access::Full, true))
        return false;
    // Each write runs even after an earlier one failed, because &= does not short-circuit.
    bool ok = true;
    // Without bounds the four stored position values stay as they were.
    if (s.bounds) {
        ok &= key.writeInteger(kLeft, s.bounds->x());
        ok &= key.writeInteger(kTop, s.bounds->y());
        ok &= key.writeInteger(kWidth, s.bounds->width());
        ok &= key.writeInteger(kHeight, s.bounds->height());
    }
    ok &= key.writeInteger(kRipEngine, s.ripEngine);
    ok &= key.writeInteger(kRipTime, s.ripTime);
    ok &= key.writeInteger(kCoreUse, s.coreUse);
    ok &= key.writeText(kSaveFolder, s.saveFolder);
    ok &= key.writeText(kLocalFolder, s.localFolder);
    ok &= key.writeFlag(kGetLocal, s.getLocal);
    return ok;
}

} // namespace qm
