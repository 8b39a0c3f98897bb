#pragma once
// The stream-copy trim: converting a clip into the container it already has copies its streams
// (the whole clip or the partial range) instead of encoding them. An .asf or .wmv output is copied
// into a trim file first and then re-muxed by MEncoder with a rebuilt index.
//
// No form drops pictures: the range is sought before the input, and once the clip's video packets
// are known (planTrimCut) a partial trim starts exactly on the marked picture (H.264 and HEVC in
// MP4, MOV, M4V and Matroska, VP9 in WebM and Matroska), or on the key frame at or before it (the
// clip's format allows no exact cut, or none was asked for), and says so.

#include "core/carryrules.h"
#include "core/command.h"
#include "core/keyframecut.h"
#include "core/toolcommands.h"

#include <QString>

#include <optional>

namespace qm
{

struct TrimInput {
    QString clipPath;
    QString sourceExtension; // ".avi": "." + the text after the clip name's last "."
    QString outputExtension;
    QString outputPath;        // the run's output path, already made free
    QString extraToolFolder;   // ends with '/'
    bool partial = false;      // CONVERT with "Partial" ticked
    QString partialClipOption; // " -ss HH:MM:SS -t N "
    bool interleaved = false;  // the clip facts' interleaved flag
    QString audioFrequencyOption;
    QString audioBitrateOption;
    QString volumeOption;
    int rotation = 0; // the clip's display rotation (degrees counter-clockwise)
    ClipCarry carried;        // what the clip carries besides picture and sound
    double clipDuration = 0;  // seconds
    bool exact = true; // start on the marked picture where the clip allows it, else at a key frame
};

struct TrimPlan {
    QString trimFile; // extra tool folder + "trim" + output extension
    bool indexAfterTrim = false;
    QString trimTarget; // the trim file when re-indexing follows, else the output path
    QString audioCopyOption;
    Command trimCommand;  // job "RunTrim"
    Command indexCommand; // job "IndexTrim"; empty unless indexAfterTrim
    TrimInput input;      // what the plan was made from
};

// A trim happens when more than one core is chosen and the source extension equals the output
// extension, letter case included (film.AVI is converted into ".avi", not trimmed).
bool isTrim(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension);

TrimPlan planTrim(const ToolPaths &tools, const TrimInput &in);

// Whether the trim goes through the clip's video packets even when it takes the whole clip: a
// rotated clip into Matroska, whose rotation a plain copy would lose.
bool trimNeedsFrames(const TrimPlan &plan);

// The range of a partial trim from its " -ss HH:MM:SS -t N " option: start and end seconds.
struct TrimRange {
    double start = 0;
    double end = -1;
};
std::optional<TrimRange> trimRange(const QString &partialClipOption);

// The cut that carries out a partial trim once the clip's video packets are known, and the
// key-frame cut that replaces a frame-exact one whose pieces do not join.
struct TrimCut {
    cut::CutJob job;
    std::optional<cut::CutJob> fallback;
    carry::CarryPlan carried; // what the output should hold of the clip's other tracks and facts
};
TrimCut planTrimCut(const ToolPaths &tools, const TrimPlan &plan, const cut::ClipFrames &frames);

} // namespace qm
