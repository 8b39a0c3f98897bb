// Start, its checks and dispatch, ThreadSelectProcess, the pending-row step, run conversion and the
// single job ("ShortClip") with its completion.
#include "operations/conversionrun.h"

#include "core/outputsize.h"
#include "operations/backgroundwork.h"
#include "operations/clipframes.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "core/videocodecs.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "operations/outputroom.h"
#include "platform/workjournalfile.h"
#include "operations/outputcheckreader.h"
#include "operations/outputprobe.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "runner/probehelper.h"
#include "operations/conversionhost.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace qm {

using namespace conv;

namespace {

// What a conversion run writes, for the journal of unfinished work.
journal::Entry unfinishedConversion(const ConversionInputs &in, const ConversionPlan &plan)
{
    journal::Entry e;
    e.what = QStringLiteral("conversion");
    e.source = in.clipPath;
    e.outputs << plan.outputPath;
    if (plan.kind == RunKind::MultiCore)
        e.pieces << plan.segmentPaths;
    for (const QString &path : {plan.joinedPicturesPath, plan.soundFile})
        if (!path.isEmpty())
            e.pieces << path;
    if (plan.kind == RunKind::Trim && plan.trim.indexAfterTrim)
        e.pieces << plan.trim.trimFile;
    if (!plan.addSoundTempPath.isEmpty())
        e.pieces << plan.addSoundTempPath;
    return e;
}

}  // namespace

// m_outputProbe and m_trimCut read m_folders after the argument has been moved into it. That works
// because the class declares m_folders before them, and members are initialised in declaration
// order.
ConversionRun::ConversionRun(ConversionWindow &window, JobTable &jobs, Monitors &monitors, RunFolders folders,
                             QObject *parent)
    : QObject(parent), m_window(window), m_jobs(jobs), m_monitors(monitors), m_folders(std::move(folders)),
      m_shortMon(jobs, jobname::ShortClip), m_outputProbe(m_folders.toolFolder), m_trimCut(jobs, m_folders.toolFolder)
{
    // The monitor asks for these values through a callback, so it gets the run ID and plan as they
    // are when it asks, not as they were at construction.
    m_shortMon.run = [this] {
        SingleJobRun r;
        r.runId = m_runId;
        r.totalSeconds = m_plan.durationSeconds;
        r.outputPath = m_plan.outputPath;
        r.runDurationText = m_plan.runDurationText;
        r.frameSizeText = m_plan.frameSizeText;
        return r;
    };
    defineMonitors();
}

ConversionRun::~ConversionRun()
{
    // The monitor steps capture this, while the Monitors object belongs to someone else; a step
    // left running would call into a destroyed run.
    for (const QString &m : {monitor::ThreadSelectProcess, monitor::ThreadConvertALLShortMon,
                             monitor::ThreadConvertALLMon, monitor::ThreadJoinConvertALLMon})
        m_monitors.stop(m);
}

void ConversionRun::defineMonitors()
{
    m_monitors.define(monitor::ThreadSelectProcess, [this] { threadSelectProcessStep(); }, 0);
    m_monitors.define(monitor::ThreadConvertALLShortMon, [this] { m_shortMon.step(); });
    m_monitors.define(monitor::ThreadConvertALLMon, [this] { threadConvertAllMonStep(); });
    m_monitors.define(monitor::ThreadJoinConvertALLMon, [this] { threadJoinConvertAllMonStep(); });
}

CancelHooks ConversionRun::cancelHooks()
{
    // The hooks look up plan and window state when they are called, not when they are built, so
    // one set serves later runs too. They capture this and must not be called after the run is
    // destroyed.
    CancelHooks h;
    h.lowerJoinPending = [this] { lowerJoinPending(); };
    h.deleteTempFiles = [this] { return m_window.inputs().deleteTempFiles; };
    h.segmentFiles = [this] { return segmentFiles(); };
    h.busyOff = [this] { m_window.busyOff(); };
    h.stopOtherWork = [this] { stopRemoteSegments(); };
    return h;
}

// ---------------------------------------------------------------------------------------------
// Start

