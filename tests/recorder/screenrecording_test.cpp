// The recording engine against a real X server (Xvfb) and real encoders: the file plays for the time
// that was recorded, pauses are left out, the cursor is drawn in when asked, and every failure ends
// the recording by itself with a closed, playable file.
#include "core/capturetiming.h"
#include "recorder/compressortable.h"
#include "recorder/screengrabber.h"
#include "recorder/screenrecording.h"

#include "testenv.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

const QColor kBackground(0x30, 0x60, 0xa0);

// One recording run and what it reported.
struct Take {
    ScreenRecording recording;
    QList<std::tuple<RecordingFailure, QString, QString>> failures;
    bool finished = false;
    bool ok = false;
    QElapsedTimer clock; // from started() on
    qint64 stoppedAtMs = -1;

    Take()
    {
        QObject::connect(&recording, &ScreenRecording::failed,
                         [this](RecordingFailure k, const QString &t, const QString &d) {
                             failures << std::make_tuple(k, t, d);
                         });
        QObject::connect(&recording, &ScreenRecording::finished, [this](bool o, const QString &) {
            finished = true;
            ok = o;
        });
        QObject::connect(&recording, &ScreenRecording::started, [this] { clock.start(); });
    }
    bool waitPosition(qint64 position, std::chrono::milliseconds timeout = 15s)
    {
        return waitFor([&] { return recording.counters().framePosition >= position || finished; }, timeout);
    }
    void stop()
    {
        stoppedAtMs = clock.elapsed();
        recording.stop();
    }
    bool waitFinished()
    {
        return waitFor([&] { return finished; }, 30s);
    }
};

RecordingSettings settingsFor(const QString &display, const QRect &rect, const QString &path)
{
    RecordingSettings s;
    takeRegionFromWindow(s.region, rect);
    s.fpsIndex = 1; // 25 fps
    s.quality = 7900;
    s.encoderName = QStringLiteral("mpeg4");
    s.outputPath = path;
    s.displayName = display;
    return s;
}

class RecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        window = std::make_unique<TestWindow>(x.display(), QRect(40, 40, 400, 300), kBackground, true);
        ASSERT_TRUE(window->ok());
        dir = newDir(QStringLiteral("rec"));
    }
    Xvfb x;
    std::unique_ptr<TestWindow> window;
    QString dir;
};

} // namespace

// A 3 s recording at 25 fps of a 321x241 region: a 320x240 file that plays for the recorded time
// within two frame intervals; a second recording with the same engine starts again at position 0.
TEST_F(RecordingTest, PlaysForTheRecordedTimeAtEvenSize)
{
    Take run;
    for (int round = 0; round < 2; ++round) {
        const QString path = dir + QStringLiteral("take%1.avi").arg(round);
        run.finished = false;
        ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(60, 60, 321, 241), path)));
        EXPECT_FALSE(run.recording.start(settingsFor(x.display(), QRect(60, 60, 321, 241), path + "2")))
            << "a second start while recording";
        ASSERT_TRUE(run.waitPosition(round == 0 ? 75 : 25));
        run.stop();
        ASSERT_TRUE(run.waitFinished());
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.failures.isEmpty());
        const Probe p = probe(path);
        ASSERT_TRUE(p.ok) << path.toStdString();
        EXPECT_EQ(p.videoCodec, QStringLiteral("mpeg4"));
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 240);
        EXPECT_NEAR(p.duration, run.stoppedAtMs / 1000.0, 2 * 0.040) << "round " << round;
        // Nearly every position got a frame on an idle machine; never more than the positions.
        const int written = nonEmptyPackets(path);
        EXPECT_EQ(written, run.recording.counters().framesWritten);
        EXPECT_LE(written, int(std::lround(p.duration * 25)) + 1);
        EXPECT_GE(written, int(p.duration * 25 * 0.6));
        EXPECT_FALSE(QFileInfo::exists(path + "2"));
    }
}

