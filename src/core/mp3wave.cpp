#include "core/mp3wave.h"

#include <QtEndian>

namespace qm
{

namespace
{

void put16(QByteArray &bytes, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    bytes.append(b, 2);
}

void put32(QByteArray &bytes, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    bytes.append(b, 4);
}

} // namespace

QByteArray mp3WaveHeader(quint32 dataBytes)
{
    const quint32 pad = dataBytes % 2;
    QByteArray h;
    h.reserve(kMp3WaveHeaderBytes);
    h.append("RIFF", 4);
    put32(h, quint32(kMp3WaveHeaderBytes - 8) + dataBytes + pad);
    h.append("WAVE", 4);
    h.append("fmt ", 4);
    put32(h, 30);
    put16(h, kWaveFormatMpegLayer3);
    put16(h, kMp3Channels);
    put32(h, kMp3SampleRate);
    put32(h, kMp3Bitrate * 1000 / 8); // 40000 average bytes per second
    put16(h, 1);                      // block alignment
    put16(h, 0);                      // bits per sample
    put16(h, 12);                     // extra bytes
    put16(h, 1);                      // identifier: MPEG
    put32(h, 4);                      // flags
    put16(h, kMp3FrameBytes);         // block size
    put16(h, 1);                      // frames per block
    put16(h, 0);                      // codec delay
    h.append("data", 4);
    put32(h, dataBytes);
    return h;
}

QByteArray silentMp3Frame()
{
    QByteArray frame(kMp3FrameBytes, '\0');
    // Sync, MPEG-1, Layer III, no CRC; 320 kbit/s, 48000 Hz, no padding; stereo, original.
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0xE4);
    frame[3] = char(0x04);
    // The 32 bytes of side information stay zero: no main data, so every granule decodes to silence.
    return frame;
}

} // namespace qm
