#pragma once
// `folder lister`: the rows of a folder's matching files, for the lists of the converter, the
// slideshow and the ripper. The window fills its own list view from the rows.

#include <QList>
#include <QString>

#include <optional>

namespace qm
{

struct FolderRow {
    QString name;        // the file name (caption)
    QString sizeText;    // `size text` of the file (first sub-item)
    QString pictureSize; // "WxH" of a picture file (when imageFacts was asked); empty when unreadable
    qint64 bytes = 0;    // size in bytes (shown as integer text when byteSize was asked)
    int icon = 0;        // extension icon 0 to 7 (see extensionIconIndex)
};

struct FolderListOptions {
    bool imageFacts = false; // read "WxH" of files matching "(?i).png$|.gif$|.bmp$|.jpg$|.jpeg$"
};

// Every plain file of folder whose name matches "(?i)" followed by pattern (the concatenated
// pattern pieces, e.g. ".mp4$|.avi$"), sorted by name without regard to case. std::nullopt when the
// folder does not exist (the caller then leaves its list as it was).
std::optional<QList<FolderRow>> folderLister(const QString &folder, const QString &pattern,
                                             const FolderListOptions &options = {});

} // namespace qm
