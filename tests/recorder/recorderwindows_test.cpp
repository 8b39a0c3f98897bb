// The recorder's windows: the capture-region window (size text, saved bounds, shape, snapping,
// Record), the control window's refusals and first values, and, on a real X server, the recording
// frame that never reaches the recording, clicks through the see-through window, and Stop while
// paused.
#include "accessnames.h"
#include "core/capturerules.h"
#include "recorder/camform.h"
#include "recorder/compressortable.h"
#include "recorder/screengrabber.h"
#include "recorder/sizeform.h"
#include "recorder/topform.h"

#include "onxtests.h"
#include "testenv.h"
#include "xserver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

// Only the presence of the variable counts. InXvfb sets it for its child, and the OnX tests skip
// themselves wherever it is absent.
bool onX()
{
    return qEnvironmentVariableIsSet("QM_RECORDER_ON_X");
}

} // namespace

TEST(SizeFormTest, BoundsAndSizeText)
{
    {
        // The inner block ends this window's life before the second one is built, because its
        // bounds are saved on the way out.
        TSizeForm form;
        EXPECT_EQ(form.geometry(), QRect(150, 150, 320, 240)); // no saved values yet
        form.show();
        // 209 and 210 sit on either side of the width at which the label changes from the short
        // text to the long one.
        form.resize(209, 240);
        EXPECT_EQ(form.label3()->text(), QStringLiteral("Size: 209x240"));
        form.resize(210, 240);
        EXPECT_EQ(form.label3()->text(), QStringLiteral("Size: Width x Height = 210x240"));
        form.setGeometry(40, 60, 400, 300);
    }
    TSizeForm again; // the bounds were saved when the first one went away
    EXPECT_EQ(again.geometry(), QRect(40, 60, 400, 300));
}

TEST(SizeFormTest, ShapeKeepsFrameLabelsAndButtons)
{
    TSizeForm form;
    form.setGeometry(100, 100, 320, 240);
    // The region is in the window's own coordinates, as are the child widgets' geometries, so
    // their centres can be tested without mapping.
    const QRegion shape = form.shapeRegion();
    EXPECT_TRUE(shape.contains(QPoint(1, 120)));                           // the frame
    EXPECT_TRUE(shape.contains(form.label3()->geometry().center()));       // a label
    EXPECT_TRUE(shape.contains(form.recordButton()->geometry().center())); // a button
    EXPECT_TRUE(shape.contains(QPoint(TSizeForm::kBorder, 120)));          // the red line
    // The probe point is a screen position; taking off the frame's top left brings it into the
    // shape's coordinates.
    const QPoint probe = form.probePoint() - form.frameGeometry().topLeft();
    EXPECT_FALSE(shape.contains(probe)) << "the probe point must be see-through";
    EXPECT_FALSE(shape.contains(QPoint(160, 120)));
}

TEST(SizeFormTest, SnapTakesTheWindowBelowUnlessItIsAtTheTop)
{
    // A found window is taken only when its top lies below the screen's top: 200 is accepted, 0
    // and -20 leave the bounds at 150, 150, 320x240. The refused windows' ids, 12 and 13, are
    // still kept in the region; only finding nothing gives 0.
    struct Case {
        std::optional<std::pair<quint32, QRect>> found;
        QRect expected;
        const char *label2;
        quint32 snapped;
    } cases[] = {
        {std::make_pair(11u, QRect(300, 200, 500, 400)), QRect(300, 200, 500, 400), kSizeLabel2, 11},
        {std::make_pair(12u, QRect(0, 0, 1366, 768)), QRect(150, 150, 320, 240), kSnapNotActive, 12},
        {std::make_pair(13u, QRect(50, -20, 300, 300)), QRect(150, 150, 320, 240), kSnapNotActive, 13},
        {std::nullopt, QRect(150, 150, 320, 240), kSnapNotActive, 0},
    };
    for (const Case &c : cases) {
        TSizeForm form;
        form.setGeometry(150, 150, 320, 240);
        QPoint asked;
        // Read before the click, since a successful snap moves the window and its probe point with
        // it.
        const QPoint probe = form.probePoint();
        // The finder answers from the table and notes the point it was asked about, so no real
        // window has to lie there.
        form.setWindowFinder([&](const QPoint &p) {
            asked = p;
            return c.found;
        });
        form.snapButton()->click();
        EXPECT_EQ(asked, probe);
        EXPECT_EQ(form.geometry(), c.expected);
        EXPECT_EQ(form.label2()->text(), QLatin1String(c.label2));
        EXPECT_EQ(form.region().snappedWindow, c.snapped);
    }
}

