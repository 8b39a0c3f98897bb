// The recorder control window's recording: starting the engine and the sound chain, pause and stop,
// the clock and the capture timer, and the join of picture and sound when a recording ends.
#include "recorder/camform.h"

#include "core/capturetiming.h"
#include "core/pathrules.h"
#include "platform/desktopnotifier.h"
#include "platform/eventwait.h"
#include "platform/files.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "platform/workjournalfile.h"
#include "recorder/avjoin.h"
#include "recorder/compressortable.h"
#include "recorder/sizeform.h"
#include "recorder/soundcapture.h"
#include "recorder/topform.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace qm
{

void TCamForm::BeginRecording(const CaptureRegion &region)
{
    if (m_busy || m_joining || m_recording->isRecording())
        return;
    const QList<CompressorEntry> &entries = CompressorTable::shared().entries();
    if (m_compressorIndex < 0 || m_compressorIndex >= entries.size()) {
        showMessage(noCompressorText());
        return;
    }
    {
        RegistryKey xvid;
        if (xvid.open(Hive::CurrentUser, QString::fromLatin1(kXvidKey), RegistryKey::Access::Full, true))
            xvid.writeInteger(QStringLiteral("display_status"), 0);
    }
    QDir().mkpath(m_captureFolder);
    m_withSound = m_chkboxAudio->isChecked();
    m_files = recordingFiles(m_captureFolder, startupState().tempFolder, QDateTime::currentDateTime(),
                             m_withSound, pathTaken);
    {
        std::lock_guard lock(m_soundMutex);
        m_soundError.clear();
    }
    m_sound.reset();
    if (m_withSound) {
        m_sound = std::make_unique<SoundCapture>();
        // Called on the capture thread.
        m_sound->setLostHandler([this](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, reason] { onSoundLost(reason); }, Qt::QueuedConnection);
        });
    }

    RecordingSettings s;
    s.region = region;
    s.fpsIndex = m_fpsIndex;
    s.quality = m_quality;
    s.encoderName = entries[m_compressorIndex].shortName;
    s.compressorLabel = entries[m_compressorIndex].shortName;
    s.includeCursor = m_chkBoxCursor->isChecked();
    s.outputPath = m_withSound ? m_files.tempVideo : m_files.output;
    s.testMode = startupState().testMode;
    s.beforeCapture = [this] { return beforeCapture(); };
    attachPortalStream(s);
    if (!m_recording->start(s))
        return;
    // A crash keeps what was recorded: the next start moves the temporary files beside the output.
    journal::Entry recording;
    recording.what = QStringLiteral("recording");
    recording.recording = m_files.output;
    recording.recorded << s.outputPath;
    if (m_withSound)
        recording.recorded << m_files.tempSound;
    recordUnfinished(this, recording);
    m_runNotifier->runStarted();
    m_busy = true;
    m_btnRecord->setEnabled(false);
    setPauseButton(false);
    m_lastShift = 0;
    setPanel(1, QString());
    // The frame shows from the start, before the first tick (not around a stream the desktop shares).
    if (!s.makeSource) {
        m_topForm->PlaceFrame(region.left, region.top, region.width, region.height, true,
                              QString::fromLatin1(kFirstStatusLine));
        m_topForm->PaintStatus(QString::fromLatin1(kFirstStatusLine));
        m_topForm->show();
    }
    if (m_chkboxMinimize->isChecked())
        showMinimized();
}

// Called on the recording thread once the video file is open, right before the first frame.
bool TCamForm::beforeCapture()
{
    if (!m_sound)
        return true;
    QString error;
    if (!m_sound->start(m_files.tempSound, &error)) {
        // The picture is recorded all the same; the window says why there is no sound.
        std::lock_guard lock(m_soundMutex);
        m_soundError = error;
    }
    return true;
}

void TCamForm::onStarted()
{
    // Handles on the files being written: they survive the capture folder being deleted meanwhile.
    m_keepVideo.keep(m_recording->settings().outputPath);
    QString soundError;
    {
        std::lock_guard lock(m_soundMutex);
        soundError = m_soundError;
    }
    if (m_sound && m_sound->running())
        m_keepSound.keep(m_files.tempSound);
    else
        m_keepSound.release();
    if (!soundError.isEmpty())
        setPanel(1, noSoundText(soundError));
    // A pause pressed before the sound started reaches it now.
    if (m_sound && m_sound->running() && m_recording->isPaused())
        m_sound->pause();
}

void TCamForm::StopRecording()
{
    m_busy = false;
    if (m_sizeForm)
        m_sizeForm->clearSnappedWindow();
    m_recording->stop();
    m_topForm->hide();
    setWindowTitle(QString::fromLatin1(kIdleCaption));
    // Record comes back when the file is closed (and joined): a new recording cannot start before.
    m_btnRecord->setEnabled(!m_recording->isRecording() && !m_joining);
}

void TCamForm::onFrameTick(const QString &line, const QRect &region)
{
    if (!m_topForm->isVisible())
        return;
    m_topForm->PaintStatus(line);
    m_topForm->PlaceFrame(region.left(), region.top(), region.width(), region.height(), true, line);
}

void TCamForm::onClockTick(const RecordingClockReading &reading)
{
    if (!m_busy)
        return;
    if (reading.paused) {
        setWindowTitle(pausedCaption(reading.recordedSeconds));
        return;
    }
    const qint64 s = reading.recordedSeconds;
    setWindowTitle(recordingCaption(s));
    showElapsed(s);
    setStatusLabel(m_files.output);
    if (m_chkboxScreenRecTimer->isChecked() && timerReached(s, captureTimer()))
        StopRecording();
}

