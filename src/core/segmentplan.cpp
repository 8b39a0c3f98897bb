/*
 * Cuts a run into time segments and builds the command lines that encode them, join them and put
 * the sound beside the joined pictures. Planned segments carry whole-second starts and lengths;
 * alignment may then replace these with millisecond texts, which the segment command prefers over
 * the whole-second length. The segments are joined by a tool picked from the output extension.
 * Where the sound is encoded once for the run, the segments hold pictures alone and a last ffmpeg
 * command adds the sound, from the clip or from a sound file made beforehand.
 */
#include "core/segmentplan.h"

#include "core/carryrules.h"
#include "core/textrules.h"
#include "core/timewindow.h"

#include <algorithm>
#include <cmath>

namespace qm
{

// Works in integers, comparing twice the remainder with the count so that no half is lost to
// floating point. 100 s in 6 gives 16 rest 4, and 8 > 6 makes it 17; 5 s in 2 is a tie and stays
// at the even 2, while 7 s in 2 goes up to 4. A count of zero or less gives 0.
qint64 segmentLength(qint64 durationSeconds, int count)
{
    if (count <= 0)
        return 0;
    const qint64 whole = durationSeconds / count;
    const qint64 rest = durationSeconds % count;
    if (2 * rest > count)
        return whole + 1;
    if (2 * rest == count)
        return whole % 2 == 0 ? whole : whole + 1;
    return whole;
}

QList<Segment> planSegments(qint64 durationSeconds, int count, bool partial, const QString &startText,
                            qint64 startSeconds)
{
    QList<Segment> segments;
    if (count < 1)
        return segments;
    const qint64 length = segmentLength(durationSeconds, count);
    // The last segment absorbs the rounding of the others, so the lengths add up to the duration:
    // 100 s in 6 is five times 17 and then 15.
    const qint64 lastLength = durationSeconds - length * (count - 1);
    for (int k = 1; k <= count; ++k) {
        Segment s;
        s.length = length;
        // For a partial run of 100 s from second 20 in three, the first segment keeps the start
        // mark's text, the next ones start at "53" and "86", and the lengths are 33, 33 and 34.
        if (partial)
            s.startText = k == 1 ? startText : QString::number(startSeconds + length * (k - 1));
        else
            s.startText = QString::number(length * (k - 1));
        if (k == count)
            s.length = partial ? lastLength : lastLength + 50;
        segments << s;
    }
    return segments;
}

namespace
{

// The most sound before the first picture that the first segment may lose at its end.
constexpr qint64 kMaxLeadMs = 100;

// Milliseconds as "-ss"/"-t" seconds: "28.02", "56".
QString millisecondsText(qint64 ms)
{
    return windowSecondsText(double(ms) / 1000.0);
}

} // namespace

// Works in whole milliseconds on two lists, where each seek lands and where its first picture is,
// and changes a copy only after all starts have passed the checks, so a refusal part way returns
// the plan untouched. Example: segments of 28 s at 0 and 28, with pictures at 0 and 28.02, become
// a first length of 28.019 and a second segment from 28.019 for 27.981.
QList<Segment> alignSegmentsToPictures(const QList<Segment> &segments,
                                       const std::function<double(double)> &pictureAt)
{
    const qsizetype n = segments.size();
    if (n < 2 || !pictureAt)
        return segments;
    // Nominal starts (whole seconds after the first segment) and the end of the last one.
    QList<qint64> nominal;
    // The first start is left out because it may be a start mark that is no plain number; its
    // value is worked out below from the second start less the first length.
    for (qsizetype k = 1; k < n; ++k) {
        bool ok = false;
        const qint64 start = segments.at(k).startText.toLongLong(&ok);
        if (!ok)
            return segments;
        nominal << start;
    }
    const qint64 endMs = (nominal.last() + segments.last().length) * 1000;
    const qint64 firstMs = (nominal.first() - segments.first().length) * 1000;
    // Where each segment's picture starts (ms, rounded up) and where its seek lands (ms).
    const auto ceilMs = [](double t) { return qint64(std::ceil(t * 1000.0 - 1e-6)); };
    QList<qint64> seekMs{firstMs};
    QList<qint64> pictureMs{std::max(firstMs, ceilMs(pictureAt(double(firstMs) / 1000.0)))};
    // The first segment's sound before its first picture is cut from its end (a segment's length
    // counts from its first picture): keep that to less than a few pictures.
    if (pictureMs.first() - firstMs > kMaxLeadMs)
        return segments;
    for (const qint64 start : nominal) {
        const double picture = pictureAt(double(start));
        // Half a millisecond before the picture, down to the millisecond: the seek keeps it.
        const qint64 ms =
            picture > double(start) ? qint64(std::floor((picture - 0.0005) * 1000.0 + 1e-6)) : start * 1000;
        // A start must lie after the previous segment's first picture and before the end of the
        // run, or a length would come out as zero or negative. This happens when two starts find
        // the same picture.
        if (ms <= pictureMs.last() || ms >= endMs)
            return segments;
        // Stepping back from a picture less than half a millisecond after the start would land
        // before the nominal start; the larger value prevents that.
        seekMs << std::max(ms, start * 1000);
        pictureMs << std::max(seekMs.last(), ceilMs(picture));
    }
    QList<Segment> aligned = segments;
    for (qsizetype k = 0; k < n; ++k) {
        Segment &s = aligned[k];
        if (k > 0)
            s.startText = millisecondsText(seekMs.at(k));
        // The pictures end just before the next segment's first one.
        const qint64 lengthMs = k + 1 < n ? seekMs.at(k + 1) - pictureMs.at(k) : endMs - seekMs.at(k);
        // The text stays empty when the whole seconds still hold; the length field itself keeps
        // its planned value either way.
        if (lengthMs != s.length * 1000)
            s.lengthText = millisecondsText(lengthMs);
    }
    return aligned;
}

QString segmentPath(const QString &extraToolFolder, const QString &clipFileName, int k,
                    const QString &outputExtension)
{
    // A name whose only dot comes first counts as having no extension and is kept whole. The
    // folder is put in front as it is, so it must end with its separator. "clip.avi" with k = 3
    // and ".mkv" gives "clip.03.mkv".
    const int dot = clipFileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? clipFileName.left(dot) : clipFileName;
    return extraToolFolder + base + QStringLiteral(".%1").arg(k, 2, 10, QLatin1Char('0')) + outputExtension;
}

Command segmentCommand(const ToolPaths &tools, const Segment &segment, const QString &clipPath,
                       const QString &conversionOptions, const QString &segmentFile, int encoderThreads)
{
    Command c = tools.ffmpegThreadsHead();
    const QString lengthText = segment.lengthText.isEmpty() ? QString::number(segment.length) : segment.lengthText;
    const std::optional<double> start = windowSeconds(segment.startText);
    const std::optional<double> length = windowSeconds(lengthText);
    // The timestamp window needs both values as numbers; if either cannot be read, the texts go
    // into the plain "-ss" and "-t" form unchanged.
    if (start && length && seeksByTimestamps(clipPath)) {
        addWindowedInput(c, TimeWindow{*start, *length}, QStringLiteral(" -async 1 "), clipPath);
    } else {
        c.options(QStringLiteral(" -ss ")).arg(segment.startText);
        c.options(QStringLiteral(" -t ")).arg(lengthText);
        c.options(QStringLiteral(" -async 1 -i ")).path(clipPath);
    }
    c.options(carry::forSegment(conversionOptions));
    // Segments run side by side: each encoder takes its share of the cores instead of all of them
    // fighting over every core.
    if (encoderThreads > 0)
        c.unshown(QStringLiteral("-threads ") + QString::number(encoderThreads));
    c.options(QStringLiteral(" -y ")).path(segmentFile);
    return c;
}

QString segmentPictureOptions(const QString &conversionOptions)
{
    return conversionOptions + QStringLiteral(" -an ");
}

bool soundEncodedApart(const QString &clipPath, const QString &startText)
{
    const std::optional<double> start = windowSeconds(startText);
    // The length does not matter to this question, so -1 stands for an open end. An unreadable
    // start answers false.
    return start && seeksByTimestamps(clipPath) && windowCutAfterInput(TimeWindow{*start, -1}) > 0;
}

namespace
{

// The clip as the sound's input: its window in the form its container needs, or all of it.
void addSoundInput(Command &c, const QString &clipPath, const QString &startText, const QString &lengthText)
{
    const std::optional<double> start = windowSeconds(startText);
    // An empty length means up to the clip's end and becomes -1, which differs from a length that
    // cannot be read: that one has no value and leads to the plain form below.
    const std::optional<double> length = lengthText.isEmpty() ? std::optional<double>(-1) : windowSeconds(lengthText);
    if (start && length && seeksByTimestamps(clipPath)) {
        addWindowedInput(c, TimeWindow{*start, *length}, QStringLiteral(" -async 1 "), clipPath);
        return;
    }
    if (start && *start > 0)
        c.arg(QStringLiteral("-ss")).arg(startText);
    if (!lengthText.isEmpty())
        c.arg(QStringLiteral("-t")).arg(lengthText);
    c.options(QStringLiteral(" -async 1 -i ")).path(clipPath);
}

} // namespace

// The window goes in before the clip, and "-vn" keeps the clip's pictures out of the sound file.
Command soundEncodeCommand(const ToolPaths &tools, const QString &clipPath, const QString &startText,
                           const QString &lengthText, const QString &soundOptions, const QString &soundMaps,
                           const QString &soundFile)
{
    Command c = tools.ffmpegThreadsHead();
    addSoundInput(c, clipPath, startText, lengthText);
    c.options(soundMaps).options(QStringLiteral(" -vn ")).options(soundOptions);
    c.options(QStringLiteral(" -y ")).path(soundFile);
    return c;
}

// The joined pictures are input 0 and the sound's source is input 1, an order the maps rely on.
// With a sound file both streams are copied, and the window, sound options and sound maps go
// unused.
Command soundMuxCommand(const ToolPaths &tools, const QString &joinedPictures, const QString &clipPath,
                        const QString &startText, const QString &lengthText, const QString &soundOptions,
                        const QString &soundMaps, const QString &outputPath, double pictureOffset,
                        const QString &soundFile, const QString &pictureCopyOptions)
{
    Command c = tools.ffmpegThreadsHead();
    const bool avi = outputPath.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive);
    // ffmpeg applies "-itsoffset" to the input that follows, so it must stand before the pictures'
    // "-i". Offsets under half a millisecond would round to zero and are left out.
    if (pictureOffset >= 0.0005 && !avi)
        c.arg(QStringLiteral("-itsoffset")).arg(windowSecondsText(pictureOffset));
    c.arg(QStringLiteral("-i")).path(joinedPictures);
    if (!soundFile.isEmpty()) {
        c.arg(QStringLiteral("-i")).path(soundFile);
        c.options(QStringLiteral(" -map 0:v:0 -map 1:a -vcodec copy "))
            .options(pictureCopyOptions)
            .options(QStringLiteral(" -acodec copy -y "))
            .path(outputPath);
        return c;
    }
    // Added after the pictures, so that "-ss" and "-t" as input options limit the clip and leave
    // the joined pictures whole.
    addSoundInput(c, clipPath, startText, lengthText);
    c.options(QStringLiteral(" -map 0:v:0 ")).options(soundMaps).options(QStringLiteral(" -vcodec copy "));
    c.options(pictureCopyOptions);
    // The pictures keep the decode times they were joined with: moved to start at zero beside the
    // sound, an AVI's pictures with B-frames open with a gap of one picture.
    if (avi)
        c.options(QStringLiteral(" -avoid_negative_ts disabled "));
    c.options(soundOptions).options(QStringLiteral(" -y ")).path(outputPath);
    return c;
}