void ConversionRun::btnStartClick()
{
    // One snapshot serves the whole function, so the checks and the dispatch judge the same state.
    const ConversionInputs in = m_window.inputs();

    // 1. Free space on the save folder's drive.
    const qint64 freeBytes = driveFreeSpace(in.saveFolder);
    if (in.hasSelectedClip && lacksFreeSpace(freeBytes, in.clipSize)) {
        QString drive = QStorageInfo(in.saveFolder).rootPath();
        if (drive.isEmpty())
            drive = in.saveFolder;
        m_window.showMessage(freeSpaceMessage(drive, in.clipSize));
        return;
    }
    // A save folder that is gone or read-only would only be found after the whole encode.
    if (in.operation == Convert && in.showingTab != QLatin1String("Join") && in.hasSelectedClip) {
        switch (folderAccess(in.saveFolder)) {
        case FolderAccess::Missing:
            m_window.showMessage(saveFolderMissingMessage(in.saveFolder));
            return;
        case FolderAccess::NotWritable:
            m_window.showMessage(saveFolderNotWritableMessage(in.saveFolder));
            return;
        case FolderAccess::Writable:
            break;
        }
    }

    // 2. The reset.
    m_jobs.resetBeforeStart();
    // m_plan is still the plan stored last, before this Start makes a new one, so these are
    // earlier segment files. The loop handles at most the first four and stops sooner when the
    // plan has fewer.
    if (in.deleteTempFiles)
        for (int k = 0; k < 4 && k < m_plan.segmentPaths.size(); ++k)
            QFile::remove(m_plan.segmentPaths.at(k));
    m_window.hideStartupPicture();
    m_window.clearLog();
    m_planOnly = false;
    m_totals.clear();

    // 3. Dispatch. Operations without an implementation refuse with a message and stay idle.
    const auto callPoint = [this](const std::function<bool()> &hook, int op) {
        if (!hook) {
            m_window.showMessage(notAvailableMessage(op));
            return false;
        }
        return hook();
    };
    const bool videoSource = in.showingTab == QLatin1String("Video Source");
    // Join and audio conversion are dispatched before the selected-clip check because they do not
    // need a selected clip; the operations after that check do.
    if (in.showingTab == QLatin1String("Join") || in.operation == Join) {
        callPoint(startJoin, Join);  // the join raises its own busy flag
        return;
    }
    if (in.operation == AudioConvert) {
        // The busy flag goes up only when the hook accepted the work. A refusal has shown its own
        // message and leaves the window idle.
        if (callPoint(startAudioConvert, AudioConvert))
            m_window.busyOn();
        return;
    }
    if (!in.hasSelectedClip) {
        m_window.showMessage(kNoClipMessage);
        return;
    }
    if (in.operation == AudioExtract) {
        if (callPoint(startAudioExtract, AudioExtract))
            m_window.busyOn();
        return;
    }
    if (in.operation == Split) {
        if (callPoint(startSplit, Split))
            m_window.busyOn();
        return;
    }
    // A partial range with a clock span of 0 ends here, before the monitor starts, so no run ID is
    // used and no row is added.
    if (in.partial && clockSpan(in.startText, in.endText) == 0) {
        m_window.showMessage(kTimeOrderMessage);
        m_window.busyOff();
        if (videoSource)
            m_window.focusSourceList();
        return;
    }
    // Start itself plans nothing: this monitor calls threadSelectProcessStep, which raises the run
    // ID and calls runConversion.
    m_monitors.start(monitor::ThreadSelectProcess);
    if (videoSource)
        m_window.focusSourceList();

    // 4. Busy on.
    m_window.busyOn();
}

void ConversionRun::threadSelectProcessStep()
{
    const ConversionInputs in = m_window.inputs();
    if (in.operation != Convert)
        return;
    // Start decided to run: a pending-row step that came in between (a probe's completion queued
    // before Start) planned only and must not turn this run into a plan.
    m_planOnly = false;
    raiseRunId();
    m_totals.clear();
    m_jobs.setRunStartTime(QDateTime::currentDateTime());
    runConversion();
}

// ---------------------------------------------------------------------------------------------
// The pending row