TEST(SizeFormTest, RecordHandsOnAnEvenRegion)
{
    TSizeForm form;
    // Both sizes are odd on purpose: 321x241 must come out as 320x240, with the corner still at
    // 70, 80.
    form.setGeometry(70, 80, 321, 241);
    form.show();
    QSignalSpy spy(&form, &TSizeForm::recordRequested);
    form.recordButton()->click();
    ASSERT_EQ(spy.size(), 1);
    const auto region = spy.at(0).at(0).value<CaptureRegion>();
    EXPECT_EQ(region.rect(), QRect(70, 80, 320, 240));
    EXPECT_EQ(region.frameSizeText, QStringLiteral("320x240"));
    EXPECT_FALSE(form.isVisible());
}

TEST(CamFormTest, FirstValuesAndTheNoCompressorRefusal)
{
    // The table is shared by the whole process, so it is emptied first; otherwise entries left by
    // another test could let the recording start.
    CompressorTable::shared().setEntries({});
    TCamForm cam;
    EXPECT_EQ(cam.fpsCombo()->currentText(), QStringLiteral("Frame rate: 20fps"));
    EXPECT_EQ(cam.qualityCombo()->currentText(), QStringLiteral("Video Quality = 5"));
    EXPECT_EQ(cam.statusPanel(0), QStringLiteral("Quality =7900"));
    EXPECT_EQ(cam.statusPanel(1), QStringLiteral("PlaybackFPS =20"));
    QStringList messages;
    cam.setMessageSink([&](const QString &m) { messages << m; });
    CaptureRegion region;
    // A usable 100x100 region leaves the missing compressor as the reason for the refusal.
    takeRegionFromWindow(region, QRect(0, 0, 100, 100));
    cam.BeginRecording(region);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QStringLiteral("Either no video compressor codecs installed or\r\nYou have not selected "
                             "any video codec to work with.\r\nOperation canceled."));
    EXPECT_FALSE(cam.busy());
    EXPECT_TRUE(cam.recordButton()->isEnabled());
}

// Runs the OnX tests below in a child of this program on an Xvfb of its own, with Qt on X.
TEST(RecorderWindowsOnX, InXvfb)
{
    // Without this guard, a run inside the child would start another server and another child in
    // turn.
    if (onX())
        GTEST_SKIP() << "already on X";
    Xvfb x(800, 600);
    ASSERT_TRUE(x.ok());
    EXPECT_TRUE(
        qmtest::runOnXTests(x.display(), {{QStringLiteral("QM_RECORDER_ON_X"), QStringLiteral("1")}}, 2));
}

// The recording frame is on the screen while recording, just outside the region, and none of its red
// reaches the file; Stop while paused ends the recording and the Pause button reads "Pause   " again.
TEST(OnX, RecordingFrameStaysOutOfTheRecording)
{
    if (!onX())
        GTEST_SKIP() << "runs inside RecorderWindowsOnX.InXvfb";
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // The window covers the whole region recorded below, and its colour has little red (0x30), so
    // red pixels in the file would point to the frame.
    TestWindow below(display, QRect(80, 80, 400, 300), QColor(0x30, 0x60, 0xa0), true);
    // One fixed entry spares the test from waiting for the table to be built.
    CompressorTable::shared().setEntries(
        {{QStringLiteral("mpeg4"), QStringLiteral("MPEG-4 part 2 (mpeg4)")}});
    TSizeForm size;
    TCamForm cam;
    cam.setSizeForm(&size);
    cam.fpsCombo()->setCurrentIndex(1);
    // The handler is called directly with the same index, because Qt's activated signal comes from
    // a user's choice and not from setCurrentIndex.
    cam.comboFpsSelect(1);
    size.setGeometry(120, 140, 240, 160);
    size.show();
    ASSERT_TRUE(waitFor([&] { return size.isVisible(); }, 5s));
    cam.recordButton()->click(); // the capture-region window is showing: it records its bounds
    ASSERT_TRUE(cam.busy());
    EXPECT_FALSE(size.isVisible());
    ScreenRecording *rec = cam.recording();
    // A recording that ends early also ends the wait, instead of using up the full 15 seconds.
    ASSERT_TRUE(waitFor([&] { return rec->counters().framePosition >= 20 || !rec->isRecording(); }, 15s));
    ASSERT_TRUE(cam.topForm()->isVisible());
    // The frame's red is on the screen at column left - 2.
    ScreenGrabber screen(display);
    GrabbedFrame around;
    // The grabbed area is the region widened by 10 pixels on each side: 120 - 10, 140 - 10, 240 +
    // 20, 160 + 20.
    ASSERT_TRUE(screen.grab(QRect(110, 130, 260, 180), false, around));
    // Row 12 and column 8 of the grab are screen point (118, 142). Rows are stepped by stride,
    // pixels by 4 bytes, with blue at px[0] and red at px[2].
    const uint8_t *px = around.data() + size_t(140 - 130 + 2) * around.stride + (120 - 2 - 110) * 4;
    EXPECT_TRUE(px[2] > 200 && px[1] < 60 && px[0] < 60) << "no red frame at the region's left";

    cam.pauseButton()->click();
    EXPECT_EQ(cam.pauseButton()->text(), QStringLiteral("Resume"));
    // The button's text changes with the click, but the recording's own state is waited for, so
    // that Stop really meets a paused recording.
    ASSERT_TRUE(waitFor([&] { return rec->isPaused(); }, 2s));
    cam.stopButton()->click();
    EXPECT_EQ(cam.pauseButton()->text(), QStringLiteral("Pause   "));
    // Stop returns before the recording has ended; the file is probed only after this wait.
    ASSERT_TRUE(waitFor([&] { return !rec->isRecording(); }, 20s));
    EXPECT_FALSE(cam.topForm()->isVisible());
    EXPECT_TRUE(cam.recordButton()->isEnabled());

    const Probe p = probe(cam.outputPath());
    ASSERT_TRUE(p.ok) << cam.outputPath().toStdString();
    EXPECT_EQ(p.width, 240);
    EXPECT_EQ(p.height, 160);
    // Two moments are decoded, and all 38,400 pixels of each are checked.
    for (double at : {0.1, 0.5}) {
        const QByteArray rgb = decodeFrameRgb(cam.outputPath(), at, 240, 160);
        ASSERT_FALSE(rgb.isEmpty());
        int red = 0;
        for (int y = 0; y < 160; ++y)
            for (int xx = 0; xx < 240; ++xx)
                red += isRed(pixelAt(rgb, 240, xx, y));
        EXPECT_EQ(red, 0) << "red pixels in the frame at " << at;
    }
    EXPECT_TRUE(cam.statusLabel().startsWith(cam.outputPath() + QStringLiteral(" [")))
        << cam.statusLabel().toStdString();
}

