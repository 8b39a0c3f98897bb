/*
 * Encodes a picture in memory with libjpeg-turbo and writes the finished bytes to disk in a
 * separate step, which other encoders can call as well. Because encoding comes first, an encoding
 * error leaves the disk untouched.
 */
#include "platform/jpegwriter.h"

#include <QFile>

#include <turbojpeg.h>

#include <memory>

namespace qm
{

namespace
{

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool writeJpeg(const QImage &picture, const QString &path, int quality, QString *error)
{
    if (picture.isNull())
        return fail(error, QStringLiteral("there is no picture to save"));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);

    std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return fail(error, QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    // Chroma is kept at full resolution (4:4:4) and the accurate transform is used; quality is
    // passed on as given, so the caller must keep it within 1 to 100.
    const int rc =
        tjCompress2(encoder.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                    TJPF_RGB, &jpeg, &jpegSize, TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
    // Takes over the buffer the library allocated before rc is looked at, so the failure path
    // frees it too.
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(jpeg, tjFree);
    if (rc != 0)
        return fail(error, QString::fromLocal8Bit(tjGetErrorStr2(encoder.get())));
    return writeJpegBytes(jpeg, jpegSize, path, false, error);
}

bool writeJpegBytes(const unsigned char *jpeg, unsigned long size, const QString &path, bool replace,
                    QString *error)
{
    QFile file(path);
    // NewOnly makes the open itself fail when the file exists, so no separate test can go stale.
    // Truncate empties the old file at once, so a later write error loses its contents.
    if (!file.open(QIODevice::WriteOnly | (replace ? QIODevice::Truncate : QIODevice::NewOnly)))
        return fail(error, file.errorString());
    const qint64 written = file.write(reinterpret_cast<const char *>(jpeg), qint64(size));
    // The flush pushes buffered bytes out, so that a full disk shows up here and not after true
    // was returned.
    if (written != qint64(size) || !file.flush()) {
        // The reason is taken first because close and remove can change the file's error text.
        const QString reason = file.errorString();
        file.close();
        file.remove(); // no half-written picture stays behind
        return fail(error, reason);
    }
    return true;
}

} // namespace qm
