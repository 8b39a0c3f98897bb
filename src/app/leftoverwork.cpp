/*
 * Gathers the folders in which unfinished work may be cleared, then has the clearing done within
 * them. The start-up state gives the program, temp and work folders; the settings keys and the
 * recent lists give the save folders. The start routine passes that set to clearLeftoverWork() and
 * returns the messages that come back.
 */
#include "app/leftoverwork.h"

#include "core/folderrules.h"
#include "core/pathrules.h"
#include "operations/hostleftovers.h"
#include "platform/settingsstore.h"
#include "platform/workjournalfile.h"

namespace qm
{

namespace
{

void addFolder(QStringList &folders, const QString &folder)
{
    const QString f = withTrailingSlash(folder.trimmed());
    // Relative paths, an empty setting and the bare root "/" are dropped, so an unset value cannot
    // open the whole disk to the clearing. A folder named by several sources is listed once.
    if (f.startsWith(QLatin1Char('/')) && f.size() > 1 && !folders.contains(f))
        folders << f;
}

// A key that does not open adds nothing; folders from the other sources still count.
void addSettingFolders(QStringList &folders, Hive hive, const char *key, const QStringList &names)
{
    RegistryKey k;
    if (!k.open(hive, QString::fromLatin1(key)))
        return;
    for (const QString &name : names)
        addFolder(folders, k.readText(name));
}

} // namespace

journal::Folders leftoverFolders(const StartupState &state)
{
    journal::Folders f;
    addFolder(f.program, state.extraToolFolder);
    addFolder(f.program, state.systemRoot + QStringLiteral("zStore/"));
    // These two are taken as they stand, without the checks of addFolder().
    f.temp = state.tempFolder;
    f.work = state.extraToolFolder;

    addSettingFolders(f.save, Hive::LocalMachine, kQuillmoorKey,
                      {QStringLiteral("SaveConvertFolder"), QStringLiteral("SaveJoinFolder"),
                       QStringLiteral("SaveAudioFolder"), QStringLiteral("AddAudioFolder")});
    addSettingFolders(f.save, Hive::CurrentUser, kQuillmoorKey, {QStringLiteral("SaveImageVideoFolder")});
    addSettingFolders(f.save, Hive::CurrentUser, kQuillmoorDvdKey, {QStringLiteral("DVDSaveFolder")});
    // The recent lists are written as soon as a folder is chosen: they know a save folder picked in
    // the session that ended before its settings were written.
    for (const QString &list : {recentfile::Save, recentfile::SaveJoin, recentfile::AudioSave,
                                recentfile::AddAudio, QStringLiteral("dvdsavedirs.log")})
        for (const QString &folder : readRecentFile(state.extraToolFolder, list))
            addFolder(f.save, folder);
    return f;
}

QStringList clearLeftoverWorkAtStart(const StartupState &state)
{
    const LeftoverReport report = clearLeftoverWork(state.extraToolFolder, leftoverFolders(state));
    // Copied because the report is const and a note about host work may follow its messages.
    QStringList messages = report.messages;
    // Folders on render hosts are removed over the network, later (HostLeftovers).
    if (const QString hostNote = HostLeftovers::instance().adopt(report.hostWork); !hostNote.isEmpty())
        messages << hostNote;
    return messages;
}

} // namespace qm
