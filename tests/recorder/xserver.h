#pragma once
// X servers and windows for the recorder's tests: an Xvfb of its own (the server picks a free display
// number), plain windows painted in one colour or with a running frame counter, and the decoded frames
// of a recording.

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

struct xcb_connection_t;

namespace qmtest
{

class Xvfb
{
public:
    // Starts Xvfb with one screen of the given size and depth; extra arguments go after.
    explicit Xvfb(int width = 640, int height = 480, int depth = 24, const QStringList &extra = {});
    ~Xvfb();
    bool ok() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; } // ":N"
    // Ends the server now (a display that goes away).
    void kill();

private:
    int m_pid = -1;
    QString m_display;
};

// A window on the display, filled with a colour. With counter, a thread repaints a row of eight
// black and white stripes (the bits of a running counter) over its top quarter every 10 ms.
class TestWindow
{
public:
    TestWindow(const QString &display, const QRect &rect, QColor colour, bool counter = false);
    ~TestWindow();
    bool ok() const { return m_window != 0; }
    uint32_t id() const { return m_window; }
    void move(int x, int y);
    void destroy();

private:
    void paint(uint32_t count);
    xcb_connection_t *m_conn = nullptr;
    uint32_t m_window = 0;
    uint32_t m_gc = 0;
    QRect m_rect;
    uint32_t m_colour = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_painter;
};

// Puts the pointer of the display at a screen point.
void warpPointer(const QString &display, int x, int y);

// The frame of a video at the given second as RGB24 bytes (width * height * 3), through ffmpeg.
QByteArray decodeFrameRgb(const QString &path, double atSecond, int width, int height);
// Number of video packets whose data is not empty (frames actually written).
int nonEmptyPackets(const QString &path);
// Pixel helpers over RGB24 frames.
QColor pixelAt(const QByteArray &rgb, int width, int x, int y);
bool isRed(QColor c);

} // namespace qmtest
