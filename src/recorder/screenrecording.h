#pragma once
// One screen recording at a time, with no widgets: it grabs the capture region, stamps each frame
// with its position from the clock, and writes it into an AVI file, with pause, resume and stop.
// The control window owns one and shows what it reports.
//
// Threads:
// - The recording thread (one per recording) makes the first grab, creates the file and its stream,
//   runs the caller's beforeCapture hook, starts the grab thread, then compresses and writes frames
//   until the end, and closes the file. Nothing waits on the main thread for it.
// - The grab thread copies the region once per frame interval (on the interval's grid of the clock,
//   so positions follow each other), stamps the position and hands the frame over through a queue of
//   four; when the writer falls behind, the oldest waiting frame is dropped (its position stays
//   empty) and counted.
// - The main thread calls every public function (except counters() and videoStartNs(), which any
//   thread may call) and receives every signal. Two timers run there while recording: the frame
//   ticker (80 ms: follows a snapped window, emits frameTick) and the clock (200 ms: clockTick).
//
// Order of the end: stop() (or a grab or write failure) ends the grab thread; the writer writes the
// frames already grabbed, flushes the compressor and closes the file; then finished() is emitted on
// the main thread. failed(), when there was a failure, comes just before finished().

#include "core/capturerules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class QTimer;

namespace qm
{

class FrameSource;
class ScreenGrabber;

struct RecordingSettings {
    CaptureRegion region;    // even width and height; snappedWindow is followed
    int fpsIndex = 1;        // entry of the frame-rate list (core/capturetiming.h)
    int quality = 8900;      // quality value; below 4000 records at 7900
    QString encoderName;     // compressor short name ("mpeg4")
    QString compressorLabel; // shown in the status line; the encoder name when empty
    bool includeCursor = false;
    QString outputPath;    // never overwritten: an existing file makes the start fail,
    bool outputClaimed = false; // unless it is the empty file this run created for the name
    bool testMode = false; // the status line's written count follows the positions
    QString displayName;   // X display; empty for $DISPLAY
    bool allowShm = true;  // false: plain image reads
    // Runs on the recording thread once the file is open, right before the first frame is grabbed
    // (the sound chain starts here). Returning false ends the recording at once (the empty file is
    // removed); the hook reports its own failure.
    std::function<bool()> beforeCapture;
    // Where the pictures come from; empty: the X11 screen of displayName. Called on the recording
    // thread. Such a source is recorded whole: the region takes the size of its first picture, and
    // a snapped window is not followed.
    std::function<std::unique_ptr<FrameSource>()> makeSource;
};

enum class RecordingFailure {
    Grab,   // the screen could not be read: "Error capturing a frame!"
    Writer, // the file, the compressor or a write failed: "Error Creating AVI file"
};

// A snapshot of the counters; consistent enough for a status line.
struct RecordingCounters {
    qint64 framePosition = 0; // position of the last grabbed frame
    qint64 writtenCount = 0;  // last written position in test mode, else 0
    qint64 framesWritten = 0; // positions that got a frame
    qint64 framesGrabbed = 0;
    qint64 framesDropped = 0; // grabbed, then dropped because the writer was behind
    qint64 lastPosition = -1; // last position written, -1 before the first
};

// The clock as the window shows it.
struct RecordingClockReading {
    bool paused = false;
    qint64 recordedSeconds = 0; // since the start, pauses taken off
    QString recordedTime;       // "H:M:S" of recordedSeconds
    QString pauseText;          // "Pausing: HH:MM:SS" while paused, else empty
};

class ScreenRecording : public QObject
{
    Q_OBJECT
public:
    explicit ScreenRecording(QObject *parent = nullptr);
    // Stops a running recording and waits until its file is closed.
    ~ScreenRecording() override;

    // Starts a recording; false (and nothing else happens) while one is running or ending. Every
    // start that returns true ends with finished().
    bool start(const RecordingSettings &settings);
    void pause();
    void resume();
    // Ends the recording (also while paused). Returns at once; finished() follows.
    void stop();

    // True from start() until finished() has been emitted.
    bool isRecording() const { return m_active; }
    bool isPaused() const;
    RecordingCounters counters() const;
    // The region as it is now (it follows a snapped window; its size never changes).
    QRect region() const;
    const RecordingSettings &settings() const { return m_settings; }
    // std::chrono::steady_clock time (ns) of position 0; 0 until started().
    qint64 videoStartNs() const;
    RecordingClockReading clock() const;
    // The recording frame's status line as the last tick made it.
    QString statusLine() const { return m_statusLine; }

    // Test hooks: the frame ticker's and the clock's periods.
    static constexpr int kTickerMs = 80;
    static constexpr int kClockMs = 200;

signals:
    // The file is open and frames are being grabbed.
    void started();
    void failed(qm::RecordingFailure kind, const QString &text, const QString &detail);
    // The file is closed. ok: the recording ran and ended without a failure.
    void finished(bool ok, const QString &path);
    void frameTick(const QString &statusLine, const QRect &region);
    void clockTick(const qm::RecordingClockReading &reading);

private:
    struct Shared;
    void onStarted();
    void onEnded(bool ok);
    void tick();
    void clockStep();
    // The recording thread's and the grab thread's bodies.
    static void recordingThread(std::shared_ptr<Shared> shared, RecordingSettings settings,
                                ScreenRecording *owner);
    static void grabLoop(std::shared_ptr<Shared> shared, FrameSource *grabber, double intervalMs,
                         std::chrono::steady_clock::time_point start, bool withCursor);

    RecordingSettings m_settings;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_active = false;
    QTimer *m_ticker = nullptr;
    QTimer *m_clock = nullptr;
    std::unique_ptr<ScreenGrabber> m_windows; // window facts for following, main thread
    QElapsedTimer m_clockStart;
    QElapsedTimer m_pauseStart;
    qint64 m_pausedTotalMs = 0; // time spent paused, not in the file
    RecordingClockReading m_reading;
    QString m_statusLine;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::RecordingFailure)
Q_DECLARE_METATYPE(qm::RecordingClockReading)
