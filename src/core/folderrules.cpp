/*
 * Turns the folder texts and file names of the converter's lists into patterns, extensions, output
 * names and the records of a picked row. The functions keep no state between calls, and just the
 * dialog folder check and the recent-list files touch the disk. For a recent list, readRecentFile
 * supplies the entries, recentListWants decides whether a folder joins them, and writeRecentFile
 * stores the whole list again. Reader and writer both look the file up through
 * findFileIgnoringCase, so they agree on the spelling to use.
 */
#include "core/folderrules.h"

#include "core/textrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace qm
{

namespace
{

struct JoinPatterns {
    const char *item;
    const char *full;
    const char *shortForm;
};

// The row position is the choice index: joinSelectionItems lists the captions in this order and
// joinPatterns indexes with the same number. Choice 3 gives ".mp4$|.m4v$|.mov$|.qt$" as the full
// pattern but just ".mp4" as the short one.
constexpr JoinPatterns kJoinPatterns[] = {
    {"avi", ".avi$", ".avi"},
    {"flv", ".flv$", ".flv"},
    {"mkv", ".mkv$", ".mkv"},
    {"mp4/m4v/mov", ".mp4$|.m4v$|.mov$|.qt$", ".mp4"},
    {"mpg/mpeg", ".mpg$|.mpeg$", ".mpg"},
    {"asf/wmv", ".asf$|.wmv$", ".wmv"},
    {"3gp/3g2", ".3gp$|.3g2$", ".3gp$|.3g2$"},
};
constexpr int kJoinChoices = int(sizeof(kJoinPatterns) / sizeof(kJoinPatterns[0]));

// With seven rows the valid choices are 0 to 6, so -1 and 7 both fall back to the "avi" row.
const JoinPatterns &joinPatterns(int choice)
{
    return kJoinPatterns[(choice < 0 || choice >= kJoinChoices) ? 0 : choice];
}

// The existing file in the folder whose name equals fileName without regard to letter case; the
// exact spelling first.
QString findFileIgnoringCase(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    // Reached when the exact spelling is not a file. Hidden and system entries are listed too, and
    // the first match in the listing wins; without one the empty result tells the caller there is
    // no such file.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

} // namespace

QStringList joinSelectionItems()
{
    QStringList items;
    for (const JoinPatterns &p : kJoinPatterns)
        items << QString::fromLatin1(p.item);
    return items;
}

QString joinPatternFull(int choice)
{
    return QString::fromLatin1(joinPatterns(choice).full);
}

QString joinPatternShort(int choice)
{
    return QString::fromLatin1(joinPatterns(choice).shortForm);
}

QString dotExtension(const QString &name)
{
    return textAfterLastDelimiter(QStringLiteral("."), name, true);
}

QString joinExtension(const QString &name)
{
    const QString ext = dotExtension(name);
    return ext.size() < 2 ? QStringLiteral(".avi") : ext;
}

QString joinBaseName(const QString &joinFolder)
{
    const QString name = lastFolderName(joinFolder);
    return name.isEmpty() ? QStringLiteral("File") : name;
}

QString dialogStartFolder(const QString &boxFolder, const QString &homeFolder)
{
    const QString folder = boxFolder.trimmed();
    // A relative text would be read against the working folder: only full paths count.
    if (isFullFolderPath(folder) && QFileInfo(folder).isDir())
        return folder;
    return homeFolder;
}

bool isFullFolderPath(const QString &folder)
{
    return folder.startsWith(QLatin1Char('/'));
}

// With "/v/Holiday/" stored, "/v/" is refused but "/V/" is wanted. An empty folder text is
// contained in any text, so it is refused as well.
bool recentListWants(const QStringList &entries, const QString &folder)
{
    return !entries.join(QStringLiteral("\r\n")).contains(folder, Qt::CaseSensitive);
}

QStringList readRecentFile(const QString &folder, const QString &fileName)
{
    const QString path = findFileIgnoringCase(folder, fileName);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A recent list is a few hundred bytes; a huge file is not one of ours.
    const QString text = QString::fromUtf8(file.read(4 * 1024 * 1024));
    QStringList entries;
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (!line.isEmpty())
            entries << line;
    }
    return entries;
}

// Replaces the whole content, so entries must hold the complete list and not just the new folder.
// The folder itself must exist, since QSaveFile does not create it.
bool writeRecentFile(const QString &folder, const QString &fileName, const QStringList &entries)
{
    QString path = findFileIgnoringCase(folder, fileName);
    if (path.isEmpty())
        path = QDir(folder).filePath(fileName);
    QByteArray bytes;
    for (const QString &entry : entries)
        bytes += entry.toUtf8() + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no check here: QSaveFile remembers it and commit() then returns false.
    // Until commit() succeeds, the previous file keeps its content.
    file.write(bytes);
    return file.commit();
}

SelectedClip selectedClipFor(const QString &sourceFolder, const QString &fileName, qint64 sizeBytes)
{
    SelectedClip clip;
    clip.fileName = fileName;
    // Plain concatenation: sourceFolder must end with "/", as in "/v/" + "a.avi".
    clip.fullPath = sourceFolder + fileName;
    clip.namePart = namePart(clip.fullPath);
    clip.sizeBytes = sizeBytes;
    clip.extension = dotExtension(fileName);
    return clip;
}

JoinSelection joinSelectionFor(const QString &joinFolder, const QString &name)
{
    JoinSelection sel;
    sel.name = name;
    sel.extension = joinExtension(name);
    sel.baseName = joinBaseName(joinFolder);
    return sel;
}

QString joinedFileBase(const QString &saveJoinFolder, const JoinSelection &selection)
{
    // "/s/", "Holiday" and ".avi" give "/s/Holiday-Joined.avi"; the folder must bring its own
    // trailing slash.
    return saveJoinFolder + selection.baseName + QStringLiteral("-Joined") + selection.extension;
}

AudioSelection audioSelectionFor(const QString &audioFolder, const QString &name,
                                 const QString &audioTypeText)
{
    AudioSelection sel;
    sel.name = name;
    sel.fullPath = audioFolder + name;
    sel.audioType = audioTypeText.isEmpty() ? QStringLiteral("mp3") : audioTypeText;
    return sel;
}

} // namespace qm
