// Screen recorder against ffmpeg's own screen grab, side by side in one run: a 1920x1080 screen with a
// moving picture, recorded for 20 s at 30 fps with the default compressor and quality, first by the
// recording engine, then by `ffmpeg -f x11grab` with the same encoder and quality. Prints the positions
// written against the positions the time spans, the CPU time of each, and the longest stall of the
// main thread while the engine records.
//
//   bench_recorder_bench [seconds]      (default 20)
//
// Starts its own Xvfb (the server picks a free display number) and ends it afterwards.

#include "core/capturerules.h"
#include "core/capturetiming.h"
#include "figure.h"
#include "recorder/compressortable.h"
#include "recorder/screenrecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// User and system time together. Whole seconds and microseconds are summed apart: 3 s 250000 us of
// user time and 0 s 500000 us of system time give 3 + 0.75 = 3.75.
double cpuSeconds(const rusage &u)
{
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Covers all threads of this process but not its children, and counts from the process's start, so
// a stretch of work is measured as the difference of two calls.
double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpuSeconds(u);
}

// A full-screen window whose bars move and change colour 30 times a second, in a process of its own.
pid_t startAnimation(const QByteArray &display, int width, int height)
{
    // The parent returns with the child's pid. The child never returns into main: it draws until a
    // signal ends it, or leaves through _exit, which skips the exit handlers and output buffers
    // copied from the parent.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c))
        _exit(1);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    // xcb reads these in the order of the mask bits, background pixel first and then
    // override-redirect, so the two must not be swapped.
    const uint32_t values[] = {0x202020, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    xcb_map_window(c, w);
    for (uint32_t n = 0;; ++n) {
        for (int bar = 0; bar < 16; ++bar) {
            // Each channel wraps at 256 by itself. For n = 10 and bar 1, red is 70 + 40 = 110,
            // green 30 + 90 = 120 and blue 50.
            const uint32_t colour = ((n * 7 + uint32_t(bar) * 40) & 0xff) << 16 |
                                    ((n * 3 + uint32_t(bar) * 90) & 0xff) << 8 | ((n * 5) & 0xff);
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
            // Each bar moves 12 pixels a step and starts again at the left edge: n = 100 and bar 8
            // give 1200 + 960 = 2160, which is 240 on a 1920 pixel screen. Old rectangles are not
            // erased, only painted over.
            const int x = int((n * 12 + uint32_t(bar) * 120) % uint32_t(width));
            const xcb_rectangle_t r{int16_t(x), int16_t(bar * height / 16), 240, uint16_t(height / 16)};
            xcb_poly_fill_rectangle(c, w, gc, 1, &r);
        }
        // Requests wait in xcb's buffer until flushed; without this the picture would change in
        // bursts. The sleep comes on top of the drawing time, so the rate is close to 30 a second,
        // not exact.
        xcb_flush(c);
        usleep(33000);
    }
}

// Returns the display name, such as ":99", or an empty string if no number came within about 15 s.
// With -displayfd 1 the server writes its number to standard output once it is ready, so a
// returned name can be connected to. The server lives on in the caller's QProcess.
QString startXvfb(QProcess &xvfb, int width, int height)
{
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    QElapsedTimer t;
    t.start();
    // The number may come in pieces, so only the newline shows that it is complete; stopping
    // earlier could take "9" for "99".
    while (!number.contains('\n') && t.elapsed() < 15000) {
        xvfb.waitForReadyRead(500);
        number += xvfb.readAllStandardOutput();
    }
    return number.trimmed().isEmpty() ? QString()
                                      : QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

// Counts the video packets that carry data. ffprobe prints one size per line, so "5120", "0",
// "4980" give 2: empty packets are left out, as is the blank piece after the last newline. When
// ffprobe gives nothing the result is 0.
int countWrittenFrames(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=size"),
             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    p.waitForFinished(120000);
    int n = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.trimmed().toInt() > 0)
            ++n;
    return n;
}

} // namespace

