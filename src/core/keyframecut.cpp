#include "core/keyframecut.h"

#include "core/timerules.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace qm::cut
{

namespace
{

// The earliest picture shown at `from` or later.
std::optional<double> earliestPictureFrom(const QList<VideoPacket> &packets, double from)
{
    std::optional<double> best;
    for (const VideoPacket &p : packets)
        if (p.pts >= from && (!best || p.pts < *best))
            best = p.pts;
    return best;
}

constexpr double kForever = std::numeric_limits<double>::infinity();

// A copy sought before its input starts where the demuxer lands (the key frame before the time,
// or for sound alone wherever the video's index points): without this, ffmpeg keeps those earlier
// packets (pictures marked to be discarded, sound from before the mark).
const QString kNoPriorPackets = QStringLiteral(" -copypriorss 0 ");
// Presentation times for containers that store only decode times (AVI): seeking and the copy's
// start then follow what is shown.
const QString kGenPts = QStringLiteral(" -fflags +genpts ");

// Seconds for ffmpeg's -ss and -t, to the microsecond, without trailing zeros ("1.98", "10").
QString seconds(double t)
{
    QString s = QString::number(std::max(0.0, t), 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// "key=value|key=value" after the section name.
QHash<QString, QString> fieldsOf(const QString &line)
{
    QHash<QString, QString> f;
    const QStringList parts = line.split(QLatin1Char('|'));
    for (int i = 1; i < parts.size(); ++i) {
        const int eq = parts.at(i).indexOf(QLatin1Char('='));
        if (eq > 0)
            f.insert(parts.at(i).left(eq), parts.at(i).mid(eq + 1).trimmed());
    }
    return f;
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double rateDuration(const QString &rate)
{
    const int slash = rate.indexOf(QLatin1Char('/'));
    const double num = rate.left(slash).toDouble();
    const double den = slash < 0 ? 1.0 : rate.mid(slash + 1).toDouble();
    if (num <= 0 || den <= 0)
        return 0;
    return den / num;
}

// One piece of a joined cut: [start, end) re-encoded, or copied from a key frame.
struct Piece {
    double start = 0;
    double end = -1; // < 0: to the clip's end
    bool encode = false;
    int frames = 0; // -frames:v
};

int indexOfKey(const ClipFrames &f, double t)
{
    const double eps = f.frameDuration / 2;
    for (int i = 0; i < f.packets.size(); ++i)
        if (f.packets.at(i).key && std::abs(f.packets.at(i).pts - t) < eps)
            return i;
    return -1;
}

// Packets a copy from the key frame at index from needs so that every picture shown before
// `end` is in it: up to the last packet (in decode order) shown before end.
int copyFrames(const ClipFrames &f, int from, double end)
{
    if (end < 0)
        return int(f.packets.size()) - from;
    const double eps = f.frameDuration / 2;
    int last = from;
    for (int i = from; i < f.packets.size(); ++i)
        if (f.packets.at(i).pts < end - eps)
            last = i;
    return last - from + 1;
}

// A key-frame copy of [from, end): the video from the key frame at `from` for a counted number of
// packets, the sound from a second reading of the clip limited by -t there. A time limit on the
// output would also stop the video, early where the container stores no presentation times.
// seek false: the copy starts at the clip's first key frame and reads the clip from its start. A
// seek there can land on the next key frame instead: in an AVI with B-frames the first key frame's
// generated presentation time lies after the seek target, and ffmpeg then skips a whole group.
Command copyCommand(const CutSpec &s, double from, int frames, double end, bool withSubtitles, bool seek)
{
    Command c = s.head;
    c.options(kGenPts).options(s.inputOptions);
    if (seek)
        c.arg(QStringLiteral("-ss")).arg(seconds(from));
    c.arg(QStringLiteral("-i")).path(s.clipPath);
    const bool bounded = end >= 0;
    if (bounded) {
        c.options(kGenPts);
        if (seek)
            c.arg(QStringLiteral("-ss")).arg(seconds(from));
        c.arg(QStringLiteral("-t")).arg(seconds(seek ? end - from : end));
        c.arg(QStringLiteral("-i")).path(s.clipPath);
    }
    c.options(bounded ? QStringLiteral(" -map 0:v:0 -map 1:a? ") : QStringLiteral(" -map 0:v:0 -map 0:a? "));
    if (withSubtitles)
        c.options(QStringLiteral(" -map 0:s? "));
    c.arg(QStringLiteral("-frames:v")).arg(QString::number(frames)).options(kNoPriorPackets);
    return c;
}

void addLength(Command &c, double start, double end)
{
    if (end >= 0)
        c.arg(QStringLiteral("-t")).arg(seconds(end - start));
}

// Degrees from 0 to 359.
int degreesOf(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

// A re-encoded piece of a rotated clip keeps the stored shape of the copied pictures it is joined
// to: ffmpeg would otherwise turn the pictures upright while decoding.
void keepStoredShape(Command &c, const CutSpec &s)
{
    if (degreesOf(s.rotation) != 0)
        c.options(QStringLiteral(" -autorotate 0 "));
}

// ffmpeg 5.1 writes no display rotation into Matroska, even from a stream copy.
bool rotationStepNeeded(const ClipFrames &f, const CutSpec &s)
{
    return f.hasVideo() && degreesOf(s.rotation) != 0 && !s.mkvmerge.isEmpty() &&
           s.outputPath.endsWith(QLatin1String(".mkv"), Qt::CaseInsensitive);
}

// The cut writes an intermediate Matroska file; mkvmerge copies it into the output with the
// rotation on the picture track (the first track: every cut maps its picture first).
CutJob withRotationStep(const ClipFrames &f, const CutSpec &s,
                        const std::function<CutJob(const CutSpec &)> &plan)
{
    if (!rotationStepNeeded(f, s))
        return plan(s);
    CutSpec inner = s;
    inner.outputPath = s.workStem + QStringLiteral("unrotated.mkv");
    CutJob job = plan(inner);
    Command c = s.mkvmerge;
    c.arg(QStringLiteral("--projection-pose-roll"))
        .arg(QStringLiteral("0:%1").arg(degreesOf(s.rotation)))
        .path(inner.outputPath)
        .arg(QStringLiteral("-o"))
        .path(s.outputPath);
    job.steps << CutStep{c, {}, {}};
    job.tempFiles << inner.outputPath;
    return job;
}

} // namespace

QList<double> ClipFrames::keyTimes() const
{
    QList<double> keys;
    for (const VideoPacket &p : packets)
        if (p.key)
            keys << p.pts;
    return keys;
}

int ClipFrames::picturesIn(double from, double to) const
{
    const double eps = frameDuration / 2;
    const double last = to < 0 ? kForever : to - eps;
    return int(std::count_if(packets.begin(), packets.end(),
                             [&](const VideoPacket &p) { return p.pts >= from - eps && p.pts < last; }));
}

double ClipFrames::pictureAtOrAfter(double t) const
{
    return earliestPictureFrom(packets, t - frameDuration / 2).value_or(t);
}

double ClipFrames::firstPictureFrom(double t) const
{
    return earliestPictureFrom(packets, t - 1e-6).value_or(t); // times read back may be off by rounding
}

bool ClipFrames::openGop() const
{
    const double eps = frameDuration / 2;
    for (int i = 0; i < packets.size(); ++i) {
        if (!packets.at(i).key)
            continue;
        for (int j = i + 1; j < packets.size() && !packets.at(j).key; ++j)
            if (packets.at(j).pts < packets.at(i).pts - eps)
                return true;
    }
    return false;
}

Command frameProbeCommand(const QString &ffprobe, const QString &clip)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    c.options(QStringLiteral(" -v error -fflags +genpts -select_streams v:0 -show_entries "));
    c.arg(QStringLiteral("format=start_time:stream=codec_name,profile,level,pix_fmt,r_frame_rate:"
                         "packet=pts_time,dts_time,flags"));
    c.options(QStringLiteral(" -of compact ")).path(clip);
    return c;
}

ClipFrames parseFrameProbe(const QStringList &lines)
{
    ClipFrames f;
    double start = 0;
    double rate = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("packet|"))) {
            const QHash<QString, QString> v = fieldsOf(line);
            std::optional<double> t = number(v.value(QStringLiteral("pts_time")));
            if (!t)
                t = number(v.value(QStringLiteral("dts_time")));
            if (!t)
                continue;
            f.packets << VideoPacket{*t, v.value(QStringLiteral("flags")).startsWith(QLatin1Char('K'))};
        } else if (line.startsWith(QLatin1String("stream|"))) {
            const QHash<QString, QString> v = fieldsOf(line);
            f.codec = v.value(QStringLiteral("codec_name"));
            f.profile = v.value(QStringLiteral("profile"));
            f.pixFmt = v.value(QStringLiteral("pix_fmt"));
            bool ok = false;
            const int level = v.value(QStringLiteral("level")).toInt(&ok);
            f.level = ok ? level : -1;
            rate = rateDuration(v.value(QStringLiteral("r_frame_rate")));
        } else if (line.startsWith(QLatin1String("format|"))) {
            f.read = true;
            start = number(fieldsOf(line).value(QStringLiteral("start_time"))).value_or(0);
        }
    }
    for (VideoPacket &p : f.packets)
        p.pts -= start;
    if (rate <= 0 && f.packets.size() > 1) {
        // No usable rate: the smallest step between neighbouring pictures.
        QList<double> times;
        for (const VideoPacket &p : f.packets)
            times << p.pts;
        std::sort(times.begin(), times.end());
        rate = kForever;
        for (int i = 1; i < times.size(); ++i)
            if (times.at(i) - times.at(i - 1) > 1e-4)
                rate = std::min(rate, times.at(i) - times.at(i - 1));
        if (rate == kForever)
            rate = 0;
    }
    if (rate > 0)
        f.frameDuration = rate;
    return f;
}

std::optional<QString> matchingEncoderOptions(const ClipFrames &f)
{
    if (f.level <= 0 || f.pixFmt.isEmpty())
        return std::nullopt;
    const QString common = QStringLiteral(" -pix_fmt ") + f.pixFmt +
                           QStringLiteral(" -crf 16 -preset veryfast -fps_mode passthrough ");
    if (f.codec == QLatin1String("h264")) {
        static const QHash<QString, QString> profiles = {
            {QStringLiteral("Constrained Baseline"), QStringLiteral("baseline")},
            {QStringLiteral("Baseline"), QStringLiteral("baseline")},
            {QStringLiteral("Main"), QStringLiteral("main")},
            {QStringLiteral("High"), QStringLiteral("high")},
            {QStringLiteral("High 10"), QStringLiteral("high10")},
            {QStringLiteral("High 4:2:2"), QStringLiteral("high422")},
            {QStringLiteral("High 4:4:4 Predictive"), QStringLiteral("high444")}};
        const QString profile = profiles.value(f.profile);
        if (profile.isEmpty())
            return std::nullopt;
        return QStringLiteral(" -vcodec libx264 -profile:v ") + profile + QStringLiteral(" -level:v ") +
               QStringLiteral("%1.%2").arg(f.level / 10).arg(f.level % 10) + common;
    }
    if (f.codec == QLatin1String("hevc")) {
        static const QHash<QString, QString> profiles = {
            {QStringLiteral("Main"), QStringLiteral("main")},
            {QStringLiteral("Main 10"), QStringLiteral("main10")}};
        const QString profile = profiles.value(f.profile);
        if (profile.isEmpty())
            return std::nullopt;
        return QStringLiteral(" -vcodec libx265 -profile:v ") + profile +
               QStringLiteral(" -x265-params level-idc=") + QString::number(f.level / 30.0, 'g', 3) +
               QStringLiteral(":open-gop=0:log-level=error") + common;
    }
    return std::nullopt;
}

bool exactCutFormat(const QString &sourceExtension, const ClipFrames &f)
{
    static const QStringList containers = {QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                           QStringLiteral(".m4v"), QStringLiteral(".mkv")};
    return containers.contains(sourceExtension.toLower()) &&
           (f.codec == QLatin1String("h264") || f.codec == QLatin1String("hevc"));
}

QString keyFrameNote(double keyTime, const QString &why)
{
    return QStringLiteral("Cut at the key frame at ") + timeText(qint64(std::floor(keyTime + 1e-6))) +
           QStringLiteral(": ") + why;
}

namespace
{

CutJob keyFrameCut(const ClipFrames &f, const CutSpec &s, const QString &why)
{
    CutJob job;
    const bool subtitles = s.trailOptions.contains(QLatin1String("-scodec copy"));
    if (!f.hasVideo()) {
        // Sound only: cut on time.
        job.start = s.start;
        job.end = s.end;
        Command c = s.head;
        c.options(s.inputOptions);
        if (s.start > 0)
            c.arg(QStringLiteral("-ss")).arg(seconds(s.start));
        c.arg(QStringLiteral("-i")).path(s.clipPath);
        addLength(c, s.start, s.end);
        c.options(kNoPriorPackets)
            .options(s.audioOption)
            .options(QStringLiteral(" -vcodec copy "))
            .options(s.trailOptions)
            .path(s.outputPath);
        job.steps << CutStep{c, {}, {}};
        return job;
    }
    const double eps = f.frameDuration / 2;
    // The key frame at or before the start (the first one when the start lies before it).
    int from = -1;
    for (int i = 0; i < f.packets.size(); ++i) {
        const VideoPacket &p = f.packets.at(i);
        if (p.key && (from < 0 || (p.pts <= s.start + eps && p.pts > f.packets.at(from).pts)))
            from = i;
    }
    job.kind = CutKind::KeyFrame;
    job.start = f.packets.at(from).pts;
    job.end = s.end;
    job.pictures = f.picturesIn(job.start, s.end);
    const bool firstKey =
        std::none_of(f.packets.begin(), f.packets.begin() + from, [](const VideoPacket &p) { return p.key; });
    Command c = copyCommand(s, job.start - eps, copyFrames(f, from, s.end), s.end, subtitles, !firstKey);
    c.options(s.audioOption)
        .options(QStringLiteral(" -vcodec copy "))
        .options(s.trailOptions)
        .path(s.outputPath);
    job.steps << CutStep{c, {}, {}};
    if (std::abs(job.start - s.start) >= eps)
        job.note = keyFrameNote(job.start, why);
    return job;
}

CutJob cutOfRange(const ClipFrames &f, const CutSpec &s)
{
    if (!f.hasVideo())
        return keyFrameCut(f, s, kNoExactFormat);
    const double eps = f.frameDuration / 2;
    const double start = f.pictureAtOrAfter(s.start);
    const bool onKey = indexOfKey(f, start) >= 0;
    if (!onKey && !s.exact)
        return keyFrameCut(f, s, kNoExactFormat);
    const std::optional<QString> encoder = matchingEncoderOptions(f);
    const bool exactPossible = exactCutFormat(s.sourceExtension, f) && encoder;
    if (!exactPossible && !onKey)
        return keyFrameCut(f, s, kNoExactFormat);
    if (f.openGop() && !onKey)
        return keyFrameCut(f, s, kOpenGop);
    if ((!exactPossible || f.openGop() || !s.exact) && onKey)
        return keyFrameCut(f, s, kNoExactFormat); // starts on its key frame: nothing moves

    // Key frames inside the range split it into a re-encoded head, a copied middle and a
    // re-encoded foot.
    const double end = s.end;
    QList<double> keys;
    for (double k : f.keyTimes())
        if (k > start - eps && (end < 0 || k < end - eps))
            keys << k;
    std::sort(keys.begin(), keys.end());
    QList<Piece> pieces;
    if (keys.isEmpty()) {
        pieces << Piece{start, end, true, f.picturesIn(start, end)};
    } else {
        if (keys.first() > start + eps)
            pieces << Piece{start, keys.first(), true, f.picturesIn(start, keys.first())};
        const int first = indexOfKey(f, keys.first());
        if (end < 0) {
            pieces << Piece{keys.first(), -1, false, copyFrames(f, first, -1)};
        } else {
            if (keys.last() > keys.first() + eps)
                pieces << Piece{keys.first(), keys.last(), false, indexOfKey(f, keys.last()) - first};
            pieces << Piece{keys.last(), end, true, f.picturesIn(keys.last(), end)};
        }
    }

    CutJob job;
    job.kind = CutKind::Exact;
    job.start = start;
    job.end = end;
    job.pictures = f.picturesIn(start, end);
    job.seams = int(pieces.size()) - 1;
    if (pieces.size() == 1 && !pieces.first().encode)
        return keyFrameCut(f, s, kNoExactFormat);
    if (pieces.size() == 1) {
        // No key frame in the range: the few pictures are re-encoded straight into the output.
        const Piece &p = pieces.first();
        Command c = s.head;
        c.options(s.inputOptions).arg(QStringLiteral("-ss")).arg(seconds(start - eps));
        keepStoredShape(c, s);
        c.arg(QStringLiteral("-i")).path(s.clipPath).options(QStringLiteral(" -map 0:v:0 -map 0:a? "));
        c.arg(QStringLiteral("-frames:v")).arg(QString::number(p.frames));
        addLength(c, start, end);
        c.options(s.audioOption).options(*encoder).options(s.trailOptions).path(s.outputPath);
        job.steps << CutStep{c, {}, {}};
        return job;
    }

    const QString stemName = s.workStem.mid(s.workStem.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray list = "ffconcat version 1.0\n";
    int total = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece &p = pieces.at(i);
        const QString name = stemName + QStringLiteral("piece%1.ts").arg(i + 1);
        const QString file = s.workStem + QStringLiteral("piece%1.ts").arg(i + 1);
        Command c = s.head;
        c.arg(QStringLiteral("-ss")).arg(seconds(p.start - eps));
        if (p.encode)
            keepStoredShape(c, s);
        c.arg(QStringLiteral("-i")).path(s.clipPath);
        c.options(QStringLiteral(" -map 0:v:0 -an -sn -dn "));
        c.arg(QStringLiteral("-frames:v")).arg(QString::number(p.frames)).options(kNoPriorPackets);
        c.options(p.encode ? *encoder : QStringLiteral(" -vcodec copy "));
        c.options(QStringLiteral(" -f mpegts -y ")).path(file);
        job.steps << CutStep{c, {}, {}};
        job.tempFiles << file;
        list += "file '" + name.toUtf8() + "'\n";
        if (p.end >= 0)
            list += "duration " + seconds(p.end - p.start).toUtf8() + "\n";
        total += p.frames;
    }
    const QString listFile = s.workStem + QStringLiteral("pieces.txt");
    job.tempFiles << listFile;
    Command join = s.head;
    join.options(QStringLiteral(" -f concat -safe 0 -i ")).path(listFile);
    join.options(s.inputOptions);
    // The sound from the mark; from the clip's start when the cut starts on its first picture. A
    // seek into the clip's first block of sound drops the whole block, which in mkvmerge's
    // Matroska files holds several sound frames (0.15 s of AAC).
    if (start > f.pictureAtOrAfter(-kForever) + eps) {
        join.arg(QStringLiteral("-ss")).arg(seconds(start));
        addLength(join, start, end); // the sound's length; the pictures are counted
    } else {
        addLength(join, 0, end);
    }
    join.arg(QStringLiteral("-i")).path(s.clipPath).options(QStringLiteral(" -map 0:v:0 -map 1:a? "));
    join.arg(QStringLiteral("-frames:v")).arg(QString::number(total)).options(kNoPriorPackets);
    join.options(s.audioOption).options(QStringLiteral(" -vcodec copy "));
    // The joined pieces carry no rotation of their own: an MP4 or MOV output is given the clip's
    // (ffmpeg's "rotate" tag reads back as the same degrees).
    if (degreesOf(s.rotation) != 0 && !s.outputPath.endsWith(QLatin1String(".mkv"), Qt::CaseInsensitive))
        join.arg(QStringLiteral("-metadata:s:v:0"))
            .arg(QStringLiteral("rotate=%1").arg(degreesOf(s.rotation)));
    join.options(s.trailOptions).path(s.outputPath);
    job.steps << CutStep{join, listFile, list, true};
    return job;
}

} // namespace

CutJob planKeyFrameCut(const ClipFrames &f, const CutSpec &s, const QString &why)
{
    return withRotationStep(f, s, [&](const CutSpec &inner) { return keyFrameCut(f, inner, why); });
}

CutJob planCut(const ClipFrames &f, const CutSpec &s)
{
    return withRotationStep(f, s, [&](const CutSpec &inner) { return cutOfRange(f, inner); });
}

Command pictureCountCommand(const QString &ffprobe, const QString &path)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    c.options(
        QStringLiteral(" -v error -count_packets -show_entries stream=codec_type,start_time,nb_read_packets "
                       "-of compact "));
    return c.path(path);
}

StreamPictures parseStreamPictures(const QStringList &lines)
{
    StreamPictures s;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("stream|")))
            continue;
        s.read = true;
        const QHash<QString, QString> v = fieldsOf(line);
        const QString type = v.value(QStringLiteral("codec_type"));
        const double start = number(v.value(QStringLiteral("start_time"))).value_or(0);
        if (type == QLatin1String("video") && s.pictures < 0) {
            bool ok = false;
            const int n = v.value(QStringLiteral("nb_read_packets")).toInt(&ok);
            s.pictures = ok ? n : -1;
            s.videoStart = start;
        } else if (type == QLatin1String("audio") && s.audioStart < 0) {
            s.audioStart = start;
        }
    }
    return s;
}

QString pictureShortfall(int expected, int seams, int found)
{
    if (expected < 0 || found >= expected - seams)
        return {};
    if (found < 0)
        return QStringLiteral("The output's pictures could not be counted (%1 expected)").arg(expected);
    return QStringLiteral("The output holds %1 of the range's %2 pictures").arg(found).arg(expected);
}

} // namespace qm::cut
