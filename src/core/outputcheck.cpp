/*
 * Judges a finished media file against what its source leads one to expect. The commands for
 * ffprobe and ffmpeg are built here and run by the caller, whose captured lines come back to be
 * parsed into StreamFacts and an error count. conversionPromise or joinPromise turns the source's
 * facts into a Promise, and judgeOutput holds the output's facts against it; judgeSoundOutput
 * compares source and output directly. The first broken expectation becomes the verdict's failure
 * and ends the judging, while smaller deviations become notes. Times are in seconds, and an
 * unreadable one parses to -1, so values are tested before they are used.
 */
#include "core/outputcheck.h"

#include "core/timerules.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace qm::check
{

namespace
{

// Takes plain seconds or hours:minutes:seconds, so "00:01:08.5" gives 68.5. A missing field or
// "N/A" gives -1.
double secondsOf(const QString &text)
{
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (ok)
        return d;
    // Matroska's DURATION tag: "00:00:08.023000000".
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    bool okH = false, okM = false, okS = false;
    const double h = parts[0].toDouble(&okH), m = parts[1].toDouble(&okM), s = parts[2].toDouble(&okS);
    return okH && okM && okS ? h * 3600 + m * 60 + s : -1;
}

QString secondsText(double s)
{
    return QString::number(std::round(s * 10) / 10, 'f', 1);
}

} // namespace

Command streamFactsCommand(const QString &ffprobe, const QString &path, bool countPackets)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    c.options(QStringLiteral(" -v error "));
    // Counting makes ffprobe read the whole file, so it is asked for only when wanted; without it
    // parseStreamFacts leaves pictures at -1.
    if (countPackets)
        c.options(QStringLiteral(" -count_packets "));
    // The compact writer prints one line per section, such as "stream|codec_type=video|...".
    // parseStreamFacts looks for these very prefixes and field names, so the two must change
    // together.
    c.options(QStringLiteral(" -show_entries stream=codec_type,start_time,duration,nb_read_packets:stream_tags=DURATION"
                             ":format=duration -of compact "));
    return c.path(path);
}

StreamFacts parseStreamFacts(const QStringList &lines)
{
    StreamFacts f;
    bool videoSeen = false;
    for (const QString &line : lines) {
        const QHash<QString, QString> v = cut::compactFields(line.trimmed());
        // Either kind of line marks the facts as read; read stays unset when the probe printed
        // neither, as for a file it could not open.
        if (line.startsWith(QLatin1String("format|"))) {
            f.read = true;
            f.duration = secondsOf(v.value(QStringLiteral("duration")));
            continue;
        }
        if (!line.startsWith(QLatin1String("stream|")))
            continue;
        f.read = true;
        const QString type = v.value(QStringLiteral("codec_type"));
        const double start = secondsOf(v.value(QStringLiteral("start_time")));
        double seconds = secondsOf(v.value(QStringLiteral("duration")));
        // Some containers give no duration per stream, only this tag.
        if (seconds < 0)
            seconds = secondsOf(v.value(QStringLiteral("tag:DURATION")));
        // Only the first video stream is described; a later one, such as a cover picture, must not
        // replace its count and times.
        if (type == QLatin1String("video") && !videoSeen) {
            videoSeen = true;
            bool ok = false;
            const int n = v.value(QStringLiteral("nb_read_packets")).toInt(&ok);
            f.pictures = ok ? n : -1;
            // An unreadable or negative start becomes 0, so the offset between picture and sound
            // can be computed directly.
            f.videoStart = std::max(0.0, start);
            f.videoSeconds = seconds;
        } else if (type == QLatin1String("audio")) {
            // Every sound track is counted, but the times come from the first alone.
            if (++f.soundTracks == 1) {
                f.audioStart = std::max(0.0, start);
                f.audioSeconds = seconds;
            }
        } else if (type == QLatin1String("subtitle")) {
            ++f.subtitleTracks;
        }
    }
    return f;
}