void ConversionRun::pendingRowStep(int ahead)
{
    const ConversionInputs in = m_window.inputs();
    if (!in.startupDone)
        return;
    // 1, 2, 3.
    m_planOnly = true;
    const QString ext = outputExtensionOf(in.controls.convertType);
    m_runTimeMessage = conv::runTimeMessage(in.controls.sizeFavor, ext,
                                      hasCustomSettings(in.volumeText, in.sharpnessText, in.controls.framePreset));
    // 4. The message row.
    m_window.addRow(m_runTimeMessage, kMessageRowId, true);
    m_window.addRow(m_runTimeMessage, kMessageRowId, true);
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Idle"));

    // 5. By operation.
    if (in.operation == AudioConvert) {
        if (audioConvertPendingRows)
            audioConvertPendingRows();
        m_window.logInfo(QStringLiteral("AudioConvert"));
        return;
    }
    if (!in.hasSelectedClip)
        return;
    if (in.operation == Split) {
        if (splitPendingRows)
            splitPendingRows();
        return;
    }
    if (in.operation == AudioExtract) {
        if (audioExtractPendingRows)
            audioExtractPendingRows();
        return;
    }
    const ConversionPlan plan = runConversion();
    if (!plan.built)
        return;
    if (m_runTimeMessage.isEmpty())
        m_runTimeMessage = QStringLiteral("Run time message");
    const QString info =
        pendingInfoText(plan.runDurationText, plan.frameSizeText, in.volumeText, in.sharpnessText) +
        plan.note + (plan.codecNote.isEmpty() ? QString() : QStringLiteral(" - ") + plan.codecNote);
    const QString caption = namePart(plan.outputPath);
    int pendingId = nextRunId(m_runId);
    for (int k = 1; k < ahead; ++k)
        pendingId = nextRunId(pendingId);
    m_window.addRow(caption, pendingId, true);
    m_window.addRow(caption, pendingId, true);
    RowUpdate r;
    r.runId = pendingId;
    r.remaining = QStringLiteral("PENDING");
    r.progressText = QStringLiteral("-");
    r.keepBar = true;
    r.fullPath = plan.outputPath;
    r.outputInfo = info;
    r.elapsed = QStringLiteral("-");
    m_window.updateRow(r);
}

// ---------------------------------------------------------------------------------------------
// Run conversion

ConversionPlan ConversionRun::runConversion()
{
    ConversionInputs in = m_window.inputs();
    // A range that ends past the clip's end runs to the clip's end, and says so.
    QString clampMessage;
    if (const std::optional<ConversionInputs> clamped = clampRangeToClip(in)) {
        clampMessage = rangeClampedMessage(in.endText, in.clip.durationText);
        in = *clamped;
    }
    m_window.clearLog();
    // A run that starts takes its output name at once: no other run, here or in another process,
    // can be given it while this one encodes.
    const bool starting = !m_planOnly;
    ClaimedFile claim;
    QString claimError;
    std::function<bool(const QString &)> claimName;
    if (starting)
        claimName = [&](const QString &path) { return createExclusive(path, &claim, &claimError); };
    ConversionPlan plan =
        planConversion(in, m_folders, runSeconds(in), m_window.builderState(), {}, claimName);
    if (!clampMessage.isEmpty() && plan.built) {
        // The status bar shows only in test mode: the message line tells everyone.
        m_window.setStatus(1, clampMessage);
        m_window.setConvertString(clampMessage);
    }
    // While a run goes on, planning the next one (an option changed) leaves the running plan alone:
    // its completion still finds its own output.
    if (!m_planOnly || !m_active) {
        m_in = in;
        m_plan = plan;
    }
    if (!plan.built) {
        if (!plan.buildError.isEmpty())
            m_window.setStatus(1, plan.buildError);
        if (!m_planOnly)
            abortRun(plan.buildError.isEmpty() ? QStringLiteral("The conversion options could not be built")
                                               : plan.buildError);
        return plan;
    }
    for (const QString &line : plan.log)
        m_window.logInfo(line);
    if (plan.kind == RunKind::MultiCore)
        m_runTimeMessage = plan.coreUseMessage;

    if (m_planOnly) {
        if (plan.kind == RunKind::Trim) {
            RowUpdate m;
            m.runId = kMessageRowId;
            m.keepBar = true;
            m.outputInfo = QStringLiteral("Same input and output convert file type, will cut or trim only.");
            m_window.updateRow(m);
        }
        return plan;
    }

    m_claim = claim;
    if (m_plan.outputPath.isEmpty()) {
        abortRun(QStringLiteral("The output could not be created in ") + m_in.saveFolder +
                 (claimError.isEmpty() ? QString() : QStringLiteral(": ") + claimError));
        return plan;
    }
    m_active = true;
    m_deleteTempFiles = m_in.deleteTempFiles;
    m_hardwareNotes.clear();
    planCarried();
    journal::Entry unfinished = unfinishedConversion(m_in, m_plan);
    unfinished.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    recordUnfinished(this, unfinished);
    if (const QString noRoom = outputRoomProblem(); !noRoom.isEmpty()) {
        abortRun(noRoom);
        return plan;
    }
    if (const std::optional<QString> outside = rangeOutsideClip(m_in)) {
        abortRun(*outside);
        return plan;
    }
    emit stageChanged(m_plan.kind == RunKind::Single ? Stage::Encoding
                      : m_plan.kind == RunKind::Trim ? Stage::Copying
                                                     : Stage::Segments);
    switch (m_plan.kind) {
    case RunKind::Single:
        startSingleJob();
        break;
    case RunKind::Trim:
        startTrim();
        break;
    case RunKind::MultiCore:
        runMultiCore();
        break;
    }
    return plan;
}

