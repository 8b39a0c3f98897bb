#pragma once
// Nothing a clip carries is lost: what each output type keeps of a clip's facts (creation time,
// place, title, each track's language, title and default/forced flags), subtitle tracks,
// attachments and chapters, and how each operation hands them on.
//
// - Clip facts go through -map_metadata (never as command text): a trim or a part keeps the
//   clip's creation time unshifted, a join the first clip's.
// - Text subtitles become mov_text in .mp4/.mov/.m4v/.3gp and WebVTT in .webm and are copied into
//   .mkv; picture subtitles (DVD, PGS, DVB) go into .mkv only. Where a target cannot hold a track
//   the result says "subtitles not kept: <why>".
// - A cut or a part holds the chapters inside its range, shifted to its own start and cut at its
//   end, written into an ffmetadata file of ours that the command reads as one more input.
// - Matroska attachments (the fonts of styled subtitles) travel with the subtitles into .mkv.

#include "core/clipfacts.h"
#include "core/command.h"
#include "core/keyframecut.h"
#include "core/toolcommands.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm::carry
{

enum class SubtitleKind { Text, Picture, Other };
// subrip, ass, ssa, webvtt, mov_text, text, ... are text; dvd_subtitle, hdmv_pgs_subtitle,
// dvb_subtitle and xsub pictures; anything else (teletext, closed captions) can only be copied.
SubtitleKind subtitleKind(const QString &codec);

// What an output type can hold, by the ending of its name (".mkv", "_iPhone.m4v").
struct Target {
    QString ending;    // ".mkv", ".mp4": the name's last extension, in lower case
    QString textCodec; // the encoder for text subtitles ("copy" in Matroska, which holds pictures too); empty: none
    bool attachments = false;
    bool chapters = false;
    bool creationTime = false;
};
Target targetOf(const QString &outputEnding);

// One kept subtitle track: its place among the clip's subtitle tracks and the output's codec.
struct KeptSubtitle {
    int index = 0;
    QString codec;

    bool operator==(const KeptSubtitle &) const = default;
};

struct CarryPlan {
    QList<KeptSubtitle> subtitles;
    bool attachments = false;  // the clip's attachments go along
    bool chapters = false;     // the output can hold chapters and the clip has some
    bool creationTime = false; // the output should hold the clip's creation time
    QString lostNote;          // "subtitles not kept: <why>", empty when nothing is dropped
};

// The plan for an output of this ending. A device profile keeps the clip's facts only. laterStart:
// the output holds a range that starts after the clip's start, read with ffmpeg's seek before its
// input; ffmpeg 5.1 misplaces the lines of subtitles it converts from such a reading (a line shown
// across the start ends before the output's start, later ones move), so only copied tracks go.
CarryPlan planCarry(const ClipCarry &clip, const QString &outputEnding, bool deviceProfile = false,
                    bool laterStart = false);

// The output options of an ffmpeg command whose clip is input number `input`: -map_metadata (where
// ffmpeg's own copy would drop the creation time or take another input's), one -map and codec per
// kept subtitle track, the attachments; " -sn " when the clip's subtitles stay behind.
QString outputOptions(const CarryPlan &plan, int input = 0);

// The conversion options with the clip's facts and subtitles carried. Options that map no stream
// get the clip's first picture and sound mapped too (a -map ends ffmpeg's own choice).
QString withCarried(const QString &conversionOptions, const ClipCarry &clip, const QString &outputEnding,
                    bool deviceProfile = false);

// The conversion options of a range that starts after the clip's start (planCarry's laterStart):
// subtitles the target would have to convert stay out.
QString forLaterStart(const QString &conversionOptions, const ClipCarry &clip, const QString &outputEnding);

// The options of one segment of a parallel run: its subtitles and chapters stay out (they would
// repeat at every seam); the run puts the clip's in after the join (afterJoinCommand).
QString forSegment(const QString &conversionOptions);

// The trailing options of a cut ("-sn", "-scodec copy") for a clip whose subtitles carryIntoCut
// maps itself.
QString cutTrail(const QString &trailOptions, const ClipCarry &clip);

// The "subtitles not kept: <why>" a result row's text holds, or empty.
QString lostNoteIn(const QString &rowInfo);

// --- Chapters --------------------------------------------------------------------------------

// The chapters in playing order, each ending where the next begins when they overlap, none past
// the clip's end (clipEnd <= 0: unknown) and none without length.
QList<ChapterMark> tidyChapters(QList<ChapterMark> chapters, double clipEnd = 0);
// The chapters of the range [start, end) (end < 0: to the clip's end), shifted to its start and
// cut at its end; a chapter that began before the range starts it at 0 under its own name.
QList<ChapterMark> chaptersInRange(const QList<ChapterMark> &chapters, double start, double end,
                                   double clipEnd = 0);
// The chapters of clips joined end to end: each clip's moved by the durations of those before it.
QList<ChapterMark> joinedChapters(const QList<QList<ChapterMark>> &perClip, const QList<double> &durations);

// An ffmetadata file holding the chapters (times in milliseconds); '=', ';', '#', '\' and line
// breaks in titles are escaped as ffmetadata requires, other control characters dropped.
QByteArray ffmetadataText(const QList<ChapterMark> &chapters);
// A value as ffmetadata needs it.
QString ffmetadataEscaped(const QString &value);

// A subtitle shown across the end of a range would make the part last until it goes (a part of 6 s
// holding a line shown from 5 s to 8 s lasts 8 s, and a join of such parts pauses the picture at
// the seam): the bit-stream filters that end each copied subtitle track's lines by `length`
// seconds. (Converted tracks are not sought that way: see planCarry's laterStart.)
QString subtitleEndFilters(const CarryPlan &plan, double length);

// --- Carried into commands -------------------------------------------------------------------

// What a cut (a trim or a split part) carries into its output.
struct CutCarry {
    CarryPlan plan;
    QList<ChapterMark> chapters; // the range's chapters, already shifted
    bool sourceChapters = false; // the clip has chapters (dropped when the range holds none)
    QString chapterFile;         // where the chapter file is written (the cut's work files)
    double length = -1;          // seconds the range holds; < 0: to the clip's end
};
// The carry of a cut of [start, end) from a clip into an output of this ending.
CutCarry cutCarry(const ClipCarry &clip, double clipEnd, const QString &outputEnding, double start,
                  double end, const QString &workStem);
// Gives the steps of a cut that write its output (every ffmpeg step that reads the clip and writes
// no piece) the clip's facts, its subtitles from the reading bounded by the range, and the range's
// chapters from the chapter file (written before the first step, deleted with the pieces). A cut
// whose last step is not ffmpeg's (mkvmerge sets a rotation) promises no creation time. Returns
// what the output should then hold.
CarryPlan carryIntoCut(cut::CutJob &job, const QString &clipPath, CutCarry carry);

// A conversion of the range [start, start + length) in one job: the range's own chapters (from a
// chapter file at chapterFile, returned with its text; none when the range holds none) and its
// subtitles ended with it. The command reads the clip once, sought before its input.
struct ChapterFile {
    QString path; // empty: nothing to write
    QByteArray text;
};
ChapterFile carryIntoRange(Command &command, const ClipFacts &clip, const QString &outputEnding, double start,
                           double length, const QString &chapterFile);

// The clip's subtitles, attachments, chapters and facts put into a joined segment run: the joined
// file and the clip (read from `start` for `length` seconds of a partial run; length < 0: whole)
// copied into `output`. Empty when the clip carries nothing a join would lose.
struct AfterJoin {
    Command command;
    ChapterFile chapters; // written before the command runs
};
AfterJoin afterJoinCommand(const ToolPaths &tools, const ClipFacts &clip, const QString &clipPath,
                           const QString &outputEnding, const QString &joinedPath, const QString &outputPath, double start, double length,
                           const QString &workStem);

// --- What an output holds --------------------------------------------------------------------

struct OutputCarry {
    bool read = false;
    int subtitles = 0;
    QString creationTime;
};
// ffprobe's compact answer to carriedProbeCommand.
Command carriedProbeCommand(const QString &ffprobe, const QString &path);
OutputCarry parseOutputCarry(const QStringList &lines);
// Why an output does not hold what its plan promised; empty when it does (or was not read).
QString carryShortfall(const CarryPlan &plan, const OutputCarry &found);

} // namespace qm::carry
