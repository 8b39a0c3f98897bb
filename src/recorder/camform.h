#pragma once
// The recorder control window `TCamForm` ("Screen Video Capture"): a small, frameless,
// semi-transparent panel that stays on top at the bottom right of the screen. It runs the screen
// recorder: Record (through the capture-region window), Stop, Pause/Resume, Hide and Play; the frame
// rate, quality and compressor; the cursor, sound, minimise and keep-on-top choices; and a capture
// timer that ends the recording after a set time. With "Include Audio" the sound of the default input
// is recorded beside the picture and both are joined into the output AVI file when the recording ends.
// Its settings are kept in the settings store (current user).
//
// The caption is "Screen Video Capture" until the first recording, then the status: "Rec H:M:S",
// "Paused: H:M:S", "Idle".
//
// Main thread only.

#include "core/capturerules.h"
#include "core/recorderrules.h"
#include "recorder/portalsession.h"
#include "recorder/recordingsession.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLCDNumber;
class QMenu;
class QPushButton;
class QSpinBox;

namespace qm
{

class TSizeForm;
class TTopForm;
class RunEndNotifier;

class TCamForm : public QWidget
{
    Q_OBJECT
public:
    // FormCreate: placement, transparency, capture folder, saved settings, compressor list.
    explicit TCamForm(QWidget *parent = nullptr);
    // FormDestroy: the settings are saved. A recording that still runs is stopped; its session
    // closes the file and joins the sound on its own, after the window has gone.
    ~TCamForm() override;

    // The capture-region window whose Record starts recordings here.
    void setSizeForm(TSizeForm *sizeForm);

    // Starts a recording of the region (the capture-region window's Record).
    void BeginRecording(const qm::CaptureRegion &region);
    // Ends the running recording; the session closes the file on its recording thread, then joins.
    void StopRecording();

    void LoadSettings();
    void SaveSettings();

    void btnRecordClick();
    void btnStopClick();
    void btnPauseClick();
    void btnExitClick();
    void btnPlayCaptureClick();
    void comboFpsSelect(int index);
    void comboRecQualitySelect(int index);
    void VideoCompressorSelect(int index);
    void mnOpenCaptureFolderClick();
    void mnConfigureSoundClick();
    // Exit from the pop-up menu: a running recording is ended and its file completed first.
    void mnExitClick();

    bool busy() const { return m_busy; }
    // True from the end of a recording with sound until its join has finished.
    bool joining() const { return m_session->state() == SessionState::Joining; }
    QString outputPath() const { return m_session->files().output; }
    const RecordingFiles &files() const { return m_session->files(); }
    // The sound shift of the last join, in 24 ms frames (positive: silence put before the sound).
    int lastSoundShift() const { return m_session->soundShift(); }
    QString captureFolder() const { return m_captureFolder; }
    QString statusPanel(int panel) const;
    QString statusLabel() const;
    // The recording this window presents; it may outlive the window (RecordingSession::release).
    RecordingSession *session() const { return m_session; }
    ScreenRecording *recording() const { return m_session->recording(); }
    TTopForm *topForm() const { return m_topForm; }
    QPushButton *recordButton() const { return m_btnRecord; }
    QPushButton *stopButton() const { return m_btnStop; }
    QPushButton *pauseButton() const { return m_btnPause; }
    QPushButton *hideButton() const { return m_btnExit; }
    QPushButton *playButton() const { return m_btnPlayCapture; }
    QComboBox *fpsCombo() const { return m_comboFps; }
    QComboBox *qualityCombo() const { return m_comboRecQuality; }
    QComboBox *compressorCombo() const { return m_videoCompressor; }
    QCheckBox *cursorCheck() const { return m_chkBoxCursor; }
    QCheckBox *audioCheck() const { return m_chkboxAudio; }
    QCheckBox *minimizeCheck() const { return m_chkboxMinimize; }
    QCheckBox *targetOntopCheck() const { return m_chkboxTargetOntop; }
    QCheckBox *timerCheck() const { return m_chkboxScreenRecTimer; }
    QSpinBox *hoursEdit() const { return m_edit5; }
    QSpinBox *minutesEdit() const { return m_edit6; }
    QSpinBox *secondsEdit() const { return m_edit7; }
    QMenu *popupMenu() const { return m_popup; }
    QLCDNumber *elapsedCounter() const { return m_captureCounter; }

