/*
 * Finds where the sound of an MP3 file begins and ends, and builds the ffmpeg command that joins
 * several files. Bytes come through the caller's read function, so whole files need not be in
 * memory. readMp3Layout cuts the tag at the end, walks the tags at the start, then scans for a
 * frame, using parseFrameHeader and isInfoFrame to judge candidates. The layouts it returns feed
 * untrimmedLeadMs and joinFormat, and the latter's result goes into mp3JoinCommand.
 */
#include "core/mp3frames.h"

#include <array>

namespace qm::mp3
{

namespace
{

// kb/s by [row][bitrate index]: rows MPEG 1 layer 1, 2, 3, then MPEG 2/2.5 layer 1, then 2 and 3.
constexpr std::array<std::array<int, 16>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
}};
// The MPEG 1 rates; parseFrameHeader halves them for MPEG 2 and quarters them for 2.5, so 44100
// becomes 22050 or 11025.
constexpr std::array<int, 3> kRates1 = {44100, 48000, 32000};

constexpr qint64 kScanLimit = 256 * 1024; // junk allowed between the tags and the first frame
constexpr int kId3v1Size = 128;

// Bitrate, padding and channel mode may change from frame to frame within one stream, so they are
// left out of the comparison.
bool sameStream(const FrameHeader &a, const FrameHeader &b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

} // namespace

FrameHeader parseFrameHeader(const QByteArray &bytes, qint64 offset)
{
    FrameHeader h;
    if (offset < 0 || offset + 4 > bytes.size())
        return h;
    const auto b = [&](int i) { return quint8(bytes.at(offset + i)); };
    // The sync mark is eleven set bits: the whole first byte and the top three of the second.
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0)
        return h;
    const int versionBits = (b(1) >> 3) & 3;
    const int layerBits = (b(1) >> 1) & 3;
    const int bitrateIndex = b(2) >> 4;
    const int rateIndex = (b(2) >> 2) & 3;
    // Refuses reserved values and the free format, whose length the header does not tell. This
    // also keeps the table lookups below in range and away from the 0 and -1 entries.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // The layer bits count backwards: 3 is layer 1 and 1 is layer 3.
    h.layer = 4 - layerBits;
    const int row = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kBitrates[row][bitrateIndex];
    h.sampleRate = kRates1[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = ((b(3) >> 6) & 3) == 3;
    h.crc = (b(1) & 1) == 0;
    const bool padding = (b(2) >> 1) & 1;
    const qint64 bps = qint64(h.bitrate) * 1000;
    // Layer 1 counts in slots of four bytes, so its padding adds four bytes and not one. For MPEG
    // 1 layer 3 at 128 kb/s and 44100 Hz the last branch gives 144 * 128000 / 44100 = 417 bytes,
    // or 418 with padding. Layer 3 of MPEG 2 and 2.5 holds half the samples, hence 72.
    if (h.layer == 1)
        h.length = (12 * bps / h.sampleRate + (padding ? 1 : 0)) * 4;
    else if (h.layer == 3 && h.version != 1)
        h.length = 72 * bps / h.sampleRate + (padding ? 1 : 0);
    else
        h.length = 144 * bps / h.sampleRate + (padding ? 1 : 0);
    // Set last, so every early return above leaves the header invalid; callers test valid before
    // using the other fields.
    h.valid = h.length > 4;
    return h;
}

