#pragma once
// JOIN: the command that puts the ticked clips of the join folder end to end without re-encoding
// the video, by family (rgJoinSelection): mkvmerge for avi, mkv, mp4/m4v/mov and 3gp/3g2, flvbind
// for flv, MEncoder for mpg/mpeg (" -forceidx ") and asf/wmv (" -idx "). A MEncoder join is
// re-muxed afterwards ("MakeSeekable") into a seekable copy that takes the joined file's place.
// Also: the rows of the join, and the comparison of the clips' stream facts before a join.

#include "core/command.h"
#include "core/progress.h"
#include "core/toolcommands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qm::join
{

enum Family { Avi = 0, Flv = 1, Mkv = 2, Mp4 = 3, Mpg = 4, Wmv = 5, ThreeGp = 6 };
inline constexpr int kFamilies = 7;

inline const QString kTooFewMessage = QStringLiteral("Please select atleast 2 files in list to join !");

// One row of the join list.
struct JoinRow {
    QString caption;  // the file name
    QString sizeIn64; // the "SizeIn64" cell: bytes as decimal text
    bool ticked = false;
};

struct JoinInputs {
    ToolPaths tools;
    bool joinTabShowing = false;
    int family = -1;        // -1: none chosen
    QString joinFolder;     // ends with '/'
    QString saveJoinFolder; // ends with '/'; replaced by the join folder when it does not exist
    bool saveJoinExists = false;
    QList<JoinRow> rows;
    bool rowSelected = false;
};

struct JoinPlan {
    Command command;     // empty when there is nothing to join
    QString emptyReason; // why the command is empty
    QString joinExtension;
    QString nameBase;
    QString saveFolder;
    QString joinedFile;
    QString seekableCopy;
    QStringList clips; // full paths of the ticked clips, in list order
    int count = 0;
    qint64 totalSize = 0;
    bool seekable = false;
    QString familyText; // the family index as decimal text, for lblConvertString
    QStringList log;    // the command and the totals
};

// Composes the join command. taken: whether a path names something (for `next free name`).
// The family that joins clips of this extension (".mp4", ".MKV", ...), -1 for a type no join
// tool takes.
int familyOfExtension(const QString &extension);

JoinPlan composeJoin(const JoinInputs &in, const std::function<bool(const QString &)> &taken);

// The ffmpeg re-mux of a MEncoder join into its seekable copy.
Command makeSeekableCommand(const ToolPaths &tools, const QString &joinedFile, const QString &seekableCopy);

// The message row's note and caption for a family.
struct FamilyNote {
    QString info;
    QString caption;
};
FamilyNote familyNote(int family);

// The pending row (ID runId) of a composed join.
RowUpdate pendingRow(const JoinPlan &plan, int runId);

// One step of ThreadJoinListFileMon; nothing when the row is left alone. exists/locked: the joined
// file is there / a tool holds it open for writing; current: its size.
std::optional<RowUpdate> monitorStep(const JoinPlan &plan, int family, int runId, bool exists, bool locked,
                                     qint64 current, const QString &elapsed);

// The result rows of a join.
RowUpdate finishedRow(const JoinPlan &plan, int runId, qint64 size, const QString &elapsed);
RowUpdate failedRow(const JoinPlan &plan, int runId, const QString &reason, const QString &elapsed);

// The stream facts of a clip that must agree for a join, read from the probe report.
struct StreamFacts {
    QString videoCodec, frameSize, frameRate;
    int rotation = 0; // display rotation of the picture, degrees
    QString audioCodec, audioRate, channels;
    bool operator==(const StreamFacts &) const = default;
};
StreamFacts streamFactsOf(const QStringList &probeReport);
// The first clip whose facts differ from the first clip's, and how:
// "b.mkv: 1280x720 h264 differs from a.mkv: 640x480 h264", "b.mp4: 1280x720 h264 upright differs
// from a.mp4: 1280x720 h264 rotated 90 degrees"; empty when all agree.
QString firstDifference(const QList<QPair<QString, StreamFacts>> &clips);

} // namespace qm::join
