/*
 * Copies rectangles of an X11 root window into frames and answers questions about the windows and
 * pointer on that screen. The constructor opens the connection and finds the root window, the
 * pixel layout and the usable extensions; everything later relies on those facts. A grab checks
 * the rectangle, sets the frame's geometry, fills it through shared memory or a plain image read,
 * and then blends the cursor in. If the server refuses to attach shared memory, this instance uses
 * plain reads from then on. Window and pointer queries use the same connection but report failure
 * through their return value, leaving the error text alone.
 */
#include "recorder/screengrabber.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm
{

namespace
{

// Frees an xcb reply or error when it goes out of scope.
template <typename T> struct Reply {
    T *p = nullptr;
    ~Reply() { std::free(p); }
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Bytes per row, rounded up to a whole number of 32-bit units. A row 5 pixels wide at 24 bits has
// 120 bits; (120 + 31) / 32 gives 4 units, so 16 bytes.
int strideFor(int width, int bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

} // namespace

ScreenGrabber::ScreenGrabber(const QString &displayName, bool allowShm)
{
    int screenNumber = 0;
    const QByteArray name = displayName.toLocal8Bit();
    // xcb_connect hands back a connection object even when it fails, so the error has to be asked
    // for separately, and the object still has to be released in the destructor. It also fills
    // screenNumber from the display name.
    m_conn = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (!m_conn || xcb_connection_has_error(m_conn)) {
        const QString shown = name.isEmpty() ? QString::fromLocal8Bit(qgetenv("DISPLAY")) : displayName;
        m_error = QString::fromLatin1(kNoX11Display) +
                  (shown.isEmpty() ? QStringLiteral(" (DISPLAY is not set)")
                                   : QStringLiteral(" (cannot open display \"%1\")").arg(shown));
        return;
    }
    const xcb_setup_t *setup = xcb_get_setup(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // The setup lists the screens in order; step to the one the display name selected. Running out
    // of screens counts as having no display.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        m_error = QString::fromLatin1(kNoX11Display);
        return;
    }
    const xcb_screen_t *screen = it.data;
    m_root = screen->root;
    m_screenSize = QSize(screen->width_in_pixels, screen->height_in_pixels);
    // Depth and storage size differ: a root of depth 24 is commonly stored in 32 bits per pixel.
    // The stride and the cursor drawing depend on the stored size, so it is looked up by the
    // root's depth.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            m_bitsPerPixel = f.data->bits_per_pixel;

    // Asking an extension the server lacks would close the connection: look first.
    const auto present = [this](xcb_extension_t *ext) {
        const xcb_query_extension_reply_t *e = xcb_get_extension_data(m_conn, ext);
        return e && e->present;
    };
    if (allowShm && present(&xcb_shm_id)) {
        // An answer here shows only that the server knows the extension. Whether it can reach this
        // machine's memory is found out at the first attach, in ensureShm().
        Reply<xcb_shm_query_version_reply_t> shm{
            xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr)};
        m_shmAvailable = bool(shm);
    }
    // XFixes expects a client to announce its version before it makes other requests, so this
    // query is needed even though the version in the reply is not used.
    if (present(&xcb_xfixes_id)) {
        Reply<xcb_xfixes_query_version_reply_t> fixes{
            xcb_xfixes_query_version_reply(m_conn, xcb_xfixes_query_version(m_conn, 4, 0), nullptr)};
        m_xfixes = bool(fixes);
    }
}

ScreenGrabber::~ScreenGrabber()
{
    if (m_conn)
        xcb_disconnect(m_conn);
}

bool ScreenGrabber::isConnected() const
{
    // m_root stays 0 when the constructor gave up early, so this covers both a display that never
    // opened and one that was lost later.
    return m_conn && m_root && !xcb_connection_has_error(m_conn);
}

uint8_t *GrabbedFrame::data()
{
    // The shared block takes precedence over the plain buffer, so grab() must reset shm before it
    // reads into pixels.
    return shm ? static_cast<uint8_t *>(shm->address) : pixels.data();
}

const uint8_t *GrabbedFrame::data() const
{
    return shm ? static_cast<const uint8_t *>(shm->address) : pixels.data();
}

ShmBuffer::~ShmBuffer()
{
    // The server lets go of the segment when the connection closes; the memory goes with its last user.
    if (address)
        shmdt(address);
}

// Makes sure the frame has a shared block of at least the given size that this connection's server
// has attached. False sends grab() to the plain read for this frame.
bool ScreenGrabber::ensureShm(GrabbedFrame &frame, size_t bytes)
{
    // A segment id means something only on the connection that attached it, so a block from
    // another grabber is replaced even if it is large enough. A larger block is kept, as the
    // frame's own stride and height say how much of it is used.
    if (frame.shm && frame.shm->owner == this && frame.shm->size >= bytes)
        return true;
    frame.shm.reset();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    // Unlike a refused attach, a failure to allocate leaves m_shmAvailable set, so the next grab
    // tries shared memory again.
    if (id < 0)
        return false;
    void *addr = shmat(id, nullptr, 0);
    // shmat reports failure as the address -1, not as null.
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(m_conn);
    // The checked request waits for the server's verdict. The removal mark below must come after
    // it, since a segment already marked for removal may no longer accept a new attach.
    Reply<xcb_generic_error_t> err{xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, seg, id, 0))};
    // The segment goes away with its last user; nothing is left behind if the program dies.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        shmdt(addr);
        m_shmAvailable = false; // a remote display: read plain images from now on
        return false;
    }
    auto buffer = std::make_shared<ShmBuffer>();
    buffer->owner = this;
    buffer->segment = seg;
    buffer->address = addr;
    buffer->size = bytes;
    frame.shm = std::move(buffer);
    m_shmWorks = true;
    return true;
}

