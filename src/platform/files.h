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

} // namespace qm
