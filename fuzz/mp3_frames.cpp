// The MP3 join reads the layout of files it did not write: tags, junk, frames and info frames in any
// order and size. The ranges it appends lie inside the file, in order, and never overlap, so a
// join copies only bytes that exist.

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
    for (const bool first : {false, true}) {
        for (const bool last : {false, true}) {
            qint64 at = 0;
            for (const mp3::ByteRange &range : mp3::joinRanges(layout, first, last)) {
                QM_FUZZ_CHECK(range.begin >= at && range.begin <= range.end && range.end <= layout.size);
                at = range.end;
            }
        }
    }
    return 0;
}
