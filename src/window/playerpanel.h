#pragma once
// The preview player of the converter window's "Video Viewer" tab: Play, Pause/Resume and Stop,
// the position bar and its label, the speed and volume sliders, and, while a clip plays, Snapshot,
// Set Start Time and Set End Time. The video is drawn by a PlayerView over the video area (DSView).
//
// Main thread only.

#include "core/playerrules.h"
#include "platform/files.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace qm
{

class MpvPlayer;
class PlayerView;
class TConvertForm;

class PlayerPanel : public QObject
{
    Q_OBJECT
public:
    explicit PlayerPanel(TConvertForm &form);
    ~PlayerPanel() override;

    // The controls this panel adds to the viewer tab, by their names.
    struct Controls {
        PlayerView *view = nullptr;
        QPushButton *BtnPlay = nullptr, *BtnPause = nullptr, *BtnStop = nullptr;
        QSlider *TrackProgress = nullptr; // the position bar; moving it seeks
        QSlider *TrackSpeed = nullptr;    // 2 to 250, "Slow motion"
        QSlider *TrackVolume = nullptr;   // 0 to 10000, "Volume"
        QLabel *Label18 = nullptr;        // "Speed: 1.0"
        QLabel *lblShowTime = nullptr;    // the position label
        QTimer *positionTimer = nullptr;  // refreshes the position label while a clip plays
    };
    const Controls &controls() const { return m_c; }
    MpvPlayer &player() const { return *m_player; }

    enum class State { Idle, Playing, Paused, Stopped };
    State state() const { return m_state; }
    bool paused() const { return m_paused; }
    // The clip playing (its full path) and the position last read, in whole seconds.
    const QString &playingPath() const { return m_playingPath; }
    ClockReading playerPosition() const { return m_position; }

    // Handlers, by the names of their controls and events.
    void BtnPlayClick();
    void BtnPauseClick();
    void BtnStopClick();
    void TrackProgressTimer();
    void TrackSpeedChanged();
    void TrackVolumeChange();
    void BtnCaptureFrameClick();
    void btnSetStartTimeClick();
    void btnSetEndTimeClick();

    // Stops and unloads the player (the program's exit).
    void stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void connectHandlers();
    void playClip(const QString &path);
    void graphComplete();
    void playFailed(const QString &reason);
    void showClipButtons(bool show);
    void setViewName(const QString &text, const QColor &colour);
    void showPlayingName();
    // Saves the player's picture under the next free name of base.
    void saveFrameFromPlayer(const QString &base);
    // ffmpeg writes the picture at the player's position into the claimed file.
    void startCaptureJob(const ClaimedFile &claim);
    void reportSnapshot(const QString &text, bool saved);
    qint64 positionSeconds() const;
    void showPosition(double position, double duration);

    TConvertForm &m_form;
    std::unique_ptr<MpvPlayer> m_player;
    Controls m_c;
    State m_state = State::Idle;
    bool m_paused = false;
    QString m_playingPath;
    QString m_playingName;
    ClockReading m_position;
    double m_length = 0; // the clip's length as last read, seconds
    QSize m_frameSize;
};

} // namespace qm
