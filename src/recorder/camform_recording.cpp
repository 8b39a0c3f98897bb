// The recorder control window's recording: it builds the recording session's request from its
// controls, and presents the session: the recording frame, the caption and the clock, the capture
// timer, the status texts of the end and of the join, and the Record button.
#include "recorder/camform.h"

#include "core/capturetiming.h"
#include "platform/desktopnotifier.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "recorder/compressortable.h"
#include "recorder/sizeform.h"
#include "recorder/topform.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <unistd.h>

namespace qm
{

void TCamForm::connectSession()
{
    connect(m_session, &RecordingSession::frameTick, this, &TCamForm::onFrameTick);
    connect(m_session, &RecordingSession::clockTick, this, &TCamForm::onClockTick);
    connect(m_session, &RecordingSession::failed, this, &TCamForm::onFailed);
    connect(m_session, &RecordingSession::soundProblem, this,
            [this](const QString &text) { setPanel(1, text); });
    connect(m_session, &RecordingSession::captureEnded, this, &TCamForm::onCaptureEnded);
    connect(m_session, &RecordingSession::finished, this, &TCamForm::FinishJoin);
}

void TCamForm::BeginRecording(const CaptureRegion &region)
{
    if (m_busy || !m_session->isIdle() || recording()->isRecording())
        return;
    const QList<CompressorEntry> &entries = CompressorTable::shared().entries();
    RecordingRequest r;
    if (m_compressorIndex >= 0 && m_compressorIndex < entries.size()) {
        r.encoderName = entries[m_compressorIndex].shortName;
        r.compressorLabel = entries[m_compressorIndex].shortName;
    }
    if (r.encoderName.isEmpty()) {
        showMessage(noCompressorText());
        return;
    }
    {
        RegistryKey xvid;
        if (xvid.open(Hive::CurrentUser, QString::fromLatin1(kXvidKey), RegistryKey::Access::Full, true))
            xvid.writeInteger(QStringLiteral("display_status"), 0);
    }
    r.region = region;
    r.fpsIndex = m_fpsIndex;
    r.quality = m_quality;
    r.includeCursor = m_chkBoxCursor->isChecked();
    r.withSound = m_chkboxAudio->isChecked();
    r.captureFolder = m_captureFolder;
    r.tempFolder = startupState().tempFolder;
    r.testMode = startupState().testMode;
    attachPortalStream(r);
    if (const std::optional<QString> refused = m_session->start(r)) {
        showMessage(*refused);
        return;
    }
    m_runNotifier->runStarted();
    m_busy = true;
    m_btnRecord->setEnabled(false);
    setPauseButton(false);
    setPanel(1, QString());
    // The frame shows from the start, before the first tick (not around a stream the desktop shares).
    if (r.source != CaptureSource::Portal) {
        m_topForm->PlaceFrame(region.left, region.top, region.width, region.height, true,
                              QString::fromLatin1(kFirstStatusLine));
        m_topForm->PaintStatus(QString::fromLatin1(kFirstStatusLine));
        m_topForm->show();
    }
    if (m_chkboxMinimize->isChecked())
        showMinimized();
}

void TCamForm::StopRecording()
{
    m_busy = false;
    if (m_sizeForm)
        m_sizeForm->clearSnappedWindow();
    m_session->stop();
    m_topForm->hide();
    setWindowTitle(QString::fromLatin1(kIdleCaption));
    // Record comes back when the file is closed (and joined): a new recording cannot start before.
    m_btnRecord->setEnabled(m_session->isIdle());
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
    setStatusLabel(outputPath());
    if (m_chkboxScreenRecTimer->isChecked() && timerReached(s, captureTimer()))
        StopRecording();
}

void TCamForm::onFailed(RecordingFailure kind, const QString &text, const QString &detail)
{
    setPanel(kind == RecordingFailure::Grab ? 0 : 1, text);
    if (!detail.isEmpty())
        setStatusLabel(detail);
}

// ThreadRecordAviTerminate: the session has closed the video file.
void TCamForm::onCaptureEnded(bool ok)
{
    Q_UNUSED(ok);
    // A failure ends the recording without Stop: the window returns to idle by itself.
    if (m_busy)
        StopRecording();
    endPortalSession();
    setPauseButton(false);
    // The counter ends on the picture the file holds: its positions at the rate it plays at.
    const SessionSnapshot snapshot = m_session->snapshot();
    if (snapshot.counters.lastPosition >= 0)
        showElapsed((snapshot.counters.lastPosition + 1) /
                    frameTiming(m_session->request().fpsIndex).playbackRate);
    if (m_chkboxMinimize->isChecked() && isMinimized())
        showNormal();
    if (snapshot.state == SessionState::Joining) {
        setStatusLabel(QString::fromLatin1(kJoiningText));
        m_btnRecord->setEnabled(false);
    }
}

// FinishJoin (and the end of a recording without sound): what became of the recording.
void TCamForm::FinishJoin(const RecordingOutcome &outcome)
{
    if (outcome.withSound) {
        setStatusLabel(outcome.resultText);
        if (!outcome.problemText.isEmpty())
            setPanel(1, outcome.problemText);
    } else if (!outcome.outputExists) {
        if (!outcome.resultText.isEmpty())
            setStatusLabel(outcome.resultText);
    } else {
        // A failure keeps its reason on the label, above where the file is.
        setStatusLabel(outcome.ok ? outcome.resultText
                                  : m_lblPause->text() + QLatin1Char('\n') + outcome.resultText);
    }
    m_btnRecord->setEnabled(true);
    m_runNotifier->runEnded(!isVisible() || isMinimized(), outcome.ok, outcome.output);
    if (outcome.withSound)
        emit joinFinished(outcome.ok);
}

} // namespace qm
