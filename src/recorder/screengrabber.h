#pragma once
// Reading the screen of an X11 display (also XWayland): copies of a rectangle of the root window
// through MIT-SHM where the server offers it (plain image reads otherwise), the cursor image drawn in
// at its hot spot (XFixes), and the window facts snapping needs (which top-level window is under a
// point, its outer rectangle with the window manager's frame).
//
// One instance owns one connection to the display. It is not shared between threads: the recording
// thread, the grab thread and the main thread each use their own.

#include "recorder/framesource.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace qm
{

// A block of memory shared with the X server: the server copies the screen straight into it.
struct ShmBuffer {
    ~ShmBuffer();
    const void *owner = nullptr; // the grabber whose connection knows the segment
    quint32 segment = 0;
    void *address = nullptr;
    size_t size = 0;
};

// The message shown when there is no X11 display to record from.
inline constexpr char kNoX11Display[] = "Screen recording needs an X11 or XWayland display.";

class ScreenGrabber : public FrameSource
{
public:
    // Connects to displayName (empty: $DISPLAY). allowShm false forces plain image reads.
    explicit ScreenGrabber(const QString &displayName = QString(), bool allowShm = true);
    ~ScreenGrabber() override;
    ScreenGrabber(const ScreenGrabber &) = delete;
    ScreenGrabber &operator=(const ScreenGrabber &) = delete;

    // False when the display could not be opened or has gone away; error() says why.
    bool isConnected() const override;
    QString error() const override { return m_error; }
    bool usesShm() const { return m_shmAvailable && m_shmWorks; }
    QSize screenSize() const { return m_screenSize; }
    int bitsPerPixel() const { return m_bitsPerPixel; }

    // Copies rect of the screen into frame (its buffer is reused when large enough), with the
    // cursor drawn in when withCursor. False, with error(), when the rectangle is empty or not wholly
    // on the screen, or the display failed.
    bool grab(const QRect &rect, bool withCursor, GrabbedFrame &frame) override;

    // The top-level window (the window manager's frame when there is one) that is shown under a
    // screen point, the topmost first; 0 when only the desktop is there. The top-level window that
    // holds exclude (with its frame) is looked through: the capture-region window passes itself.
    quint32 topLevelWindowAt(const QPoint &point, quint32 exclude = 0);
    // The window's outer rectangle (border included) on the screen; none when it has gone.
    std::optional<QRect> windowRect(quint32 window);
    // The pointer's position on the screen.
    std::optional<QPoint> pointerPosition();

private:
    quint32 topLevelAncestor(quint32 window);
    bool grabShm(const QRect &rect, GrabbedFrame &frame);
    bool grabPlain(const QRect &rect, GrabbedFrame &frame);
    bool ensureShm(GrabbedFrame &frame, size_t bytes);
    void drawCursor(const QRect &rect, GrabbedFrame &frame);

    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    QSize m_screenSize;
    int m_bitsPerPixel = 32;
    bool m_shmAvailable = false;
    bool m_xfixes = false;
    bool m_shmWorks = false;
    QString m_error;
};

} // namespace qm