// FLV output takes the Matroska detour too, not just MPEG. Segments that carry their own sound
// keep the output's extension.
QString picturesExtension(const QString &outputExtension, bool pictureOnly)
{
    return pictureOnly && patternMatch(QStringLiteral("(?i).mpg|.mpeg|.flv"), outputExtension) ? QStringLiteral(".mkv")
                                                                                           : outputExtension;
}

QString soundApartExtension(const QString &soundOptions)
{
    const QStringList words = soundOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The last "-acodec" counts. Without one, the index of -1 plus 1 picks the first word, which
    // is why both tests below also ask whether the option is there.
    const QString codec = words.value(words.lastIndexOf(QStringLiteral("-acodec")) + 1);
    if (words.contains(QStringLiteral("-acodec")) && (codec == QLatin1String("libmp3lame") || codec == QLatin1String("mp3")))
        return QStringLiteral(".mp3");
    if (words.contains(QStringLiteral("-acodec")) && codec == QLatin1String("aac"))
        return QStringLiteral(".m4a");
    return QStringLiteral(".mkv");
}

QString startCodeFilter(const QString &videoEncoder)
{
    if (videoEncoder == QLatin1String("libx264"))
        return QStringLiteral(" -bsf:v h264_mp4toannexb ");
    if (videoEncoder == QLatin1String("libx265"))
        return QStringLiteral(" -bsf:v hevc_mp4toannexb ");
    return QStringLiteral(" ");
}