    // Messages to the user. By default a message box; a sink set here receives them instead (tests).
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }
    // Opening a file or folder for the user (Play, the capture folder). By default the desktop's
    // handler; tests put their own.
    void setOpener(std::function<bool(const QString &)> opener) { m_opener = std::move(opener); }
    // The D-Bus session the desktop portal is asked on (Wayland); by default the user's session bus.
    void setPortalBus(const QDBusConnection &bus);
    // True while the desktop's sharing dialog is asked for, before the recording starts.
    bool portalPending() const { return m_portalPending; }

signals:
    // The launcher's Exit.
    void exitRequested();
    // A join has finished (ok or not) and the window is idle again.
    void joinFinished(bool ok);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void fillCompressors();
    void setPanel(int panel, const QString &text);
    void setStatusLabel(const QString &text);
    // The elapsed-time counter, "H:MM:SS".
    void showElapsed(qint64 seconds);
    // Grows the window to the height its wrapped texts need at its width.
    void makeRoom();
    void showMessage(const QString &text);
    void setPauseButton(bool paused);
    void placeAtDefault();
    CaptureTimer captureTimer() const;

    // camform_recording.cpp: presenting the recording session.
    void connectSession();
    void onFrameTick(const QString &line, const QRect &region);
    void onClockTick(const qm::RecordingClockReading &reading);
    void onFailed(qm::RecordingFailure kind, const QString &text, const QString &detail);
    void onCaptureEnded(bool ok);
    void FinishJoin(const qm::RecordingOutcome &outcome);

    // camform_portal.cpp: recording what the desktop shares through its portal (Wayland).
    bool usesPortal() const;
    void beginPortalRecording();
    void onPortalReady(const qm::PortalStream &stream);
    void onPortalFailed(const QString &message);
    void onPortalClosed();
    // Gives the recording the stream the portal handed over, when there is one.
    void attachPortalStream(RecordingRequest &request);
    void endPortalSession();

    RecordingSession *m_session = nullptr; // not a child: it may outlive the window
    TTopForm *m_topForm = nullptr;
    RunEndNotifier *m_runNotifier = nullptr; // a long recording that ends unseen is told to the desktop
    QPointer<TSizeForm> m_sizeForm;

    QPushButton *m_btnRecord = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPushButton *m_btnPause = nullptr;
    QPushButton *m_btnExit = nullptr;
    QPushButton *m_btnPlayCapture = nullptr;
    QLabel *m_lblPause = nullptr;
    QCheckBox *m_chkBoxCursor = nullptr;
    QCheckBox *m_chkboxAudio = nullptr;
    QCheckBox *m_chkboxMinimize = nullptr;
    QCheckBox *m_chkboxTargetOntop = nullptr;
    QGroupBox *m_groupBox3 = nullptr;
    QCheckBox *m_chkboxScreenRecTimer = nullptr;
    QSpinBox *m_edit5 = nullptr;
    QSpinBox *m_edit6 = nullptr;
    QSpinBox *m_edit7 = nullptr;
    QLCDNumber *m_captureCounter = nullptr;
    QComboBox *m_comboFps = nullptr;
    QComboBox *m_comboRecQuality = nullptr;
    QComboBox *m_videoCompressor = nullptr;
    QLabel *m_panels[2] = {};
    QMenu *m_popup = nullptr;

    QString m_captureFolder;
    bool m_busy = false;
    int m_fpsIndex = 1;
    int m_quality = 8900;
    int m_compressorIndex = -1;
    std::function<void(const QString &)> m_messageSink;
    std::function<bool(const QString &)> m_opener;
    PortalSession *m_portal = nullptr;
    std::optional<PortalStream> m_portalStream; // handed to the next BeginRecording
    bool m_portalPending = false;
    bool m_portalRecording = false; // the running recording reads the portal's stream
};

} // namespace qm
