// A screen recording with its sound from the test's PulseAudio: a white flash over the recorded
// region and a beep into the sink at the same moment, twice; in the joined AVI each beep is heard
// with its flash (within the 40 ms between two grabs and a little), however the server's latency
// figures settle, and the sound lasts as long as the picture.
#include "core/capturerules.h"
#include "platform/startupstate.h"
#include "recorder/camform.h"
#include "recorder/compressortable.h"
#include "recorder/screenrecording.h"
#include "recorder/sizeform.h"
#include "recorder/soundcapture.h"
#include "soundclips.h"
#include "soundserver.h"
#include "syncmarks.h"
#include "testenv.h"
#include "xserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

// Sleeps the test's thread until the steady clock reaches atNs.
void sleepUntilNs(qint64 atNs)
{
    const qint64 left = atNs - SoundCapture::clockNs();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// The null sink renders in small blocks only while a short-latency stream plays into it.
bool sinkRendersInSmallBlocks()
{
    return waitFor(
        [] {
            const QString sinks = runTool(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Latency: (\\d+) usec")).match(sinks);
            return m.hasMatch() && m.captured(1).toLongLong() < 100000;
        },
        10s);
}

} // namespace

TEST(RecordingSync, BeepsAreHeardWithTheirFlashes)
{
    Xvfb x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().toLocal8Bit().constData(), 1);
    setenv("TMPDIR", newDir(QStringLiteral("tmp")).chopped(1).toLocal8Bit().constData(), 1);
    initStartupState();
    SoundServer sound;
    QString error;
    ASSERT_TRUE(sound.start(&error)) << error.toStdString();
    BeepPlayer beeps;
    ASSERT_TRUE(beeps.start(&error)) << error.toStdString();
    ASSERT_TRUE(sinkRendersInSmallBlocks());

    const QRect area(40, 40, 320, 240);
    TestWindow dark(x.display(), area, QColor(0x20, 0x20, 0x20));
    ASSERT_TRUE(dark.ok());
    TCamForm form;
    TSizeForm sizeForm;
    form.setSizeForm(&sizeForm);
    form.setMessageSink([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    ASSERT_TRUE(waitFor([] { return CompressorTable::shared().isReady(); }, 30s));
    CaptureRegion region;
    takeRegionFromWindow(region, area);
    form.audioCheck()->setChecked(true);
    form.BeginRecording(region);
    ASSERT_TRUE(form.busy());
    ASSERT_TRUE(waitFor([&] { return form.recording()->videoStartNs() > 0; }, 30s));

    // Two marks, 1.5 s and 3.5 s into the picture: the flash goes up when the beep is heard.
    for (const qint64 mark : {1500LL, 3500LL}) {
        sleepUntilNs(form.recording()->videoStartNs() + mark * 1'000'000 - 200'000'000);
        const qint64 heard = beeps.beep();
        ASSERT_GT(heard, 0);
        sleepUntilNs(heard);
        TestWindow flash(x.display(), area, Qt::white);
        std::this_thread::sleep_for(200ms);
    }
    waitFor([] { return false; }, 1500ms);
    form.btnStopClick();
    ASSERT_TRUE(waitFor([&] { return !form.recording()->isRecording() && !form.joining(); }, 60s));

    const QString out = form.outputPath();
    const QList<double> flashes = flashTimes(out), heardBeeps = beepTimes(out);
    ASSERT_EQ(flashes.size(), 2) << out.toStdString();
    ASSERT_EQ(heardBeeps.size(), 2) << out.toStdString();
    for (int i = 0; i < 2; ++i) {
        // The flash shows in the first grab after it went up: up to one picture later.
        const double offset = heardBeeps.at(i) - flashes.at(i);
        EXPECT_GT(offset, -0.060) << "mark " << i;
        EXPECT_LT(offset, 0.030) << "mark " << i;
    }
    EXPECT_NEAR(streamSeconds(out, QStringLiteral("a")), streamSeconds(out, QStringLiteral("v")), 0.1);
}
