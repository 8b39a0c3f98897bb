#pragma once
// The parts of an MP3 file that matter when files are joined end to end: the ID3v2 tag at the
// start, the MPEG audio frames, the VBR info frame ("Xing", "Info" or "VBRI") that opens the audio
// and gives the file's length, and the ID3v1 tag in the last 128 bytes.
//
// A joined file plays for its whole length only when it holds one ID3v2 tag at most (at its start),
// one ID3v1 tag at most (at its end) and no info frame: a kept info frame makes players report the
// length of the first file alone. joinRanges() gives the byte ranges of each file to append.
//
//   const Mp3Layout l = readMp3Layout(readAt, size);
//   if (!l.audio) ... not an MP3 file ...
//   for (const ByteRange &r : joinRanges(l, index == 0, index == last)) copy(r);

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>

namespace qm::mp3
{

// One MPEG audio frame header.
struct FrameHeader {
    bool valid = false;
    int version = 0; // 1 (MPEG 1), 2 (MPEG 2), 25 (MPEG 2.5)
    int layer = 0;   // 1, 2 or 3
    int bitrate = 0; // kb/s
    int sampleRate = 0;
    bool mono = false;
    bool crc = false;  // a 16-bit CRC follows the header
    qint64 length = 0; // bytes of the whole frame
};
// Reads the four header bytes; not valid for anything but a complete, non-free-format header.
FrameHeader parseFrameHeader(const QByteArray &bytes, qint64 offset = 0);

// The size of the ID3v2 tag that starts the bytes (header, body and footer), 0 when there is none.
qint64 id3v2TagSize(const QByteArray &first10);

// True when the frame (starting at its header) is a VBR info frame: "Xing" or "Info" after the side
// information, or "VBRI" 32 bytes after the header.
bool isInfoFrame(const FrameHeader &header, const QByteArray &frame);

struct Mp3Layout {
    bool audio = false;       // MPEG audio frames were found
    qint64 size = 0;          // the file's size
    qint64 id3v2End = 0;      // end of the ID3v2 tags at the start (0: none)
    qint64 firstFrame = -1;   // offset of the first audio frame
    qint64 infoFrameEnd = -1; // end of the info frame when the first frame is one, else -1
    qint64 audioEnd = 0;      // end of the audio: the size, less an ID3v1 tag
    bool id3v1 = false;       // the last 128 bytes are an ID3v1 tag
};

// Reads length bytes at offset (fewer near the end, none past it).
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;
// The layout of a file of the given size. Junk between the tags and the first frame is skipped; the
// first frame must be followed by another valid frame (or the end of the audio).
Mp3Layout readMp3Layout(const ReadAt &read, qint64 size);

struct ByteRange {
    qint64 begin = 0;
    qint64 end = 0; // one past the last byte
    bool operator==(const ByteRange &) const = default;
};
// What to append of one file: the first keeps its ID3v2 tag, the last its ID3v1 tag, every file
// loses its info frame and whatever stood between its tags and its first frame.
QList<ByteRange> joinRanges(const Mp3Layout &layout, bool first, bool last);

} // namespace qm::mp3