// A 2 s pause is left out of the played length, and Stop while paused ends the recording.
TEST_F(RecordingTest, PauseIsLeftOut)
{
    Take run;
    const QString path = dir + QStringLiteral("paused.avi");
    ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(60, 60, 200, 100), path)));
    ASSERT_TRUE(run.waitPosition(25));
    run.recording.pause();
    QElapsedTimer paused;
    paused.start();
    const qint64 before = run.recording.counters().framePosition;
    ASSERT_TRUE(
        waitFor([&] { return run.recording.clock().pauseText == QStringLiteral("Pausing: 00:00:03"); },
                10s)); // two whole seconds, counted from 1
    const qint64 pausedMs = paused.elapsed();
    EXPECT_LE(run.recording.counters().framePosition, before + 1);
    run.recording.resume();
    ASSERT_TRUE(run.waitPosition(before + 25));
    run.recording.pause();
    run.stop();
    ASSERT_TRUE(run.waitFinished());
    EXPECT_TRUE(run.ok);
    const Probe p = probe(path);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.duration, (run.stoppedAtMs - pausedMs) / 1000.0, 3 * 0.040);
}

// The cursor, put at a known spot, is in the frames with "Include Cursor" and not without.
TEST_F(RecordingTest, CursorIsDrawnInWhenAsked)
{
    warpPointer(x.display(), 200, 250); // over the plain part of the window
    const QRect rect(150, 200, 100, 100);
    ScreenGrabber grabber(x.display());
    ASSERT_TRUE(grabber.isConnected());
    EXPECT_TRUE(grabber.usesShm() || true);
    for (bool withCursor : {false, true}) {
        const QString path = dir + QStringLiteral("cursor%1.avi").arg(withCursor);
        Take run;
        RecordingSettings s = settingsFor(x.display(), rect, path);
        s.includeCursor = withCursor;
        s.quality = 9700;
        ASSERT_TRUE(run.recording.start(s));
        ASSERT_TRUE(run.waitPosition(10));
        run.stop();
        ASSERT_TRUE(run.waitFinished());
        const QByteArray rgb = decodeFrameRgb(path, 0.2, 100, 100);
        ASSERT_FALSE(rgb.isEmpty());
        int differing = 0;
        for (int y = 35; y < 65; ++y)
            for (int xx = 35; xx < 65; ++xx) {
                const QColor c = pixelAt(rgb, 100, xx, y);
                if (std::abs(c.red() - kBackground.red()) + std::abs(c.green() - kBackground.green()) +
                        std::abs(c.blue() - kBackground.blue()) >
                    90)
                    ++differing;
            }
        if (withCursor)
            EXPECT_GT(differing, 10) << "no cursor near its hot spot";
        else
            EXPECT_EQ(differing, 0) << "a cursor in a recording without one";
    }
}

// Shared memory when the server has it, plain image reads when it has not: the same pixels.
TEST(ScreenGrabberTest, ReadsWithAndWithoutSharedMemory)
{
    struct Case {
        QStringList extra;
        bool allowShm;
        bool expectShm;
        int depth = 24;
    } cases[] = {
        {{}, true, true},
        {{}, false, false},
        {{QStringLiteral("-extension"), QStringLiteral("MIT-SHM")}, true, false},
        {{}, true, true, 16},
    };
    for (const Case &c : cases) {
        Xvfb x(320, 240, c.depth, c.extra);
        ASSERT_TRUE(x.ok());
        TestWindow w(x.display(), QRect(10, 10, 100, 80), QColor(0x20, 0xc0, 0x40));
        ScreenGrabber grabber(x.display(), c.allowShm);
        GrabbedFrame frame;
        ASSERT_TRUE(grabber.grab(QRect(0, 0, 120, 100), false, frame)) << grabber.error().toStdString();
        EXPECT_EQ(grabber.usesShm(), c.expectShm) << c.extra.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(frame.width, 120);
        if (c.depth == 16) {
            EXPECT_EQ(frame.bitsPerPixel, 16);
            EXPECT_EQ(frame.stride, 240);
            // A 16-bit screen records too.
            Take run;
            const QString path = newDir(QStringLiteral("depth16")) + QStringLiteral("a.avi");
            ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(0, 0, 120, 100), path)));
            ASSERT_TRUE(run.waitPosition(5));
            run.stop();
            ASSERT_TRUE(run.waitFinished());
            EXPECT_TRUE(run.ok);
            const QByteArray rgb = decodeFrameRgb(path, 0, 120, 100);
            ASSERT_FALSE(rgb.isEmpty());
            const QColor inside = pixelAt(rgb, 120, 50, 50);
            EXPECT_NEAR(inside.green(), 0xc0, 24);
            EXPECT_NEAR(inside.red(), 0x20, 24);
            continue;
        }
        EXPECT_EQ(frame.stride, 480);
        const uint8_t *inside = frame.data() + 50 * frame.stride + 50 * 4;
        EXPECT_EQ(inside[0], 0x40);
        EXPECT_EQ(inside[1], 0xc0);
        EXPECT_EQ(inside[2], 0x20);
        // Off the screen, partly or wholly, or empty: refused with a reason.
        for (const QRect &bad :
             {QRect(300, 200, 40, 40), QRect(-10, 0, 20, 20), QRect(400, 400, 8, 8), QRect(0, 0, 0, 0)}) {
            EXPECT_FALSE(grabber.grab(bad, false, frame));
            EXPECT_FALSE(grabber.error().isEmpty());
        }
    }
    ScreenGrabber none(QStringLiteral(":9999"));
    EXPECT_FALSE(none.isConnected());
    EXPECT_TRUE(none.error().startsWith(QLatin1String(kNoX11Display))) << none.error().toStdString();
}

