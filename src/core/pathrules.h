#pragma once
// Path rules: the parts of a path, the short form shown in narrow places, the icon of a listed file,
// and `next free name`, which numbers output names so earlier results are never overwritten.
// Folders are written with '/' and folder texts end with '/'. Names may hold blanks, quotes, '$' and
// any letters: they are never read by a shell.

#include <QString>

#include <functional>

namespace qm
{

// path + "/" unless it ends with "/" already (an empty path stays empty).
QString withTrailingSlash(const QString &path);
// The text up to and including the last "/" (empty when there is none).
QString folderPart(const QString &path);
// The text after the last "/".
QString namePart(const QString &path);
// The name of the innermost folder: "/a/b/c/" and "/a/b/c" give "c".
QString lastFolderName(const QString &path);
// The path itself when its folder part is shorter than limit; else "/../" + the last folder name +
// "/" + the name part, e.g. "/../Holiday/clip.avi".
QString shortPath(const QString &path, int limit);

// The extension of a file name with its dot (".mp4"): 1 to 5 letters or digits after the last dot
// of the name part; empty for anything else (a caption that is a sentence).
QString extensionOf(const QString &name);

// The icon of a listed file by the first matching pattern: "(?i).mp4$|.mov$" 1, "(?i).flv$" 2,
// "(?i).mkv$" 3, "(?i).ram$|.rmvb$|.rm$" 4, "(?i).mpg$|.mpeg$" 5, "(?i).avi$" 6,
// "(?i).wav$|.mp3$|.wma$|.cda$|.ogg$|.aac$|.m4a$|.flac$|.opus$|.ac3$" 7, anything else 0.
int extensionIconIndex(const QString &fileName);

// True when something is at the path (a file, a folder, or a symbolic link, dangling or not).
bool pathTaken(const QString &path);

// `next free name`: an output path that names nothing yet, close to the given one.
// - A path that names nothing is returned unchanged.
// - An extension of 4 or 5 characters with its dot (".avi", ".mpeg") is kept apart; a shorter or
//   longer one stays part of the name. Trailing digits of the name are dropped: the rest is the base.
// - When the base is not empty and base + extension is free, that is the result ("clip07.avi"
//   taken, "clip.avi" free: "clip.avi").
// - Otherwise the first n = 1, 2, ... for which none of base + n, base + "0" + n, base + "00" + n and
//   base + "000" + n (with the extension) is taken gives base + n padded to two digits, to four with
//   fourDigits, to three with threeDigits (three wins over four): "clip01.avi".
QString nextFreeName(const QString &path, bool threeDigits = false, bool fourDigits = false);
// The same rule over any notion of "taken" (tests, or names about to be written).
QString nextFreeName(const QString &path, bool threeDigits, bool fourDigits,
                     const std::function<bool(const QString &)> &taken);

// `next free name` that takes the name at once, so no other run (of this program or another
// process) can be given it: the free name is handed to claim, which creates it exclusively and
// says whether it did; a name taken meanwhile gives the next free one. Empty when no name could be
// claimed (claim failed for another reason than a taken name, or after many tries).
QString claimNextFreeName(const QString &path, bool threeDigits, bool fourDigits,
                          const std::function<bool(const QString &)> &taken,
                          const std::function<bool(const QString &)> &claim);

} // namespace qm