// The geometry is written into the frame before the copy because both read paths and the cursor
// drawing work from it. After a failed grab the frame's contents are not to be used.
bool ScreenGrabber::grab(const QRect &rect, bool withCursor, GrabbedFrame &frame)
{
    if (!isConnected()) {
        // If the display never opened, the constructor's message is kept, as it says more than a
        // lost connection would.
        m_error = m_conn && m_root ? QStringLiteral("The connection to the display was lost.") : m_error;
        return false;
    }
    if (rect.isEmpty()) {
        m_error = QStringLiteral("The region %1x%2 is empty: there is nothing to record.")
                      .arg(rect.width())
                      .arg(rect.height());
        return false;
    }
    // The server rejects an image request that reaches beyond the root window, so such a region is
    // refused here with a clearer message.
    if (!QRect(QPoint(0, 0), m_screenSize).contains(rect)) {
        m_error = QStringLiteral("The region %1x%2 at %3,%4 is not wholly on the %5x%6 screen.")
                      .arg(rect.width())
                      .arg(rect.height())
                      .arg(rect.left())
                      .arg(rect.top())
                      .arg(m_screenSize.width())
                      .arg(m_screenSize.height());
        return false;
    }
    frame.width = rect.width();
    frame.height = rect.height();
    frame.bitsPerPixel = m_bitsPerPixel;
    frame.stride = strideFor(rect.width(), m_bitsPerPixel);
    const size_t bytes = size_t(frame.stride) * size_t(frame.height);
    bool ok = false;
    // ensureShm() may turn shared memory off during this very call; the plain read then still
    // delivers this frame.
    if (m_shmAvailable && ensureShm(frame, bytes)) {
        frame.pixels.clear();
        ok = grabShm(rect, frame);
    } else {
        frame.shm.reset();
        if (frame.pixels.size() != bytes)
            frame.pixels.resize(bytes);
        ok = grabPlain(rect, frame);
    }
    // The blending steps through the row four bytes at a time, so other pixel sizes get no cursor.
    // A missing cursor does not make the grab fail.
    if (ok && withCursor && m_bitsPerPixel == 32)
        drawCursor(rect, frame);
    return ok;
}

bool ScreenGrabber::grabShm(const QRect &rect, GrabbedFrame &frame)
{
    xcb_generic_error_t *e = nullptr;
    // The reply carries no pixels, but the server sends it after filling the segment. Waiting for
    // it is what makes the frame's data valid.
    Reply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(
        m_conn,
        xcb_shm_get_image(m_conn, m_root, int16_t(rect.left()), int16_t(rect.top()), uint16_t(rect.width()),
                          uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, frame.shm->segment, 0),
        &e)};
    // The error belongs to the caller and is freed through this wrapper. No reply and no error
    // together mean that the connection broke.
    Reply<xcb_generic_error_t> err{e};
    if (!reply) {
        m_error =
            err ? QStringLiteral("The display refused the screen copy (X error %1).").arg(err->error_code)
                : QStringLiteral("The connection to the display was lost.");
        return false;
    }
    return true;
}

// The fallback path: the pixels travel inside the reply and are copied from there into the frame's
// own buffer, which grab() has already sized.
bool ScreenGrabber::grabPlain(const QRect &rect, GrabbedFrame &frame)
{
    xcb_generic_error_t *e = nullptr;
    Reply<xcb_get_image_reply_t> reply{xcb_get_image_reply(
        m_conn,
        xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.left()), int16_t(rect.top()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        &e)};
    Reply<xcb_generic_error_t> err{e};
    if (!reply) {
        m_error =
            err ? QStringLiteral("The display refused the screen copy (X error %1).").arg(err->error_code)
                : QStringLiteral("The connection to the display was lost.");
        return false;
    }
    // Taking the smaller length keeps the copy inside both the reply and the buffer if the
    // server's row layout differs from strideFor().
    const size_t length = size_t(xcb_get_image_data_length(reply.p));
    std::memcpy(frame.pixels.data(), xcb_get_image_data(reply.p), std::min(length, frame.pixels.size()));
    return true;
}

