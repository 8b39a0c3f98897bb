// The recorder control window as a user drives it, against a private Xvfb and a private PulseAudio
// with a tone playing: recordings with sound come out as one AVI with picture and MP3 sound that
// start together, the temporary files go, the timer, pause, Stop and Exit behave, settings survive a
// restart, and every failure keeps what was recorded and says where it is.
#include "core/capturerules.h"
#include "core/recorderrules.h"
#include "core/timerules.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "recorder/camform.h"
#include "recorder/compressortable.h"
#include "recorder/sizeform.h"
#include "recorder/topform.h"
#include "soundserver.h"
#include "testenv.h"
#include "xserver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qm;
using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

// The temporary files of recordings left in the temp folder (each test has its own).
QStringList tempRecordingFiles()
{
    return QDir(startupState().tempFolder)
        .entryList({QStringLiteral("Vid*.avi"), QStringLiteral("Aud*.mp3")}, QDir::Files);
}

// Points the temp folder and the start-up state at this test's own folders.
void isolateTempFolder()
{
    setenv("TMPDIR", newDir(QStringLiteral("tmp")).chopped(1).toLocal8Bit().constData(), 1);
    initStartupState();
}

class CamFormRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        setenv("DISPLAY", x.display().toLocal8Bit().constData(), 1);
        isolateTempFolder();
        window = std::make_unique<TestWindow>(x.display(), QRect(40, 40, 320, 240), QColor(0x30, 0x60, 0xa0),
                                              true);
        ASSERT_TRUE(window->ok());
        form = std::make_unique<TCamForm>();
        sizeForm = std::make_unique<TSizeForm>();
        form->setSizeForm(sizeForm.get());
        form->setMessageSink([this](const QString &m) { messages << m; });
        ASSERT_TRUE(waitFor([] { return CompressorTable::shared().isReady(); }, 30s));
        ASSERT_NE(form->compressorCombo()->currentIndex(), -1);
        takeRegionFromWindow(region, QRect(40, 40, 320, 240));
    }
    void TearDown() override
    {
        form.reset();
        sizeForm.reset();
    }
    bool startServerWithTone()
    {
        QString error;
        if (!sound.start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return sound.playTone(60);
    }
    // Records until the clock shows the given seconds (or the recording ends by itself).
    bool recordFor(qint64 seconds)
    {
        return waitFor([&] { return !form->busy() || form->recording()->clock().recordedSeconds >= seconds; },
                       30s);
    }
    bool waitIdle()
    {
        return waitFor([&] { return !form->recording()->isRecording() && !form->joining(); }, 60s);
    }

    Xvfb x;
    SoundServer sound;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<TCamForm> form;
    std::unique_ptr<TSizeForm> sizeForm;
    CaptureRegion region;
    QStringList messages;
};

} // namespace

