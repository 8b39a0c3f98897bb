#pragma once
// The recorder control window `TCamForm` ("Screen Video Capture") in its first form: Record, Stop,
// Pause, the frame rate, the video quality, the compressor and "Include Cursor", over one
// ScreenRecording. It starts recordings from the capture-region window and shows the recording frame
// while one runs.
//
// Main thread only.

#include "core/capturerules.h"
#include "recorder/screenrecording.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qm
{

class TSizeForm;
class TTopForm;

class TCamForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCamForm(QWidget *parent = nullptr);
    ~TCamForm() override;

    // The capture-region window whose Record starts recordings here.
    void setSizeForm(TSizeForm *sizeForm);

    // Starts a recording of the region (the capture-region window's Record).
    void BeginRecording(const qm::CaptureRegion &region);
    // Ends the running recording; the file is closed on the recording thread.
    void StopRecording();

    void btnRecordClick();
    void btnStopClick();
    void btnPauseClick();
    void comboFpsSelect(int index);
    void comboRecQualitySelect(int index);
    void VideoCompressorSelect(int index);

    bool busy() const { return m_busy; }
    QString outputPath() const { return m_outputPath; }
    QString statusPanel(int panel) const;
    QString statusLabel() const;
    ScreenRecording *recording() const { return m_recording; }
    TTopForm *topForm() const { return m_topForm; }
    QPushButton *recordButton() const { return m_btnRecord; }
    QPushButton *stopButton() const { return m_btnStop; }
    QPushButton *pauseButton() const { return m_btnPause; }
    QComboBox *fpsCombo() const { return m_comboFps; }
    QComboBox *qualityCombo() const { return m_comboRecQuality; }
    QComboBox *compressorCombo() const { return m_videoCompressor; }
    QCheckBox *cursorCheck() const { return m_chkBoxCursor; }

    // Messages to the user. By default a message box; a sink set here receives them instead (tests).
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }

private:
    void fillCompressors();
    void setPanel(int panel, const QString &text);
    void showMessage(const QString &text);
    void onFrameTick(const QString &line, const QRect &region);
    void onClockTick(const qm::RecordingClockReading &reading);
    void onFailed(qm::RecordingFailure kind, const QString &text, const QString &detail);
    void onFinished(bool ok, const QString &path);
    void setPaused(bool paused);

    ScreenRecording *m_recording = nullptr;
    TTopForm *m_topForm = nullptr;
    QPointer<TSizeForm> m_sizeForm;

    QPushButton *m_btnRecord = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPushButton *m_btnPause = nullptr;
    QComboBox *m_comboFps = nullptr;
    QComboBox *m_comboRecQuality = nullptr;
    QComboBox *m_videoCompressor = nullptr;
    QCheckBox *m_chkBoxCursor = nullptr;
    QLabel *m_lblPause = nullptr;
    QLabel *m_panels[2] = {};

    bool m_busy = false;
    int m_fpsIndex = 1;
    int m_quality = 8900;
    int m_compressorIndex = -1;
    QString m_outputPath;
    std::function<void(const QString &)> m_messageSink;
};

} // namespace qm
