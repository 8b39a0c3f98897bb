#pragma once
// Facts about files and folders: sizes, whether a tool still writes a file, clean-up by mask.
// Paths may hold blanks, quotes, '$' and any letters.

#include "core/sizetext.h"

#include <QString>

namespace qm
{

// Size in bytes of an existing file, 0 when it does not exist (never an error).
qint64 fileSize(const QString &path);
// sizeText(fileSize(path)).
QString fileSizeText(const QString &path);

// True when the file is missing, or another process holds it open for writing (a tool still
// writing its output). Our own process's handles do not count.
bool fileLocked(const QString &path);

// Deletes every plain file (not folders) in folder whose name matches the wildcard mask ("*.jpg",
// "seg?.avi"; letters compared without regard to case). A missing "/" is added to the folder first.
// Returns how many files were deleted.
int deleteMatching(const QString &folder, const QString &mask);

// Sum of the sizes of the folder's files; with recursive, the files of subfolders whose names do not
// begin with "." are added. Symbolic links to folders are not followed.
qint64 folderSize(const QString &folder, bool recursive);

// Whether outputs can be written into a folder: it exists as a folder, and this process may create
// files in it (permissions and read-only file systems count; root's rights too).
enum class FolderAccess { Writable, Missing, NotWritable };
FolderAccess folderAccess(const QString &folder);

// True when both paths (or, for a path not made yet, the nearest folder above it that exists) lie
// on one file system.
bool sameDrive(const QString &a, const QString &b);

// An output name taken by creating the file, and the file it made (an output a tool writes into
// keeps it; the journal knows the file by it after a crash).
struct ClaimedFile {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    bool claimed() const { return !path.isEmpty(); }
};

// Creates path exclusively (O_EXCL: never over anything, links included), empty, readable by all
// as an output is; false when something is there or it cannot be made (error says why).
bool createExclusive(const QString &path, ClaimedFile *made = nullptr, QString *error = nullptr);
// `next free name` of path, claimed: the free name is created at once, so two runs (the window and
// a command line, two command lines) never get the same one. An empty path when none could be made.
ClaimedFile claimFreeName(const QString &path, bool threeDigits = false, bool fourDigits = false,
                          QString *error = nullptr);
// True while the file at the claimed path is still the one that was claimed (same device and inode).
bool stillClaimed(const ClaimedFile &claim);
// Deletes the claimed file when it is still the claimed one; what another process put in its place
// meanwhile stays.
bool releaseClaim(const ClaimedFile &claim);
// Moves the file from (on the same drive) into the claimed name, in place of the claimed file; false,
// and nothing moved, when the name no longer holds the claimed file.
bool moveIntoClaim(const QString &from, const ClaimedFile &claim);

} // namespace qm
