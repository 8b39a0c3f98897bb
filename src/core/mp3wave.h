#pragma once
// The recorder's temporary sound file: a RIFF WAVE file whose format chunk declares MPEG Layer-3
// (format tag 85) and whose "data" chunk holds the encoder's frames in arrival order, as players and
// demuxers read it. The bytes of the header and of a silent frame are made here; the file itself is
// written by the recorder's wave writer.
//
// The sound is always 48000 Hz stereo MPEG-1 Layer III at a constant 320 kbit/s: every frame is
// exactly 960 bytes (no padding slot at 48000 Hz) and carries 1152 samples per channel (24 ms).

#include <QByteArray>
#include <QtGlobal>

namespace qm
{

inline constexpr int kMp3SampleRate = 48000;
inline constexpr int kMp3Channels = 2;
inline constexpr int kMp3Bitrate = 320; // kbit/s
inline constexpr int kMp3FrameBytes = 960;
inline constexpr int kMp3FrameSamples = 1152;
inline constexpr quint16 kWaveFormatMpegLayer3 = 85;

// Header bytes: "RIFF", size, "WAVE", a 30-byte "fmt " chunk (18-byte format header plus 12 extra
// bytes: identifier 1, flags 4, block size 960, 1 frame per block, codec delay 0; 40000 average bytes
// per second, block alignment 1, 0 bits per sample), then the "data" chunk header. dataBytes is the
// size of the data chunk; the RIFF size counts the pad byte an odd data chunk is followed by.
inline constexpr int kMp3WaveHeaderBytes = 58;
QByteArray mp3WaveHeader(quint32 dataBytes);
// Offsets of the two sizes completed when the file is closed.
inline constexpr int kRiffSizeOffset = 4;
inline constexpr int kDataSizeOffset = 54;
// The largest data chunk a RIFF file can describe (its size field is 32 bits).
inline constexpr quint32 kMaxWaveDataBytes = 0xFFFFFFFFu - (kMp3WaveHeaderBytes - 8) - 1;

// One frame of digital silence in the format above (header, empty side information, no main data):
// decoders play 24 ms of silence for it.
QByteArray silentMp3Frame();

} // namespace qm
