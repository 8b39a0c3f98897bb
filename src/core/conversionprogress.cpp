/*
 * Folds the last progress lines of parallel encoding jobs, and later the growing size of the
 * joined file, into updates of one run row. The caller keeps one MultiCoreTotals across polls:
 * multiCoreStep adds new readings to it, while endOfEncodingRow and joinMonitorStep only read what
 * it left behind. The totals therefore have to be cleared before a run, and the encoding steps
 * have to come before the other two. No file or widget is touched here; the functions return the
 * rows and texts to show.
 */
#include "core/conversionprogress.h"

#include "core/sizetext.h"
#include "core/timerules.h"

#include <algorithm>

namespace qm::conv {

namespace {
// Both limits are exclusive: a reading at or above its limit is dropped and the segment keeps the
// value it had.
constexpr qint64 kMaxSegmentSeconds = 10'000'000;
constexpr qint64 kMaxSegmentSize = 1'000'000'000;
}  // namespace

MultiCoreStep multiCoreStep(MultiCoreTotals &totals, const QStringList &lastLines, int finished,
                            const MultiCoreRun &run, const QString &elapsed, bool testMode)
{
    MultiCoreStep step;
    totals.elapsed = elapsed;
    // Keeps the index inside the totals' arrays, which hold kMaxSegments entries; a shorter
    // lastLines ends the loop sooner.
    const int n = qBound(0, run.segments, kMaxSegments);
    for (int k = 0; k < n && k < lastLines.size(); ++k) {
        const QString &line = lastLines.at(k);
        if (!line.contains(QLatin1String("time="), Qt::CaseSensitive))
            continue;
        const ProgressParse parsed = parseProgressLine(line, totals.records[k]);
        if (!parsed.error.isEmpty()) {
            // The segment's earlier seconds and size stay in the sums when its new line does not
            // parse.
            step.errors << parsed.error;
            continue;
        }
        const ProgressRecord &r = totals.records[k];
        // Accepted seconds may drop when a job reports an earlier time, whereas the size below can
        // only rise.
        if (r.seconds >= 0 && r.seconds < kMaxSegmentSeconds)
            totals.seconds[k] = r.seconds;
        if (r.size > totals.sizes[k] && r.size < kMaxSegmentSize)
            totals.sizes[k] = r.size;
        if (k == 0 && testMode)
            step.testLine = line;
    }

    qint64 seconds = 0, size = 0;
    // Adds up the whole array rather than the first n entries, which relies on unused entries
    // still being zero from clear().
    for (int k = 0; k < kMaxSegments; ++k) {
        seconds += totals.seconds[k];
        size += totals.sizes[k];
    }
    totals.totalSeconds = seconds;
    if (testMode)
        step.labelText = timeText(seconds) + QStringLiteral("  ") + QString::number(totals.seconds[0]) +
                         QStringLiteral("  ") + QString::number(totals.seconds[1]) + QStringLiteral("  ") +
                         QString::number(seconds);
    if (size > totals.totalSize)
        totals.totalSize = size;

    const qint64 d = run.durationSeconds;
    // The row is left alone until both a time and a size are known, and while the summed time
    // exceeds the duration. The first two tests also imply d > 0, so the division holds. With d =
    // 200 and segments at 30 and 20 seconds, the total of 50 gives 25%.
    if (totals.totalSeconds > 0 && totals.totalSeconds <= d && totals.totalSize > 0) {
        // A segment that reports an earlier time (a line redrawn late) never takes the run's
        // percent back.
        totals.percent =
            std::max(totals.percent, roundHalfEven(double(totals.totalSeconds) / double(d) * 100.0));
        // Empty at 0 and at 100: 999 of 1000 seconds already rounds to 100, and the text must not
        // claim the end while jobs may still run.
        const QString percentText = totals.percent >= 1 && totals.percent <= 99
                                        ? QString::number(totals.percent) + QLatin1Char('%')
                                        : QString();
        const qint64 left = d - totals.totalSeconds;
        totals.processingText = QStringLiteral("Processing: ") + percentText + QStringLiteral(" [") +
                                timeText(totals.totalSeconds) + QStringLiteral("] of [") + run.runDurationText +
                                QStringLiteral("] Clip Duration - Frame size: ") + run.frameSizeText;
        step.show = true;
        RowUpdate &r = step.row;
        r.runId = run.runId;
        r.remaining = left > 0 ? timeText(left) : run.runDurationText;
        r.progressText = percentText;
        r.keepBar = true;
        r.fullPath = run.outputPath;
        r.moveBar = true;
        r.percent = totals.percent;
        r.size = totals.totalSize;
        r.outputInfo = totals.processingText;
        r.elapsed = elapsed;
    }
    // Compared with the bounded count, so a run of zero segments counts as ended at once.
    step.allEnded = finished >= n;
    return step;
}

// Bar position, size, info text and elapsed time are those stored by the last multiCoreStep; just
// the two cell texts are fixed.
RowUpdate endOfEncodingRow(const MultiCoreTotals &totals, const MultiCoreRun &run)
{
    RowUpdate r;
    r.runId = run.runId;
    r.remaining = QStringLiteral("00:00:01");
    r.progressText = QStringLiteral("99%");
    r.keepBar = true;
    r.moveBar = true;
    r.percent = totals.percent;
    r.size = totals.totalSize;
    r.outputInfo = totals.processingText;
    r.elapsed = totals.elapsed;
    return r;
}

// Until the output exists, show stays false and only the status fields are filled, with size 0 and
// 0%.
JoinStep joinMonitorStep(const MultiCoreTotals &totals, const MultiCoreRun &run, bool outputExists,
                         qint64 outputSize, const QString &elapsed)
{
    JoinStep step;
    qint64 percent = 0;
    qint64 size = 0;
    if (outputExists) {
        size = outputSize;
        // Avoids dividing by zero when no segment size was ever accepted. An output of 450 against
        // an encoded total of 600 gives 75%; the figure is not capped, so it passes 100 if the
        // joined file outgrows that total.
        if (totals.totalSize > 0)
            percent = roundHalfEven(double(size) / double(totals.totalSize) * 100.0);
        step.show = true;
        RowUpdate &r = step.row;
        r.runId = run.runId;
        r.remaining = QStringLiteral("Finalizing...");
        // The row's percent is the run's: every picture is encoded, the join is its last step. The
        // join's own share of the written file is said in the status line.
        r.progressText = QString::number(kJoinPhasePercent) + QLatin1Char('%');
        r.keepBar = true;
        r.moveBar = true;
        r.percent = kJoinPhasePercent;
        r.size = size;
        r.outputInfo = QStringLiteral("Porting output file, please wait...");
        r.elapsed = elapsed;
    }
    step.statusElapsed = elapsed;
    step.statusText = QStringLiteral("Porting: ") + run.outputPath + QStringLiteral(" [") + sizeText(size) +
                      QStringLiteral("] ") + QStringLiteral(" [") + QString::number(percent) +
                      QStringLiteral("%] ") + QStringLiteral(" [") + elapsed + QStringLiteral("]") +
                      QStringLiteral(" RunID = ") + QString::number(run.runId);
    return step;
}

}  // namespace qm::conv