QString joinSubtitleNote(const QList<StreamFacts> &clips, const StreamFacts &joined)
{
    // Stays silent unless the output was read and holds fewer subtitle tracks than the first clip;
    // the other clips are not looked at.
    if (clips.isEmpty() || !joined.read || clips.first().subtitleTracks <= joined.subtitleTracks)
        return {};
    const int lost = clips.first().subtitleTracks - joined.subtitleTracks;
    return QStringLiteral("subtitles not kept: the joined file holds %1 of the first clip's %2 subtitle tracks")
        .arg(joined.subtitleTracks)
        .arg(lost + joined.subtitleTracks);
}

Command decodeCheckCommand(const QString &ffmpeg, const QString &path, double start, double seconds,
                           bool videoOnly)
{
    Command c(ffmpeg, QStringLiteral("ffmpeg"));
    c.options(QStringLiteral(" -nostdin -hide_banner -v error "));
    // Placed before -i, the seek applies to the input, so ffmpeg need not decode everything before
    // the start.
    if (start > 0)
        c.arg(QStringLiteral("-ss")).arg(QString::number(start, 'f', 3));
    c.arg(QStringLiteral("-i")).path(path);
    if (videoOnly)
        c.options(QStringLiteral(" -map 0:v:0 "));
    c.arg(QStringLiteral("-t")).arg(QString::number(seconds, 'f', 3));
    // The null output decodes without writing a file. With messages limited to errors, what gets
    // printed is what decodeErrorCount counts.
    c.options(QStringLiteral(" -f null - "));
    return c;
}

// Counts lines, so a fault that prints two lines counts twice; callers compare the result with
// zero.
int decodeErrorCount(const QStringList &lines)
{
    int n = 0;
    for (const QString &line : lines) {
        // The null output's own complaints (time stamps it is handed) say nothing of the decoding.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("[null @")))
            continue;
        ++n;
    }
    return n;
}

bool setsFrameRate(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("-r") || a == QLatin1String("-ofps") || a == QLatin1String("-fpsmax"))
            return true;
        // The filter text is the argument after the option, hence the bound on i + 1;
        // "scale=640:-2,fps=25" counts as setting the rate.
        if ((a == QLatin1String("-vf") || a == QLatin1String("-filter:v")) && i + 1 < args.size() &&
            args.at(i + 1).contains(QLatin1String("fps=")))
            return true;
    }
    return false;
}

bool variableRate(const cut::ClipFrames &frames)
{
    QList<double> times;
    for (const cut::VideoPacket &p : frames.packets)
        times << p.pts;
    // Packets may be stored in decoding order, which differs from showing order where pictures
    // refer to later ones, so the times are sorted before steps are measured.
    std::sort(times.begin(), times.end());
    double shortest = 1e9, longest = 0;
    for (qsizetype i = 1; i < times.size(); ++i) {
        const double d = times.at(i) - times.at(i - 1);
        // Equal times would make the shortest step zero and every clip variable.
        if (d <= 0)
            continue;
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
    }
    // The margin of a third absorbs rounded time stamps: with a shortest step of 40 ms, a longest
    // of 53 ms is still constant and 54 ms is variable. With fewer than two distinct times longest
    // stays 0 and the answer is false.
    return longest > 0 && longest > shortest * 4.0 / 3.0;
}

// Expects the extension with its dot, in either case.
bool keepsPictureTimes(const QString &outputExtension)
{
    static const QStringList own = {QStringLiteral(".mp4"), QStringLiteral(".m4v"), QStringLiteral(".mov"),
                                    QStringLiteral(".mkv"), QStringLiteral(".webm"), QStringLiteral(".3gp")};
    return own.contains(outputExtension.toLower());
}

