/*
 * Reads the first 32 bytes, tells the kind by its signature and, for PNG, GIF and BMP, takes the
 * size from fixed offsets in them. A JPEG has no fixed place for it, so its segments are walked
 * with seeks on the same device. The kinds differ in byte order, hence two sets of byte readers,
 * and a size that is found passes through valid() before it is returned.
 */
#include "platform/picturesize.h"

#include <QFile>

namespace qm
{

namespace
{

quint32 be16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}
quint32 be32(const uchar *p)
{
    return (be16(p) << 16) | be16(p + 2);
}
quint32 le16(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8);
}
// The top bit carries the sign, which BMP heights use: the bytes 9C FF FF FF give -100.
qint32 le32(const uchar *p)
{
    return qint32(le16(p) | (le16(p + 2) << 16));
}

// The range is checked in 64 bits, before the narrowing to int: a PNG width of 0xFFFFFFFF arrives
// as 4294967295 and is refused.
std::optional<QSize> valid(qint64 w, qint64 h)
{
    if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000)
        return std::nullopt;
    return QSize(int(w), int(h));
}

// Walks the JPEG segments to the first start-of-frame marker.
std::optional<QSize> jpegSize(QIODevice &file)
{
    // The caller has already read 32 bytes; go back to just behind the two-byte start marker.
    file.seek(2);
    for (int guard = 0; guard < 10000; ++guard) {
        uchar marker[2];
        if (file.read(reinterpret_cast<char *>(marker), 1) != 1)
            return std::nullopt;
        if (marker[0] != 0xFF)
            return std::nullopt;
        do { // fill bytes
            if (file.read(reinterpret_cast<char *>(marker + 1), 1) != 1)
                return std::nullopt;
        } while (marker[1] == 0xFF);
        const uchar m = marker[1];
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue; // markers without a length
        if (m == 0xD9 || m == 0xDA)
            return std::nullopt; // end of picture or scan data before any frame header
        uchar len[2];
        if (file.read(reinterpret_cast<char *>(len), 2) != 2)
            return std::nullopt;
        const quint32 length = be16(len);
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC lie inside the range but do not start a frame.
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            uchar sof[5];
            if (file.read(reinterpret_cast<char *>(sof), 5) != 5)
                return std::nullopt;
            // One byte of sample precision, then height before width: 08 04 38 07 80 gives 1920 x
            // 1080.
            return valid(be16(sof + 3), be16(sof + 1));
        }
        // The length counts its own two bytes, which are already read: a length of 16 leaves 14 to
        // skip.
        if (!file.seek(file.pos() + length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QSize> pictureSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return pictureSize(file);
}

std::optional<QSize> pictureSize(QIODevice &file)
{
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray head = file.read(32);
    const auto *p = reinterpret_cast<const uchar *>(head.constData());
    const qsizetype n = head.size();
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return jpegSize(file);
    if (n >= 24 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR")
        return valid(be32(p + 16), be32(p + 20));
    if (n >= 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return valid(le16(p + 6), le16(p + 8));
    if (n >= 26 && head.startsWith("BM")) {
        const qint32 headerSize = le32(p + 14);
        if (headerSize == 12) // the old core header: 16-bit sizes
            return valid(le16(p + 18), le16(p + 20));
        if (headerSize >= 40) {
            // Widened before the sign is turned, since -2147483648 has no positive counterpart in
            // 32 bits.
            const qint64 h = le32(p + 22);
            return valid(le32(p + 18), h < 0 ? -h : h); // negative height: stored top-down
        }
    }
    return std::nullopt;
}

} // namespace qm
