#pragma once
// Writing pictures as JPEG files through libjpeg-turbo (the player's snapshots).

#include <QImage>
#include <QString>

namespace qm
{

// Encodes the picture at the quality (1 to 100) and writes it to a new file at path. An existing
// file is never replaced: that, an empty picture or a failed write returns false with the reason.
bool writeJpeg(const QImage &picture, const QString &path, int quality, QString *error = nullptr);

// Writes encoded JPEG bytes to path: a new file only, or replacing one when replace is set. A write
// that fails part-way removes the file, so no half-written picture stays behind.
bool writeJpegBytes(const unsigned char *jpeg, unsigned long size, const QString &path, bool replace,
                    QString *error = nullptr);

} // namespace qm