int segmentEncoderThreads(int cores, int segments)
{
    // 8 cores for 3 segments give 2 threads each; 4 cores for 6 would give 0 and are raised to 1,
    // since segmentCommand takes 0 as no thread option at all.
    return segments < 1 ? 1 : std::max(1, cores / segments);
}

QString coreUseMessage(int count, int coreCount)
{
    if (count < coreCount)
        return QStringLiteral("Encoding using up to %1 of %2 cores").arg(count).arg(coreCount);
    if (count == coreCount)
        return QStringLiteral("Encoding using all %1 cores !").arg(count);
    return QStringLiteral("Simulates %1 cpu core run over a %2 cpu core system !").arg(count).arg(coreCount);
}

int audioCodecDelayMs(const QString &conversionOptions, int sampleRate)
{
    const QStringList words = conversionOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.contains(QStringLiteral("-an")))
        return 0;
    const qsizetype codecAt = words.indexOf(QStringLiteral("-acodec"));
    const QString codec = codecAt >= 0 ? words.value(codecAt + 1) : QString();
    int samples = 0;
    if (codec == QLatin1String("aac") || codec == QLatin1String("libfaac"))
        samples = 1024;
    else if (codec == QLatin1String("libmp3lame") || codec == QLatin1String("mp3"))
        samples = 1105;
    else if (codec == QLatin1String("ac3"))
        samples = 256;
    const qsizetype rateAt = words.lastIndexOf(QStringLiteral("-ar"));
    bool ok = false;
    const int rate = rateAt >= 0 ? words.value(rateAt + 1).toInt(&ok) : 0;
    // A missing, unreadable or non-positive "-ar" value falls back to the clip's rate.
    const int hz = ok && rate > 0 ? rate : sampleRate;
    if (samples == 0 || hz <= 0)
        return 0;
    // Adding half the rate rounds to the nearest millisecond: 1105 samples at 48000 Hz are 23.02
    // ms and give 23.
    return int((qint64(samples) * 1000 + hz / 2) / hz);
}

