#pragma once
// The rules of the converter's folders and file lists, free of widgets: the list patterns, the join
// type patterns, the recent-folder lists and their files, and the records of a picked row.

#include "core/pathrules.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qm
{

// Patterns of the lists (regular expressions; the folder lister puts "(?i)" in front).
inline const QString kVideoPattern = QStringLiteral(
    ".wmv$|ts.ifo$|.vcd$|.mpg$|.mpeg$|.avi$|.asf$|.m4v$|.mp4$|.264$|.swf$|.flv$|.ram$|.rmvb$|.rm$|.rv$|"
    ".mov$|.qt$|.3gp$|.3g2$|.mkv$|.VOB$|.webm$|.m2ts$");
inline const QString kAudioPattern =
    QStringLiteral(".wav$|.mp3$|.wma$|.cda$|.ogg$|.aac$|.m4a$|.flac$|.opus$|.ac3$");
// The Add Audio list at window creation.
inline const QString kAddAudioStartPattern = QStringLiteral(".mp3$");
// The Add Audio list from its folder button and combo box.
inline const QString kAddAudioPickPattern = QStringLiteral(".mp3");

// Items of the join type group rgJoinSelection.
QStringList joinSelectionItems();
// The join pattern of a choice of rgJoinSelection, full or short table; -1 (no choice) and any
// other index out of range count as the first.
QString joinPatternFull(int choice);
QString joinPatternShort(int choice);

// "." + the text after the last "." of the name (trimmed); the whole name trimmed when it has no dot.
QString dotExtension(const QString &name);
// The join extension: dotExtension, but ".avi" when that is shorter than 2 characters.
QString joinExtension(const QString &name);
// The innermost folder name of a folder text ("/v/Holiday/" gives "Holiday"), "File" when empty.
QString joinBaseName(const QString &joinFolder);

// A folder text as the "drive part" test of the old folder combo boxes sees it: a full path.
// (A folder text with a drive colon was a full path; here a full path starts with '/'.)
bool isFullFolderPath(const QString &folder);

// Where a folder dialog opens: the folder its box shows when that folder exists, else the home
// folder (a dialog given a missing folder would open in the process's working folder).
QString dialogStartFolder(const QString &boxFolder, const QString &homeFolder);

// Recent-folder lists. The file names, one per combo box.
namespace recentfile
{
inline const QString Convert = QStringLiteral("videoconvertdirs.log");
inline const QString Save = QStringLiteral("videosavedirs.log");
inline const QString JoinWrite = QStringLiteral("videojoindirs.log");
inline const QString JoinRead = QStringLiteral("videoJoindirs.log");
inline const QString SaveJoin = QStringLiteral("videosavejoindirs.log");
inline const QString AudioIn = QStringLiteral("audioconvertdirs.log");
inline const QString AudioSave = QStringLiteral("audiosavedirs.log");
inline const QString AddAudio = QStringLiteral("addaudiodirs.log");
} // namespace recentfile

// True when the folder is to be appended to a recent list: the whole list text (the entries joined
// by line breaks) does not contain the folder text (a plain, case-sensitive substring test), so a
// folder that is part of an earlier entry is not added again.
bool recentListWants(const QStringList &entries, const QString &folder);

// The lines of a recent-folder file in the folder, found by its name without regard to letter case
// (the file of the Join list is written under one spelling and read under another). Empty lines are
// dropped; CR LF, LF and CR all end a line. A missing or unreadable file gives an empty list.
QStringList readRecentFile(const QString &folder, const QString &fileName);
// Writes the entries, each followed by CR LF. When a file of that name in another letter case
// exists, that file is replaced, so one list never ends up in two files. Returns false on failure
// (not reported to the user).
bool writeRecentFile(const QString &folder, const QString &fileName, const QStringList &entries);

// The picked row of the Video Source list.
struct SelectedClip {
    QString fileName; // the row caption
    QString fullPath; // source folder + file name
    QString namePart; // the name part of the full path
    qint64 sizeBytes = 0;
    QString extension; // dotExtension of the file name
};
SelectedClip selectedClipFor(const QString &sourceFolder, const QString &fileName, qint64 sizeBytes);

// The picked row of the Join list.
struct JoinSelection {
    QString name;
    QString extension;    // joinExtension of the name
    QString baseName;     // joinBaseName of the join folder
    QString rowCountText; // set by Check ALL only
    QString joinedFile;   // next free name of save-join folder + base name + "-Joined" + extension
};
// Fills every field but the row count text and the joined file (which needs the file system).
JoinSelection joinSelectionFor(const QString &joinFolder, const QString &name);
// save-join folder + base name + "-Joined" + extension, before the next free name is applied.
QString joinedFileBase(const QString &saveJoinFolder, const JoinSelection &selection);

// The picked row of the Audio list.
struct AudioSelection {
    QString name;
    QString fullPath;
    QString audioType; // the text of ComboAudioType, "mp3" when empty
};
AudioSelection audioSelectionFor(const QString &audioFolder, const QString &name,
                                 const QString &audioTypeText);

// The picked row of the Add Audio list.
struct AddAudioSelection {
    QString name;
    QString fullPath;
};

} // namespace qm
