#include "core/splitplan.h"

#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/textrules.h"
#include "core/timerules.h"
#include "core/timewindow.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace qm::split
{

// The order of the tests decides: no sound wins over every format. The patterns are unanchored, so
// the extension matches with or without its dot. A Matroska clip that is not interleaved falls
// through to the plain copy. The results carry their own blanks because they are joined into a
// command text.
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
    // Only the last dot counts: "a.b.avi" splits into "a.b" and ".avi". A name without a dot keeps
    // an empty extension.
    const int dot = clipFileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? clipFileName : clipFileName.left(dot);
    const QString ext = dot < 0 ? QString() : clipFileName.mid(dot);
    // Round 0 tries the plain name, later rounds add "01", "02" and so on. The loop ends only when
    // one round finds every path free, so taken must answer false at some point.
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? stem : stem + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QStringList paths;
        bool free = true;
        for (int k = 1; k <= count; ++k) {
            paths << saveFolder + name + QStringLiteral(".%1").arg(k, 2, 10, QLatin1Char('0')) + ext;
            // After the first taken path the callback is not asked again in this round; the rest
            // of the list is built but dropped.
            free = free && !taken(paths.last());
        }
        if (free)
            return paths;
    }
}

namespace
{

// Part starts at the key frames nearest to the equal shares, each after the one before and
// leaving one key frame for every later part. Empty when there are too few key frames.
QList<double> keyFrameStarts(QList<double> keys, int n, double share)
{
    std::sort(keys.begin(), keys.end());
    // unique removes only neighbours, hence the sort before it. A repeated time left in could give
    // two parts the same start.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() < n)
        return {};
    QList<double> starts{keys.first()};
    int last = 0;
    for (int k = 1; k < n; ++k) {
        int best = last + 1;
        // The upper bound keeps n - k key frames back for the parts still to come. With keys 0, 1,
        // 2 and three parts of a 12 second clip, part 2 aims at 4 but may look no further than
        // index 1, so it takes 1 and leaves 2 for part 3. On a tie the earlier key frame stays.
        for (int j = last + 1; j <= keys.size() - (n - k); ++j)
            if (std::abs(keys.at(j) - k * share) < std::abs(keys.at(best) - k * share))
                best = j;
        starts << keys.at(best);
        last = best;
    }
    return starts;
}

// Every part keeps the clip's subtitles (from the reading bounded by its range), facts and its own
// chapters.
carry::CarryPlan carryParts(const SplitInputs &in, const QString &ending, const cut::CutSpec &spec, SplitPart &p)
{
    const double clipEnd = double(in.durationSeconds);
    const carry::CarryPlan kept = carry::carryIntoCut(
        p.cut, in.clipPath, carry::cutCarry(in.carried, clipEnd, ending, p.cut.start, spec.end, spec.workStem));
    if (p.fallback)
        carry::carryIntoCut(*p.fallback, in.clipPath,
                            carry::cutCarry(in.carried, clipEnd, ending, p.fallback->start, spec.end, spec.workStem));
    return kept;
}

// The parts of one split are joined again by users: each part's H.264 or HEVC pictures carry their
// parameter sets in front of every key frame. A part cut frame-exact ends with pictures re-encoded
// with parameter sets of their own, which stay in force in a joined file until the stream names
// others; a part copied from the clip names them only in its file's header, which a join does not
// repeat, and every picture after the seam was decoded with the re-encoded part's sets.
QString parameterSetsInBand(const cut::ClipFrames &f)
{
    if (f.codec == QLatin1String("h264"))
        return QStringLiteral(" -bsf:v h264_mp4toannexb ");
    if (f.codec == QLatin1String("hevc"))
        return QStringLiteral(" -bsf:v hevc_mp4toannexb ");
    return QStringLiteral(" ");
}

// How far past the next part's start a part's pictures are read: its last packets in decode
// order are shown up to a few pictures later.
constexpr double kPictureReadMargin = 2.0;

// Parts of a clip whose key frames open with pictures shown before them (an open group of pictures,
// as MPEG-2 cameras and MPEG-4 ASP encoders write): such pictures come after their key frame in the
// stream and need it to be decoded. Cut at the key frame's place in the stream, every packet goes to
// exactly one part (a part that ended where the next key frame is shown would hold that key frame
// and those pictures as well, and the next part again), and the parts joined give back the clip's
// stream. A part's time line, its sound included, then starts where its first packets are shown:
// with the pictures before its key frame, which decoders drop there (their references are in the
// previous part) and show again once the parts are joined.
struct StreamPart {
    int first = 0;     // index of its key frame, in decode order
    int packets = 0;   // packets up to the next part's key frame
    double origin = 0; // where its time line (pictures and sound) starts in the clip's
};

// An AVI keeps no presentation times: a part's time line starts with its first packet's place in
// the stream (one picture per packet). Elsewhere it starts just before the earliest picture shown.
QList<StreamPart> streamParts(const cut::ClipFrames &f, const QList<double> &keyStarts, bool avi)
{
    const double eps = f.frameDuration / 2;
    QList<int> firsts;
    for (const double t : keyStarts) {
        int at = -1;
        for (int i = 0; i < f.packets.size() && at < 0; ++i)
            if (f.packets.at(i).key && std::abs(f.packets.at(i).pts - t) < eps)
                at = i;
        if (at < 0 || (!firsts.isEmpty() && at <= firsts.last()))
            return {};
        firsts << at;
    }
    QList<StreamPart> parts;
    for (int k = 0; k < firsts.size(); ++k) {
        StreamPart p;
        p.first = firsts.at(k);
        const int end = k + 1 < firsts.size() ? firsts.at(k + 1) : int(f.packets.size());
        p.packets = end - p.first;
        double earliest = f.packets.at(p.first).pts;
        for (int i = p.first; i < end; ++i)
            earliest = std::min(earliest, f.packets.at(i).pts);
        p.origin = avi ? (p.first - firsts.first()) * f.frameDuration : earliest - eps;
        parts << p;
    }
    return parts;
}

// The stream copy of one such part: the video from its key frame for its packets (a seek to the
// part's origin lands on the key frame and drops every packet shown earlier), the sound from a
// second reading of the clip from the same origin up to the next part's. The packets are counted
// by a filter that drops the rest, not by "-frames:v": ffmpeg ends every stream of an output when
// one of them reaches its count, and the sound, read a little behind the pictures, lost its last
// frames (about 50 ms a part). Joined end to end, as an AVI's sound is, the parts' sound then came
// that much earlier at every seam; now the parts hold every sound frame of the clip once.
// The pictures are read no further than a little past the next part's start.
cut::CutJob streamPartCut(const cut::CutSpec &spec, const StreamPart &part, const StreamPart *next,
                          const cut::ClipFrames &f, bool firstOfClip)
{
    cut::CutJob job;
    job.kind = cut::CutKind::KeyFrame;
    // Shown first: its key frame (decoders drop the pictures before it, which refer to the previous
    // part), at its own time against the sound.
    job.start = f.packets.at(part.first).pts;
    job.end = next ? f.packets.at(next->first).pts : -1;
    job.pictures = part.packets;
    Command c = spec.head;
    c.options(QStringLiteral(" -fflags +genpts ")).options(spec.inputOptions);
    if (!firstOfClip)
        c.arg(QStringLiteral("-ss")).arg(windowSecondsText(part.origin));
    if (next)
        c.arg(QStringLiteral("-t"))
            .arg(windowSecondsText(next->origin - (firstOfClip ? 0 : part.origin) + kPictureReadMargin));
    c.arg(QStringLiteral("-i")).path(spec.clipPath);
    if (next) {
        c.options(QStringLiteral(" -fflags +genpts "));
        if (!firstOfClip)
            c.arg(QStringLiteral("-ss")).arg(windowSecondsText(part.origin));
        c.arg(QStringLiteral("-t")).arg(windowSecondsText(next->origin - (firstOfClip ? 0 : part.origin)));
        c.arg(QStringLiteral("-i")).path(spec.clipPath);
    }
    c.options(next ? QStringLiteral(" -map 0:v:0 -map 1:a? ") : QStringLiteral(" -map 0:v:0 -map 0:a? "));
    if (spec.trailOptions.contains(QLatin1String("-scodec copy")))
        c.options(QStringLiteral(" -map 0:s? "));
    if (next)
        c.arg(QStringLiteral("-bsf:v")).arg(QStringLiteral("noise=drop=gte(n\\,%1)").arg(part.packets));
    c.options(QStringLiteral(" -copypriorss 0 "));
    c.options(spec.audioOption).options(QStringLiteral(" -vcodec copy ")).options(spec.trailOptions).path(spec.outputPath);
    job.steps << cut::CutStep{c, {}, {}};
    return job;
}

} // namespace