Command segmentJoinCommand(const ToolPaths &tools, const QString &outputExtension,
                           const QStringList &segments, const QString &outputPath, bool noAudio,
                           const QString &addSoundFile, int audioDelayMs, int soundTracks)
{
    if (segments.size() < 2 || segments.size() > kMaxJoinedSegments)
        return {};
    // mkvmerge writes WebM as well, so a .webm run joins like the other Matroska-family outputs.
    if (patternMatch(QStringLiteral("(?i).3gp|.m4v|.mkv|.mp4|.mov|.webm"), outputExtension)) {
        Command c = tools.mkvmerge();
        const QString back = QStringLiteral("-%1").arg(noAudio ? 0 : audioDelayMs);
        // mkvmerge applies "--sync" to the file named next, so the options are repeated before
        // each segment. Track 0 and at least track 1 are moved; two sound tracks give 0, 1 and 2.
        const auto sync = [&] {
            if (noAudio || audioDelayMs <= 0)
                return;
            for (int track = 0; track <= std::max(1, soundTracks); ++track)
                c.arg(QStringLiteral("--sync")).arg(QString::number(track) + QLatin1Char(':') + back);
        };
        sync();
        c.path(segments.first());
        for (int i = 1; i < segments.size(); ++i) {
            sync();
            // The plus sign makes mkvmerge append the file to the one before instead of adding its
            // tracks side by side. The quotes belong to the shown text alone, not to the argument
            // that is run.
            c.argShownAs(QStringLiteral("+") + segments.at(i),
                         QStringLiteral("+\"") + segments.at(i) + QLatin1Char('"'));
        }
        c.arg(QStringLiteral("-o")).path(outputPath);
        return c;
    }
    if (patternMatch(QStringLiteral("(?i).flv"), outputExtension)) {
        Command c = tools.flvbind();
        // flvbind takes the output first and then the segments in playing order.
        c.path(outputPath);
        for (const QString &s : segments)
            c.path(s);
        return c;
    }
    if (patternMatch(QStringLiteral("(?i).avi|.asf|.wmv|.mpg|.mpeg"), outputExtension)) {
        Command c = tools.mencoder31950();
        c.options(noAudio ? QStringLiteral(" -nosound -ovc copy -forceidx ")
                          : QStringLiteral(" -oac copy -ovc copy -forceidx "));
        for (const QString &s : segments)
            c.path(s);
        c.arg(QStringLiteral("-o")).path(outputPath);
        if (!addSoundFile.isEmpty())
            c.arg(QStringLiteral("-audiofile")).path(addSoundFile);
        return c;
    }
    return {};
}

} // namespace qm