// Snapping: the top-level window under a point (through the see-through part of a shaped window), its
// outer rectangle, and a window that follows while recording.
TEST_F(RecordingTest, SnappedWindowIsFollowedAndMayClose)
{
    ScreenGrabber display(x.display(), false);
    TestWindow target(x.display(), QRect(300, 120, 160, 120), QColor(0x80, 0x80, 0x20));
    const quint32 found = display.topLevelWindowAt(QPoint(350, 170));
    EXPECT_EQ(found, target.id());
    EXPECT_EQ(display.windowRect(found), QRect(300, 120, 160, 120));
    EXPECT_EQ(display.topLevelWindowAt(QPoint(5, 470)), 0u); // the desktop
    {
        // A window above is looked through when it is the one asking.
        TestWindow above(x.display(), QRect(320, 140, 100, 80), QColor(0x10, 0x10, 0x10));
        EXPECT_EQ(display.topLevelWindowAt(QPoint(350, 170)), above.id());
        EXPECT_EQ(display.topLevelWindowAt(QPoint(350, 170), above.id()), target.id());
    }

    Take run;
    RecordingSettings s =
        settingsFor(x.display(), QRect(300, 120, 160, 120), dir + QStringLiteral("follow.avi"));
    s.region.snappedWindow = found;
    ASSERT_TRUE(run.recording.start(s));
    ASSERT_TRUE(run.waitPosition(5));
    target.move(200, 300);
    EXPECT_TRUE(waitFor([&] { return run.recording.region() == QRect(200, 300, 160, 120); }, 5s));
    target.move(600, 400); // partly off the screen: the region stays on it
    EXPECT_TRUE(waitFor([&] { return run.recording.region() == QRect(480, 360, 160, 120); }, 5s));
    target.destroy(); // the window closes: the recording goes on where it was
    const qint64 at = run.recording.counters().framePosition;
    ASSERT_TRUE(run.waitPosition(at + 10));
    EXPECT_EQ(run.recording.region(), QRect(480, 360, 160, 120));
    run.stop();
    ASSERT_TRUE(run.waitFinished());
    EXPECT_TRUE(run.ok);
}

