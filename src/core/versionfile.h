#pragma once
// The version file of the update check: line 1 names the newer version (every character that is
// not a digit removed, the rest read as an integer: "5" and "build 5" give 5), line 2 is not read,
// lines 3 on are release notes. A file that is too big or holds binary bytes is not a version file.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm
{

// Version files are a few lines; anything longer than this is refused unread.
inline constexpr qint64 kMaxVersionFileBytes = 64 * 1024;

struct VersionFile {
    int newerVersion = 0; // 0 when line 1 holds no digits, or the file is blank or refused
    QStringList releaseNotes;
};
VersionFile readVersionFile(const QByteArray &contents);

// True when the newer version is above the current one (the update tab then shows).
bool updateAvailable(int currentVersion, int newerVersion);

// "Current Version: 1.0.0." + current + line break + "Newer Version:  1.0.0." + newer + line break +
// "Click here to upgrade to this newer version!".
QString newerVersionText(int currentVersion, int newerVersion);

// The version file's address under the maker's site: base + "update/QuillmoorVersion.txt" (a "/" is
// put between them when the base lacks one). Empty when the base is empty or not an http or https
// address.
QString versionFileAddress(const QString &baseAddress);

} // namespace qm