// Record, Stop: one AVI with the picture and the MP3 sound, both as long as the recording and not
// silent; the temporary files are gone. A second recording of the day gets "01" and stops by its
// timer.
TEST_F(CamFormRecording, RecordingWithSoundJoinsIntoOneAvi)
{
    ASSERT_TRUE(startServerWithTone());
    form->audioCheck()->setChecked(true);
    form->BeginRecording(region);
    ASSERT_TRUE(form->busy());
    EXPECT_FALSE(form->recordButton()->isEnabled());
    const QString first = form->outputPath();
    EXPECT_EQ(first, form->captureFolder() + shortStamp() + QStringLiteral(".avi"));
    form->BeginRecording(region); // Record again while busy: nothing new
    EXPECT_EQ(form->outputPath(), first);
    ASSERT_TRUE(recordFor(3));
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Rec 0:0:")));
    form->btnStopClick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Idle"));
    EXPECT_TRUE(waitFor([&] { return form->joining() || !form->recording()->isRecording(); }, 30s));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(form->recordButton()->isEnabled());
    EXPECT_TRUE(form->statusPanel(1).isEmpty()) << form->statusPanel(1).toStdString();

    const Probe p = probe(first);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format, QStringLiteral("avi"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_FALSE(p.videoCodec.isEmpty());
    const double video = streamSeconds(first, QStringLiteral("v")),
                 audio = streamSeconds(first, QStringLiteral("a"));
    EXPECT_NEAR(video, 3.0, 0.6);
    EXPECT_NEAR(audio, video, 0.2);
    // A player that trusts the headers finds the same length for both.
    EXPECT_NEAR(headerSeconds(first, QStringLiteral("a")), headerSeconds(first, QStringLiteral("v")), 0.1);
    EXPECT_GT(soundLevelDb(first), -30.0);
    EXPECT_EQ(form->statusLabel(), outputResultText(first, QFileInfo(first).size()));
    EXPECT_TRUE(tempRecordingFiles().isEmpty()) << tempRecordingFiles().join(' ').toStdString();
    // The sound started near the picture (a late start is filled with silence by the join, so the
    // figure depends only on how fast the sound server answers: within two seconds on a loaded machine).
    EXPECT_LE(std::abs(form->lastSoundShift()), 83);

    // The second recording: "01", ended by the timer at 0 h 0 min 2 s.
    form->timerCheck()->setChecked(true);
    form->hoursEdit()->setValue(0);
    form->minutesEdit()->setValue(0);
    form->secondsEdit()->setValue(2);
    form->BeginRecording(region);
    EXPECT_EQ(form->outputPath(), form->captureFolder() + shortStamp() + QStringLiteral("01.avi"));
    ASSERT_TRUE(waitFor([&] { return !form->busy(); }, 20s)) << "the timer did not stop the recording";
    ASSERT_TRUE(waitIdle());
    const QString second = form->outputPath();
    EXPECT_NEAR(streamSeconds(second, QStringLiteral("v")), 2.0, 0.5);
    EXPECT_EQ(probe(second).audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(tempRecordingFiles().isEmpty());
}

// A 1.5 s pause with the tone playing: picture and sound both leave it out and still match; Stop
// while paused ends the recording and the button reads "Pause   " again.
TEST_F(CamFormRecording, PauseLeavesOutPictureAndSoundAlike)
{
    ASSERT_TRUE(startServerWithTone());
    form->audioCheck()->setChecked(true);
    form->BeginRecording(region);
    ASSERT_TRUE(recordFor(1));
    form->btnPauseClick();
    EXPECT_EQ(form->pauseButton()->text(), QStringLiteral("Resume"));
    waitFor([&] { return form->windowTitle().startsWith(QStringLiteral("Paused: ")); }, 5s);
    // The frame's line starts with the pause, so a narrow region still shows it.
    EXPECT_TRUE(waitFor(
        [&] {
            return form->topForm()->accessibleDescription().startsWith(QStringLiteral("Pausing: 00:00:"));
        },
        5s))
        << form->topForm()->accessibleDescription().toStdString();
    waitFor([] { return false; }, 1500ms);
    form->btnPauseClick();
    EXPECT_EQ(form->pauseButton()->text(), QStringLiteral("Pause   "));
    waitFor([] { return false; }, 1000ms);
    form->btnPauseClick();
    form->btnStopClick(); // while paused
    EXPECT_EQ(form->pauseButton()->text(), QStringLiteral("Pause   "));
    ASSERT_TRUE(waitIdle());
    const QString out = form->outputPath();
    const double video = streamSeconds(out, QStringLiteral("v")),
                 audio = streamSeconds(out, QStringLiteral("a"));
    EXPECT_LT(video, 3.0); // 3.5 s passed, 1.5 s of it paused
    EXPECT_GT(video, 1.5);
    EXPECT_NEAR(audio, video, 0.25);
    EXPECT_GT(soundLevelDb(out), -30.0);
    // The elapsed time ends on what the file holds, and screen readers hear it as text.
    const qint64 fileSeconds = qint64(headerSeconds(out, QStringLiteral("v")));
    const QString shown = QStringLiteral("0:00:%1").arg(fileSeconds, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->elapsedCounter())->text(QAccessible::Description),
              shown);
}

// No sound server: the picture is recorded all the same and the status bar says why there is no
// sound. A zero timer never ends the recording by itself. Play refuses while busy and before a file.
TEST_F(CamFormRecording, NoSoundServerStillRecordsThePicture)
{
    setenv("PULSE_SERVER", "unix:/nonexistent/quillmoor-test/native", 1);
    form->show();
    form->btnPlayCaptureClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The requested file: ")));
    form->audioCheck()->setChecked(true);
    form->timerCheck()->setChecked(true);
    form->hoursEdit()->setValue(0);
    form->minutesEdit()->setValue(0);
    form->secondsEdit()->setValue(0);
    form->BeginRecording(region);
    ASSERT_TRUE(recordFor(2));
    EXPECT_TRUE(form->busy()) << "a zero timer stopped the recording";
    EXPECT_TRUE(form->statusPanel(1).startsWith(QStringLiteral("Recording without sound: no sound source")))
        << form->statusPanel(1).toStdString();
    // The whole reason shows: the panel wraps it and the window grows to hold it.
    const QLabel *panel = form->findChild<QLabel *>(QStringLiteral("StatusBar1Panel2"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(waitFor([&] { return panel->height() >= panel->heightForWidth(panel->width()); }, 5s))
        << panel->height() << " < " << panel->heightForWidth(panel->width());
    EXPECT_TRUE(form->rect().contains(panel->geometry()));
    form->btnPlayCaptureClick(); // busy: nothing
    EXPECT_EQ(messages.size(), 1);
    form->btnStopClick();
    ASSERT_TRUE(waitIdle());
    const Probe p = probe(form->outputPath());
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.videoCodec.isEmpty());
    EXPECT_TRUE(p.audioCodec.isEmpty());
    EXPECT_TRUE(tempRecordingFiles().isEmpty());
    unsetenv("PULSE_SERVER");
}

// The capture folder deleted during a recording: without sound the file is written back in place;
// with sound, when the output cannot be written at all, the picture and the sound stay where they are
// and the status bar says where.
TEST_F(CamFormRecording, CaptureFolderDeletedWhileRecordingKeepsTheRecording)
{
    form->BeginRecording(region);
    ASSERT_TRUE(recordFor(1));
    ASSERT_TRUE(QDir(form->captureFolder()).removeRecursively());
    form->btnStopClick();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(probe(form->outputPath()).ok) << form->statusLabel().toStdString();
    EXPECT_FALSE(probe(form->outputPath()).videoCodec.isEmpty());

    ASSERT_TRUE(startServerWithTone());
    form->audioCheck()->setChecked(true);
    form->BeginRecording(region);
    ASSERT_TRUE(recordFor(1));
    // A plain file where the folder was: nothing can be written there.
    const QString folder = form->captureFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    form->btnStopClick();
    ASSERT_TRUE(waitIdle());
    const RecordingFiles files = form->files();
    EXPECT_TRUE(form->statusPanel(1).startsWith(QStringLiteral("Join failed")))
        << form->statusPanel(1).toStdString();
    EXPECT_TRUE(form->statusPanel(1).contains(files.tempVideo));
    EXPECT_TRUE(probe(files.tempVideo).ok);
    EXPECT_EQ(probe(files.tempSound).audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(form->recordButton()->isEnabled());
    QFile::remove(folder.chopped(1));
}

// Exit from the pop-up menu during a recording with sound: the file is completed and joined first.
TEST_F(CamFormRecording, ExitDuringARecordingLeavesAPlayableFile)
{
    ASSERT_TRUE(startServerWithTone());
    form->audioCheck()->setChecked(true);
    QSignalSpy exit(form.get(), &TCamForm::exitRequested);
    form->BeginRecording(region);
    ASSERT_TRUE(recordFor(2));
    form->mnExitClick();
    EXPECT_EQ(exit.count(), 1);
    EXPECT_FALSE(form->recording()->isRecording());
    EXPECT_FALSE(form->joining());
    const Probe p = probe(form->outputPath());
    EXPECT_FALSE(p.videoCodec.isEmpty());
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(tempRecordingFiles().isEmpty()) << tempRecordingFiles().join(' ').toStdString();
}

// First start: 20 fps entry, quality entry 4 (7900), nothing ticked, placed at the bottom right; the
// choices survive a restart; a stored index outside a list falls back to its default.
TEST(CamFormSettings, DefaultsAndRestart)
{
    isolateTempFolder();
    QFile::remove(hiveFilePath(Hive::CurrentUser));
    {
        TCamForm form;
        EXPECT_EQ(form.fpsCombo()->currentIndex(), 0);
        EXPECT_EQ(form.fpsCombo()->currentText(), QStringLiteral("Frame rate: 20fps"));
        EXPECT_EQ(form.qualityCombo()->currentIndex(), 4);
        EXPECT_EQ(form.statusPanel(0), QStringLiteral("Quality =7900"));
        EXPECT_EQ(form.statusPanel(1), QStringLiteral("PlaybackFPS =20"));
        EXPECT_EQ(form.statusLabel(), saveToText(form.captureFolder()));
        EXPECT_TRUE(QFileInfo(form.captureFolder()).isDir());
        for (QCheckBox *c : {form.cursorCheck(), form.audioCheck(), form.minimizeCheck(),
                             form.targetOntopCheck(), form.timerCheck()})
            EXPECT_FALSE(c->isChecked()) << c->text().toStdString();
        EXPECT_EQ(form.secondsEdit()->value(), 15);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Screen Video Capture"));
        EXPECT_LT(form.windowOpacity(), 0.8);
        const QRect area = form.screen()->geometry(); // bottom right, 10 from the side, 70 from the bottom
        EXPECT_EQ(form.pos(), QPoint(area.left() + defaultCamLeft(area.width(), form.width()),
                                     area.top() + defaultCamTop(area.height(), form.height())));
        form.fpsCombo()->setCurrentIndex(2);
        form.comboFpsSelect(2);
        EXPECT_EQ(form.statusPanel(0), QStringLiteral("RecordMs =33.37"));
        form.qualityCombo()->setCurrentIndex(1);
        form.audioCheck()->setChecked(true);
        form.timerCheck()->setChecked(true);
        form.targetOntopCheck()->setChecked(true); // not kept
        form.move(113, 55);
        // The keyboard moves the panel as dragging does.
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
        QTest::keyClick(&form, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(form.pos(), QPoint(123, 45));
    }
    {
        TCamForm form;
        EXPECT_EQ(form.fpsCombo()->currentIndex(), 2);
        EXPECT_EQ(form.qualityCombo()->currentIndex(), 1);
        EXPECT_TRUE(form.audioCheck()->isChecked());
        EXPECT_TRUE(form.timerCheck()->isChecked());
        EXPECT_FALSE(form.targetOntopCheck()->isChecked());
        EXPECT_FALSE(form.cursorCheck()->isChecked());
        EXPECT_EQ(form.pos(), QPoint(123, 45));
    }
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full));
    key.writeInteger(QLatin1String(kRecFps), 9);
    key.writeInteger(QLatin1String(kRecQuality), -3);
    TCamForm form;
    EXPECT_EQ(form.fpsCombo()->currentIndex(), 0);
    EXPECT_EQ(form.qualityCombo()->currentIndex(), 4);
}