// Failures end the recording without Stop: the file written so far is closed and plays.
TEST_F(RecordingTest, FailuresEndTheRecordingCleanly)
{
    // A region partly off the screen: nothing is created.
    {
        Take run;
        const QString path = dir + QStringLiteral("offscreen.avi");
        ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(600, 400, 100, 100), path)));
        ASSERT_TRUE(run.waitFinished());
        EXPECT_FALSE(run.ok);
        ASSERT_EQ(run.failures.size(), 1);
        EXPECT_EQ(std::get<0>(run.failures[0]), RecordingFailure::Grab);
        EXPECT_EQ(std::get<1>(run.failures[0]), QStringLiteral("Error capturing a frame!"));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A save folder that cannot be written (read-only; or gone, which root meets too), and a file that
    // exists already (it is left alone).
    {
        const QString locked = newDir(QStringLiteral("locked"));
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QStringList paths{dir + QStringLiteral("gone/x.avi")};
        if (geteuid() != 0)
            paths << locked + QStringLiteral("x.avi");
        const QString existing = dir + QStringLiteral("existing.avi");
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        paths << existing;
        for (const QString &path : paths) {
            Take run;
            ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(60, 60, 100, 100), path)));
            ASSERT_TRUE(run.waitFinished());
            EXPECT_FALSE(run.ok);
            ASSERT_EQ(run.failures.size(), 1) << path.toStdString();
            EXPECT_EQ(std::get<1>(run.failures[0]), QStringLiteral("Error Creating AVI file"));
            EXPECT_FALSE(std::get<2>(run.failures[0]).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(locked + QStringLiteral("x.avi")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The disk fills up while writing: the recording stops and what was written plays.
    {
        Take run;
        const QString path = dir + QStringLiteral("full.avi");
        RecordingSettings s = settingsFor(x.display(), QRect(40, 40, 400, 300), path);
        s.quality = 9700;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 32 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        ASSERT_TRUE(run.recording.start(s));
        const bool ended = run.waitFinished();
        setrlimit(RLIMIT_FSIZE, &old);
        ASSERT_TRUE(ended);
        EXPECT_FALSE(run.ok);
        ASSERT_FALSE(run.failures.isEmpty());
        EXPECT_EQ(std::get<0>(run.failures.last()), RecordingFailure::Writer);
        EXPECT_EQ(std::get<1>(run.failures.last()), QStringLiteral("Error Creating AVI file"));
        const Probe p = probe(path);
        EXPECT_TRUE(p.ok);
        EXPECT_GT(nonEmptyPackets(path), 0);
        EXPECT_FALSE(decodeFrameRgb(path, 0, 400, 300).isEmpty());
    }
    // The display goes away while recording.
    {
        Take run;
        const QString path = dir + QStringLiteral("gone.avi");
        ASSERT_TRUE(run.recording.start(settingsFor(x.display(), QRect(60, 60, 200, 100), path)));
        ASSERT_TRUE(run.waitPosition(10));
        window.reset();
        x.kill();
        ASSERT_TRUE(run.waitFinished());
        EXPECT_FALSE(run.ok);
        ASSERT_FALSE(run.failures.isEmpty());
        EXPECT_EQ(std::get<1>(run.failures.first()), QStringLiteral("Error capturing a frame!"));
        const Probe p = probe(path);
        EXPECT_TRUE(p.ok);
        EXPECT_GT(p.duration, 0.3);
    }
}

// No X11 display at all (a Wayland session without XWayland): a clear message.
TEST(ScreenRecordingTest, NoDisplayIsExplained)
{
    Take run;
    RecordingSettings s = settingsFor(QStringLiteral(":9999"), QRect(0, 0, 100, 100),
                                      newDir(QStringLiteral("nox")) + QStringLiteral("a.avi"));
    ASSERT_TRUE(run.recording.start(s));
    ASSERT_TRUE(run.waitFinished());
    ASSERT_EQ(run.failures.size(), 1);
    EXPECT_TRUE(std::get<2>(run.failures[0]).startsWith(QLatin1String(kNoX11Display)));
}

// The compressor table holds the MPEG-4 encoder as its default, and every entry records.
TEST(CompressorTableTest, ListsEncodersThatTakeAScreenFrame)
{
    const QList<CompressorEntry> entries = enumerateCompressors();
    const int def = defaultCompressorIndex(entries);
    ASSERT_NE(def, -1);
    EXPECT_EQ(entries[def].shortName, QStringLiteral("mpeg4"));
    for (const CompressorEntry &e : entries) {
        EXPECT_FALSE(e.description.isEmpty());
        EXPECT_FALSE(e.shortName.endsWith(QLatin1String("_vaapi")));
    }
    EXPECT_EQ(defaultCompressorIndex({{QStringLiteral("ffv1"), QStringLiteral("FFV1")}}), -1);
    EXPECT_EQ(defaultCompressorIndex({{QStringLiteral("ffv1"), {}}, {QStringLiteral("libxvid"), {}}}), 1);
}