// The stages run one after another on the same display with the same animation: five seconds
// without recording, then the engine, then ffmpeg. Neither recorder therefore takes CPU time from
// the other.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    const int width = 1920, height = 1080;
    QProcess xvfb;
    const QString display = startXvfb(xvfb, width, height);
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    const pid_t animation = startAnimation(display.toLocal8Bit(), width, height);
    QTemporaryDir dir;

    const QList<qm::CompressorEntry> entries = qm::enumerateCompressors();
    const int def = qm::defaultCompressorIndex(entries);
    if (def < 0) {
        std::fprintf(stderr, "no default compressor\n");
        return 2;
    }
    const int fpsIndex = 2; // 30 fps
    // One quality value serves both sides: the engine gets it directly, ffmpeg through
    // qscaleForQuality. The encoder name is shared in the same way, and changing either for one
    // side only would make the CPU ratio meaningless.
    const int quality = qm::recordQuality(qm::qualityValue(4));

    // The engine.
    qm::ScreenRecording recording;
    qm::RecordingSettings s;
    qm::takeRegionFromWindow(s.region, QRect(0, 0, width, height));
    s.fpsIndex = fpsIndex;
    s.quality = quality;
    s.encoderName = entries[def].shortName;
    s.includeCursor = true;
    s.outputPath = dir.filePath(QStringLiteral("engine.avi"));
    s.displayName = display;
    QElapsedTimer stallClock;
    qint64 longestStall = 0;
    qint64 longestStallAt = 0;
    QElapsedTimer sinceStart;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    stallProbe.setInterval(5);
    // The timer can fire only when the main thread is back in its loop, so a long gap between two
    // firings means the thread was busy. The gap includes the 5 ms interval: a quiet thread shows
    // about 5, not 0.
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        const qint64 gap = stallClock.restart();
        if (gap > longestStall) {
            longestStall = gap;
            longestStallAt = sinceStart.elapsed();
        }
    });
    // Everything is timed from the started signal, so the engine's set-up counts neither as a
    // stall nor as recording time. The clock must run before the probe's first firing, which
    // restarts it.
    QObject::connect(&recording, &qm::ScreenRecording::started, [&] {
        stallClock.start();
        sinceStart.start();
        stallProbe.start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &recording, &qm::ScreenRecording::stop);
    });
    // The loop ends here and not at stop(), so the counters and CPU time are read only once the
    // engine has reported its end.
    QObject::connect(&recording, &qm::ScreenRecording::finished, [&] {
        stallProbe.stop();
        app.quit();
    });
    // The same probe for a few seconds before recording: what the machine's load alone does.
    qint64 idleStall = 0;
    {
        // Uses the same timer type and interval as the recording probe, so the two longest gaps
        // can be compared. The block's end destroys this timer before the recording starts.
        QElapsedTimer idleClock;
        idleClock.start();
        QTimer idleProbe;
        idleProbe.setTimerType(Qt::PreciseTimer);
        idleProbe.setInterval(5);
        QObject::connect(&idleProbe, &QTimer::timeout,
                         [&] { idleStall = std::max(idleStall, idleClock.restart()); });
        idleProbe.start();
        QTimer::singleShot(5000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
        app.exec();
    }
    // Read after the idle seconds and before start(), so the engine's set-up and finishing count
    // towards its CPU time but the idle probe does not.
    const double cpuBefore = selfCpu();
    recording.start(s);
    app.exec();
    const double engineCpu = selfCpu() - cpuBefore;
    const qm::RecordingCounters c = recording.counters();
    // Positions count from 0, so a last position of 599 means 600 were due; 594 written would give
    // 0.99.
    const double ratio = double(c.framesWritten) / double(c.lastPosition + 1);

    // ffmpeg with the same encoder and quality.
    const QString ffOut = dir.filePath(QStringLiteral("ffmpeg.avi"));
    // These arrays own the text that ffArgs points into, so they must stay alive until execvp.
    // They are built before the fork, which leaves the child nothing to do but start ffmpeg.
    const QByteArray size = QByteArray::number(width) + 'x' + QByteArray::number(height);
    const QByteArray input = display.toLocal8Bit() + "+0,0";
    const QByteArray q = QByteArray::number(qm::qscaleForQuality(quality));
    const QByteArray t = QByteArray::number(seconds);
    const QByteArray out = ffOut.toLocal8Bit();
    const QByteArray codec = entries[def].shortName.toLatin1();
    const char *ffArgs[] = {"ffmpeg",
                            "-v",
                            "error",
                            "-y",
                            "-f",
                            "x11grab",
                            "-framerate",
                            "30",
                            "-video_size",
                            size.constData(),
                            "-i",
                            input.constData(),
                            "-t",
                            t.constData(),
                            "-c:v",
                            codec.constData(),
                            "-q:v",
                            q.constData(),
                            "-g",
                            "300",
                            "-bf",
                            "0",
                            out.constData(),
                            nullptr};
    // Forked by hand because wait4 returns the CPU use of exactly this child, which QProcess does
    // not offer.
    const pid_t ff = fork();
    if (ff == 0) {
        execvp("ffmpeg", const_cast<char **>(ffArgs));
        // Reached only if ffmpeg could not be started; 127 is the shell's code for a command not
        // found.
        _exit(127);
    }
    int status = 0;
    rusage ffUsage{};
    wait4(ff, &status, 0, &ffUsage);
    const double ffCpu = cpuSeconds(ffUsage);
    const int ffFrames = countWrittenFrames(ffOut);
    const int ffExpected = seconds * 30;

    // The animation has no end of its own, so it is stopped by signal and then collected, so that
    // no zombie remains. The server goes last, as the animation draws on it.
    kill(animation, SIGTERM);
    waitpid(animation, nullptr, 0);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    std::printf("recorder bench: %dx%d, 30 fps, %d s, compressor %s, quality %d (qscale %s)\n", width, height,
                seconds, codec.constData(), quality, q.constData());
    std::printf("  engine: positions written %lld / expected %lld = %.3f (goal >= 0.98); grabbed %lld, "
                "dropped %lld\n",
                static_cast<long long>(c.framesWritten), static_cast<long long>(c.lastPosition + 1), ratio,
                static_cast<long long>(c.framesGrabbed), static_cast<long long>(c.framesDropped));
    std::printf("  ffmpeg: frames written %d / expected %d = %.3f\n", ffFrames, ffExpected,
                double(ffFrames) / ffExpected);
    // The check avoids a division by zero if no CPU time was recorded for ffmpeg. Otherwise 12 s
    // against 15 s gives 0.80.
    std::printf("  CPU time: engine %.2f s, ffmpeg %.2f s, ratio %.2f (goal <= 1.00)\n", engineCpu, ffCpu,
                ffCpu > 0 ? engineCpu / ffCpu : 0.0);
    std::printf(
        "  longest main-thread stall while recording: %lld ms, %lld ms after the start (goal < 50 ms); "
        "before recording, under the same load: %lld ms\n",
        static_cast<long long>(longestStall), static_cast<long long>(longestStallAt),
        static_cast<long long>(idleStall));
    qmbench::figureAtLeast("B4 recorder positions written vs expected", ratio, 0.98);
    qmbench::figure("B4 recorder CPU time vs ffmpeg x11grab", ffCpu > 0 ? engineCpu / ffCpu : 0.0, 1.0);
    qmbench::figure("B4 recorder longest main-thread stall", double(longestStall), 50, " ms");
    double load[3] = {};
    // The first value is the average over the last minute, read after both recordings. The line is
    // left out when the system gives no figures.
    if (getloadavg(load, 3) > 0)
        std::printf("  load average during the run: %.1f (on %ld cores)\n", load[0],
                    sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
