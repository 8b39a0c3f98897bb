#pragma once
// The parts of an MP3 file that matter when files are joined: the ID3v2 tag at the start, the
// MPEG audio frames, the VBR info frame ("Xing", "Info" or "VBRI") that opens the audio and gives
// the file's length, and the ID3v1 tag in the last 128 bytes.
//
// Every MP3 encoder puts silence before the sound (its delay, 1105 samples for LAME) and pads the
// last frame; the info frame says how much, and players leave both out. Frames appended end to end
// keep every file's delay and padding inside the joined sound (34 ms per seam for 44.1 kHz tracks,
// each later beep that much later), and no info frame can describe seams. So several files are
// joined by decoding each without its delay and padding and encoding the sound once: the command
// of mp3JoinCommand.
//
//   const Mp3Layout l = readMp3Layout(readAt, size);
//   if (!l.audio) ... not an MP3 file ...
//   Command c = mp3JoinCommand(tools, files, joinFormat(layouts), output);

#include "core/command.h"
#include "core/toolcommands.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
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
    FrameHeader sound;        // the first frame that carries sound (the one after an info frame)
    int encoderDelay = -1;    // the encoder's delay in samples from the info frame's LAME part, -1 unknown
};

// Samples of sound in one frame of the header's kind (1152, 576 or 384).
int samplesPerFrame(const FrameHeader &header);

// How much later than its time a file's sound plays from a reader that keeps every frame and
// trims nothing (mkvmerge, which copies the info frame as a silent frame): the info frame's
// samples, and the encoder's and the decoder's delay (529 samples) where the LAME part gives the
// encoder's. In milliseconds, rounded; 0 for a file without an info frame.
int untrimmedLeadMs(const Mp3Layout &layout);

// Reads length bytes at offset (fewer near the end, none past it).
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;
// The layout of a file of the given size. Junk between the tags and the first frame is skipped; the
// first frame must be followed by another valid frame (or the end of the audio).
Mp3Layout readMp3Layout(const ReadAt &read, qint64 size);

// The sound format of a join: the first file's sampling rate, and the highest bitrate of the
// files' first sound frames (at least 64 kb/s, at most 320).
struct JoinFormat {
    int sampleRate = 44100;
    int kbits = 192;
};
JoinFormat joinFormat(const QList<Mp3Layout> &layouts);

// The join of several MP3 files into output: ffmpeg 24503 decodes the inputs in order (each
// without its encoder delay and padding), concatenates the sound and encodes it once as MP3 with
// the first file's tags. The output is written as MP3 whatever its name ends with.
Command mp3JoinCommand(const ToolPaths &tools, const QStringList &inputs, const JoinFormat &format,
                       const QString &output);

} // namespace qm::mp3
