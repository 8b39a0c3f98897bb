#pragma once
// Pictures from a PipeWire video stream: the screen or window that the desktop shares through its
// portal. The stream runs on PipeWire's own thread; each buffer is copied at once into the last
// picture (as blue, green, red, unused bytes) and handed back, so the desktop never waits on us.
// A desktop sends a new buffer only when something changed on the screen: grab() gives the last
// picture again for every position in between.
//
// The recording's size is that of the first picture (made even); a later picture of another size
// (a window resized) is cut or padded with black to it. When the stream ends (the window was closed,
// the monitor unplugged, the sharing stopped), grab() fails with a text that says so.

#include "recorder/framesource.h"

#include <memory>

namespace qm
{

class PipeWireSource : public FrameSource
{
public:
    // fd: the PipeWire connection the portal opened for us (taken over, closed at the end; -1 connects
    // to the user's PipeWire directly). node: the stream's node. The first grab waits at most
    // firstPictureMs for the first picture.
    PipeWireSource(int fd, quint32 node, int firstPictureMs = 10000);
    ~PipeWireSource() override;
    PipeWireSource(const PipeWireSource &) = delete;
    PipeWireSource &operator=(const PipeWireSource &) = delete;

    bool isConnected() const override;
    QString error() const override;
    bool grab(const QRect &rect, bool withCursor, GrabbedFrame &frame) override;
    void interrupt() override;

    // Buffers that carried a picture, since the start.
    qint64 picturesReceived() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The text grab() fails with when the desktop stopped sending the stream.
inline constexpr char kStreamEnded[] =
    "The desktop stopped sharing the screen or window (the window was closed, the monitor unplugged or "
    "the sharing ended). What was recorded until then is kept.";

} // namespace qm
