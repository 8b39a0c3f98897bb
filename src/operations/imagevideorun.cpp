/*
 * Runs one slideshow at a time, from the checks at Start to a single result line. With the ffmpeg
 * engine the pictures are first copied and numbered by a worker, then win-bash runs the command
 * from a script file; MEncoder reads a picture list and needs no copies. Both ways meet in
 * startImageJob, whose output and end come back through jobText and jobComplete. The phase decides
 * which callbacks still count. Once a run is under way it finishes in endRun, which settles the
 * claimed output and the journal, goes back to idle and emits runFinished.
 */
#include "operations/imagevideorun.h"

#include "core/pathrules.h"
#include "core/slideshowcheck.h"
#include "core/timerules.h"
#include "operations/clipframes.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/startupstate.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>

#include <csignal>

namespace qm
{

namespace
{

// QSaveFile writes to a temporary file and puts it in place on commit, so a reader never meets
// half a script or list. A failed open or a short write skips the commit and leaves an older file
// of that name as it was.
bool writeFileAtomically(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

ImageVideoFolders ImageVideoFolders::fromStartup()
{
    const StartupState &s = startupState();
    return {s.systemFolder, s.tempFolder, s.extraToolFolder, s.imageWorkFolder, s.testMode};
}

ImageVideoRun::ImageVideoRun(ImageVideoWindow &window, JobTable &jobs, ImageVideoFolders folders,
                             QObject *parent)
    : QObject(parent), m_window(window), m_jobs(jobs), m_folders(std::move(folders))
{
    freeSpace = [](const QString &folder) { return driveFreeSpace(folder); };
    // This tick only shows progress; the run moves on through the renumberer's finished signal,
    // connected below.
    m_threadProcessImage.setInterval(40);
    connect(&m_threadProcessImage, &QTimer::timeout, this, &ImageVideoRun::renumberStep);
    connect(&m_renumber, &PictureRenumber::finished, this, &ImageVideoRun::renumberDone);
    m_deleteFolderTimer.setInterval(4000);
    m_deleteFolderTimer.setSingleShot(true);
    connect(&m_deleteFolderTimer, &QTimer::timeout, this, &ImageVideoRun::deleteFolderTimerTimer);
}

ImageVideoRun::~ImageVideoRun()
{
    // Stopped here, while the other members still exist, not left to their teardown.
    m_renumber.stop();
}

// Describes the run as it stands at the call. During renumbering there is no claim yet; nameOutput
// records the entry again once it has one. Device and inode go with the path so that another file
// which later takes the same name can be told from the claimed one.
journal::Entry ImageVideoRun::unfinishedWork() const
{
    journal::Entry e;
    e.what = QStringLiteral("slideshow");
    e.source = withTrailingSlash(m_inputs.imageFolder);
    if (!m_outputFile.isEmpty())
        e.outputs << m_outputFile;
    if (m_claim.claimed())
        e.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    if (m_inputs.mencoderEngine)
        e.pieces << listFile();
    else
        e.numberedCopies = m_folders.imageWorkFolder;
    return e;
}

QString ImageVideoRun::elapsed() const
{
    return elapsedText(QDateTime::currentDateTime(), m_startTime, false);
}

void ImageVideoRun::btnStartClick()
{
    // One run at a time; a job that Cancel is still ending also keeps its slot.
    if (busy() || m_jobs.isRunning(jobname::DosImageVideo))
        return;
    m_inputs = m_window.inputs();
    // A negative figure means the free space is not known; it refuses nothing, here or in
    // roomRefusal.
    const qint64 free = freeSpace(m_inputs.saveFolder);
    if (free >= 0 && free < slideshow::kMinFreeBytes) {
        m_window.showMessage(slideshow::lowSpaceMessage());
        return;
    }
    if (m_inputs.pictures.isEmpty()) {
        m_window.showMessage(slideshow::emptyFolderMessage(m_inputs.imageFolder));
        return;
    }
    if (const QString noRoom = roomRefusal(free); !noRoom.isEmpty()) {
        m_window.showMessage(noRoom);
        return;
    }
    // The refusals above have changed only m_inputs, so a refused start leaves the button enabled
    // and the last run's output name and failure text readable.
    m_canceled = false;
    m_skipped.clear();
    m_outputFile.clear();
    // This count holds for MEncoder, which gets the whole list. For ffmpeg, renumberDone replaces
    // it with the copies really written: 10 pictures with 2 unreadable ones become 8.
    m_pictureCount = m_inputs.pictures.size();
    m_window.setStartEnabled(false);
    m_startTime = QDateTime::currentDateTime();
    if (m_inputs.mencoderEngine) {
        runMencoderSlideshow();
    } else {
        m_window.setOutputLine(slideshow::kCreatingVideoClip);
        startRenumbering();
    }
}

void ImageVideoRun::startRenumbering()
{
    if (m_phase == Phase::Job)
        return;
    // A run that came through btnStartClick is still idle here too, so its inputs are read again
    // and its clock starts anew. A call during renumbering skips this block and begins the same
    // pictures over with the inputs already held.
    if (m_phase == Phase::Idle) { // the test button starts here
        m_inputs = m_window.inputs();
        m_startTime = QDateTime::currentDateTime();
        m_canceled = false;
        m_skipped.clear();
        m_window.setStartEnabled(false);
    }
    m_phase = Phase::Renumbering;
    // A clean-up still pending from the last run would delete this run's copies.
    m_deleteFolderTimer.stop();
    // The worker must stand still before the folder is emptied, or it could add a copy behind the
    // deletion. Old copies have to go because the ffmpeg command is given the folder and no
    // picture count: after a run of 12 pictures, a run of 8 would otherwise leave four strangers
    // in it.
    m_renumber.stop();
    QDir().mkpath(m_folders.imageWorkFolder);
    deleteMatching(m_folders.imageWorkFolder, QStringLiteral("*.jpg"));
    // Noted before the first copy is written, so a crash at any point of the renumbering leaves a
    // record of the folder.
    recordUnfinished(this, unfinishedWork());
    PictureRenumber::Job job;
    job.imageFolder = withTrailingSlash(m_inputs.imageFolder);
    job.pictures = m_inputs.pictures;
    job.workFolder = m_folders.imageWorkFolder;
    if (const auto size = slideshow::customSize(m_inputs.options))
        job.frame = size;
    m_renumber.start(job);
    m_threadProcessImage.start();
}

void ImageVideoRun::renumberStep()
{
    if (m_phase != Phase::Renumbering)
        return;
    // The line is given index - 1, so index 0 shows nothing; index 3 passes 2.
    const PictureRenumber::Progress p = m_renumber.progress();
    if (p.index > 0 && !p.finished)
        m_window.setOutputLine(
            slideshow::renumberLine(p.index - 1, m_inputs.pictures.size(), p.current, elapsed()));
}

// A finished signal that arrives after Cancel finds the phase idle and is dropped. A write error
// is tested before the count, so it fails the run even when some copies were made; unreadable
// pictures alone are only logged and left out, as long as one copy exists.
void ImageVideoRun::renumberDone()
{
    if (m_phase != Phase::Renumbering)
        return;
    m_threadProcessImage.stop();
    const PictureRenumber::Progress p = m_renumber.progress();
    m_skipped = p.skipped;
    for (const QString &line : p.skipped)
        m_window.addLog(QStringLiteral("Skipped ") + line);
    m_pictureCount = p.written;
    if (!p.writeError.isEmpty()) {
        endRun(false, QStringLiteral("Failed! ") + p.writeError);
        return;
    }
    if (p.written == 0) {
        // Built before endRun, because a listener of runFinished may start another run and replace
        // m_inputs. The box itself comes last, when the run is already over.
        const QString message =
            slideshow::noReadablePictureMessage(m_inputs.imageFolder, m_inputs.pictures.size());
        endRun(false, QStringLiteral("Failed! No picture could be read."));
        m_window.showMessage(message);
        return;
    }
    m_window.setOutputLine(slideshow::kCreatingVideo);
    runFfmpegSlideshow();
}

// The finer check after the fixed minimum: the sizes of the pictures, and of the music if used,
// give an estimate of the video. With an estimate of 300 MB, 200 MB free is refused and exactly
// 300 MB passes; an unknown estimate refuses nothing.
QString ImageVideoRun::roomRefusal(qint64 freeBytes) const
{
    if (freeBytes < 0)
        return {};
    QList<qint64> pictures;
    for (const QString &name : std::as_const(m_inputs.pictures))
        pictures << fileSize(withTrailingSlash(m_inputs.imageFolder) + name);
    const conv::OutputEstimate e = slideshow::slideshowEstimate(
        pictures, slideshow::usesMusic(m_inputs.options) ? fileSize(m_inputs.options.musicFile) : 0);
    if (e.from == conv::OutputEstimate::From::Unknown || freeBytes >= e.bytes)
        return {};
    const QString drive = QStorageInfo(m_inputs.saveFolder).rootPath();
    return conv::outputSpaceMessage(drive.isEmpty() ? m_inputs.saveFolder : drive, e, freeBytes);
}

// On false the run has already been ended through endRun, so callers just return.
bool ImageVideoRun::nameOutput()
{
    if (!QDir().mkpath(m_inputs.saveFolder)) {
        endRun(false, QStringLiteral("Failed! The save folder cannot be made: ") + m_inputs.saveFolder);
        return false;
    }
    // The name is taken at once: another run (a second window, a script) is given the next one.
    QString error;
    m_claim =
        claimFreeName(slideshow::outputBase(m_inputs.saveFolder, m_inputs.imageFolder, m_inputs.extension),
                      false, false, &error);
    if (!m_claim.claimed()) {
        endRun(false, QStringLiteral("Failed! The video cannot be created in ") + m_inputs.saveFolder +
                          (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return false;
    }
    m_outputFile = m_claim.path;
    // Recorded again at once, since the entry made before this point could not name the output or
    // its claim.
    recordUnfinished(this, unfinishedWork());
    return true;
}

// With failed set the file goes whatever its size; without it only an empty file goes, so a
// canceled video of 5 MB stays. The claim is forgotten in either case, which makes a second call,
// such as the one in endRun after jobComplete's, do nothing.
void ImageVideoRun::dropClaim(bool failed)
{
    if (m_claim.claimed() && (failed || fileSize(m_claim.path) == 0) && releaseClaim(m_claim))
        m_window.addLog(m_claim.path + QStringLiteral(" Deleted !"));
    m_claim = {};
}

void ImageVideoRun::runFfmpegSlideshow()
{
    if (!nameOutput())
        return;
    const Command command =
        slideshow::ffmpegCommand(m_folders.imageWorkFolder, m_inputs.options, m_outputFile);
    if (!writeFileAtomically(scriptFile(), slideshow::shellLine(command).toUtf8() + '\n')) {
        endRun(false, QStringLiteral("Failed! The script file cannot be written: ") + scriptFile());
        return;
    }
    const QString winBash = m_folders.systemFolder + QStringLiteral("win-bash");
    if (!QFileInfo(winBash).isExecutable()) {
        // No job will end and remove the script, so it is removed here.
        QFile::remove(scriptFile());
        endRun(false, slideshow::kWinBashMissing);
        return;
    }
    // The log shows the ffmpeg command itself, not the win-bash call that wraps it.
    m_window.addLog(command.displayText());
    startImageJob(slideshow::winBashCommand(ToolPaths{m_folders.systemFolder}, scriptFile()));
}

void ImageVideoRun::runMencoderSlideshow()
{
    // The list comes before the output name, so a list that cannot be written leaves no claimed
    // file to take back.
    if (!writeFileAtomically(listFile(),
                             slideshow::pictureListText(m_inputs.imageFolder, m_inputs.pictures))) {
        endRun(false, QStringLiteral("Failed! The picture list file cannot be written: ") + listFile());
        return;
    }
    if (!nameOutput())
        return;
    const ToolPaths tools{m_folders.systemFolder};
    const Command command = slideshow::mencoderCommand(tools, listFile(), m_inputs.options, m_outputFile);
    // Test mode also leaves the command as a script beside the pictures; whether that write
    // succeeds does not affect the run.
    if (m_folders.testMode)
        writeFileAtomically(
            withTrailingSlash(m_inputs.imageFolder) + QStringLiteral("zfreerollavi.sh"),
            slideshow::testScriptText(command, tools, m_inputs.imageFolder, m_inputs.options, m_outputFile));
    m_window.addLog(command.displayText());
    startImageJob(command);
}

bool ImageVideoRun::startImageJob(const Command &command)
{
    // Both handlers carry this number, so text or an end still on its way from an earlier job is
    // ignored once a newer one has started.
    const quint64 run = ++m_runNumber;
    QPointer<ImageVideoRun> self(this);
    JobHandlers handlers;
    // A copied pointer lets the reader thread post the lines without touching this object. The
    // guarded pointer is tested only in the posted part, on the main thread, where the run could
    // have been deleted meanwhile.
    JobTable *jobs = &m_jobs;
    handlers.onText = [jobs, self, run](const JobText &text) {
        // Reader thread, under the runner's lock: the lines go to the main thread.
        QStringList lines = text.lines;
        jobs->toMainThread([self, run, lines] {
            if (self && self->m_runNumber == run)
                self->jobText(lines);
        });
    };
    handlers.onComplete = [self, run](const JobEnd &end) {
        if (self && self->m_runNumber == run)
            self->jobComplete(end);
    };
    // Set before the job starts, because jobText shows progress only in this phase.
    m_phase = Phase::Job;
    m_timeLeft.reset();
    m_jobClock.start();
    if (!m_jobs.startJob(jobname::DosImageVideo, command, handlers)) {
        QFile::remove(scriptFile());
        endRun(false, QStringLiteral("Failed! The tool could not be started: ") + command.program());
        return false;
    }
    return true;
}

void ImageVideoRun::jobText(const QStringList &lines)
{
    for (const QString &line : lines)
        m_window.addLog(line);
    if (lines.isEmpty() || m_canceled || m_phase != Phase::Job)
        return;
    // Only the last line of a batch is read for progress, since it is the newest. Frame 30 of 120
    // pictures gives the share 0.25, from which, with the job's own clock, the time left is worked
    // out.
    if (const auto frames = slideshow::framesOfLine(lines.last())) {
        m_window.setOutputLine(slideshow::jobProgressLine(*frames, m_pictureCount, elapsed()));
        if (m_pictureCount > 0) {
            m_timeLeft.update(frames->toDouble() / m_pictureCount, m_jobClock.elapsed());
            const std::optional<qint64> left = m_timeLeft.secondsLeft();
            m_window.setTimeLeft(left ? timeLeftText(*left) : QString());
        }
    }
}

// Judges in two steps. The file and the tool's text come first; a failure or a cancel ends the run
// there. Otherwise the finished clip is read back, and the phase stays Job until that answer, so
// Start is refused meanwhile.
void ImageVideoRun::jobComplete(const JobEnd &end)
{
    QFile::remove(scriptFile());
    if (m_inputs.mencoderEngine)
        QFile::remove(listFile());
    slideshow::ResultFacts facts;
    facts.outputFile = m_outputFile;
    facts.sizeText = fileSizeText(m_outputFile);
    facts.elapsed = elapsed();
    facts.skipped = m_skipped.size();
    facts.canceled = m_canceled;
    const slideshow::SlideshowOptions &o = m_inputs.options;
    if (o.addMusic && !o.musicFile.isEmpty() && !o.musicExists)
        facts.missingMusic = o.musicFile;
    const QFileInfo out(m_outputFile);
    const slideshow::SlideshowResult result = slideshow::judgeResult(out.isFile(), out.size(), end.text);
    // A failed video is no result; a canceled one keeps what was written, as before.
    if (!result.ok || m_canceled) {
        // Only a real failure deletes a file with content; after a cancel just an empty one goes.
        dropClaim(!result.ok && !m_canceled);
        endRun(result.ok && !m_canceled, slideshow::resultLine(facts, result));
        return;
    }
    // A video the tool called made is held to what its pictures and frame rate promise first.
    slideshow::SlideshowPromise promise;
    promise.pictures = m_pictureCount;
    promise.rate = o.frameRateText.toDouble();
    promise.music = slideshow::usesMusic(o);
    const quint64 run = m_runNumber;
    readClipFrames(this, m_folders.systemFolder, m_outputFile,
                   [this, run, promise, facts](const cut::ClipFrames &frames) {
                       if (run != m_runNumber || m_phase != Phase::Job)
                           return;
                       slideshow::SlideshowResult checked;
                       checked.reason = slideshow::judgeSlideshow(promise, frames);
                       checked.ok = checked.reason.isEmpty();
                       slideshow::ResultFacts now = facts;
                       // Taken again, because reading the clip back has added to the time.
                       now.elapsed = elapsed();
                       if (!checked.ok)
                           dropClaim(true);
                       endRun(checked.ok, slideshow::resultLine(now, checked), checked.reason);
                   });
}

// The failure text is the given reason, else the line without its first 8 characters, the length
// of "Failed! ": "Failed! No picture could be read." leaves "No picture could be read." A canceled
// run keeps its whole line.
void ImageVideoRun::endRun(bool ok, const QString &line, const QString &reason)
{
    m_lastFailure.clear();
    if (!ok) {
        m_lastFailure = reason.isEmpty() ? line : reason;
        if (reason.isEmpty() && m_lastFailure.startsWith(QLatin1String("Failed! ")))
            m_lastFailure.remove(0, 8);
    }
    m_threadProcessImage.stop();
    // A run that ends before its job made anything leaves no empty claimed file behind.
    if (!ok)
        dropClaim(false);
    // After a success this only forgets the claim; the video stays.
    m_claim = {};
    const bool renumbered = !m_inputs.mencoderEngine;
    m_phase = Phase::Idle;
    m_window.setStartEnabled(true);
    m_window.setOutputLine(line);
    m_window.setTimeLeft({});
    if (renumbered && !m_folders.testMode) {
        // The numbered copies stay a few seconds more; until they go, a crash leaves them noted.
        journal::Entry copies;
        copies.numberedCopies = m_folders.imageWorkFolder;
        recordUnfinished(this, copies);
        m_deleteFolderTimer.start();
    } else {
        forgetUnfinished(this);
    }
    // Emitted last, with the phase idle and the journal settled, so a listener may start the next
    // run from here.
    emit runFinished(ok, line);
}

// Renumbering has no process to wait for and ends at once. A running job is only signaled; its
// result line follows from jobComplete when it ends.
void ImageVideoRun::btnCancelClick()
{
    m_threadProcessImage.stop();
    if (m_phase == Phase::Renumbering) {
        m_renumber.stop();
        m_canceled = true;
        endRun(false, QStringLiteral("Canceled! Elapsed time: ") + elapsed() + QLatin1Char('s'));
        return;
    }
    // The button comes back now, but btnStartClick still refuses while the phase or the job's slot
    // is taken.
    m_window.setStartEnabled(true);
    // Only our own job is ended: its process group (win-bash, the adapter and ffmpeg together).
    const pid_t group = m_jobs.processGroup(jobname::DosImageVideo);
    // kill with -1 would signal every process the user may signal, and with 0 the program's own
    // group.
    if (group <= 1)
        return;
    m_canceled = true;
    ::kill(-group, SIGTERM);
    // The group is compared again after the grace, so a job started since then is not hit.
    QTimer::singleShot(m_killGraceMs, this, [this, group] {
        if (m_jobs.processGroup(jobname::DosImageVideo) == group)
            ::kill(-group, SIGKILL);
    });
}

void ImageVideoRun::deleteFolderTimerTimer()
{
    m_deleteFolderTimer.stop();
    if (m_phase == Phase::Renumbering)
        return;
    // The copies go before their record: a crash in between leaves a record of files already gone,
    // not files nobody knows of.
    deleteMatching(m_folders.imageWorkFolder, QStringLiteral("*.jpg"));
    forgetUnfinished(this);
    emit workFolderCleaned();
}

} // namespace qm
