#pragma once
// The preview player: libmpv playing one file at a time, its frames drawn by libmpv's software
// renderer into a picture of any size, so it works on any display and off screen.
//
//   MpvPlayer player;
//   player.setFrameSize(view->size());
//   connect(&player, &MpvPlayer::frameReady, view, [&] { view->update(); }); // paints currentFrame()
//   connect(&player, &MpvPlayer::endOfFile, ...);
//   player.play("/home/ann/clip.avi");
//
// The main thread never waits for a picture: a render thread of the player's own draws each frame
// when it is due and hands the finished picture over; the position, length and frame size are
// kept from libmpv's change notices, so reading them does not call into libmpv.
//
// A clip's display rotation (phones write 90 and 270 degrees) is applied by a transpose/flip filter
// ahead of the renderer, with libmpv's own rotation off: the software renderer cannot rotate and
// aborts the process on a quarter turn.
//
// Main thread only, except where a function says otherwise.

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace qm
{

class MpvRenderThread;

class MpvPlayer : public QObject
{
    Q_OBJECT
public:
    explicit MpvPlayer(QObject *parent = nullptr);
    ~MpvPlayer() override;

    // False when libmpv could not be started; the reason says why.
    bool isReady() const { return m_render != nullptr; }
    QString startupError() const { return m_startupError; }

    // Plays the file from its start (replacing the file playing). The outcome comes as fileLoaded
    // or playFailed.
    void play(const QString &path);
    void setPaused(bool paused);
    // Stops and unloads the file.
    void stop();
    void seek(double seconds);
    // 0 to 100 on the player's (cubic) scale.
    void setVolume(double volume);
    void setSpeed(double rate);

    bool hasFile() const { return m_loaded; }
    // Seconds; 0 when unknown.
    double position() const { return m_loaded ? m_position : 0; }
    double duration() const { return m_loaded ? m_duration : 0; }
    // The video's frame size as decoded; empty for a file without video.
    QSize videoSize() const { return m_loaded ? m_videoSize : QSize(); }
    // The clip's display rotation applied while playing (degrees clockwise: 0, 90, 180, 270).
    int rotation() const { return m_rotation; }

    // The size the frames are drawn at (the view's size in device pixels). The current frame is
    // drawn again at the new size, also while paused.
    void setFrameSize(const QSize &size);
    // The last frame drawn (Format_RGB32, the size asked for when it was drawn); null when none.
    // Any thread.
    QImage currentFrame() const;
    // The current video frame as decoded (rotated upright), at its own size; a null picture and the
    // reason when the file shows no picture.
    QImage grabFrame(QString *error = nullptr) const;

signals:
    // A new frame was drawn: currentFrame() holds it.
    void frameReady();
    void fileLoaded();
    // The file played to its end.
    void endOfFile();
    // The file could not be played.
    void playFailed(const QString &reason);

private:
    friend class MpvRenderThread;
    // Called on libmpv's threads: posts to the main thread.
    static void wakeUp(void *context);
    void handleEvents();
    void applyRotation(quint64 hookId);
    // Called on the render thread.
    void publishFrame(QImage &frame);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    std::unique_ptr<MpvRenderThread> m_renderThread;
    QString m_startupError;
    qint64 m_entry = -1; // the playlist entry of the file asked for last
    bool m_loaded = false;
    double m_position = 0;
    double m_duration = 0;
    QSize m_videoSize;
    int m_rotation = 0;

    mutable QMutex m_frameLock;
    QImage m_frame; // guarded by m_frameLock
};

} // namespace qm