// Clicks in the see-through part of the capture-region window reach the window below; clicks on its
// labels reach it. Snapping from there takes the window below.
TEST(OnX, SeeThroughAndSnap)
{
    if (!onX())
        GTEST_SKIP() << "runs inside RecorderWindowsOnX.InXvfb";
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // This window encloses the whole capture-region window, so any see-through point has it
    // underneath.
    TestWindow below(display, QRect(100, 120, 500, 360), QColor(0x80, 0x80, 0x20));
    TSizeForm size;
    size.setGeometry(200, 200, 320, 240);
    size.show();
    // Being visible is only Qt's view; exposure shows that the window has reached the X server,
    // which is asked about it next.
    ASSERT_TRUE(waitFor(
        [&] { return size.isVisible() && size.windowHandle() && size.windowHandle()->isExposed(); }, 5s));
    QCoreApplication::processEvents();

    // A separate connection asks the server itself, independently of what Qt believes about its
    // windows.
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto windowAt = [&](QPoint p) {
        // Translating from root to root leaves the point as it is; what matters is the reply's
        // child, the topmost window there with shapes taken into account.
        auto *r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, root, p.x(), p.y()),
                                                  nullptr);
        const xcb_window_t w = r ? r->child : 0;
        // The reply belongs to the caller and must be freed; a null reply gives window 0 and is
        // harmless to free.
        free(r);
        return w;
    };
    EXPECT_EQ(windowAt(size.probePoint()), below.id());
    EXPECT_EQ(windowAt(size.mapToGlobal(size.label3()->geometry().center())), xcb_window_t(size.winId()));
    xcb_disconnect(c);

    // No finder is set here, so the real search runs. The window found has its top at 120, below
    // the screen's top, and is therefore accepted.
    size.snapButton()->click();
    EXPECT_EQ(size.region().snappedWindow, below.id());
    EXPECT_EQ(size.geometry(), QRect(100, 120, 500, 360));
    EXPECT_EQ(size.label2()->text(), QLatin1String(kSizeLabel2));
}

TEST(CamFormTest, EveryControlOfBothRecorderWindowsHasAnAccessibleName)
{
    TCamForm cam;
    TSizeForm frame;
    // The casts give both pointers one type, which the braced list needs.
    for (const QWidget *window : {static_cast<const QWidget *>(&cam), static_cast<const QWidget *>(&frame)}) {
        const QStringList missing = qmtest::unnamedControls(window);
        EXPECT_TRUE(missing.isEmpty()) << window->objectName().toStdString() << ": "
                                       << missing.join(", ").toStdString();
    }
}
