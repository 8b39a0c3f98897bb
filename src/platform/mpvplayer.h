#pragma once
// The preview player: libmpv playing one file at a time, its frames drawn by the caller into a
// picture of any size (libmpv's software renderer), so it works on any display and off screen.
//
//   MpvPlayer player;
//   connect(&player, &MpvPlayer::frameReady, view, [&] { player.render(picture); view->update(); });
//   connect(&player, &MpvPlayer::endOfFile, ...);
//   player.play("/home/ann/clip.avi");
//
// Main thread only. libmpv's own threads only post wake-ups, which are handled on the main thread.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

struct mpv_handle;
struct mpv_render_context;

namespace qm
{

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
    double position() const;
    double duration() const;
    // The video's frame size as decoded; empty for a file without video.
    QSize videoSize() const;

    // Draws the current frame scaled into the picture (any size, kept in Format_RGB32). False when
    // there is nothing to draw.
    bool render(QImage &picture);
    // The current video frame as decoded, at its own size; a null picture and the reason when the
    // file shows no picture.
    QImage grabFrame(QString *error = nullptr) const;

signals:
    // A new frame is ready to be drawn.
    void frameReady();
    void fileLoaded();
    // The file played to its end.
    void endOfFile();
    // The file could not be played.
    void playFailed(const QString &reason);

private:
    // Called on libmpv's threads: post to the main thread.
    static void wakeUp(void *context);
    static void renderUpdate(void *context);
    void handleEvents();
    void handleRenderUpdate();

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    QString m_startupError;
    qint64 m_entry = -1; // the playlist entry of the file asked for last
    bool m_loaded = false;
};

} // namespace qm