void TCamForm::onFailed(RecordingFailure kind, const QString &text, const QString &detail)
{
    setPanel(kind == RecordingFailure::Grab ? 0 : 1, text);
    if (!detail.isEmpty())
        setStatusLabel(detail);
}

void TCamForm::onSoundLost(const QString &reason)
{
    setPanel(1, soundLostText(reason));
}

// ThreadRecordAviTerminate: the recording thread has closed the video file.
void TCamForm::onFinished(bool ok, const QString &path)
{
    // A failure ends the recording without Stop: the window returns to idle by itself.
    if (m_busy)
        StopRecording();
    endPortalSession();
    setPauseButton(false);
    // The counter ends on the picture the file holds: its positions at the rate it plays at.
    const RecordingCounters counters = m_recording->counters();
    if (counters.lastPosition >= 0)
        showElapsed((counters.lastPosition + 1) / frameTiming(m_recording->settings().fpsIndex).playbackRate);
    if (m_chkboxMinimize->isChecked() && isMinimized())
        showNormal();
    if (m_withSound) {
        setStatusLabel(QString::fromLatin1(kJoiningText));
        m_btnRecord->setEnabled(false);
        m_joining = true;
        StopSoundCapture();
        JoinSoundAndVideo(ok);
        return;
    }
    QString error;
    if (!m_keepVideo.restore(&error) && !QFileInfo::exists(path)) {
        setStatusLabel(QStringLiteral("The recording could not be kept: ") + error);
    } else if (QFileInfo::exists(path)) {
        const QString result = outputResultText(path, fileSize(path));
        setStatusLabel(ok ? result : m_lblPause->text() + QLatin1Char('\n') + result);
    }
    m_keepVideo.release();
    forgetUnfinished(this);
    m_btnRecord->setEnabled(true);
    m_runNotifier->runEnded(!isVisible() || isMinimized(), ok && QFileInfo::exists(path), path);
}

void TCamForm::StopSoundCapture()
{
    if (!m_sound)
        return;
    const QString error = m_sound->stop();
    if (!error.isEmpty())
        setPanel(1, soundLostText(error));
}

void TCamForm::JoinSoundAndVideo(bool videoOk)
{
    Q_UNUSED(videoOk);
    // The files as they are now, even when their folder was deleted during the recording.
    QString error;
    m_keepVideo.restore(&error);
    if (m_sound && !m_sound->path().isEmpty())
        m_keepSound.restore(&error);
    // Picture and sound start together: the sound moves by the gap between their first samples.
    const qint64 videoStart = m_recording->videoStartNs();
    const qint64 soundStart = m_sound ? m_sound->firstSampleNs() : 0;
    m_lastShift = videoStart > 0 && soundStart > 0
                      ? soundShiftFrames(videoStart, soundStart, m_sound->decoderDelaySamples())
                      : 0;
    QDir().mkpath(folderPart(m_files.output));
    // Never over a file that appeared meanwhile.
    if (pathTaken(m_files.output))
        m_files.output = nextFreeName(m_files.output);
    const QString video = m_files.tempVideo, sound = m_files.tempSound, output = m_files.output;
    const int shift = m_lastShift;
    m_joinThread = QThread::create([this, video, sound, output, shift] {
        const JoinResult result = joinSoundAndVideo(video, sound, output, shift);
        QMetaObject::invokeMethod(
            this, [this, result] { FinishJoin(result); }, Qt::QueuedConnection);
    });
    m_joinThread->start();
}

void TCamForm::FinishJoin(const JoinResult &result)
{
    if (m_joinThread) {
        m_joinThread->wait();
        delete m_joinThread;
        m_joinThread = nullptr;
    }
    m_keepVideo.release();
    m_keepSound.release();
    m_sound.reset();
    if (result.ok) {
        QFile::remove(m_files.tempSound);
        QFile::remove(m_files.tempVideo);
        setStatusLabel(outputResultText(m_files.output, fileSize(m_files.output)));
    } else {
        // The temporary files hold the only copy: they go beside the output under clear names.
        const KeptFiles kept = keptFileNames(m_files.output, pathTaken);
        const auto keep = [](const QString &from, const QString &to) {
            return !QFileInfo::exists(from) || QFile::rename(from, to);
        };
        const bool moved = keep(m_files.tempVideo, kept.video) && keep(m_files.tempSound, kept.sound);
        const QString text = moved ? joinKeptText(result.error, kept)
                                   : joinKeptInTempText(result.error, m_files.tempVideo, m_files.tempSound);
        setStatusLabel(text);
        setPanel(1, text);
    }
    forgetUnfinished(this);
    m_joining = false;
    m_btnRecord->setEnabled(true);
    m_runNotifier->runEnded(!isVisible() || isMinimized(), result.ok, m_files.output);
    emit joinFinished(result.ok);
}

void TCamForm::finishNow()
{
    if (m_recording->isRecording()) {
        if (m_recording->isPaused()) {
            m_recording->resume();
            if (m_sound)
                m_sound->resume();
        }
        StopRecording();
        runEventsUntil([this] { return !m_recording->isRecording(); }, 30000);
    }
    if (m_joining)
        runEventsUntil([this] { return !m_joining; }, 120000);
}

} // namespace qm
