/*
 * Turns a folder into display rows: it lists the files in name order, keeps the names the pattern
 * matches and fills in size text, icon number and, on request, picture dimensions. No folder gives
 * no list at all, while a pattern that does not compile gives an empty one, so callers can tell
 * the two apart.
 */
#include "platform/folderlister.h"

#include "core/pathrules.h"
#include "core/sizetext.h"
#include "platform/picturesize.h"

#include <QDir>
#include <QRegularExpression>

namespace qm
{

std::optional<QList<FolderRow>> folderLister(const QString &folder, const QString &pattern,
                                             const FolderListOptions &options)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return std::nullopt;
    // The prefix covers all alternatives of the pattern, so ".mp4$|.avi$" also finds CLIP.AVI; an
    // empty pattern matches every name.
    const QRegularExpression match(QStringLiteral("(?i)") + pattern);
    static const QRegularExpression picture(QStringLiteral("(?i).png$|.gif$|.bmp$|.jpg$|.jpeg$"));
    QList<FolderRow> rows;
    if (!match.isValid())
        return rows;
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (!match.match(name).hasMatch())
            continue;
        FolderRow row;
        row.name = name;
        row.bytes = file.size();
        row.sizeText = sizeText(row.bytes);
        row.icon = extensionIconIndex(name);
        // The name is tested before pictureSize is called, so other files cost no picture reading.
        if (options.imageFacts && picture.match(name).hasMatch()) {
            if (const auto size = pictureSize(file.filePath()))
                row.pictureSize = QStringLiteral("%1x%2").arg(size->width()).arg(size->height());
        }
        rows << row;
    }
    return rows;
}

} // namespace qm
