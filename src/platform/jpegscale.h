#pragma once
// Fast JPEG decoding and encoding through libjpeg-turbo for pictures that are made smaller: the
// decoder scales by eighths while it decodes (a 4000x3000 photo read for a 640x480 frame never
// exists at full size), and the encoder writes straight from 24-bit RGB.
//
// Thread-safe: every call uses its own decoder or encoder.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace qm
{

// Decodes the JPEG bytes into a Format_RGB888 picture at the smallest size the decoder can scale
// to (n/8 of the stored size, n from 1 to 16) that still covers atLeast in both directions; the
// stored size when atLeast is larger. A null picture, with the reason in error, when the bytes
// are not a JPEG the decoder reads.
QImage decodeJpegScaled(const QByteArray &jpeg, const QSize &atLeast, QString *error = nullptr);

// Encodes a picture (converted to 24-bit RGB first when it is not) with 4:2:0 chroma at the quality
// (1 to 100) and writes it to path, replacing what is there. A failed write leaves no file.
bool writeJpegFile(const QImage &picture, const QString &path, int quality, QString *error = nullptr);

} // namespace qm
