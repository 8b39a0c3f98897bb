/*
 * Turns the inputs of a conversion into a plan: options, output path, kind of run, the commands of
 * that run and the log lines that show them. The order is fixed, because the options settle the
 * output extension, which the path, the kind of run and the commands all read. A run of several
 * segments can be adjusted afterwards, once the times of the clip's pictures are known. Both
 * stages use the same two compose helpers, which work from fields already stored in the plan, so
 * those fields must be filled before a helper is called.
 */
#include "core/conversionplan.h"

#include "core/convertbuilder.h"
#include "core/coreuse.h"
#include "core/pathrules.h"
#include "core/textrules.h"
#include "core/timerules.h"
#include "core/timewindow.h"

#include <algorithm>

namespace qm::conv
{

namespace
{

void planTrimRun(ConversionPlan &plan, const ConversionInputs &in, const RunFolders &folders,
                 const ConversionBuilderState &state, const ToolPaths &tools)
{
    // The extensions and the output path are read from the plan, so they have to be settled before
    // this runs.
    TrimInput t;
    t.clipPath = in.clipPath;
    t.sourceExtension = plan.sourceExtension;
    t.outputExtension = plan.outputExtension;
    t.outputPath = plan.outputPath;
    t.extraToolFolder = folders.extraToolFolder;
    // The partial flag counts for the Convert operation only; the same test guards each use of the
    // range in this code.
    t.partial = in.operation == Convert && in.partial;
    t.partialClipOption = in.partialValues.partialClipOption;
    t.interleaved = in.clip.interleaved;
    t.audioFrequencyOption = in.clip.audioFrequencyOption;
    t.audioBitrateOption = in.clip.audioBitrateOption;
    t.volumeOption = state.volumeOption;
    t.rotation = in.clip.rotation;
    t.carried = in.clip.carried;
    t.clipDuration = double(in.clip.durationSeconds);
    t.exact = in.exactCut;
    plan.trim = planTrim(tools, t);
    plan.note = kTrimNote;

    plan.log = {QStringLiteral("Same input and output convert format, will cut or trim only."),
                QStringLiteral("DosRunTrim: ") + plan.trim.trimCommand.displayText()};
    if (plan.trim.indexAfterTrim)
        plan.log << QStringLiteral("DosCmdIndex: ") + plan.trim.indexCommand.displayText();
}

void composeSegmentCommands(ConversionPlan &plan, const ConversionInputs &in, ToolPaths tools)
{
    // The tools come in by value, so this core count stays out of the caller's copy.
    tools.usableCores = usableCoresOf(in);
    // A localSegments of 0 means no render host takes part and all segments run here. With 10
    // segments of which 4 are local, the encoder threads are worked out for 4 segments at a time,
    // not 10.
    const int local = plan.localSegments > 0 ? plan.localSegments : int(plan.segments.size());
    // Clearing first lets the alignment step call this again for moved segments.
    plan.segmentCommands.clear();
    // Commands are made for the hosts' segments too. segmentPaths must hold at least one path per
    // segment; empty segmentOptions mean the segments use the full options of the run.
    for (int k = 0; k < plan.segments.size(); ++k)
        plan.segmentCommands << segmentCommand(tools, plan.segments.at(k), in.clipPath,
                                               plan.segmentOptions.isEmpty() ? plan.options : plan.segmentOptions,
                                               plan.segmentPaths.at(k),
                                               segmentEncoderThreads(usableCoresOf(in), local));
}

void composeSoundMux(ConversionPlan &plan, const ConversionInputs &in, const ToolPaths &tools, double pictureOffset)
{
    const bool partial = in.operation == Convert && in.partial;
    // In the mux the joined pictures are input 0 and the sound is input 1. Several tracks go along
    // only where the output type can carry them, else just the first.
    const QString maps = in.clip.audioTracks > 1 && carriesSoundTracks(plan.outputExtension)
                             ? QStringLiteral(" -map 1:a ")
                             : QStringLiteral(" -map 1:a:0 ");
    const QString start = plan.segments.first().startText;
    // An empty length stands for the whole clip.
    const QString length = partial ? QString::number(plan.durationSeconds) : QString();
    // Pictures joined in Matroska carry mkvmerge's date, not the clip's: the clip's facts (its
    // creation time) come from the sound's input, which reads them from the clip.
    const bool matroskaPictures = plan.segmentExtension != plan.outputExtension;
    const QString clipFacts = matroskaPictures ? QStringLiteral(" -map_metadata 1 ") : QString();
    if (soundEncodedApart(in.clipPath, start)) {
        // The chop relies on the joined path ending in segmentExtension: "a.mp4" becomes
        // "a.sound.mp4" when the pictures keep the output's type.
        plan.soundFile = plan.joinedPicturesPath.chopped(plan.segmentExtension.size()) + QStringLiteral(".sound") +
                         (matroskaPictures ? soundApartExtension(plan.soundOptions) : plan.segmentExtension);
        // Here the clip is input 0, so " -map 1:a:0 " turns into " -map 0:a:0 ". The clip's
        // metadata goes into the sound file as well, because the mux takes its facts from the
        // sound's input.
        plan.soundEncode = soundEncodeCommand(
            tools, in.clipPath, start, length,
            plan.soundOptions + (matroskaPictures ? QStringLiteral(" -map_metadata 0 ") : QString()),
            QString(maps).replace(QStringLiteral("1:a"), QStringLiteral("0:a")), plan.soundFile);
    }
    const QString copyOptions =
        matroskaPictures ? startCodeFilter(videoEncoderOf(plan.options, plan.outputExtension)) + clipFacts : QString();
    plan.soundMux = soundMuxCommand(tools, plan.joinedPicturesPath, in.clipPath, start, length, plan.soundOptions,
                                    maps, plan.outputPath, pictureOffset, plan.soundFile, copyOptions);
}

// The sound options of a run whose sound is encoded once beside its joined pictures, or nothing
// for an output without the clip's sound.
QString runSoundOptions(const ConversionInputs &in, const ConversionBuilderState &state)
{
    if (in.clip.noAudio || state.audioOption.contains(QLatin1String("-an")))
        return {};
    // WebM gets its own fixed sound options, whatever the build state holds.
    return patternMatch(QStringLiteral("(?i).webm"), state.outputExtension) ? kWebmSoundOption : state.audioOption;
}

// n: the segments of the run.
void planMultiCore(ConversionPlan &plan, const ConversionInputs &in, const ToolPaths &tools,
                   const RunFolders &folders, const ConversionBuilderState &state, int n)
{
    const QString sound = runSoundOptions(in, state);
    // Whether the sound is handled beside the pictures affects which file type the segments get,
    // so the sound options are settled first.
    plan.segmentExtension = picturesExtension(plan.outputExtension, !sound.isEmpty());
    if (plan.segmentExtension != plan.outputExtension) {
        // The caller filled these paths with the output's extension; they are made anew when the
        // pictures go into another type.
        plan.segmentPaths.clear();
        for (int k = 1; k <= std::max(kMaxSegmentFiles, n); ++k)
            plan.segmentPaths << segmentPath(folders.extraToolFolder, in.clipFileName, k, plan.segmentExtension);
    }
    if (!sound.isEmpty()) {
        // Setting segmentOptions is what makes composeSegmentCommands leave the full options
        // aside. The joined pictures take number 0, which no segment has, since those count from
        // 1.
        plan.segmentOptions = segmentPictureOptions(plan.options);
        plan.joinedPicturesPath = segmentPath(folders.extraToolFolder, in.clipFileName, 0, plan.segmentExtension);
    }
    const bool partial = in.operation == Convert && in.partial;
    // A start text that cannot be read as a time counts as 0.
    const qint64 startSeconds = partial ? tryTimeSeconds(in.startText).value_or(0) : 0;
    plan.segments = planSegments(plan.durationSeconds, n, partial, in.startText, startSeconds);
    plan.coreUseMessage = coreUseMessage(n, in.coreCount);
    // With render hosts the cores here take their share, one segment each; the hosts the rest.
    int local = n;
    if (!in.renderHosts.isEmpty()) {
        // With 4 cores and 10 segments, 4 stay here and numbers 5 to 10 go to the hosts. The clamp
        // keeps at least one segment local and needs n to be 1 or more.
        local = std::clamp(in.coreCount, 1, n);
        plan.localSegments = local;
        for (int k = local + 1; k <= n; ++k)
            plan.remoteSegments << k;
        plan.coreUseMessage = hosts::segmentSplitText(n, local, n - local, int(in.renderHosts.size()));
    }
    // Comes after the segments, their paths, their options and the local share are set, since the
    // commands are built from all four.
    composeSegmentCommands(plan, in, tools);
    for (const Command &c : std::as_const(plan.segmentCommands))
        plan.log << c.displayText();
    const bool soundReplace = in.soundText.contains(QLatin1String("Add Sound (Replace)"));
    if (sound.isEmpty()) {
        // The segments of a run that replaces the sound hold none: they are joined as pictures, and
        // the replacement that follows brings the sound. (MEncoder's -audiofile over several
        // picture-only files stops after the first: "Cannot mix video-only files with audio and
        // video files".)
        plan.join = segmentJoinCommand(tools, plan.outputExtension, plan.segmentPaths.mid(0, n),
                                       plan.outputPath, in.clip.noAudio || soundReplace, QString(),
                                       audioCodecDelayMs(plan.options, in.clip.audioFrequency),
                                       carriesSoundTracks(plan.outputExtension) ? in.clip.audioTracks : 1);
    } else {
        plan.join = segmentJoinCommand(tools, plan.segmentExtension, plan.segmentPaths.mid(0, n),
                                       plan.joinedPicturesPath, true, {});
        // composeSoundMux reads soundOptions from the plan, so they are stored first. The offset
        // of 0 is provisional; alignSegmentPlan composes the mux again when the first picture
        // turns out to lie later.
        plan.soundOptions = sound;
        composeSoundMux(plan, in, tools, 0);
    }
    plan.log << QStringLiteral("GetJoinALLString : ") + plan.join.displayText();
    if (!plan.soundEncode.isEmpty())
        plan.log << QStringLiteral("Sound encoded apart: ") + plan.soundEncode.displayText();
    if (!plan.soundMux.isEmpty())
        plan.log << QStringLiteral("Sound of the whole run: ") + plan.soundMux.displayText();
}

} // namespace

// Refits a planned segment run to the clip's real picture times and returns the log lines for what
// changed, or none when nothing did. pictureAt maps a time in seconds to a picture's time.
QStringList alignSegmentPlan(ConversionPlan &plan, const ConversionInputs &in, const ToolPaths &tools,
                             const std::function<double(double)> &pictureAt)
{
    if (plan.kind != RunKind::MultiCore)
        return {};
    QStringList log;
    if (!plan.soundMux.isEmpty() && pictureAt) {
        const double start = windowSeconds(plan.segments.first().startText).value_or(0);
        const double offset = pictureAt(start) - start;
        // With a start of 10 and a picture at 10.02 the offset is 0.02 and the mux is composed
        // again. An offset of zero, below zero, or of a second or more leaves the planned mux as
        // it is.
        if (offset > 0 && offset < 1) {
            // Runs before the segments are replaced below, so the sound still starts at the
            // planned time and only the offset tells of the picture.
            composeSoundMux(plan, in, tools, offset);
            log << QStringLiteral("Sound of the whole run: ") + plan.soundMux.displayText();
        }
    }
    const QList<Segment> aligned = alignSegmentsToPictures(plan.segments, pictureAt);
    // The log may already hold the new mux line, so it is returned rather than an empty list.
    if (aligned == plan.segments)
        return log;
    plan.segments = aligned;
    // Only the segment commands are rebuilt: the join names files, not times.
    composeSegmentCommands(plan, in, tools);
    log << QStringLiteral("Segments start on pictures:");
    for (const Command &c : std::as_const(plan.segmentCommands))
        log << c.displayText();
    return log;
}

ConversionPlan planConversion(const ConversionInputs &in, const RunFolders &folders, qint64 durationSeconds,
                              ConversionBuilderState &state,
                              const std::function<bool(const QString &)> &taken,
                              const std::function<bool(const QString &)> &claim)
{
    ConversionPlan plan;
    const ToolPaths tools{folders.toolFolder, usableCoresOf(in)};

    // 1. Options (they set the output extension too).
    const ConversionBuild build = buildOptionsForType(in.controls, in.clip, state);
    // On failure the plan carries just the error text; no path is chosen or claimed.
    if (!build.built) {
        plan.buildError = build.error;
        return plan;
    }
    plan.built = true;
    plan.options = build.options;
    plan.sourceExtension = state.sourceExtension;
    plan.outputExtension = state.outputExtension;
    plan.frameSizeText = state.outputFrameSizeText;
    plan.codecNote = build.note;

    // 2. The output path, never one that exists.
    const QString base = outputBase(in.saveFolder, in.clipFileName, namesAsConvert(in), plan.outputExtension);
    const std::function<bool(const QString &)> isTaken = taken ? taken : pathTaken;
    // With a claim callback the free name is claimed as part of the search; without one it is only
    // looked up.
    plan.outputPath = claim ? claimNextFreeName(base, false, false, isTaken, claim)
                            : nextFreeName(base, false, false, isTaken);

    // A range from later in the clip keeps only the subtitles it can copy.
    const bool laterStart = in.operation == Convert && in.partial && tryTimeSeconds(in.startText).value_or(0) > 0;
    // Done before the single command and the segments' picture options are derived from
    // plan.options, so that both follow the reduced subtitles.
    if (laterStart)
        plan.options = carry::forLaterStart(plan.options, in.clip.carried, plan.outputExtension);

    // 3. Run values.
    plan.addSoundTempPath = folders.extraToolFolder + QStringLiteral("addaudio") + plan.outputExtension;
    plan.durationSeconds = durationSeconds;
    plan.runDurationText = timeText(durationSeconds);
    plan.segmentExtension = plan.outputExtension;
    // Covers the chosen core count even when it exceeds kMaxSegmentFiles, so no segment lacks a
    // path. A segment run may replace the list with paths of another extension.
    for (int k = 1; k <= std::max(kMaxSegmentFiles, in.chosenCoreCount); ++k)
        plan.segmentPaths << segmentPath(folders.extraToolFolder, in.clipFileName, k, plan.outputExtension);

    // 4, 5, 6. The kind of run and its commands.
    const bool partialConvert = in.operation == Convert && in.partial;
    plan.kind =
        runKind(in.chosenCoreCount, plan.sourceExtension, plan.outputExtension, durationSeconds, in.testMode);
    // A chosen codec re-encodes even into the clip's own type.
    if (plan.kind == RunKind::Trim && build.codecChosen)
        plan.kind = runKind(in.chosenCoreCount, QString(), plan.outputExtension, durationSeconds, in.testMode);
    // Built before the kind of run is acted on, because three routes use it: one chosen core, too
    // few useful segments, and a run planned as a single job.
    Command single = singleCommand(tools, partialConvert, in.partialValues.partialClipOption,
                                   in.clipPath, plan.options, plan.outputPath, singleJobEncoderThreads(in));
    // Changes the command in place, so it has to come before any copy of it goes into the plan or
    // the log. The returned chapter file must be written for the command to read.
    if (partialConvert)
        plan.singleChapters = carry::carryIntoRange(single, in.clip, plan.outputExtension,
                                                    double(tryTimeSeconds(in.startText).value_or(0)),
                                                    double(durationSeconds),
                                                    folders.extraToolFolder + QStringLiteral("partial-chapters.txt"));
    if (in.chosenCoreCount <= 1) {
        plan.single = single;
        plan.log = {kSingleCoreLog, single.displayText()};
        return plan;
    }
    plan.log = {kCoreRunStartedLog};
    // Segments only where they beat one job of the output's encoder (render hosts aside: their
    // slots are the user's to fill).
    int segments = in.chosenCoreCount;
    QString segmentLog;
    // With render hosts this choice is skipped and the chosen core count stays the number of
    // segments.
    if (plan.kind == RunKind::MultiCore && in.renderHosts.isEmpty()) {
        const QString encoder = videoEncoderOf(plan.options, plan.outputExtension);
        const SegmentChoice choice = chooseSegments(in.chosenCoreCount, usableCoresOf(in), encoder);
        segments = choice.segments;
        segmentLog = choice.log;
        // One segment would add a join for no gain, so the run falls back to the command already
        // built, and the note names the encoder as the reason.
        if (segments < 2) {
            plan.kind = RunKind::Single;
            plan.single = single;
            plan.log << multiCoreLog(durationSeconds, multiCoreThreshold(in.testMode)) << segmentLog
                     << single.displayText();
            plan.note = QStringLiteral(" - Runs as one job: ") + encoder +
                        QStringLiteral(" uses the cores by itself");
            return plan;
        }
    }
    switch (plan.kind) {
    case RunKind::Trim:
        planTrimRun(plan, in, folders, state, tools);
        break;
    case RunKind::Single: {
        plan.single = single;
        // Several cores and not a trim: a clip under the threshold, else an output type whose
        // segments cannot be joined whole.
        const qint64 threshold = multiCoreThreshold(in.testMode);
        const bool shortClip = durationSeconds < threshold;
        // Replaces the log begun above, so a single job does not report a started multi-core run;
        // the segment case appends instead. A clip exactly as long as the threshold does not count
        // as short.
        plan.log = {shortClip ? shortClipLog(durationSeconds, threshold) : oneJobTypeLog(plan.outputExtension),
                    single.displayText()};
        plan.note = shortClip ? tooShortToSplitNote(durationSeconds, threshold) : oneJobTypeNote(plan.outputExtension);
        break;
    }
    case RunKind::MultiCore:
        plan.log << kCoreRunStartedLog << multiCoreLog(durationSeconds, multiCoreThreshold(in.testMode));
        if (!segmentLog.isEmpty())
            plan.log << segmentLog;
        // Takes the number settled above, which may be lower than the chosen core count but is at
        // least 2 here.
        planMultiCore(plan, in, tools, folders, state, segments);
        break;
    }
    return plan;
}

} // namespace qm::conv
