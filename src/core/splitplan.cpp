#include "core/splitplan.h"

#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/textrules.h"
#include "core/timerules.h"

namespace qm::split
{

QString audioCopyOption(const QString &sourceExtension, bool interleaved, bool noAudio,
                        const QString &frequencyOption, const QString &bitrateOption,
                        const QString &volumeOption)
{
    if (noAudio)
        return QStringLiteral(" -an ");
    if (patternMatch(QStringLiteral("(?i)mkv"), sourceExtension) && interleaved)
        return QStringLiteral(" -acodec flac ") + frequencyOption + bitrateOption + volumeOption;
    if (patternMatch(QStringLiteral("(?i)wmv|asf"), sourceExtension))
        return QStringLiteral(" -acodec wmav2 ") + frequencyOption + bitrateOption + volumeOption;
    return QStringLiteral(" -acodec copy ");
}

QStringList partPaths(const QString &saveFolder, const QString &clipFileName, int count,
                      const std::function<bool(const QString &)> &taken)
{
    const int dot = clipFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? clipFileName : clipFileName.left(dot);
    const QString ext = dot < 0 ? QString() : clipFileName.mid(dot);
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? stem : stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QStringList paths;
        bool free = true;
        for (int k = 1; k <= count; ++k) {
            paths << saveFolder + name + QStringLiteral(".%1").arg(k, 2, 10, QLatin1Char('0')) + ext;
            free = free && !taken(paths.last());
        }
        if (free)
            return paths;
    }
}

SplitPlan planSplit(const SplitInputs &in, const std::function<bool(const QString &)> &taken)
{
    SplitPlan plan;
    if (!in.clipFileName.contains(QLatin1Char('.'))) {
        plan.refusal = kNoClipMessage;
        return plan;
    }
    plan.sourceExtension =
        QLatin1Char('.') + in.clipFileName.mid(in.clipFileName.lastIndexOf(QLatin1Char('.')) + 1);
    plan.audioOption = audioCopyOption(plan.sourceExtension, in.interleaved, in.noAudio,
                                       in.audioFrequencyOption, in.audioBitrateOption, in.volumeOption);
    const int n = qBound(kMinParts, in.count, kMaxParts);
    // Every part holds at least one second of the clip.
    if (in.durationSeconds < n) {
        plan.refusal =
            QStringLiteral("%1 lasts %2: too short to split into %3 parts of at least 1 second each.")
                .arg(in.clipFileName, timeText(in.durationSeconds))
                .arg(n);
        return plan;
    }
    plan.partLength = in.durationSeconds / n;
    const QStringList paths = partPaths(in.saveFolder, in.clipFileName, n, taken);
    for (int k = 1; k <= n; ++k) {
        SplitPart p;
        p.path = paths.at(k - 1);
        p.start = (k - 1) * plan.partLength;
        const bool last = k == n;
        // The last part has no length: it runs to the clip's end, fraction of a second included.
        p.lengthSeconds = last ? in.durationSeconds - p.start : plan.partLength;
        p.lengthText = timeText(p.lengthSeconds);
        // The time range goes after the input for every source type, as the Matroska form has it:
        // with stream copy, a range before the input starts a part at whatever key frame the
        // demuxer finds first (AVI, FLV, MPEG and ASF often seek back to the clip's start), so
        // the parts would overlap by seconds. After the input, each part holds its own range.
        Command c = in.tools.ffmpeg24503Head();
        c.options(QStringLiteral(" -async 1 -i ")).path(in.clipPath);
        c.arg(QStringLiteral("-ss")).arg(QString::number(p.start));
        if (!last)
            c.arg(QStringLiteral("-t")).arg(QString::number(p.lengthSeconds));
        c.options(plan.audioOption).options(QStringLiteral(" -vcodec copy -scodec copy -y ")).path(p.path);
        p.command = c;
        plan.log << c.displayText();
        plan.parts << p;
    }
    plan.splitMessage = QStringLiteral("Output pending... Frame size: ") + in.frameSize +
                        QStringLiteral(", Split Duration: [") + plan.parts.first().lengthText +
                        QLatin1Char(']');
    return plan;
}

RowUpdate plannedRow(const SplitPlan &plan, int k)
{
    RowUpdate r;
    r.runId = kRowBase + k;
    r.remaining = QStringLiteral("-");
    r.progressText = QStringLiteral("-");
    r.keepBar = true;
    r.fullPath = plan.parts.at(k - 1).path;
    r.outputInfo = QStringLiteral("Split file #%1, ").arg(k) + plan.splitMessage;
    r.elapsed = QStringLiteral("-");
    return r;
}

PartStep partStep(const ProgressRecord &record, const SplitPart &part, int k, const QString &frameSizeText,
                  const QString &elapsed)
{
    PartStep s;
    if (record.seconds <= 0 || part.lengthSeconds <= 0)
        return s;
    const qint64 percent = roundHalfEven(double(record.seconds) / double(part.lengthSeconds) * 100.0);
    const qint64 left = part.lengthSeconds - record.seconds;
    s.show = true;
    s.row.runId = kRowBase + k;
    s.row.remaining = timeText(left > 0 ? left : part.lengthSeconds);
    s.row.progressText = percent > 0 ? QString::number(percent) + QLatin1Char('%') : QStringLiteral("0%");
    s.row.keepBar = true;
    s.row.moveBar = true;
    s.row.percent = percent;
    s.row.size = record.size;
    s.row.outputInfo = QStringLiteral("Processing file #%1 Split Duration: [").arg(kRowBase + k) +
                       part.lengthText + QStringLiteral("] Frame size:") + frameSizeText;
    s.row.elapsed = elapsed;
    return s;
}

RowUpdate doneRow(const SplitPart &part, int k, qint64 size, const QString &frameSizeText,
                  const QString &elapsed)
{
    RowUpdate r;
    r.runId = kRowBase + k;
    r.remaining = conv::kDoneWord;
    r.progressText = QStringLiteral("100%");
    r.keepBar = false;
    r.fullPath = part.path;
    r.size = size;
    r.outputInfo = QStringLiteral("Completed file # [") + part.lengthText +
                   QStringLiteral("] - Frame size: ") + frameSizeText +
                   QStringLiteral(" - DoubleClick on the filename to view");
    r.elapsed = elapsed;
    return r;
}

RowUpdate failedRow(const SplitPart &part, int k, const QString &reason, const QString &elapsed)
{
    RowUpdate r;
    r.runId = kRowBase + k;
    r.remaining = conv::kFailedWord;
    r.progressText = QStringLiteral("0%");
    r.keepBar = false;
    r.fullPath = part.path;
    r.outputInfo = reason;
    r.elapsed = elapsed;
    return r;
}

} // namespace qm::split
