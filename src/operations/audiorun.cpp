/*
 * Turns a clip's sound or a listed audio file into a new audio file, both through one shared job
 * path. A start composes the options, raises the run id, takes a free output name, checks the
 * drive's room and starts ffmpeg with a monitor. When the tool ends, the output is checked on a
 * worker thread before its row is finished. Failures after the id is raised end in failRun, a good
 * output in finishDone, and both emit the conversion run's signals. The pending-row steps write
 * m_note, which finishDone reads.
 */
#include "operations/audiorun.h"

#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/timerules.h"
#include "operations/audiohost.h"
#include "operations/backgroundwork.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "operations/outputprobe.h"
#include "operations/outputroom.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>
#include <QFileInfo>

namespace qm
{

using namespace audio;

namespace
{
constexpr int kAudioMonitorPeriodMs = 150;
}

AudioRun::AudioRun(ConversionWindow &window, AudioWindow &audioWindow, ConversionRun &run, JobTable &jobs,
                   Monitors &monitors, QString toolFolder, QObject *parent)
    : QObject(parent), m_window(window), m_audio(audioWindow), m_run(run), m_jobs(jobs), m_monitors(monitors),
      m_toolFolder(std::move(toolFolder))
{
    // The parts of the two jobs that stay the same for every run. The names must be set before the
    // monitors are defined below, because define() reads them.
    m_extract.op = AudioOp::Extract;
    m_extract.jobName = jobname::AudioExtract;
    m_extract.monitorName = monitor::ThreadAudioExtractMon;
    m_extract.doneLog = QStringLiteral("DosCmdAudioExtract done.");
    m_convert.op = AudioOp::Convert;
    m_convert.jobName = jobname::AudioConvert;
    m_convert.monitorName = monitor::ThreadAudioConvertMon;
    m_convert.doneLog = QStringLiteral("DosCmdAudioConvert done.");
    m_monitors.define(
        m_extract.monitorName, [this] { monitorStep(m_extract); }, kAudioMonitorPeriodMs);
    m_monitors.define(
        m_convert.monitorName, [this] { monitorStep(m_convert); }, kAudioMonitorPeriodMs);
}

AudioRun::~AudioRun()
{
    // The monitor steps hold this and the member jobs by reference, so both must stop before those
    // go.
    m_monitors.stop(m_extract.monitorName);
    m_monitors.stop(m_convert.monitorName);
}

void AudioRun::install()
{
    // The callbacks hold a plain this, so this object must live as long as the conversion run may
    // call them.
    m_run.audioExtractPendingRows = [this] { extractPendingRows(); };
    m_run.audioConvertPendingRows = [this] { convertPendingRows(); };
    m_run.startAudioExtract = [this] { return startExtract(); };
    m_run.startAudioConvert = [this] { return startConvert(); };
}

// ---------------------------------------------------------------------------------------------
// Options, outputs and commands

bool AudioRun::composeOptions(AudioOp op, AudioOptions &options, QString &error)
{
    // Defaults come from the clip for an extraction and from the selected audio file for a
    // conversion.
    const AudioInputs a = m_audio.audioInputs();
    const AudioDefaults defaults =
        op == AudioOp::Extract ? clipDefaults(m_window.inputs().clip) : audioFileDefaults(a.audioFacts);
    // A reference into the window's builder state: the earlier volume option goes into the
    // composition and the new one is written back through it. A refused composition leaves it as
    // it was.
    QString &volume = m_window.builderState().volumeOption;
    const AudioOptionsResult r = audioOptions(a.controls, defaults, volume);
    if (!r.ok) {
        error = r.error;
        return false;
    }
    volume = r.options.volumeOption;
    options = r.options;
    return true;
}

// Without claimed this only looks for a free name and creates nothing, which suits a preview. The
// start asks again, so its name can differ from the previewed one when a file has appeared in
// between.
QString AudioRun::freeOutput(AudioOp op, const AudioOptions &options, ClaimedFile *claimed) const
{
    QString base;
    if (op == AudioOp::Extract) {
        const conv::ConversionInputs in = m_window.inputs();
        base = audioOutputBase(op, in.saveFolder, in.clipFileName, options.type);
    } else {
        const AudioInputs a = m_audio.audioInputs();
        // Without an audio save folder the converted file goes beside its source.
        const QString folder = QFileInfo(a.audioSaveFolder).isDir() ? a.audioSaveFolder : a.audioFolder;
        base = audioOutputBase(op, folder, a.audioFileName, options.type);
    }
    if (!claimed)
        return nextFreeName(base);
    *claimed = claimFreeName(base);
    // No name could be made (a folder that takes no file): the tool says why when it cannot write.
    return claimed->claimed() ? claimed->path : nextFreeName(base);
}

// The output is passed in rather than chosen here, so that the command names the same file the
// caller shows or has claimed.
Command AudioRun::command(AudioOp op, const AudioOptions &options, const QString &output) const
{
    const ToolPaths tools{m_toolFolder};
    if (op == AudioOp::Extract) {
        const conv::ConversionInputs in = m_window.inputs();
        return extractCommand(tools, in.partial, in.partialValues.partialClipOption, in.clipPath,
                              options.text() + extractTrackMaps(in.clip, options.type), output);
    }
    const AudioInputs a = m_audio.audioInputs();
    return convertCommand(tools, a.audioFolder + a.audioFileName, options.text(), output);
}

void AudioRun::pendingRow(const QString &output)
{
    // The id after the current one is used without raising it, so repeated previews share one id
    // until a start raises it.
    const int id = conv::nextRunId(m_run.runId());
    m_window.addRow(namePart(output), id, true);
    RowUpdate r;
    r.runId = id;
    r.remaining = QStringLiteral("PENDING");
    r.keepBar = true;
    r.fullPath = output;
    r.outputInfo = m_note;
    m_window.updateRow(r);
}

// ---------------------------------------------------------------------------------------------
// AUDIO (EXTRACT)

bool AudioRun::pendingOptions(AudioOp op, AudioOptions &options)
{
    // Before startup is done the step leaves without touching the log or the status bar.
    if (!m_window.inputs().startupDone)
        return false;
    m_window.clearLog();
    QString error;
    if (composeOptions(op, options, error))
        return true;
    m_window.logInfo(error);
    m_window.setStatus(1, error);
    return false;
}

void AudioRun::extractPendingRows()
{
    AudioOptions options;
    if (!pendingOptions(AudioOp::Extract, options))
        return;
    const conv::ConversionInputs in = m_window.inputs();
    const QString output = freeOutput(AudioOp::Extract, options);
    m_window.logInfo(QStringLiteral("RunID = ") + QString::number(conv::nextRunId(m_run.runId())));
    m_window.logInfo(command(AudioOp::Extract, options, output).displayText());
    // The previous note goes in as the last argument, so m_note is both input and result here.
    m_note = audio::formatNote(options.type, options.frequencyOption, options.bitrateOption, m_note);
    // A clip without sound replaces the whole format note with the reason; the preview is still
    // shown, and the refusal comes at the start.
    if (in.clip.noAudio)
        m_note = kNoSoundTrackReason;
    // The track note is added only when the text does not end with it yet, so a repeated step
    // cannot double it.
    if (const QString note = extractSoundNote(in.clip, options.type, options.channels); !m_note.endsWith(note))
        m_note += note;
    pendingRow(output);
}

bool AudioRun::startExtract()
{
    AudioOptions options;
    QString error;
    // Options come first: a refusal here needs only a message, since no run id is raised and no
    // output name is taken yet. From raiseRunId() on, a failure has to go through failRun.
    if (!composeOptions(AudioOp::Extract, options, error)) {
        m_window.showMessage(error);
        return false;
    }
    const conv::ConversionInputs in = m_window.inputs();
    m_run.raiseRunId();
    Job &job = m_extract;
    job.started = QDateTime::currentDateTime();
    job.runId = m_run.runId();
    job.totalSeconds = progressTotal(in.partial ? in.partialValues.partialSeconds : in.clip.durationSeconds);
    // This creates the file under the free name. Each later way out must either keep it as the
    // result or give it up through failRun.
    job.output = freeOutput(AudioOp::Extract, options, &job.claim);
    // Kept in the job as well as in the pending note, so that finishDone can add it when m_note
    // lacks it.
    job.trackNote = extractSoundNote(in.clip, options.type, options.channels);
    m_window.clearLog();
    const Command c = command(AudioOp::Extract, options, job.output);
    m_window.logInfo(c.displayText());
    m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Running..."));
    m_window.addRow(namePart(job.output), job.runId, false);
    // A clip without sound gives nothing to extract: said at once, not by an ffmpeg error.
    if (in.clip.noAudio) {
        failRun(job, kNoSoundTrackReason);
        return false;
    }
    // For a partial range of 60 seconds from a 600 second clip, the estimate gets 60 as the length
    // to write and 600 as the length that the clip's size belongs to.
    const qint64 seconds = in.partial ? in.partialValues.partialSeconds : in.clip.durationSeconds;
    if (!roomForOutput(job, conv::estimateOutputBytes(c.arguments(), seconds, in.clipSize, in.clip.durationSeconds)))
        return false;
    return startJob(job, c);
}

// ---------------------------------------------------------------------------------------------
// AUDIO (CONVERT)

void AudioRun::convertPendingRows()
{
    AudioOptions options;
    if (!pendingOptions(AudioOp::Convert, options))
        return;
    const AudioInputs a = m_audio.audioInputs();
    const QString output = freeOutput(AudioOp::Convert, options);
    m_window.logInfo(command(AudioOp::Convert, options, output).displayText() + QLatin1Char('\n') +
                     m_audio.addSoundFile());
    m_note = audio::formatNote(options.type, options.frequencyOption, options.bitrateOption, m_note);
    m_window.addRow(m_run.runTimeMessage(), conv::kMessageRowId, true);
    m_window.addRow(QStringLiteral("Audio converting"), conv::kMessageRowId, true);
    m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Idle"));
    // Without a selected file the log lines and the two message rows still appear, but no pending
    // row does.
    if (a.hasSelectedAudio)
        pendingRow(output);
}

bool AudioRun::startConvert()
{
    const AudioInputs a = m_audio.audioInputs();
    // Checked before anything else, because the source path and the output name are both built
    // from the selected row's caption.
    if (!a.hasSelectedAudio) {
        m_window.showMessage(QStringLiteral("Please select an audio file in list to start !"));
        return false;
    }
    AudioOptions options;
    QString error;
    if (!composeOptions(AudioOp::Convert, options, error)) {
        m_window.showMessage(error);
        return false;
    }
    m_run.raiseRunId();
    Job &job = m_convert;
    job.started = QDateTime::currentDateTime();
    job.runId = m_run.runId();
    job.totalSeconds = progressTotal(a.audioFacts.audioDurationSeconds);
    job.output = freeOutput(AudioOp::Convert, options, &job.claim);
    const Command c = command(AudioOp::Convert, options, job.output);
    m_window.logInfo(c.displayText());
    m_window.addRow(namePart(job.output), job.runId, false);
    // A conversion has no partial range, so the same length serves as the part to write and as the
    // whole source.
    const qint64 seconds = a.audioFacts.audioDurationSeconds;
    if (!roomForOutput(job, conv::estimateOutputBytes(c.arguments(), seconds, fileSize(a.audioFolder + a.audioFileName),
                                                      seconds)))
        return false;
    return startJob(job, c);
}

bool AudioRun::roomForOutput(Job &job, const conv::OutputEstimate &estimate)
{
    // A start whose output cannot fit is refused before anything is written, as a conversion's is.
    const QString noRoom = outputRoomRefusal(folderPart(job.output), estimate);
    // An empty text means that the output fits. Otherwise failRun has already ended the run, and
    // the caller only has to return false.
    if (noRoom.isEmpty())
        return true;
    failRun(job, noRoom);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The jobs

bool AudioRun::startJob(Job &job, const Command &command)
{
    // The Job object is reused, so the progress of its last run must not show in this one.
    job.record = {};
    journal::Entry unfinished;
    unfinished.what =
        job.op == AudioOp::Extract ? QStringLiteral("audio extraction") : QStringLiteral("audio conversion");
    unfinished.source = job.op == AudioOp::Extract
                            ? m_window.inputs().clipPath
                            : m_audio.audioInputs().audioFolder + m_audio.audioInputs().audioFileName;
    unfinished.outputs << job.output;
    if (job.claim.claimed())
        unfinished.claims << journal::Claim{job.claim.path, job.claim.device, job.claim.inode};
    // Written before the tool starts, so an entry exists as soon as there can be a partial output.
    // The job's address is the key, and finishDone and failRun remove the entry with the same one.
    recordUnfinished(&job, unfinished);
    JobHandlers h;
    h.pattern = TextPattern::Progress;
    // Holding job by reference works because both jobs are members of this object and not locals
    // of the start.
    h.onComplete = [this, &job](const JobEnd &end) { jobDone(job, end); };
    if (!m_jobs.startJob(job.jobName, command, h)) {
        failRun(job, m_jobs.isRunning(job.jobName) ? QStringLiteral("An earlier ") + job.jobName +
                                                         QStringLiteral(" job is still running")
                                                   : QStringLiteral("ffmpeg could not be started"));
        return false;
    }
    m_monitors.start(job.monitorName);
    return true;
}

// Refreshes the run row from the last progress line. A tick without a usable line changes nothing,
// so the row keeps its last values.
void AudioRun::monitorStep(Job &job)
{
    // After Cancel the row is left alone until jobDone writes the result.
    if (m_jobs.cancelFlag())
        return;
    const QString elapsed = elapsedText(QDateTime::currentDateTime(), job.started, true);
    const QString line = m_jobs.lastProgressLine(job.jobName);
    if (!line.contains(QLatin1String("time=")))
        return;
    // A position of zero is skipped too: progress is worked out only from a time above zero.
    if (!parseProgressLine(line, job.record).error.isEmpty() || job.record.seconds <= 0)
        return;
    const SingleJobProgress p = singleJobProgress(job.record.seconds, job.totalSeconds);
    if (job.op == AudioOp::Convert && m_window.inputs().testMode)
        m_window.setRowInfo(conv::kMessageRowId, line);
    RowUpdate r;
    r.runId = job.runId;
    r.remaining = p.remaining;
    r.progressText = p.progressText;
    r.keepBar = true;
    r.fullPath = job.output;
    r.moveBar = true;
    r.percent = p.percent;
    r.size = job.record.size;
    r.outputInfo = QStringLiteral("Processing...");
    r.elapsed = elapsed;
    m_window.updateRow(r);
}

void AudioRun::jobDone(Job &job, const JobEnd &end)
{
    m_window.logInfo(job.doneLog);
    // Stopped before the verdict, so that no later tick can write "Processing..." over the result
    // row.
    m_monitors.stop(job.monitorName);
    const qint64 size = fileSize(job.output);
    // A write that failed (a full disk) is said in the user's words, before the tool's own.
    const QString notWritten = end.canceled ? QString() : conv::writeFailure(end.text);
    const AudioJobVerdict verdict = judgeAudioJob(end.canceled, size, end.text);
    if (verdict.failed || !notWritten.isEmpty()) {
        failOutput(job, notWritten.isEmpty() ? verdict.reason : notWritten);
        return;
    }
    // The file is held to the source's sound before the row says it is done.
    const conv::ConversionInputs in = m_window.inputs();
    const AudioInputs a = m_audio.audioInputs();
    const bool extract = job.op == AudioOp::Extract;
    const QString source = extract ? in.clipPath : a.audioFolder + a.audioFileName;
    // A partial range starting at 60 seconds and lasting 30 gives 60 and 90. A whole clip and each
    // conversion give 0 and -1, where -1 stands for no end. A start text that cannot be read
    // counts as 0.
    const double from = extract && in.partial ? double(tryTimeSeconds(in.startText).value_or(0)) : 0.0;
    const double to = extract && in.partial ? from + double(in.partialValues.partialSeconds) : -1.0;
    // Copies for the worker thread, which must not read members that belong to the main thread.
    const QString tools = m_toolFolder, output = job.output;
    runInBackground<OutputCheckFacts>(
        this, [tools, output, source] { return readOutputCheckFacts(tools, output, source); },
        [this, &job, from, to](OutputCheckFacts facts) {
            // Cancel can still arrive during the check, after ffmpeg has ended. The output is then
            // deleted even if it is complete.
            if (m_jobs.cancelFlag()) {
                failOutput(job, conv::kCanceledReason);
                return;
            }
            const check::Verdict v = check::judgeSoundOutput(facts.source, from, to, facts.output, facts.decodeErrors);
            if (!v.failure.isEmpty()) {
                failOutput(job, v.failure);
                return;
            }
            finishDone(job);
        });
}

void AudioRun::failOutput(Job &job, const QString &reason)
{
    // The output was a free name when the job started: what it left there is only its own.
    if (QFileInfo::exists(job.output) && QFile::remove(job.output))
        m_window.logInfo(job.output + QStringLiteral(" Deleted !"));
    // Done here and not in failRun, because failRun also ends starts that return false, and those
    // never got as far as the busy flag.
    m_window.busyOff();
    failRun(job, reason);
}

// Reached only after the sound check has passed. The claim is not released here, since the file
// under that name is now the result.
void AudioRun::finishDone(Job &job)
{
    m_window.busyOff();
    const qint64 size = fileSize(job.output);
    m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Idle"));
    RowUpdate r;
    r.runId = job.runId;
    r.remaining = conv::kDoneWord;
    r.progressText = QStringLiteral("100%");
    r.keepBar = false;
    r.fullPath = job.output;
    r.moveBar = job.op == AudioOp::Extract;
    r.percent = 100;
    r.size = size;
    // Works on a copy, so m_note stays as the pending step composed it.
    QString note = m_note;
    if (job.op == AudioOp::Extract && !job.trackNote.isEmpty() && !note.endsWith(job.trackNote))
        note += job.trackNote;
    r.outputInfo = QStringLiteral("Completed.  [") + sizeText(size) + QStringLiteral("] ") + note;
    r.elapsed = elapsedText(QDateTime::currentDateTime(), job.started, true);
    m_window.updateRow(r);
    // The entry goes before the signals, so whatever they set off no longer finds this run listed
    // as unfinished.
    forgetUnfinished(&job);
    conv::RunOutcome done;
    done.result = conv::kDoneWord;
    done.runRow = r;
    if (job.op == AudioOp::Extract && !job.trackNote.isEmpty())
        done.notes << job.trackNote.mid(3); // without its " - "
    emit m_run.runEnded(done);
    emit m_run.runFinished(conv::kDoneWord, namePart(job.output));
}

// The common end of a failed run, whether the start was refused or the output was bad. It needs
// started, runId and output already set, as the row and the signals are made from them.
void AudioRun::failRun(Job &job, const QString &reason)
{
    const conv::RunOutcome o =
        conv::abortOutcome(job.runId, reason, elapsedText(QDateTime::currentDateTime(), job.started, true));
    if (o.messageRow)
        m_window.updateRow(*o.messageRow);
    m_window.updateRow(o.runRow);
    m_window.logInfo(QStringLiteral("Failed: ") + reason);
    // A job that never ran leaves its claimed name empty: it goes.
    releaseClaim(job.claim);
    // The next run reuses this object, so it must not go on holding a name it has given up.
    job.claim = {};
    forgetUnfinished(&job);
    emit m_run.runEnded(o);
    emit m_run.runFinished(conv::kFailedWord, namePart(job.output));
}

} // namespace qm