Promise conversionPromise(const cut::ClipFrames &frames, const StreamFacts &source, double from, double to,
                          int seams, bool soundKept, bool countPictures)
{
    Promise p;
    p.seams = seams;
    p.extraAllowed = 1;
    // Falls back to 25 pictures per second when the clip's own step is unknown, since the sync
    // tolerance is built on this value.
    p.frameDuration = frames.frameDuration > 0 ? frames.frameDuration : 0.04;
    p.soundPromised = soundKept && source.soundTracks > 0;
    if (source.hasVideo() && source.soundTracks > 0 && source.videoStart >= 0 && source.audioStart >= 0 &&
        from <= 0) {
        // The clip's own offset; a range cut later starts its sound with its first picture.
        p.syncKnown = true;
        p.sourceOffset = source.videoStart - source.audioStart;
    } else if (source.hasVideo() && p.soundPromised) {
        p.syncKnown = true;
    }
    if (frames.hasVideo()) {
        double last = -1;
        for (const cut::VideoPacket &pk : frames.packets)
            last = std::max(last, pk.pts);
        // The last picture is shown for one more step: at 0.04 s a last time of 9.96 gives an end
        // of 10.0. The largest time is searched for because the last packet need not be the last
        // picture.
        p.realEnd = last + p.frameDuration;
        p.statedEnd = source.duration;
        // judgeOutput fails an output whose pictures were not counted once a number is promised,
        // so the output must then be probed with countPackets.
        if (countPictures)
            p.pictures = frames.picturesIn(from, to);
    }
    // The clip's sound may itself end before its picture: the output is not asked for more.
    if (source.videoSeconds > 0 && source.audioSeconds > 0 && (to < 0 || to >= source.duration - 0.5))
        p.soundGap = std::max(0.0, (source.videoStart + source.videoSeconds) - (source.audioStart + source.audioSeconds));
    return p;
}

Promise joinPromise(const QList<StreamFacts> &clips)
{
    Promise p;
    if (clips.isEmpty())
        return p;
    p.seams = int(clips.size()) - 1;
    int pictures = 0;
    bool counted = true;
    for (const StreamFacts &c : clips) {
        // One clip without a count makes the sum useless, so the promise then says -1 and the
        // picture check is skipped.
        counted = counted && c.pictures >= 0;
        pictures += std::max(0, c.pictures);
    }
    // The joined file begins like the first clip and ends like the last: the first decides sound
    // and sync, the last how far the sound may end before the picture.
    const StreamFacts &first = clips.first(), &last = clips.last();
    p.pictures = counted && first.hasVideo() ? pictures : -1;
    p.soundPromised = first.soundTracks > 0;
    if (first.hasVideo() && first.soundTracks > 0 && first.videoStart >= 0 && first.audioStart >= 0) {
        p.syncKnown = true;
        p.sourceOffset = first.videoStart - first.audioStart;
    }
    // A mean step: 10 s holding 250 pictures gives 0.04.
    if (first.videoSeconds > 0 && first.pictures > 0)
        p.frameDuration = first.videoSeconds / first.pictures;
    if (last.videoSeconds > 0 && last.audioSeconds > 0)
        p.soundGap = std::max(0.0, (last.videoStart + last.videoSeconds) - (last.audioStart + last.audioSeconds));
    return p;
}

QString clipEndsNote(double realEnd, double statedEnd)
{
    return QStringLiteral("the clip ends at %1 s of %2").arg(secondsText(realEnd), secondsText(statedEnd));
}