QString clockText(double seconds)
{
    // Rounding to whole milliseconds comes before the split into seconds and rest, so 59.9996
    // becomes "00:01:00.000" and the rest never reaches 1000. Negative times count as 0.
    const qint64 ms = std::llround(std::max(0.0, seconds) * 1000.0);
    return timeText(ms / 1000) + QStringLiteral(".%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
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
    const double share = double(in.durationSeconds) / n;
    const cut::ClipFrames &f = in.frames;

    // Where the parts start: equal shares where the clip allows an exact cut, else key frames.
    QList<double> starts;
    QString why = cut::kNoExactFormat;
    if (f.hasVideo()) {
        const QList<double> keys = f.keyTimes();
        const int keyCount = int(QSet<double>(keys.begin(), keys.end()).size());
        if (keyCount < n) {
            plan.refusal = QStringLiteral("%1 has %2 key frame(s): too few to split into %3 parts without "
                                          "re-encoding.")
                               .arg(in.clipFileName)
                               .arg(keyCount)
                               .arg(n);
            return plan;
        }
        // Every part's cut must hold: an open group's exact cut may fall back to its key frame.
        plan.exact = cut::exactCutPossible(plan.sourceExtension, f, &why) && !f.openGop();
        if (why.isEmpty())
            why = f.openGop() ? cut::kOpenGop : cut::kNoExactFormat;
        if (plan.exact && !in.keyFramesBecause.isEmpty()) {
            plan.exact = false;
            why = in.keyFramesBecause;
        }
        if (plan.exact)
            for (int k = 0; k < n; ++k)
                starts << f.firstPictureFrom(k * share);
        else
            starts = keyFrameStarts(keys, n, share);
    } else {
        for (int k = 0; k < n; ++k)
            starts << double(k * plan.partLength);
    }

    // Cut at key frames of an open group of pictures: by their places in the stream.
    QList<StreamPart> stream;
    // (H.264 and HEVC clips are cut frame-exact where they allow it, and on key frames otherwise.)
    if (!plan.exact && f.hasVideo() && f.openGop() && in.rotation % 360 == 0 && f.codec != QLatin1String("h264") &&
        f.codec != QLatin1String("hevc"))
        stream = streamParts(f, starts, plan.sourceExtension.compare(QLatin1String(".avi"), Qt::CaseInsensitive) == 0);

    const QStringList paths = partPaths(in.saveFolder, in.clipFileName, n, taken);
    for (int k = 1; k <= n; ++k) {
        SplitPart p;
        p.path = paths.at(k - 1);
        const bool last = k == n;
        cut::CutSpec spec;
        spec.head = in.tools.ffmpeg24503Head();
        spec.clipPath = in.clipPath;
        spec.outputPath = p.path;
        spec.sourceExtension = plan.sourceExtension;
        spec.inputOptions = QStringLiteral(" -async 1 ");
        spec.audioOption = plan.audioOption;
        spec.trailOptions = parameterSetsInBand(f) + carry::cutTrail(QStringLiteral(" -scodec copy -y "), in.carried);
        spec.start = starts.at(k - 1);
        spec.end = last ? -1 : starts.at(k);
        spec.exact = plan.exact;
        spec.workStem = in.workFolder + QStringLiteral(".qmcut%1-").arg(kRowBase + k);
        spec.rotation = in.rotation;
        spec.mkvmerge = in.tools.mkvmerge();
        if (!stream.isEmpty()) {
            p.cut = streamPartCut(spec, stream.at(k - 1), last ? nullptr : &stream.at(k), f, k == 1);
        } else {
            p.cut = cut::planCut(f, spec);
        }
        if (p.cut.kind == cut::CutKind::Exact)
            p.fallback = cut::planKeyFrameCut(f, spec, cut::kNoCleanJoin);
        p.carried = carryParts(in, plan.sourceExtension, spec, p);
        p.start = p.cut.start;
        // The last part has no length: it runs to the clip's end, fraction of a second included.
        const double end = last ? double(in.durationSeconds) : starts.at(k);
        p.lengthSeconds = std::max<qint64>(last ? 1 : 0, std::llround(end - p.start));
        p.lengthText = timeText(p.lengthSeconds);
        p.note = p.cut.note;
        // Moved: not on the picture of its share (part 1 on the clip's first picture, which an AVI's
        // generated times put one picture after 0).
        if (p.note.isEmpty() && f.hasVideo() &&
            std::abs(p.start - f.firstPictureFrom((k - 1) * share)) >= f.frameDuration)
            p.note = cut::keyFrameNote(p.start, why);
        for (const cut::CutStep &step : p.cut.steps)
            plan.log << step.command.displayText();
        plan.parts << p;
    }
    plan.splitMessage = QStringLiteral("Output pending... Frame size: ") + in.frameSize +
                        QStringLiteral(", Split Duration: [") + plan.parts.first().lengthText +
                        QLatin1Char(']');
    return plan;
}

// k runs from 1 to the number of parts.
RowUpdate plannedRow(const SplitPlan &plan, int k)
{
    RowUpdate r;
    r.runId = kRowBase + k;
    r.remaining = QStringLiteral("-");
    r.progressText = QStringLiteral("-");
    r.keepBar = true;
    const SplitPart &p = plan.parts.at(k - 1);
    r.fullPath = p.path;
    r.outputInfo = QStringLiteral("Split file #%1, ").arg(k) + plan.splitMessage;
    // Part 1 without a note starts where expected, so its start is left out.
    if (k > 1 || !p.note.isEmpty())
        r.outputInfo += QStringLiteral(", Starts at ") + clockText(p.start) + QStringLiteral(" [") +
                        p.lengthText + QLatin1Char(']');
    if (!p.note.isEmpty())
        r.outputInfo += QStringLiteral(" - ") + p.note;
    r.elapsed = QStringLiteral("-");
    return r;
}

PartStep partStep(const ProgressRecord &record, const SplitPart &part, int k, const QString &frameSizeText,
                  const QString &elapsed)
{
    PartStep s;
    // Also keeps the division below from meeting a length of 0.
    if (record.seconds <= 0 || part.lengthSeconds <= 0)
        return s;
    // 30 seconds done of 120 give 25%, with 90 seconds left, shown as "00:01:30".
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
    // The number shown is the row ID, so part 1 reads "#201".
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
    // The note is repeated here because this text replaces the planned row's, and the reason for a
    // moved start would be lost.
    if (!part.note.isEmpty())
        r.outputInfo += QStringLiteral(" - ") + part.note;
    r.elapsed = elapsed;
    return r;
}

// The reason takes the whole info text, and the path stays so the row still tells which part
// failed.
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
