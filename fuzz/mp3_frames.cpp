// The MP3 join reads the layout of files it did not write: tags, junk, frames and info frames in any
// order and size. What it finds lies inside the file, and the join's format is one an encoder takes.

#include "fuzzsupport.h"

#include "core/mp3frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const auto readAt = [&bytes](qint64 offset, qint64 length) {
        QM_FUZZ_CHECK(offset >= 0 && length >= 0);
        return offset >= bytes.size() ? QByteArray() : bytes.mid(offset, length);
    };
    const mp3::Mp3Layout layout = mp3::readMp3Layout(readAt, bytes.size());
    QM_FUZZ_CHECK(layout.size == bytes.size());
    if (!layout.audio)
        return 0;
    QM_FUZZ_CHECK(layout.firstFrame >= layout.id3v2End && layout.firstFrame < layout.audioEnd);
    QM_FUZZ_CHECK(layout.audioEnd <= layout.size);
    QM_FUZZ_CHECK(layout.infoFrameEnd < 0 || layout.infoFrameEnd <= layout.audioEnd);
    QM_FUZZ_CHECK(layout.sound.valid);
    const mp3::JoinFormat f = mp3::joinFormat({layout, layout});
    QM_FUZZ_CHECK(f.kbits >= 64 && f.kbits <= 320 && f.sampleRate >= 8000 && f.sampleRate <= 48000);
    return 0;
}