Verdict judgeOutput(const Promise &p, const StreamFacts &out, int decodeErrors)
{
    Verdict v;
    // Tested first, because an output without a readable duration gives the later comparisons
    // nothing to rest on.
    if (!out.read || out.duration <= 0) {
        v.failure = QStringLiteral("The output's duration cannot be read: the file is not whole");
        return v;
    }
    // Each seam may cost or add one picture. Three clips of 250 have two seams, so 748 of the 750
    // still pass. The upper limit also adds extraAllowed, and a negative extraAllowed switches
    // that limit off.
    if (p.pictures >= 0) {
        if (out.pictures < 0)
            v.failure = QStringLiteral("The output's pictures could not be counted (%1 expected)").arg(p.pictures);
        else if (out.pictures < p.pictures - p.seams)
            v.failure = QStringLiteral("The output holds %1 of the range's %2 pictures").arg(out.pictures).arg(p.pictures);
        else if (p.extraAllowed >= 0 && out.pictures > p.pictures + p.extraAllowed + p.seams)
            v.failure = QStringLiteral("The output holds %1 pictures for the range's %2: it starts before the mark "
                                       "or repeats pictures")
                            .arg(out.pictures)
                            .arg(p.pictures);
        if (!v.failure.isEmpty())
            return v;
    }
    if (decodeErrors > 0) {
        v.failure = QStringLiteral("The output does not play cleanly: %1 decode errors in its first and last second")
                        .arg(decodeErrors);
        return v;
    }
    if (p.soundPromised && out.soundTracks == 0) {
        v.failure = QStringLiteral("The output has no sound though the clip has");
        return v;
    }
    const bool both = out.hasVideo() && out.soundTracks > 0;
    if (both && out.videoSeconds > 0 && out.audioSeconds > 0) {
        // The gap the source already had is taken off: picture ending at 10.0, sound at 9.2 and a
        // gap of 0.5 leave 0.3 s missing.
        const double short_ = (out.videoStart + out.videoSeconds) - (out.audioStart + out.audioSeconds) - p.soundGap;
        if (short_ > kSoundShortTolerance) {
            v.failure = QStringLiteral("The sound ends %1 s before the picture").arg(secondsText(short_));
            return v;
        }
    }
    if (both && p.syncKnown) {
        // Only the difference between the two starts counts, so a shift common to both tracks
        // cancels out. Positive means the picture comes later against the sound than it did in the
        // clip.
        const double off = (out.videoStart - out.audioStart) - p.sourceOffset;
        const int ms = int(std::lround(off * 1000));
        if (std::abs(off) > kSyncFailure) {
            v.failure = QStringLiteral("The picture starts %1 ms %2 the sound").arg(std::abs(ms)).arg(
                off > 0 ? QStringLiteral("after") : QStringLiteral("before"));
            return v;
        }
        // Reached only below the failure limit. Half a picture's duration plus 1 ms for rounding
        // passes without a note, which is 21 ms at 0.04 s per picture.
        if (std::abs(off) > p.frameDuration / 2 + 0.001)
            v.notes << QStringLiteral("the picture starts %1 ms %2 against the sound than in the clip")
                           .arg(std::abs(ms))
                           .arg(off > 0 ? QStringLiteral("later") : QStringLiteral("earlier"));
    }
    // Concerns the source, not the output: its last picture ends over a second before the duration
    // its container states. This gives a note and no failure.
    if (p.realEnd > 0 && p.statedEnd > 0 && p.realEnd < p.statedEnd - 1.0)
        v.notes << clipEndsNote(p.realEnd, p.statedEnd);
    return v;
}

Verdict judgeSoundOutput(const StreamFacts &source, double from, double to, const StreamFacts &out, int decodeErrors)
{
    Verdict v;
    if (!out.read || out.duration <= 0) {
        v.failure = QStringLiteral("The output's duration cannot be read: the file is not whole");
    } else if (out.soundTracks == 0) {
        v.failure = QStringLiteral("The output holds no sound");
    } else if (decodeErrors > 0) {
        v.failure = QStringLiteral("The output does not play cleanly: %1 decode errors in its first and last second")
                        .arg(decodeErrors);
    }
    if (!v.failure.isEmpty())
        return v;
    // The sound track's own length is preferred, as the container's may be that of a longer
    // picture.
    const double sourceSeconds = source.audioSeconds > 0 ? source.audioSeconds : source.duration;
    // With the source's length unknown there is nothing to compare, and the verdict stays without
    // a failure.
    if (sourceSeconds <= 0)
        return v;
    const double sourceEnd = std::max(0.0, source.audioStart) + sourceSeconds;
    // A negative end means up to the end of the sound. For sound that ends at 60 s, a range from
    // 50 to 70 s expects 10 s.
    const double expected = (to < 0 ? sourceEnd : std::min(to, sourceEnd)) - std::max(0.0, from);
    const double held = out.audioSeconds > 0 ? out.audioSeconds : out.duration;
    // A range that starts after the sound has ended expects nothing, so its length is not judged.
    if (expected > 0 && held < expected - kSoundShortTolerance)
        v.failure = QStringLiteral("The output holds %1 s of the %2 s of sound").arg(secondsText(held), secondsText(expected));
    return v;
}

} // namespace qm::check
