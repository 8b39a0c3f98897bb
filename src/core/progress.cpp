/*
 * Follows a running job from one printed line to a row update. parseProgressLine fills the
 * caller's record, singleJobProgress sets its seconds against the total, and singleJobStep
 * combines both with the run's texts. A caller must check stored and show before using a result,
 * since each early return hands back defaults.
 */
#include "core/progress.h"

#include "core/textrules.h"
#include "core/timerules.h"

#include <cmath>
#include <utility>

namespace qm
{

namespace
{

const QString kMarker = QStringLiteral("time=");

// A whole decimal number, as the number converter reads it: optional sign, digits only.
bool readWhole(const QString &text, qint64 &value, QString &error)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok) {
        error = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    value = v;
    return true;
}

} // namespace

ProgressParse parseProgressLine(const QString &line, ProgressRecord &record)
{
    ProgressParse result;
    const qsizetype at = line.indexOf(kMarker, 0, Qt::CaseSensitive);
    if (at < 0)
        return result;
    const QString timeText = line.mid(at + kMarker.size()).trimmed();
    if (timeText.size() > 9)
        return result;

    qint64 seconds = 0;
    // An empty text after the marker also ends here, with an error, because it is not a number.
    if (timeText.size() <= 8 && !readWhole(timeText, seconds, result.error))
        return result;

    QString sizeText = line.left(at).trimmed();
    if (sizeText.size() < 2)
        sizeText = QStringLiteral("1");
    qint64 size = 0;
    if (!readWhole(sizeText, size, result.error))
        return result;

    // Written only after both numbers have read, so the record never mixes the time of one line
    // with the size of another. "2048 time=37" stores size 2048 and 37 seconds.
    record.timeText = timeText;
    record.seconds = seconds;
    record.secondsText = QString::number(seconds);
    record.size = size;
    result.stored = true;
    return result;
}

qint64 roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double diff = value - lower;
    if (diff > 0.5)
        return qint64(lower) + 1;
    if (diff < 0.5)
        return qint64(lower);
    // Exactly half way: the even neighbour wins. For 12.5 the lower number 12 is even and stays;
    // for 13.5 the lower number 13 is odd, so the result is 14.
    return std::fmod(lower, 2.0) == 0.0 ? qint64(lower) : qint64(lower) + 1;
}

SingleJobProgress singleJobProgress(qint64 seconds, qint64 totalSeconds)
{
    SingleJobProgress p;
    // Without a total there is no percent to show (a division by zero otherwise).
    if (seconds <= 0 || totalSeconds <= 0)
        return p;
    p.show = true;
    // 50 of 120 seconds is 41.67, shown as 42%, with 70 seconds left. The percent is not capped:
    // 130 of 120 gives 108.
    p.percent = roundHalfEven(double(seconds) / double(totalSeconds) * 100.0);
    p.progressText = QString::number(p.percent) + QLatin1Char('%');
    const qint64 left = totalSeconds - seconds;
    p.remaining = timeText(left > 0 ? left : totalSeconds);
    return p;
}

SingleJobStep singleJobStep(const ProgressRecord &record, const SingleJobRun &run, const QString &elapsed)
{
    SingleJobStep step;
    const SingleJobProgress p = singleJobProgress(record.seconds, run.totalSeconds);
    if (!p.show)
        return step;
    step.show = true;
    RowUpdate &row = step.row;
    row.remaining = p.remaining;
    row.progressText = p.progressText;
    // Set at any percent, even 100, so this step never marks the row as finished.
    row.keepBar = true;
    row.fullPath = run.outputPath;
    row.moveBar = true;
    row.percent = p.percent;
    row.size = record.size;
    row.runId = run.runId;
    row.outputInfo = QStringLiteral("Processing: [") + run.runDurationText +
                     QStringLiteral("] - Frame size: ") + run.frameSizeText;
    row.elapsed = elapsed;
    return step;
}

int progressRowIcon(int runId, int reuseFlag, int operation, const QString &extension)
{
    if (runId == 101 && reuseFlag == 0)
        return 8;
    // Checked before the extension, so an audio operation gets 7 even when its output is an .mp4.
    if (operation == 3 || operation == 4)
        return 7;
    static const std::pair<const char *, int> rules[] = {
        {"(?i).mp4$|.mov$", 1},  {"(?i).flv$", 2}, {"(?i).mkv$", 3},       {"(?i).ram$|.rmvb$|.rm$", 4},
        {"(?i).mpg$|.mpeg$", 5}, {"(?i).avi$", 6}, {"(?i).asf$|.wmv$", 0},
        // Types the pictures were not drawn for take their nearest kin: MP4 family, Matroska
        // family, MPEG streams, sound files.
        {"(?i)\\.(m4v|3gp|3g2|f4v)$", 1}, {"(?i)\\.(webm|mka)$", 3}, {"(?i)\\.(vob|ts|m2ts|mts|m2v)$", 5},
        {"(?i)\\.(mp3|wav|wma|ogg|aac|ac3|m4a|flac|opus)$", 7},
    };
    // Rules are tried from the top and the first match decides.
    for (const auto &[pattern, icon] : rules)
        if (patternMatch(QString::fromLatin1(pattern), extension))
            return icon;
    return -1;
}

} // namespace qm
