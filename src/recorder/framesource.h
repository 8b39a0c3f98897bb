#pragma once
// Where a recording's pictures come from: the X11 screen (ScreenGrabber) or a stream the desktop
// shares (PipeWireSource). The recording asks for one picture per point of its frame-interval grid;
// a source that has no new picture gives its last one again, so the file keeps real time.
//
// A source is used by one thread at a time (the recording thread first, then the grab thread).

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm
{

struct ShmBuffer;

// One grabbed frame: rows top-down, 4 bytes per pixel in blue, green, red, unused order (32-bit
// screens), or 2 bytes per pixel RGB 5-6-5 (16-bit screens). The pixels are in the frame's shared
// memory block when the display offers one (no copy), else in its own buffer.
struct GrabbedFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    int bitsPerPixel = 32;
    std::vector<uint8_t> pixels;
    std::shared_ptr<ShmBuffer> shm;
    // Where the frame goes in the stream, stamped by the grab thread.
    qint64 position = 0;

    uint8_t *data();
    const uint8_t *data() const;
};

class FrameSource
{
public:
    virtual ~FrameSource() = default;
    // False when the source could not be opened or has gone away; error() says why.
    virtual bool isConnected() const = 0;
    virtual QString error() const = 0;
    // Copies rect of the source into frame (its buffer is reused when large enough), with the cursor
    // drawn in when withCursor and the source draws it itself. A source that is shared whole takes an
    // empty rect as "all of it" and keeps the size of its first picture from then on.
    virtual bool grab(const QRect &rect, bool withCursor, GrabbedFrame &frame) = 0;
    // Wakes a grab that waits for the source's first picture; it then fails. Any thread.
    virtual void interrupt() {}
};

} // namespace qm
