#pragma once
// One recording from start to finish, with no widgets: the picture (ScreenRecording: grab and AVI
// writer), the sound chain beside it, the join of picture and sound into the output file and the
// finish (temporary files removed, or kept beside the output when the join fails). A front end fills
// a RecordingRequest, calls start(), and presents what the session reports: its signals and the
// snapshot of its state and counters. The recorder window is one such front end; the session works
// the same with none.
//
// A session can run one recording after another. Nothing in it names a widget; its worker threads
// (recording, grab, sound, join) only ever post to the session itself, which outlives them.
//
// Lifetime: the owner that goes away while a recording or its join still runs calls release()
// instead of deleting the session: the recording is stopped and joined as Stop would do it, and the
// session deletes itself once it is idle. At program exit (QCoreApplication::aboutToQuit) a running
// session is finished before the program goes on, so no recording is left half-written.
//
// Main thread only, except where a function says otherwise.

#include "core/capturerules.h"
#include "core/recorderrules.h"
#include "platform/files.h"
#include "recorder/avjoin.h"
#include "recorder/capturesource.h"
#include "recorder/filekeeper.h"
#include "recorder/screenrecording.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <thread>

namespace qm
{

class SoundCapture;

// What a recording needs, in its own words.
struct RecordingRequest {
    CaptureRegion region;    // even width and height; a snapped window is followed
    int fpsIndex = 1;        // entry of the frame-rate list (core/capturetiming.h)
    int quality = 8900;      // quality value; below 4000 records at 7900
    QString encoderName;     // the compressor's short name ("mpeg4"); empty: no compressor chosen
    QString compressorLabel; // shown in the status line; the encoder name when empty
    bool includeCursor = false;
    bool withSound = false; // record the default sound input and join it into the output
    QString captureFolder;  // where the output goes (made when missing)
    QString tempFolder;     // where the temporary video and sound files go while recording
    QDateTime now;          // names the files; the current time when invalid
    bool testMode = false;  // the status line's written count follows the positions
    // Where the pictures come from: the X11 screen (displayName, empty for $DISPLAY), or the PipeWire
    // stream the desktop portal handed over (pipeWireFd and pipeWireNode). The session takes the
    // descriptor over in start(), whether the start is refused or not.
    CaptureSource source = CaptureSource::X11;
    QString displayName;
    int pipeWireFd = -1;
    quint32 pipeWireNode = 0;
};

// Why a request cannot start; nullopt when it can.
std::optional<QString> checkRecordingRequest(const RecordingRequest &request);

enum class SessionState {
    Idle,
    Recording, // the picture (and the sound) are being recorded; also while paused
    Joining,   // the picture file is closed; the sound is being joined into the output
};

// How a recording ended, once everything is done.
struct RecordingOutcome {
    bool ok = false;        // the output file is complete and in its place
    bool withSound = false; // the sound was joined (ok or not)
    QString output;         // the output file's path
    bool outputExists = false;
    // What became of the recording in a line: the output path and its size, or where the recording
    // was kept and why; empty when the picture file simply is there (it then needs no word).
    QString resultText;
    QString problemText; // for the status bar when the join failed; empty otherwise
    int soundShift = 0;  // of the join, in 24 ms frames (positive: silence put before the sound)
};

struct SessionSnapshot {
    SessionState state = SessionState::Idle;
    bool paused = false;
    RecordingFiles files;
    RecordingCounters counters;
    RecordingClockReading clock;
    QString statusLine;
    int soundShift = 0;
};

class RecordingSession : public QObject
{
    Q_OBJECT
public:
    explicit RecordingSession(QObject *parent = nullptr);
    // Stops a running recording and waits for its file to be closed and joined.
    ~RecordingSession() override;

    // Starts a recording. Returns the reason when it is refused (the request's check, or a recording
    // or join still running); nothing then starts and no file is made. Every start that returns
    // nullopt ends with finished().
    std::optional<QString> start(RecordingRequest request);
    void pause();
    void resume();
    // Ends the recording (also while paused). Returns at once; the join and finished() follow.
    void stop();
    // Stops and waits (handling events) until the session is idle again.
    void finishNow();
    // The owner lets go: a running recording is stopped and finished, then the session deletes
    // itself. An idle session is deleted at once. Do not use the pointer afterwards.
    void release();

    SessionState state() const { return m_state; }
    bool isIdle() const { return m_state == SessionState::Idle; }
    SessionSnapshot snapshot() const;
    const RecordingFiles &files() const { return m_files; }
    const RecordingRequest &request() const { return m_request; }
    int soundShift() const { return m_soundShift; }
    // The picture half: its counters, clock and signals.
    ScreenRecording *recording() const { return m_recording; }

signals:
    // The file is open and frames are being grabbed.
    void started();
    // The sound could not start, or stopped early; text is for the status bar. The picture goes on.
    void soundProblem(const QString &text);
    // The picture or the writer failed (ScreenRecording::failed).
    void failed(qm::RecordingFailure kind, const QString &text, const QString &detail);
    void frameTick(const QString &statusLine, const QRect &region);
    void clockTick(const qm::RecordingClockReading &reading);
    // The picture file is closed (ok: without a failure). With sound, the state is Joining now.
    void captureEnded(bool ok);
    // All is done and the session is idle again.
    void finished(const qm::RecordingOutcome &outcome);

private:
    void onStarted();
    void onCaptureFinished(bool ok, const QString &path);
    void stopSound();
    void startJoin();
    void onJoinDone();
    void finishJoin(const JoinResult &result);
    void finishWithoutSound(bool ok, const QString &path);
    // The temporary files claimed at the start that are still empty go (their names were only taken).
    void releaseEmptyTempClaims();
    void end(const RecordingOutcome &outcome);

    ScreenRecording *m_recording = nullptr;
    std::unique_ptr<SoundCapture> m_sound;
    SessionState m_state = SessionState::Idle;
    RecordingRequest m_request;
    RecordingFiles m_files;
    ClaimedFile m_claim;             // the output's name, taken when the recording starts
    QList<ClaimedFile> m_tempClaims; // the temporary video and sound files' names, taken with it
    FileKeeper m_keepVideo, m_keepSound;
    int m_soundShift = 0;
    bool m_released = false;
    bool m_quitting = false;

    // The sound chain's start on the recording thread; read on the main thread after started().
    struct SoundStart;
    std::shared_ptr<SoundStart> m_soundStart;
    // The join runs on a thread of its own; its result is read on the main thread once it ended.
    struct JoinRun;
    std::shared_ptr<JoinRun> m_join;
    std::thread m_joinThread;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::RecordingOutcome)
