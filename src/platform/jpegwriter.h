#pragma once
// Writing pictures as JPEG files through libjpeg-turbo (the player's snapshots).

#include <QImage>
#include <QString>

namespace qm
{

// Encodes the picture at the quality (1 to 100) and writes it to a new file at path. An existing
// file is never replaced: that, an empty picture or a failed write returns false with the reason.
bool writeJpeg(const QImage &picture, const QString &path, int quality, QString *error = nullptr);

} // namespace qm