void ConversionRun::runningMessageRow()
{
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Running..."));
}

void ConversionRun::noteHardwareFallback(JobHandlers &h)
{
    // Called on the job's reader thread: the note is handed to the main thread. The line comes
    // first in a fallback encode, long before the end of a bounded text buffer.
    h.onText = [this](const JobText &text) {
        for (const QString &line : text.lines)
            if (const std::optional<QString> note = hardwareFallbackNoteOfLine(line))
                m_jobs.toMainThread([this, n = *note] {
                    if (!m_hardwareNotes.contains(n))
                        m_hardwareNotes << n;
                });
    };
}

void ConversionRun::addRunRow()
{
    m_window.addRow(namePart(m_plan.outputPath), m_runId, false);
}

QString ConversionRun::elapsedNow() const
{
    // Without a valid start time, now is measured against itself, so the elapsed time is zero.
    const QDateTime start = m_jobs.runStartTime();
    const QDateTime now = QDateTime::currentDateTime();
    return elapsedText(now, start.isValid() ? start : now, true);
}

void ConversionRun::startSingleJob()
{
    runningMessageRow();
    addRunRow();
    m_shortMon.resetRecord();
    m_shortMon.testMode = m_in.testMode;
    JobHandlers h;
    h.pattern = TextPattern::ProgressShortClipErrors;
    h.lowersDoneFlag = h.emptiesProgressLine = h.startsShortMonitor = true;
    h.onComplete = [this](const JobEnd &end) { shortClipDone(end); };
    noteHardwareFallback(h);
    if (!writeCarriedFile(m_plan.singleChapters) || !m_jobs.startJob(jobname::ShortClip, m_plan.single, h)) {
        abortRun(QStringLiteral("The conversion could not start: ") + QFileInfo(m_plan.single.program()).fileName() +
                 QStringLiteral(" did not run"));
        return;
    }
    if (!m_monitors.isRunning(monitor::ThreadConvertALLShortMon))
        m_monitors.start(monitor::ThreadConvertALLShortMon);
}

RunEnd ConversionRun::runEnd(Finisher finisher, const JobEnd &end) const
{
    // Gathers what runOutcome needs to judge the run. The output size is read from disk at this
    // moment, so call it after the job has ended. The runtime and frame size are still the planned
    // ones; judgeRun replaces them with probed values.
    RunEnd e;
    e.finisher = finisher;
    e.runId = m_runId;
    e.outputPath = m_plan.outputPath;
    e.outputSize = fileSize(m_plan.outputPath);
    e.errorText = m_jobs.errorText();
    e.coreErrorText = m_jobs.coreErrorText();
    e.runDurationText = m_plan.runDurationText;
    e.clipRuntimeText = m_in.partialValues.clipRuntimeText;
    e.frameSizeText = m_plan.frameSizeText;
    e.elapsed = elapsedNow();
    e.monitorElapsed = m_shortMon.lastElapsed();
    e.jobText = end.text;
    e.canceled = end.canceled;
    e.soundReplace = m_in.soundText.contains(QLatin1String("Add Sound (Replace)"));
    return e;
}

