/*
 * Decodes JPEG bytes at a reduced size and encodes pictures to JPEG files with libjpeg-turbo.
 * Decoding reads the header first, picks the smallest scale that still covers the wanted size,
 * then decodes straight into a picture of that size. Encoding makes the bytes in memory and hands
 * them to writeJpegBytes. Each call owns its codec handle through a smart pointer, so early
 * returns release it too.
 */
#include "platform/jpegscale.h"

#include "platform/jpegwriter.h"


#include <turbojpeg.h>

#include <memory>

namespace qm
{

namespace
{

using Handle = std::unique_ptr<void, int (*)(tjhandle)>;

QString lastError(tjhandle handle)
{
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

// Returns false so that a bool function can store the reason and return in one statement; callers
// may pass no error string.
bool scaleFailed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

QImage decodeJpegScaled(const QByteArray &jpeg, const QSize &atLeast, QString *error)
{
    Handle decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) {
        scaleFailed(error, lastError(nullptr));
        return {};
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        scaleFailed(error, lastError(decoder.get()));
        return {};
    }
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    int bestW = width, bestH = height;
    for (int i = 0; factors && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]);
        const int h = TJSCALED(height, factors[i]);
        // For a 4000x3000 photo and a wanted 640x480, 1/8 gives 500x375 and is too small, while
        // 1/4 gives 1000x750 and wins as the smallest area that covers. The search starts from the
        // stored size and takes only smaller areas, so enlarging factors are never chosen.
        if (w >= atLeast.width() && h >= atLeast.height() && qint64(w) * h < qint64(bestW) * bestH) {
            bestW = w;
            bestH = h;
        }
    }
    QImage picture(bestW, bestH, QImage::Format_RGB888);
    if (picture.isNull()) {
        scaleFailed(error, QStringLiteral("not enough memory for a %1x%2 picture").arg(bestW).arg(bestH));
        return {};
    }
    // The row length comes from the picture because its rows are padded to 4 bytes: 375 pixels
    // take 1125 bytes but a row holds 1128. Only a fatal error rejects the result; after a mere
    // warning, as for damaged data, the decoded picture is kept.
    if (tjDecompress2(decoder.get(), bytes, size, picture.bits(), bestW, int(picture.bytesPerLine()), bestH,
                      TJPF_RGB, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(decoder.get()) == TJERR_FATAL) {
        scaleFailed(error, lastError(decoder.get()));
        return {};
    }
    return picture;
}

bool writeJpegFile(const QImage &picture, const QString &path, int quality, QString *error)
{
    if (picture.isNull())
        return scaleFailed(error, QStringLiteral("there is no picture to save"));
    const QImage rgb =
        picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    Handle encoder(tjInitCompress(), tjDestroy);
    if (!encoder)
        return scaleFailed(error, lastError(nullptr));
    unsigned char *jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int rc =
        tjCompress2(encoder.get(), rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                    TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420, qBound(1, quality, 100), 0);
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> owned(jpeg, tjFree);
    if (rc != 0)
        return scaleFailed(error, lastError(encoder.get()));
    // The true lets an existing file be replaced, unlike in writeJpeg; owned must outlive this
    // call because it holds the bytes.
    return writeJpegBytes(jpeg, jpegSize, path, true, error);
}

} // namespace qm
