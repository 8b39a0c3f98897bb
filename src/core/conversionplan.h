#pragma once
// Run conversion as a plan: from the window's state it names the output (through `next free name`),
// builds the conversion options, decides the kind of run (one job, a stream-copy trim or parallel
// segments) and composes every command and log line of it. The window layer carries the plan out.

#include "core/carryrules.h"
#include "core/conversionrules.h"
#include "core/segmentplan.h"
#include "core/trimplan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm::conv {

struct ConversionPlan {
    bool built = false;  // false: start-up not done, or the options could not be built (buildError)
    QString buildError;

    QString sourceExtension;
    QString outputExtension;
    QString outputPath;  // free: names nothing yet
    QString options;     // the conversion options
    qint64 durationSeconds = 0;
    QString runDurationText;
    QString frameSizeText;
    QString addSoundTempPath;  // extra tool folder + "addaudio" + output extension
    QStringList segmentPaths;  // all six (more with render hosts), segment 1 first
    QString segmentExtension;  // the segments' type (picturesExtension): the output's, or Matroska

    RunKind kind = RunKind::Single;
    Command single;  // RunKind::Single
    TrimPlan trim;   // RunKind::Trim
    // RunKind::MultiCore.
    QList<Segment> segments;
    QList<Command> segmentCommands;
    Command join;  // empty when no join tool fits
    // With sound: the segments' options (the conversion options without sound), the file the join
    // writes the pictures into, and the step that copies them into the output with the sound of
    // the whole run (segmentplan.h). Empty soundMux: the join writes the output itself.
    QString segmentOptions;
    QString joinedPicturesPath;
    QString soundOptions;
    Command soundEncode; // first, for a clip without an index: the sound alone into soundFile
    QString soundFile;
    Command soundMux;
    QString coreUseMessage;
    // With render hosts: segments 1 to localSegments are encoded here, the rest on the hosts.
    int localSegments = 0;
    QList<int> remoteSegments;
    // A file the single job reads (the chapters of a partial run), written before it starts.
    carry::ChapterFile singleChapters;
    // What the rows add about the kind of run (a cut without re-encoding, a clip too short to split).
    QString note;
    // What became of the picture for the chosen video codec (a 12-bit source written as 10-bit).
    QString codecNote;

    // The log of the planning: the log is emptied first (before the options are built), then these
    // lines are added.
    QStringList log;
};

// taken: whether a path names something already (the file system; tests pass their own).
// claim: for a run that starts, takes the free output name at once (claimNextFreeName); the plan's
// outputPath is empty when no name could be claimed.
ConversionPlan planConversion(const ConversionInputs &in, const RunFolders &folders, qint64 durationSeconds,
                              ConversionBuilderState &state,
                              const std::function<bool(const QString &)> &taken = {},
                              const std::function<bool(const QString &)> &claim = {});

// Moves the starts of a multi-core plan's segments to picture times (alignSegmentsToPictures) and
// composes their commands again. Returns the log lines of the moved commands; nothing (and the plan
// unchanged) when no start moved or the plan has no segments.
QStringList alignSegmentPlan(ConversionPlan &plan, const ConversionInputs &in, const ToolPaths &tools,
                             const std::function<double(double)> &pictureAt);

}  // namespace qm::conv