qint64 id3v2TagSize(const QByteArray &first10)
{
    if (first10.size() < 10 || !first10.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const quint8 c = quint8(first10.at(i));
        if (c & 0x80)
            return 0; // not a synchsafe size: not a tag
        // Each byte carries seven bits: 0, 0, 2, 1 means 2 * 128 + 1 = 257, and the tag then takes
        // 267 bytes, or 277 with a footer.
        size = (size << 7) | c;
    }
    const bool footer = quint8(first10.at(5)) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

namespace
{

// Where "Xing" or "Info" stands in a layer 3 frame: after the header, its CRC and the side information.
int xingOffset(const FrameHeader &header)
{
    // For MPEG 1 without CRC the mark stands at byte 36 in stereo and at byte 21 in mono.
    int side = 0;
    if (header.layer == 3)
        side = header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    return 4 + (header.crc ? 2 : 0) + side;
}

// The encoder delay of the LAME part that follows a Xing/Info header, -1 when there is none.
int lameEncoderDelay(const FrameHeader &header, const QByteArray &frame)
{
    const int xing = xingOffset(header);
    const QByteArray tag = frame.mid(xing, 4);
    if (header.layer != 3 || (tag != "Xing" && tag != "Info") || frame.size() < xing + 8)
        return -1;
    // The flags are a big-endian 32-bit field whose lowest four bits tell which optional parts
    // follow, so the two low bytes are enough. With all four set, the encoder's name starts 120
    // bytes after the mark.
    const quint32 flags = quint8(frame.at(xing + 7)) | (quint8(frame.at(xing + 6)) << 8);
    int lame = xing + 8;
    lame += (flags & 1) ? 4 : 0;   // frames
    lame += (flags & 2) ? 4 : 0;   // bytes
    lame += (flags & 4) ? 100 : 0; // table of contents
    lame += (flags & 8) ? 4 : 0;   // quality
    // The encoder's name ("LAME3.100", "Lavc59.37"), then the fields up to the delay and padding.
    constexpr int kDelayAt = 21;
    if (frame.size() < lame + kDelayAt + 3)
        return -1;
    // Without a name here, for instance where the frame is only filled with zeros, the delay bytes
    // would mean nothing.
    for (int i = 0; i < 4; ++i)
        if (!QChar::fromLatin1(frame.at(lame + i)).isLetterOrNumber())
            return -1;
    // The delay is twelve bits, one byte and the upper half of the next: 0x45 0x10 gives 0x451,
    // which is 1105 samples.
    return (quint8(frame.at(lame + kDelayAt)) << 4) | (quint8(frame.at(lame + kDelayAt + 1)) >> 4);
}

} // namespace

int samplesPerFrame(const FrameHeader &header)
{
    if (header.layer == 1)
        return 384;
    return header.layer == 3 && header.version != 1 ? 576 : 1152;
}

int untrimmedLeadMs(const Mp3Layout &layout)
{
    if (!layout.audio || layout.infoFrameEnd < 0 || !layout.sound.valid)
        return 0;
    constexpr int kDecoderDelay = 529;
    qint64 samples = samplesPerFrame(layout.sound);
    // With LAME's 1105 samples at 44100 Hz the sum is 1152 + 1105 + 529 = 2786 samples, rounded to
    // 63 ms. With the delay unknown only the info frame itself counts.
    if (layout.encoderDelay >= 0)
        samples += layout.encoderDelay + kDecoderDelay;
    return int((samples * 1000 + layout.sound.sampleRate / 2) / layout.sound.sampleRate);
}

bool isInfoFrame(const FrameHeader &header, const QByteArray &frame)
{
    if (!header.valid)
        return false;
    const int xing = xingOffset(header);
    const QByteArray at = frame.mid(xing, 4);
    if (header.layer == 3 && (at == "Xing" || at == "Info"))
        return true;
    // This mark has a fixed place, so unlike the test above it does not depend on channels or CRC.
    return frame.mid(4 + 32, 4) == "VBRI";
}

Mp3Layout readMp3Layout(const ReadAt &read, qint64 size)
{
    Mp3Layout l;
    l.size = size;
    l.audioEnd = size;
    if (size <= 0)
        return l;
    // The ID3v1 tag.
    if (size >= kId3v1Size && read(size - kId3v1Size, 3) == "TAG") {
        l.id3v1 = true;
        l.audioEnd = size - kId3v1Size;
    }
    // ID3v2 tags (a file may carry more than one in a row).
    qint64 pos = 0;
    while (pos + 10 <= l.audioEnd) {
        const qint64 tag = id3v2TagSize(read(pos, 10));
        // A tag that claims to reach past the audio is not skipped; the scan then starts at it.
        if (tag == 0 || pos + tag > l.audioEnd)
            break;
        pos += tag;
    }
    l.id3v2End = pos;
    // The first frame that another frame follows.
    const qint64 scanEnd = qMin(l.audioEnd, pos + kScanLimit);
    // The four extra bytes let a header that begins at the very end of the scanned range be read
    // whole.
    const QByteArray window = read(pos, scanEnd - pos + 4);
    for (qint64 i = 0; i + 4 <= window.size() && pos + i < scanEnd; ++i) {
        if (quint8(window.at(i)) != 0xFF)
            continue;
        const FrameHeader h = parseFrameHeader(window, i);
        if (!h.valid)
            continue;
        const qint64 next = pos + i + h.length;
        // Junk can look like a header by chance, so a matching frame must start exactly where this
        // one ends. Ending exactly at the end of the audio also counts, which lets a file of a
        // single frame pass.
        bool followed = next == l.audioEnd;
        if (!followed && next + 4 <= l.audioEnd) {
            const FrameHeader n = parseFrameHeader(read(next, 4));
            followed = n.valid && sameStream(h, n);
        }
        if (!followed)
            continue;
        l.audio = true;
        l.firstFrame = pos + i;
        l.sound = h;
        // 400 bytes are ample: even with CRC, stereo and all optional parts, the fields
        // lameEncoderDelay reads end by byte 182.
        if (const QByteArray info = read(l.firstFrame, qMin<qint64>(h.length, 400)); isInfoFrame(h, info)) {
            l.infoFrameEnd = qMin(l.firstFrame + h.length, l.audioEnd);
            l.encoderDelay = lameEncoderDelay(h, info);
            // If no valid header follows the info frame, sound keeps the info frame's own header.
            if (const FrameHeader n = parseFrameHeader(read(l.infoFrameEnd, 4)); n.valid)
                l.sound = n;
        }
        break;
    }
    return l;
}

JoinFormat joinFormat(const QList<Mp3Layout> &layouts)
{
    JoinFormat f;
    int top = 0;
    for (const Mp3Layout &l : layouts)
        if (l.audio && l.sound.valid)
            top = qMax(top, l.sound.bitrate);
    if (!layouts.isEmpty() && layouts.first().sound.valid)
        f.sampleRate = layouts.first().sound.sampleRate;
    // Without any sound found, the defaults of JoinFormat stand.
    if (top > 0)
        f.kbits = qBound(64, top, 320);
    return f;
}

Command mp3JoinCommand(const ToolPaths &tools, const QStringList &inputs, const JoinFormat &format,
                       const QString &output)
{
    Command c = tools.ffmpeg24503Head();
    QString pads;
    for (int i = 0; i < inputs.size(); ++i) {
        c.arg(QStringLiteral("-i")).path(inputs.at(i));
        // Two inputs give "[0:a:0][1:a:0]concat=n=2:v=0:a=1[joined]". Naming the first audio
        // stream of each keeps cover pictures out of the join.
        pads += QStringLiteral("[%1:a:0]").arg(i);
    }
    c.arg(QStringLiteral("-filter_complex"))
        .arg(pads + QStringLiteral("concat=n=%1:v=0:a=1[joined]").arg(inputs.size()))
        .options(QStringLiteral(" -map [joined] -map_metadata 0 -acodec libmp3lame "))
        .arg(QStringLiteral("-ar"))
        .arg(QString::number(format.sampleRate))
        .arg(QStringLiteral("-ab"))
        .arg(QStringLiteral("%1k").arg(format.kbits))
        .options(QStringLiteral(" -id3v2_version 3 -write_id3v1 1 -f mp3 -y "))
        .path(output);
    return c;
}

} // namespace qm::mp3
