/*
 * Splits paths at their last slash and builds on that to shorten paths, find extensions and number
 * output names. The helpers work on text alone; only pathTaken looks at the disk, and the
 * numbering takes that test as a parameter. Finding a free name does not reserve it, so
 * claimNextFreeName repeats the search until its claim callback has created the file.
 */
#include "core/pathrules.h"

#include "core/textrules.h"

#include <QFileInfo>

namespace qm
{

QString withTrailingSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString folderPart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so this takes 0 characters and namePart takes the
    // whole text. The two parts joined always give the path back.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString namePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString lastFolderName(const QString &path)
{
    QString folder = path;
    // Without this a path ending in a slash would have an empty name part; "/" alone still gives
    // an empty name.
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return namePart(folder);
}

QString shortPath(const QString &path, int limit)
{
    const QString folder = folderPart(path);
    // The folder's closing slash counts, and a folder of exactly limit characters is shortened.
    // With limit 10, "/home/me/Holiday/clip.avi" has a folder of 17 and becomes
    // "/../Holiday/clip.avi".
    if (folder.size() < limit)
        return path;
    return QStringLiteral("/../") + lastFolderName(folder) + QLatin1Char('/') + namePart(path);
}

QString extensionOf(const QString &name)
{
    const QString file = namePart(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const qsizetype letters = file.size() - dot - 1;
    // A dot at position 0 starts a hidden file's name, not an extension, so ".conf" gives none.
    if (dot <= 0 || letters < 1 || letters > 5)
        return {};
    // isLetterOrNumber accepts letters of every script; the second test keeps to ASCII.
    for (qsizetype i = dot + 1; i < file.size(); ++i)
        if (!file.at(i).isLetterOrNumber() || file.at(i).unicode() > 127)
            return {};
    return file.mid(dot);
}

int extensionIconIndex(const QString &fileName)
{
    // A pattern's position plus one is its icon number, so reordering changes icons, and the
    // loop's bound of 7 must match the number of entries.
    static const char *const patterns[] = {"(?i).mp4$|.mov$",
                                           "(?i).flv$",
                                           "(?i).mkv$",
                                           "(?i).ram$|.rmvb$|.rm$",
                                           "(?i).mpg$|.mpeg$",
                                           "(?i).avi$",
                                           "(?i).wav$|.mp3$|.wma$|.cda$|.ogg$|.aac$|.m4a$|.flac$|.opus$|.ac3$"};
    for (int i = 0; i < 7; ++i)
        if (patternMatch(QLatin1String(patterns[i]), fileName))
            return i + 1;
    return 0;
}

bool pathTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone, so the link itself is asked
    // for as well.
    return info.exists() || info.isSymLink();
}

QString nextFreeName(const QString &path, bool threeDigits, bool fourDigits)
{
    return nextFreeName(path, threeDigits, fourDigits, pathTaken);
}

QString nextFreeName(const QString &path, bool threeDigits, bool fourDigits,
                     const std::function<bool(const QString &)> &taken)
{
    if (!taken(path))
        return path;
    const QString folder = folderPart(path);
    QString name = namePart(path);
    QString extension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The difference includes the dot: "clip.avi" gives 8 - 4 = 4.
    if (dot >= 0 && (name.size() - dot == 4 || name.size() - dot == 5)) {
        extension = name.mid(dot);
        name.truncate(dot);
    }
    while (!name.isEmpty() && name.back().isDigit() && name.back().unicode() < 128)
        name.chop(1);
    const QString base = folder + name;
    // A name made only of digits, such as "2024.avi", leaves an empty base; it skips this step,
    // which would give a bare ".avi", and becomes "01.avi" if that number is free.
    if (!name.isEmpty() && !taken(base + extension))
        return base + extension;

    // A number counts as used in any padding: an existing "clip1.avi" rules out "clip01.avi" too,
    // and the result is "clip02.avi".
    const auto anyTaken = [&](qint64 n) {
        const QString digits = QString::number(n);
        for (const char *zeros : {"", "0", "00", "000"})
            if (taken(base + QLatin1String(zeros) + digits + extension))
                return true;
        return false;
    };
    qint64 n = 1;
    // Ends only when some number is free, so a taken callback that always says yes would loop on.
    while (anyTaken(n))
        ++n;
    // A minimum width: 100 is written in full even at two digits.
    int width = 2;
    if (fourDigits)
        width = 4;
    if (threeDigits)
        width = 3;
    return base + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')) + extension;
}

QString claimNextFreeName(const QString &path, bool threeDigits, bool fourDigits,
                          const std::function<bool(const QString &)> &taken,
                          const std::function<bool(const QString &)> &claim)
{
    // Each failed claim is a name that another run took between the look and the claim: the next
    // look sees it taken. A claim that fails for a name still free is a folder that takes no file.
    constexpr int kTries = 1000;
    for (int i = 0; i < kTries; ++i) {
        const QString name = nextFreeName(path, threeDigits, fourDigits, taken);
        // On success the file already exists, made by claim, and the name belongs to the caller.
        if (claim(name))
            return name;
        if (!taken(name))
            return {};
    }
    return {};
}

} // namespace qm
