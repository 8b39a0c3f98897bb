#pragma once
// Progress of a running tool: the parse of a progress line ("<size> time=<seconds>", as the
// ffmpeg adapter prints it), the single-job rule that turns it into percent and remaining time
// (ThreadConvertALLShortMon), and the row update that the progress list applies.
//
// Sizes and seconds are 64-bit throughout: an output of 4 GiB or more keeps its true size.

#include <QString>
#include <QtGlobal>

namespace qm
{

// One parsed progress line.
struct ProgressRecord {
    QString timeText;    // the text after "time=", trimmed
    QString secondsText; // the seconds as integer text
    qint64 seconds = 0;  // whole seconds of output written
    qint64 size = 0;     // output size in bytes (the number before "time=")

    bool operator==(const ProgressRecord &) const = default;
};

// What the parse did.
struct ProgressParse {
    bool stored = false; // the record was replaced by the line's values
    QString error;       // not empty when a number did not read ("'x' is not a valid integer value")
};

// The parse of a last progress line. The record is left unchanged when the line holds no "time="
// (case-sensitive), when the time text is longer than 9 characters, or when a number does not
// read; only the last reports an error. With a time text of 9 characters the seconds are 0; a size
// text shorter than 2 characters reads as 1.
ProgressParse parseProgressLine(const QString &line, ProgressRecord &record);

// Percent and remaining time of one job against the run's total seconds.
struct SingleJobProgress {
    bool show = false;    // seconds above 0 and a total above 0
    qint64 percent = 0;   // seconds / total * 100, halves to even
    QString progressText; // percent + "%"
    QString remaining;    // time text of total - seconds, or of the total when that is not above 0
};
SingleJobProgress singleJobProgress(qint64 seconds, qint64 totalSeconds);

// Nearest whole number, halves to even (12.5 -> 12, 13.5 -> 14).
qint64 roundHalfEven(double value);

// The arguments of the progress list's update row. Every text replaces its cell (an empty text
// clears it). With moveBar, a percent from 1 to 98 moves the bar; without keepBar the row is
// finished: its bar is set to 100 and hidden.
struct RowUpdate {
    QString remaining;
    QString progressText;
    bool keepBar = true;
    QString fullPath;
    bool moveBar = false;
    qint64 percent = 0;
    qint64 size = 0; // bytes; 0 leaves the Size cell empty
    int runId = 0;
    QString outputInfo;
    QString elapsed;

    bool operator==(const RowUpdate &) const = default;
};

// What ThreadConvertALLShortMon needs of the run it watches.
struct SingleJobRun {
    int runId = 0;
    qint64 totalSeconds = 0; // the clip's duration seconds ("ALL") or the partial seconds
    QString outputPath;
    QString runDurationText; // time text of the run's duration seconds
    QString frameSizeText;   // the output frame-size text
};

// The run row's update for a parsed record, or nothing (show false) when the seconds are not above
// 0. elapsed is the elapsed text with milliseconds since the run start.
struct SingleJobStep {
    bool show = false;
    RowUpdate row;
};
SingleJobStep singleJobStep(const ProgressRecord &record, const SingleJobRun &run, const QString &elapsed);

// The picture of a progress row, from the row's run ID, the reuse flag, the operation (0 CONVERT,
// 1 SPLIT, 2 JOIN, 3 AUDIO (EXTRACT), 4 AUDIO (CONVERT)) and the output extension: 8 for the
// message row (ID 101, reuse 0), 7 for the audio operations, else the first match of
// "(?i).mp4$|.mov$" 1, "(?i).flv$" 2, "(?i).mkv$" 3, "(?i).ram$|.rmvb$|.rm$" 4,
// "(?i).mpg$|.mpeg$" 5, "(?i).avi$" 6, "(?i).asf$|.wmv$" 0, then the kin of those types (.m4v and
// .3gp 1, .webm 3, .vob and .ts 5, sound files 7); -1 (icon unchanged) for anything else.
int progressRowIcon(int runId, int reuseFlag, int operation, const QString &extension);
inline constexpr int kIconCount = 9;

} // namespace qm