void ConversionRun::shortClipDone(const JobEnd &end)
{
    m_window.logInfo(QStringLiteral("CmdShortClip done."));
    m_monitors.stop(monitor::ThreadConvertALLShortMon);
    RunEnd e = runEnd(Finisher::ShortClip, end);
    if (!end.canceled && e.soundReplace && !isErrorText(e.errorText) && e.outputSize >= 2 &&
        handOverToAddSound(e))
        return;
    judgeRun(e);
}

void ConversionRun::judgeRun(RunEnd e)
{
    if (e.canceled || e.outputSize < 2) {
        finishRun(runOutcome(e));
        return;
    }
    // The result row names what the file holds, not what was planned (a range cut short by the
    // clip's end, a stream copy that kept the clip's own frame size).
    m_outputProbe.probe(e.outputPath, [this, e](const OutputFacts &facts) mutable {
        if (!facts.durationText.isEmpty())
            e.runDurationText = e.clipRuntimeText = facts.durationText;
        if (facts.read) {
            e.frameSizeText = facts.frameSize.isEmpty() ? QStringLiteral("none (sound only)") : facts.frameSize;
            e.soundNote = soundKeptNote(m_in.clip.audioTracks, m_in.clip.audioChannels, facts.audioTracks,
                                        facts.audioChannels, e.outputPath);
        }
        checkOutput(e);
    });
}

void ConversionRun::checkOutput(RunEnd e)
{
    judgeAgainstPromise(e, !m_in.soundText.contains(QLatin1String("No Sound")),
                        [this, e](const check::Verdict &verdict, bool canceled) mutable {
                            e.canceled = e.canceled || canceled;
                            e.shortfall = verdict.failure;
                            e.notes = m_hardwareNotes + verdict.notes;
                            // Then what the clip carries (subtitles, its date) where the run promised it.
                            finishCarried(e);
                        });
}

bool ConversionRun::handOverToAddSound(const RunEnd &e)
{
    if (!startAddSound)
        return false;
    // The replacement brings the sound: the output it is given holds the pictures alone, and must
    // hold all of them (a join that stopped early is no conversion, with sound or without).
    judgeAgainstPromise(e, false, [this, end = e](const check::Verdict &verdict, bool canceled) mutable {
        end.canceled = end.canceled || canceled;
        end.shortfall = verdict.failure;
        if (end.canceled || !end.shortfall.isEmpty() || !startAddSound(m_plan.outputPath))
            finishTakenOverRun(runOutcome(end));
    });
    return true;
}

void ConversionRun::judgeAgainstPromise(const RunEnd &e, bool soundKept,
                                        std::function<void(const check::Verdict &, bool)> then)
{
    // The file is held to what the run promises before its row may say "Done": the clip's
    // pictures are read first (kept per clip), then the output's streams and first and last second.
    m_window.setRowInfo(kMessageRowId, QStringLiteral("Checking the output..."));
    emit stageChanged(Stage::Checking);
    const QString tools = m_folders.toolFolder;
    const QString clip = m_in.clipPath;
    const QString output = e.outputPath;
    const quint64 serial = ++m_checkSerial;
    readClipFrames(this, tools, clip,
                   [this, tools, clip, output, serial, soundKept, then](const cut::ClipFrames &frames) {
                       if (serial != m_checkSerial)
                           return;
                       const auto judge = [this, frames, serial, soundKept, then](const OutputCheckFacts &facts) {
                           if (serial != m_checkSerial)
                               return;
                           const check::Promise promise = outputPromise(frames, facts.source, soundKept);
                           then(check::judgeOutput(promise, facts.output, facts.decodeErrors), m_jobs.cancelFlag());
                       };
                       // The program's probe helper reads the streams where it is installed; else probe
                       // tool runs.
                       if (ProbeHelper *helper = sharedProbeHelper()) {
                           auto *reader = new OutputCheckReader(tools, *helper, this);
                           reader->readSource(clip);
                           reader->checkOutput(output, [reader, judge](const OutputCheckFacts &facts,
                                                                       const QList<check::StreamFacts> &) {
                               reader->deleteLater();
                               judge(facts);
                           });
                           return;
                       }
                       runInBackground<OutputCheckFacts>(
                           this, [tools, output, clip] { return readOutputCheckFacts(tools, output, clip); },
                           [judge](OutputCheckFacts facts) { judge(facts); });
                   });
}