void ScreenGrabber::drawCursor(const QRect &rect, GrabbedFrame &frame)
{
    if (!m_xfixes)
        return;
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor{
        xcb_xfixes_get_cursor_image_reply(m_conn, xcb_xfixes_get_cursor_image(m_conn), nullptr)};
    if (!cursor)
        return;
    const uint32_t *image = xcb_xfixes_get_cursor_image_cursor_image(cursor.p);
    // The hot spot, not the image corner, sits at the pointer position. With the pointer at x 500,
    // a hot spot of 4 and a region starting at 480, the image begins at column 16 of the frame.
    // The result may be negative or beyond the edge, so rows and columns are clipped below.
    const int x0 = cursor->x - cursor->xhot - rect.left();
    const int y0 = cursor->y - cursor->yhot - rect.top();
    for (int cy = 0; cy < cursor->height; ++cy) {
        const int y = y0 + cy;
        if (y < 0 || y >= frame.height)
            continue;
        uint8_t *row = frame.data() + size_t(y) * size_t(frame.stride);
        for (int cx = 0; cx < cursor->width; ++cx) {
            const int x = x0 + cx;
            if (x < 0 || x >= frame.width)
                continue;
            // Premultiplied ARGB over the screen pixel.
            const uint32_t argb = image[cy * cursor->width + cx];
            const uint32_t a = argb >> 24;
            if (!a)
                continue;
            uint8_t *px = row + x * 4;
            const uint32_t keep = 255 - a;
            // The cursor colour already contains its alpha, so only the screen pixel is scaled.
            // With alpha 128, a cursor value of 64 and a screen value of 200: keep is 127, 200 *
            // 127 / 255 is 99, and the sum is 163. The cap stops a sum above 255 from wrapping
            // round to a dark value.
            px[0] = uint8_t(std::min<uint32_t>(255, (argb & 0xff) + px[0] * keep / 255));
            px[1] = uint8_t(std::min<uint32_t>(255, ((argb >> 8) & 0xff) + px[1] * keep / 255));
            px[2] = uint8_t(std::min<uint32_t>(255, ((argb >> 16) & 0xff) + px[2] * keep / 255));
        }
    }
}

// Climbs from parent to parent until the parent is the root. The root itself has parent 0, so
// passing it ends the loop with 0, as does a window that has vanished.
quint32 ScreenGrabber::topLevelAncestor(quint32 window)
{
    while (window) {
        Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr)};
        if (!tree)
            return 0;
        if (tree->parent == m_root)
            return window;
        window = tree->parent;
    }
    return 0;
}

quint32 ScreenGrabber::topLevelWindowAt(const QPoint &point, quint32 exclude)
{
    if (!isConnected())
        return 0;
    // The list below holds direct children of the root, so the excluded window has to be turned
    // into its outermost frame before it can be compared.
    const quint32 skip = exclude ? topLevelAncestor(exclude) : 0;
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr)};
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.p);
    // Children come bottom to top.
    for (int i = xcb_query_tree_children_length(tree.p) - 1; i >= 0; --i) {
        const xcb_window_t w = children[i];
        if (w == skip)
            continue;
        Reply<xcb_get_window_attributes_reply_t> attrs{
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr)};
        // Hidden windows and input-only windows show nothing on the screen, so they must not hide
        // the window beneath them from the search.
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
            attrs->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const std::optional<QRect> rect = windowRect(w);
        if (rect && rect->contains(point))
            return w;
    }
    return 0;
}

std::optional<QRect> ScreenGrabber::windowRect(quint32 window)
{
    if (!isConnected() || !window)
        return std::nullopt;
    Reply<xcb_get_geometry_reply_t> geo{
        xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr)};
    if (!geo)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be a frame, so the window's
    // origin is translated to root coordinates instead.
    Reply<xcb_translate_coordinates_reply_t> at{xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, window, m_root, 0, 0), nullptr)};
    if (!at)
        return std::nullopt;
    // The translated origin lies inside the border. An origin of 100,80 with a 300x200 window and
    // a border of 2 gives 98,78 and 304x204.
    const int border = geo->border_width;
    return QRect(at->dst_x - border, at->dst_y - border, geo->width + 2 * border, geo->height + 2 * border);
}

std::optional<QPoint> ScreenGrabber::pointerPosition()
{
    if (!isConnected())
        return std::nullopt;
    Reply<xcb_query_pointer_reply_t> reply{
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr)};
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

} // namespace qm
