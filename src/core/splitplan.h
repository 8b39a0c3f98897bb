#pragma once
// SPLIT: how the picked clip is cut into 2 to 12 parts of equal length without re-encoding the
// video. Part k is written to the save folder as the clip's name with ".0k" (".10" from part 10 on)
// before its extension, by its own ffmpeg job; the parts together hold every picture of the clip
// (the last part runs to the clip's end). Where the clip allows a frame-exact cut, every part
// starts at its equal share of the clip; otherwise at the key frame nearest to it, and a part ends
// where the next one starts. The split rows of the progress list use the fixed IDs 201 to 212.

#include "core/carryrules.h"
#include "core/command.h"
#include "core/keyframecut.h"
#include "core/progress.h"
#include "core/toolcommands.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qm::split
{

inline constexpr int kMinParts = 2;
inline constexpr int kMaxParts = 12;
inline constexpr int kRowBase = 200; // part k has row ID 200 + k

inline const QString kNoClipMessage = QStringLiteral("Please select a file in list to split!");
inline const QString kNamesCaption = QStringLiteral("Out put split file names:");

struct SplitInputs {
    ToolPaths tools;
    QString clipFileName;
    QString clipPath;
    QString saveFolder; // ends with '/'
    qint64 durationSeconds = 0;
    int count = kMinParts;
    bool interleaved = false;
    bool noAudio = false;
    QString audioFrequencyOption; // " -ar 44100 " or " "
    QString audioBitrateOption;   // " -ab 192k " or " "
    QString volumeOption;         // as the conversion builder last composed it
    QString frameSize;            // the clip's "WxH"
    cut::ClipFrames frames;       // the clip's video packets (none: cut on time)
    QString workFolder;           // where joined cuts keep their pieces (ends with '/'): hidden files
    int rotation = 0;             // the clip's display rotation, kept in every part
    ClipCarry carried;            // subtitles, chapters and facts, kept in every part
    // Every part starts on a key frame even where the clip allows exact cuts, for this reason (an
    // exact cut of the same split that failed: its parts must still meet end to end).
    QString keyFramesBecause;
};

struct SplitPart {
    QString path;
    cut::CutJob cut;                     // the commands of the part, run one after another
    std::optional<cut::CutJob> fallback; // the key-frame cut when the exact one does not join
    double start = 0;                    // where the part really starts (seconds)
    qint64 lengthSeconds = 0;            // the last part: the rest of the clip
    QString lengthText;                  // HH:MM:SS
    QString note;                        // why the part does not start at its equal share
    carry::CarryPlan carried;            // what the part should hold of the clip's other tracks
};

struct SplitPlan {
    // Set when nothing can be split; the window shows it and nothing starts.
    QString refusal;
    QString sourceExtension;
    QString audioOption;
    qint64 partLength = 0;
    bool exact = false; // the parts start at their equal shares
    QList<SplitPart> parts;
    QString splitMessage; // "Output pending... Frame size: ..., Split Duration: [HH:MM:SS]"
    QStringList log;      // the commands, one line each
};

// The audio part of every part command: FLAC for an interleaved Matroska clip, WMA 2 for .wmv/.asf,
// else a copy; " -an " for a clip without sound.
QString audioCopyOption(const QString &sourceExtension, bool interleaved, bool noAudio,
                        const QString &frequencyOption, const QString &bitrateOption,
                        const QString &volumeOption);

// The part paths: save folder + the clip's name with its last extension replaced by ".NN" + the
// extension. When one of them names something already, the name gets a number ("clip01.01.avi"),
// the first one for which every part path is free, so no earlier file is ever overwritten.
QStringList partPaths(const QString &saveFolder, const QString &clipFileName, int count,
                      const std::function<bool(const QString &)> &taken);

// The whole plan. taken: whether a path names something (the file system in the program).
SplitPlan planSplit(const SplitInputs &in, const std::function<bool(const QString &)> &taken);

// "HH:MM:SS.mmm"
QString clockText(double seconds);
// The row of a planned part: "-" in Remaining, Progress and Elapsed, its path in Full Path, its
// real start and length in Output Info.
RowUpdate plannedRow(const SplitPlan &plan, int k);
// The live row of a running part from its last progress line; show false when there is nothing to show.
struct PartStep {
    bool show = false;
    RowUpdate row;
};
PartStep partStep(const ProgressRecord &record, const SplitPart &part, int k, const QString &frameSizeText,
                  const QString &elapsed);
// The row of a finished part: "Done" with its size, or "Failed!" with the reason.
RowUpdate doneRow(const SplitPart &part, int k, qint64 size, const QString &frameSizeText,
                  const QString &elapsed);
RowUpdate failedRow(const SplitPart &part, int k, const QString &reason, const QString &elapsed);

} // namespace qm::split
