#pragma once
// Progress of a multi-core run: the encoding monitor (ThreadConvertALLMon) sums the progress of the
// parallel segment jobs into the one run row; the join monitor (ThreadJoinConvertALLMon) shows the
// joined output growing. Both are pure steps over the last progress lines and file sizes they are
// given.

#include "core/progress.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

namespace qm::conv {

// Six on the cores here; a run that also uses render hosts has up to 32.
inline constexpr int kMaxSegments = 32;

// What the monitors need of the run.
struct MultiCoreRun {
    int runId = 0;
    int segments = 2;              // N
    qint64 durationSeconds = 0;    // D
    QString outputPath;
    QString runDurationText;
    QString frameSizeText;
};

// The running totals, cleared at every Start and when a run begins.
struct MultiCoreTotals {
    std::array<ProgressRecord, kMaxSegments> records{};
    std::array<qint64, kMaxSegments> seconds{};  // last accepted seconds per segment
    std::array<qint64, kMaxSegments> sizes{};    // largest accepted size per segment
    qint64 totalSeconds = 0;
    qint64 totalSize = 0;  // only ever raised
    qint64 percent = 0;
    QString processingText;
    QString elapsed;

    void clear() { *this = MultiCoreTotals{}; }
};

struct MultiCoreStep {
    bool show = false;     // update the run row with `row`
    RowUpdate row;
    QString testLine;      // test mode: segment 1's raw progress line, for the message row
    QString labelText;     // test mode: the message label's text
    QStringList errors;    // number-converter messages of lines that did not parse
    bool allEnded = false; // every segment job has ended: end of encoding follows
};

// One step of ThreadConvertALLMon. lastLines: the last progress line of each segment job, segment 1
// first; finished: the count of ended segment jobs.
MultiCoreStep multiCoreStep(MultiCoreTotals &totals, const QStringList &lastLines, int finished,
                            const MultiCoreRun &run, const QString &elapsed, bool testMode);

// The run row when every segment has ended and the join starts: "00:00:01", "99%".
RowUpdate endOfEncodingRow(const MultiCoreTotals &totals, const MultiCoreRun &run);

// The run row's percent while the segments are joined: the encoding is over (its end showed 99%),
// and the percent of a run never goes back.
inline constexpr int kJoinPhasePercent = 99;

struct JoinStep {
    bool show = false;  // the output exists: update the run row
    RowUpdate row;
    QString statusElapsed;  // status-bar panel 0
    QString statusText;     // status-bar panel 1
};

// One step of ThreadJoinConvertALLMon while the join tool writes the output: the run row stays at
// kJoinPhasePercent; the status text says how much of the output the join has written.
JoinStep joinMonitorStep(const MultiCoreTotals &totals, const MultiCoreRun &run, bool outputExists,
                         qint64 outputSize, const QString &elapsed);

}  // namespace qm::conv