check::Promise ConversionRun::outputPromise(const cut::ClipFrames &frames, const check::StreamFacts &source,
                                            bool soundKept) const
{
    const bool partial = m_in.operation == Convert && m_in.partial;
    const double from = partial ? double(tryTimeSeconds(m_in.startText).value_or(0)) : 0.0;
    const double to = partial ? from + double(m_plan.durationSeconds) : -1.0;
    const int seams = m_plan.kind == RunKind::MultiCore ? int(m_plan.segmentCommands.size()) - 1 : 0;
    // A trim counts its own pictures (it may start on an earlier key frame, and says so); a new
    // frame rate, or a constant-rate container over a clip of varying rate, may rightly hold
    // another count.
    const Command &command = m_plan.kind == RunKind::MultiCore && !m_plan.segmentCommands.isEmpty()
                                 ? m_plan.segmentCommands.first()
                                 : m_plan.single;
    const bool countPictures = m_plan.kind != RunKind::Trim && !check::setsFrameRate(command.arguments()) &&
                               (check::keepsPictureTimes(m_plan.outputExtension) || !check::variableRate(frames));
    return check::conversionPromise(frames, source, from, to, seams, soundKept, countPictures);
}

void ConversionRun::finishRun(const RunOutcome &outcome)
{
    if (outcome.messageRow)
        m_window.updateRow(*outcome.messageRow);
    else if (!outcome.messageInfo.isEmpty())
        m_window.setRowInfo(kMessageRowId, outcome.messageInfo);
    m_window.updateRow(outcome.runRow);
    if (outcome.failed && !outcome.reason.isEmpty())
        m_window.logInfo(QStringLiteral("Failed: ") + outcome.reason);
    if (outcome.deleteOutput && QFile::exists(m_plan.outputPath) && QFile::remove(m_plan.outputPath))
        m_window.logInfo(m_plan.outputPath + QStringLiteral(" Deleted !"));
    forgetUnfinished(this);
    m_claim = {};
    m_active = false;
    m_lastNotes = outcome.notes;
    m_window.busyOff();
    emit runEnded(outcome);
    emit runFinished(outcome.result, namePart(m_plan.outputPath));
}

void ConversionRun::finishTakenOverRun(const RunOutcome &outcome)
{
    m_joinPending = false;
    // What the run's own encodes said (a hardware encoder that fell back) holds for the file the
    // sound replacement made of them.
    RunOutcome o = outcome;
    if (!o.failed)
        for (const QString &note : std::as_const(m_hardwareNotes)) {
            o.notes << note;
            o.runRow.outputInfo += QStringLiteral(" - ") + note;
        }
    finishRun(o);
}

QString ConversionRun::outputRoomProblem() const
{
    Command command = m_plan.single;
    if (m_plan.kind == RunKind::Trim)
        command = m_plan.trim.trimCommand;
    else if (m_plan.kind == RunKind::MultiCore && !m_plan.segmentCommands.isEmpty())
        command = m_plan.segmentCommands.first();
    const OutputEstimate estimate =
        estimateOutputBytes(command.arguments(), m_plan.durationSeconds, m_in.clipSize, m_in.clip.durationSeconds);
    if (estimate.from == OutputEstimate::From::Unknown)
        return {};
    // Segments are written to the work folder first: on the same drive they need room as well.
    qint64 needed = estimate.bytes;
    if (m_plan.kind == RunKind::MultiCore && sameDrive(m_folders.extraToolFolder, m_in.saveFolder))
        needed += estimate.bytes;
    return outputRoomRefusal(m_in.saveFolder, OutputEstimate{needed, estimate.from});
}

void ConversionRun::abortRun(const QString &reason)
{
    for (const QString &m : {monitor::ThreadConvertALLShortMon, monitor::ThreadConvertALLMon,
                             monitor::ThreadJoinConvertALLMon})
        m_monitors.stop(m);
    addRunRow();
    RunOutcome o = abortOutcome(m_runId, reason, elapsedNow());
    o.runRow.fullPath.clear();
    // The name this run claimed goes, unless something else has taken its place.
    if (releaseClaim(m_claim))
        m_window.logInfo(m_claim.path + QStringLiteral(" Deleted !"));
    m_claim = {};
    finishRun(o);
}

}  // namespace qm
