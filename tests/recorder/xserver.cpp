/*
 * Starts Xvfb servers, puts windows on them through xcb, and reads pictures back out of recorded
 * videos with ffmpeg and ffprobe. An Xvfb has to report its display name before a window or a
 * pointer move can use it. Requests in xcb are only queued, so several functions end with an input
 * focus query: its reply arrives after the server has handled everything sent earlier on that
 * connection. The decoding helpers work on files alone and need no X server.
 */
#include "xserver.h"

#include "testenv.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest
{

Xvfb::Xvfb(int width, int height, int depth, const QStringList &extra)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // The arguments are built before fork(), as allocating memory in the child of a threaded
    // process can deadlock. argv points into args, so args must not change afterwards.
    QList<QByteArray> args{"Xvfb",
                           "-displayfd",
                           QByteArray::number(fds[1]),
                           "-screen",
                           "0",
                           QByteArray::number(width) + 'x' + QByteArray::number(height) + 'x' +
                               QByteArray::number(depth),
                           "-nolisten",
                           "tcp"};
    for (const QString &e : extra)
        args << e.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp("Xvfb", argv.data());
        // If Xvfb cannot be run, the exit closes the child's end of the pipe and the parent reads
        // end of file.
        _exit(127);
    }
    // With our copy of the write end closed, a server that dies ends the read loop instead of
    // leaving it to time out.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    m_pid = pid;
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    // The server writes its display number and a newline once it is ready: "99\n" becomes ":99".
    // Each byte may take up to 15 s.
    while (!number.endsWith('\n') && poll(&p, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    if (number.trimmed().isEmpty()) {
        // Reaps the child; m_display stays empty, so ok() is false.
        kill();
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

Xvfb::~Xvfb()
{
    kill();
}

void Xvfb::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Cleared after the wait, so a later call or the destructor cannot signal a process that
        // has since taken over this id.
        m_pid = -1;
    }
}

namespace
{

// The pixel value of a colour on the screen's visual (24-bit or 16-bit true colour).
uint32_t pixelFor(xcb_screen_t *screen, QColor colour)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != screen->root_visual)
                continue;
            const auto channel = [](uint32_t mask, int value) {
                if (!mask)
                    return 0u;
                // Scales 0..255 to the width of the mask. A 16-bit red mask 0xf800 has shift 11
                // and max 31, so 128 becomes 15 and lands as 0x7800; an 8-bit mask leaves the
                // value as it is.
                const int shift = __builtin_ctz(mask);
                const uint32_t max = mask >> shift;
                return (uint32_t(value) * max / 255u) << shift;
            };
            return channel(v.data->red_mask, colour.red()) | channel(v.data->green_mask, colour.green()) |
                   channel(v.data->blue_mask, colour.blue());
        }
    return uint32_t(colour.rgb() & 0xffffff);
}

} // namespace

TestWindow::TestWindow(const QString &display, const QRect &rect, QColor colour, bool counter) : m_rect(rect)
{
    m_conn = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // m_window stays 0, so ok() is false; the destructor still has to disconnect, even after a
    // failed connection.
    if (xcb_connection_has_error(m_conn))
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    m_colour = pixelFor(screen, colour);
    m_window = xcb_generate_id(m_conn);
    // The values must follow the bit order of the mask, background pixel first.
    const uint32_t values[] = {m_colour, 1}; // background, override-redirect: placed exactly
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    m_gc = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, m_gc, m_window, 0, nullptr);
    xcb_map_window(m_conn, m_window);
    paint(0);
    // Waits until the window is mapped and painted, so a recording started next can see it. free()
    // accepts the null reply of a broken connection.
    free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    if (counter) {
        // Started last, when the window and gc exist and paint(0) is done, so paint() does not run
        // on two threads at once.
        m_painter = std::thread([this] {
            uint32_t n = 0;
            while (!m_stop) {
                paint(++n);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
}

TestWindow::~TestWindow()
{
    destroy();
    if (m_conn)
        xcb_disconnect(m_conn);
}

void TestWindow::paint(uint32_t count)
{
    const int stripe = m_rect.width() / 8;
    const int h = m_rect.height() / 4;
    // Bit 0 is the leftmost stripe: count 5 (binary 101) turns stripes 0 and 2 white. The pattern
    // repeats after 256 counts, and pixels left over from the division by 8 keep the window
    // colour.
    for (int bit = 0; bit < 8; ++bit) {
        const uint32_t colour = (count >> bit) & 1 ? 0xffffff : 0x000000;
        xcb_change_gc(m_conn, m_gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{int16_t(bit * stripe), 0, uint16_t(stripe), uint16_t(h)};
        xcb_poly_fill_rectangle(m_conn, m_window, m_gc, 1, &r);
    }
    xcb_flush(m_conn);
}

void TestWindow::move(int x, int y)
{
    const uint32_t values[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(m_conn, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

void TestWindow::destroy()
{
    // The painter is joined before the window goes, or it would draw into a destroyed one. Setting
    // m_window to 0 makes a repeated call harmless.
    m_stop = true;
    if (m_painter.joinable())
        m_painter.join();
    if (m_window) {
        xcb_destroy_window(m_conn, m_window);
        free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        m_window = 0;
    }
}

void warpPointer(const QString &display, int x, int y)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // No source window and the root as destination make x and y absolute screen coordinates.
    xcb_warp_pointer(c, XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    // Makes sure the move has been carried out before the connection closes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

QByteArray decodeFrameRgb(const QString &path, double atSecond, int width, int height)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(atSecond),
             QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"),
             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
             QStringLiteral("rgb24"), QStringLiteral("-")});
    p.waitForFinished(60000);
    QByteArray out = p.readAllStandardOutput();
    // One frame of 640x480 must be exactly 921600 bytes. A time past the end, a failed ffmpeg or
    // another picture size gives an empty array, which callers must check before pixelAt().
    if (out.size() != width * height * 3)
        return {};
    return out;
}

int nonEmptyPackets(const QString &path)
{
    const QString out =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=size"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    int n = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.trimmed().toInt() > 0)
            ++n;
    return n;
}

QColor pixelAt(const QByteArray &rgb, int width, int x, int y)
{
    // Rows follow each other without padding: width 640, x 10, y 2 gives byte 3870. The point must
    // lie inside the frame.
    const int i = (y * width + x) * 3;
    return QColor(uchar(rgb[i]), uchar(rgb[i + 1]), uchar(rgb[i + 2]));
}

bool isRed(QColor c)
{
    // The wide margins allow for colour shifts from lossy coding: 200, 60, 60 passes.
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

} // namespace qmtest
