#include "recorder/recordingsession.h"

#include "core/capturetiming.h"
#include "core/pathrules.h"
#include "platform/eventwait.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "recorder/pipewiresource.h"
#include "recorder/soundcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <unistd.h>
#include <utility>

namespace qm
{

namespace
{

// How long finishNow() waits for the file to be closed, and then for the join.
constexpr int kSessionCloseLimitMs = 30000;
constexpr int kSessionJoinLimitMs = 120000;

// The portal's PipeWire connection until a picture source takes it over; closed with the last copy
// of the recording's settings when no source ever did.
struct PipeWireConnection {
    int fd = -1;
    PipeWireConnection() = default;
    PipeWireConnection(const PipeWireConnection &) = delete;
    PipeWireConnection &operator=(const PipeWireConnection &) = delete;
    ~PipeWireConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct RecordingSession::SoundStart {
    std::mutex mutex;
    QString error;
};

struct RecordingSession::JoinRun {
    std::mutex mutex;
    bool done = false;
    bool handled = false;
    JoinResult result;
};

std::optional<QString> checkRecordingRequest(const RecordingRequest &r)
{
    if (r.encoderName.isEmpty())
        return noCompressorText();
    if (r.source != CaptureSource::Portal && (r.region.width < 2 || r.region.height < 2))
        return QStringLiteral("The capture region is empty: choose what to record first.");
    if (r.source == CaptureSource::Portal && r.pipeWireFd < 0)
        return QStringLiteral("The desktop has not shared a screen or window to record.");
    if (r.captureFolder.isEmpty() || (r.withSound && r.tempFolder.isEmpty()))
        return QStringLiteral("No folder was given for the recording.");
    return std::nullopt;
}

RecordingSession::RecordingSession(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<qm::RecordingOutcome>();
    m_recording = new ScreenRecording(this);
    connect(m_recording, &ScreenRecording::started, this, &RecordingSession::onStarted);
    connect(m_recording, &ScreenRecording::frameTick, this, &RecordingSession::frameTick);
    connect(m_recording, &ScreenRecording::clockTick, this, &RecordingSession::clockTick);
    connect(m_recording, &ScreenRecording::failed, this, &RecordingSession::failed);
    connect(m_recording, &ScreenRecording::finished, this, &RecordingSession::onCaptureFinished);
    // The program ends: what runs is completed first, while events are still handled.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            m_quitting = true;
            finishNow();
        });
}

RecordingSession::~RecordingSession()
{
    if (!isIdle() && !QCoreApplication::closingDown())
        finishNow();
    // Whatever still runs ends here, in this order: the picture (its recording thread is the one that
    // starts the sound), the sound, then the join. None of them touches the session afterwards.
    delete m_recording;
    m_recording = nullptr;
    if (m_sound)
        m_sound->stop();
    m_sound.reset();
    if (m_joinThread.joinable())
        m_joinThread.join();
    if (m_join) {
        bool pending = false;
        {
            std::lock_guard lock(m_join->mutex);
            pending = m_join->done && !m_join->handled;
            m_join->handled = true;
        }
        // The join ended but its result never reached the main thread: the files are put right now.
        if (pending)
            finishJoin(m_join->result);
    }
}

std::optional<QString> RecordingSession::start(RecordingRequest request)
{
    int fd = std::exchange(request.pipeWireFd, -1);
    const auto refuse = [&fd](const QString &why) {
        closeDescriptor(fd);
        return std::optional<QString>(why);
    };
    if (!isIdle() || m_recording->isRecording())
        return refuse(QStringLiteral("A recording is still running."));
    request.pipeWireFd = fd;
    if (const std::optional<QString> why = checkRecordingRequest(request))
        return refuse(*why);
    request.pipeWireFd = -1;
    if (!request.now.isValid())
        request.now = QDateTime::currentDateTime();
    QDir().mkpath(request.captureFolder);
    if (request.withSound)
        QDir().mkpath(request.tempFolder);
    // Every name is taken at once (the output's, then the temporary files'): a recording started
    // meanwhile elsewhere, in this second too, gets the next ones.
    QList<ClaimedFile> claims;
    QString claimError;
    const RecordingFiles files = recordingFiles(request.captureFolder, request.tempFolder, request.now,
                                                request.withSound, pathTaken, [&](const QString &path) {
                                                    ClaimedFile made;
                                                    if (!createExclusive(path, &made, &claimError))
                                                        return false;
                                                    claims << made;
                                                    return true;
                                                });
    const auto refuseUnclaimed = [&](const QString &folder) {
        for (const ClaimedFile &c : claims)
            releaseClaim(c);
        return refuse(QStringLiteral("The recording cannot be created in ") + folder +
                      (claimError.isEmpty() ? QString() : QStringLiteral(": ") + claimError));
    };
    if (files.output.isEmpty())
        return refuseUnclaimed(request.captureFolder);
    if (request.withSound && (files.tempVideo.isEmpty() || files.tempSound.isEmpty()))
        return refuseUnclaimed(request.tempFolder);
    m_request = request;
    m_files = files;
    m_claim = claims.value(0);
    m_tempClaims = claims.mid(1);
    m_soundShift = 0;
    m_join.reset();
    m_soundStart = std::make_shared<SoundStart>();
    m_sound.reset();
    if (request.withSound) {
        m_sound = std::make_unique<SoundCapture>();
        // Called on the sound's capture thread, which ends in SoundCapture::stop().
        m_sound->setLostHandler([this](const QString &reason) {
            QMetaObject::invokeMethod(
                this, [this, reason] { emit soundProblem(soundLostText(reason)); }, Qt::QueuedConnection);
        });
    }

    RecordingSettings s;
    s.region = request.region;
    s.fpsIndex = request.fpsIndex;
    s.quality = request.quality;
    s.encoderName = request.encoderName;
    s.compressorLabel = request.compressorLabel;
    s.includeCursor = request.includeCursor;
    s.outputPath = request.withSound ? m_files.tempVideo : m_files.output;
    s.outputClaimed = true;
    s.testMode = request.testMode;
    s.displayName = request.displayName;
    if (SoundCapture *sound = m_sound.get()) {
        // Runs on the recording thread, which this session outlives (its destructor ends the
        // recording before the sound). A sound that cannot start leaves the picture recording.
        const std::shared_ptr<SoundStart> note = m_soundStart;
        const QString soundPath = m_files.tempSound;
        s.beforeCapture = [sound, note, soundPath] {
            QString error;
            if (!sound->start(soundPath, &error)) {
                std::lock_guard lock(note->mutex);
                note->error = error;
            }
            return true;
        };
    }
    if (request.source == CaptureSource::Portal) {
        auto connection = std::make_shared<PipeWireConnection>();
        connection->fd = fd;
        fd = -1;
        const quint32 node = request.pipeWireNode;
        s.makeSource = [connection, node]() -> std::unique_ptr<FrameSource> {
            return std::make_unique<PipeWireSource>(std::exchange(connection->fd, -1), node);
        };
    }
    if (!m_recording->start(s)) {
        m_sound.reset();
        releaseClaim(m_claim);
        m_claim = {};
        releaseEmptyTempClaims();
        return refuse(QStringLiteral("A recording is still running."));
    }
    m_state = SessionState::Recording;
    // A crash keeps what was recorded: the next start moves the temporary files beside the output.
    journal::Entry recording;
    recording.what = QStringLiteral("recording");
    recording.recording = m_files.output;
    recording.recorded << s.outputPath;
    // With sound the output is made by the join: until then it is an empty claim, cleared after a
    // crash. Without sound it is the recording itself, which is kept.
    if (request.withSound) {
        recording.recorded << m_files.tempSound;
        recording.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    }
    recordUnfinished(this, recording);
    return std::nullopt;
}

void RecordingSession::onStarted()
{
    // Handles on the files being written: they survive the capture folder being deleted meanwhile.
    m_keepVideo.keep(m_recording->settings().outputPath);
    QString soundError;
    {
        std::lock_guard lock(m_soundStart->mutex);
        soundError = m_soundStart->error;
    }
    if (m_sound && m_sound->running())
        m_keepSound.keep(m_files.tempSound);
    else
        m_keepSound.release();
    // A pause that came before the sound started reaches it now.
    if (m_sound && m_sound->running() && m_recording->isPaused())
        m_sound->pause();
    emit started();
    if (!soundError.isEmpty())
        emit soundProblem(noSoundText(soundError));
}

void RecordingSession::pause()
{
    if (m_state != SessionState::Recording || m_recording->isPaused())
        return;
    m_recording->pause();
    // The sound input closes: the paused time has no sound, as it has no picture.
    if (m_sound)
        m_sound->pause();
}

void RecordingSession::resume()
{
    if (m_state != SessionState::Recording || !m_recording->isPaused())
        return;
    m_recording->resume();
    if (m_sound)
        m_sound->resume();
}

void RecordingSession::stop()
{
    // A paused recording is resumed first, so that its threads can end.
    if (m_recording->isPaused())
        resume();
    m_recording->stop();
}

void RecordingSession::finishNow()
{
    if (m_state == SessionState::Recording) {
        stop();
        runEventsUntil([this] { return m_state != SessionState::Recording; }, kSessionCloseLimitMs);
    }
    if (m_state == SessionState::Joining)
        runEventsUntil([this] { return m_state != SessionState::Joining; }, kSessionJoinLimitMs);
}

void RecordingSession::release()
{
    if (m_released)
        return;
    m_released = true;
    // Kept by the application from now on: deleted with it should no event loop run again.
    if (QCoreApplication *app = QCoreApplication::instance())
        setParent(app);
    if (isIdle()) {
        deleteLater();
        return;
    }
    if (QCoreApplication::closingDown() || m_quitting) {
        // The program ends: the recording is completed now, while its owner waits.
        finishNow();
        deleteLater();
        return;
    }
    stop(); // end() deletes the session once it is done
}

// The recording thread has closed the picture file (ThreadRecordAviTerminate).
void RecordingSession::onCaptureFinished(bool ok, const QString &path)
{
    if (m_state != SessionState::Recording)
        return;
    if (!m_request.withSound) {
        finishWithoutSound(ok, path);
        return;
    }
    m_state = SessionState::Joining;
    emit captureEnded(ok);
    stopSound();
    startJoin();
}

void RecordingSession::finishWithoutSound(bool ok, const QString &path)
{
    RecordingOutcome outcome;
    outcome.output = path;
    QString error;
    if (!m_keepVideo.restore(&error) && !QFileInfo::exists(path))
        outcome.resultText = QStringLiteral("The recording could not be kept: ") + error;
    else if (QFileInfo::exists(path))
        outcome.resultText = outputResultText(path, fileSize(path));
    m_keepVideo.release();
    // A recording that never wrote its header leaves no empty file under the claimed name.
    if (!ok && fileSize(path) == 0)
        releaseClaim(m_claim);
    outcome.outputExists = QFileInfo::exists(path);
    outcome.ok = ok && outcome.outputExists;
    m_state = SessionState::Idle;
    emit captureEnded(ok);
    end(outcome);
}

void RecordingSession::stopSound()
{
    if (!m_sound)
        return;
    const QString error = m_sound->stop();
    if (!error.isEmpty())
        emit soundProblem(soundLostText(error));
}

void RecordingSession::startJoin()
{
    // The files as they are now, even when their folder was deleted during the recording.
    QString error;
    m_keepVideo.restore(&error);
    if (m_sound && !m_sound->path().isEmpty())
        m_keepSound.restore(&error);
    // Picture and sound start together: the sound moves by the gap between their first samples.
    const qint64 videoStart = m_recording->videoStartNs();
    const qint64 soundStart = m_sound ? m_sound->firstSampleNs() : 0;
    m_soundShift = videoStart > 0 && soundStart > 0
                       ? soundShiftFrames(videoStart, soundStart, m_sound->decoderDelaySamples())
                       : 0;
    QDir().mkpath(folderPart(m_files.output));
    // The join writes into the name claimed at the start; should that file have gone (its folder
    // was deleted), a free name is claimed now, never over a file that appeared meanwhile.
    if (!stillClaimed(m_claim)) {
        m_claim = claimFreeName(m_files.output);
        if (m_claim.claimed())
            m_files.output = m_claim.path;
        else if (pathTaken(m_files.output))
            m_files.output = nextFreeName(m_files.output);
    }
    if (m_joinThread.joinable())
        m_joinThread.join();
    m_join = std::make_shared<JoinRun>();
    // The join thread only posts to this session, whose destructor waits for the thread.
    m_joinThread = std::thread([this, run = m_join, video = m_files.tempVideo, sound = m_files.tempSound,
                                output = m_files.output, shift = m_soundShift] {
        const JoinResult result = joinSoundAndVideo(video, sound, output, shift);
        {
            std::lock_guard lock(run->mutex);
            run->result = result;
            run->done = true;
        }
        QMetaObject::invokeMethod(this, &RecordingSession::onJoinDone, Qt::QueuedConnection);
    });
}

void RecordingSession::onJoinDone()
{
    if (!m_join)
        return;
    {
        std::lock_guard lock(m_join->mutex);
        if (!m_join->done || m_join->handled)
            return;
        m_join->handled = true;
    }
    if (m_joinThread.joinable())
        m_joinThread.join();
    finishJoin(m_join->result);
}

// FinishJoin: the temporary files go when the join succeeded; otherwise they hold the only copy and
// are moved beside the output under clear names.
void RecordingSession::finishJoin(const JoinResult &result)
{
    m_keepVideo.release();
    m_keepSound.release();
    m_sound.reset();
    RecordingOutcome outcome;
    outcome.withSound = true;
    outcome.output = m_files.output;
    outcome.soundShift = m_soundShift;
    if (result.ok) {
        QFile::remove(m_files.tempSound);
        QFile::remove(m_files.tempVideo);
        outcome.resultText = outputResultText(m_files.output, fileSize(m_files.output));
    } else {
        // No joined file: the name goes (the join removes what it began; an empty claim stays).
        releaseClaim(m_claim);
        // A temporary file that never got anything (no sound came) is no part of the recording.
        releaseEmptyTempClaims();
        const KeptFiles kept = keptFileNames(m_files.output, pathTaken);
        const auto keep = [](const QString &from, const QString &to) {
            return !QFileInfo::exists(from) || QFile::rename(from, to);
        };
        const bool moved = keep(m_files.tempVideo, kept.video) && keep(m_files.tempSound, kept.sound);
        outcome.resultText = moved ? joinKeptText(result.error, kept)
                                   : joinKeptInTempText(result.error, m_files.tempVideo, m_files.tempSound);
        outcome.problemText = outcome.resultText;
    }
    outcome.outputExists = QFileInfo::exists(m_files.output);
    outcome.ok = result.ok;
    m_state = SessionState::Idle;
    end(outcome);
}

void RecordingSession::releaseEmptyTempClaims()
{
    for (const ClaimedFile &c : std::as_const(m_tempClaims))
        if (fileSize(c.path) == 0)
            releaseClaim(c);
}

void RecordingSession::end(const RecordingOutcome &outcome)
{
    m_claim = {};
    m_tempClaims.clear();
    forgetUnfinished(this);
    emit finished(outcome);
    if (m_released)
        deleteLater();
}

SessionSnapshot RecordingSession::snapshot() const
{
    SessionSnapshot s;
    s.state = m_state;
    s.paused = m_recording->isPaused();
    s.files = m_files;
    s.counters = m_recording->counters();
    s.clock = m_recording->clock();
    s.statusLine = m_recording->statusLine();
    s.soundShift = m_soundShift;
    return s;
}

} // namespace qm
