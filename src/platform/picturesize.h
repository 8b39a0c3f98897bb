#pragma once
// Width and height of a picture from its file header: JPEG, PNG, GIF and BMP. Only the header is
// read, so a folder of large photos lists fast.

#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

namespace qm
{

// The picture's size, or std::nullopt when the file is missing, not one of the four kinds, or its
// header is damaged. The kind is told by the file's first bytes, not its name.
std::optional<QSize> pictureSize(const QString &path);
// The same for a picture already open for reading (a file, or bytes in a buffer); read from its start.
std::optional<QSize> pictureSize(QIODevice &device);

} // namespace qm
