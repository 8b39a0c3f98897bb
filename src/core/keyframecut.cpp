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

constexpr double kForever = std::numeric_limits<double>::infinity();
// Times read back from ffprobe's report may be off by its rounding to the microsecond.
constexpr double kTimeSlack = 1e-6;
// A sound seek stands this far before the packet it means, so that packet is the first one kept.
constexpr double kSeekLead = 0.0005;
// The sound offsets a cut keeps: beyond this the clip's first picture and sound are far apart by
// the way it was made (a picture track that starts late), and the cut starts them together.
constexpr double kMaxSoundOffset = 0.5;

// A copy sought before its input starts where the demuxer lands (the key frame before the time,
// or for sound alone wherever the video's index points): without this, ffmpeg keeps those earlier
// packets (pictures marked to be discarded, sound from before the mark).
const QString kNoPriorPackets = QStringLiteral(" -copypriorss 0 ");
// Presentation times for containers that store only decode times (AVI): seeking and the copy's
// start then follow what is shown.
const QString kGenPts = QStringLiteral(" -fflags +genpts ");

// Seconds for ffmpeg's -ss, -t and -itsoffset, to the microsecond, without trailing zeros ("1.98",
// "10", "-0.02").
QString secondsText(double t)
{
    QString s = QString::number(t, 'f', 6);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// HEVC's leading pictures (RADL and RASL units): shown before their key frame, decoded after it.
// Without them the key frame's decode time lies before the re-encoded pictures' last one: the join
// moves it up to the next free tick (its presentation time stays), and the pictures are decoded
// across the seam to see that they come in order.
const QString kDropLeading = QStringLiteral(" -bsf:v filter_units=remove_types=6|7|8|9 ");

QString seconds(double t)
{
    return secondsText(std::max(0.0, t));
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

int indexOfKey(const ClipFrames &f, double t)
{
    const double eps = f.frameDuration / 2;
    for (int i = 0; i < f.packets.size(); ++i)
        if (f.packets.at(i).key && std::abs(f.packets.at(i).pts - t) < eps)
            return i;
    return -1;
}

// The next key frame after index i in decode order (the packet count when none is).
int nextKey(const ClipFrames &f, int i)
{
    for (int j = i + 1; j < f.packets.size(); ++j)
        if (f.packets.at(j).key)
            return j;
    return int(f.packets.size());
}

// The first picture shown of the group of pictures that starts at the key frame at index i: the key
// frame itself, or its first leading picture.
double groupStart(const ClipFrames &f, int i)
{
    double start = f.packets.at(i).pts;
    for (int j = i + 1; j < nextKey(f, i); ++j)
        start = std::min(start, f.packets.at(j).pts);
    return start;
}

// Packets a copy from the key frame at index from needs so that every picture shown before
// `end` is in it: up to the last packet (in decode order) shown before end.
int copyFrames(const ClipFrames &f, int from, double end)
{
    if (end < 0)
        return int(f.packets.size()) - from;
    int last = from;
    for (int i = from; i < f.packets.size(); ++i)
        if (f.packets.at(i).pts < end - kTimeSlack)
            last = i;
    return last - from + 1;
}

// The longest copy from the key frame at index `from` that ends clean before `end`: it holds every
// picture shown from the key frame up to its latest one and none shown at or after `end`, so only
// the pictures after it (a B-frame group at most, where the end mark falls inside one) need
// re-encoding. Returns its end in decode order (exclusive); rest: the first picture it leaves out,
// `end` when it holds them all. The key frame's own leading pictures are not counted (a cut leaves
// them out).
int cleanCopyEnd(const ClipFrames &f, int from, double end, double *rest)
{
    QList<double> shown;
    for (const VideoPacket &p : f.packets)
        shown << p.pts;
    std::sort(shown.begin(), shown.end());
    const auto countUpTo = [&](double a, double b) { // pictures shown in [a, b]
        return int(std::upper_bound(shown.begin(), shown.end(), b + kTimeSlack) -
                   std::lower_bound(shown.begin(), shown.end(), a - kTimeSlack));
    };
    const double key = f.packets.at(from).pts;
    double latest = key;
    int held = 0;
    int best = from + 1;
    const auto after = [&](double t) { // the first picture shown after t, or `end`
        const auto it = std::upper_bound(shown.begin(), shown.end(), t + kTimeSlack);
        return it == shown.end() ? end : std::min(*it, end);
    };
    *rest = after(key);
    for (int j = from; j < f.packets.size(); ++j) {
        const double t = f.packets.at(j).pts;
        if (t >= end - kTimeSlack)
            break;
        if (t < key - kTimeSlack)
            continue;
        ++held;
        latest = std::max(latest, t);
        if (held == countUpTo(key, latest)) {
            best = j + 1;
            *rest = after(latest);
        }
    }
    return best;
}

// Where the sound of an output is read from. The output's clock starts at the earlier of its first
// picture and its sound, so neither starts before zero; `shift` is what an input that maps source
// time t to t - zero must be moved by for that.
struct SoundPlan {
    bool seek = false; // else read from the clip's start
    double zero = 0;   // source time at output zero before any shift (the -ss value)
    double start = 0;  // the sound's first packet
    double length = -1;
    double base = 0; // source time at the output's zero
};

SoundPlan soundPlan(const ClipFrames &f, double picture, double endPicture)
{
    SoundPlan p;
    p.start = f.soundStartFor(picture);
    // From the clip's start when the cut starts with the clip's sound: a seek into the clip's
    // first block of sound drops the whole block, which in mkvmerge's Matroska files holds several
    // sound frames (0.15 s of AAC).
    const double first =
        f.soundPackets.isEmpty() ? 0 : *std::min_element(f.soundPackets.begin(), f.soundPackets.end());
    p.seek = p.start > first + kTimeSlack;
    p.zero = p.seek ? std::max(0.0, p.start - kSeekLead) : 0;
    if (endPicture >= 0)
        p.length = f.soundStartFor(endPicture) - p.zero;
    p.base = std::min(picture, p.start);
    return p;
}

// " -itsoffset S " when S is not nothing.
void addShift(Command &c, double shift)
{
    if (std::abs(shift) > kTimeSlack)
        c.arg(QStringLiteral("-itsoffset")).arg(secondsText(shift));
}

// The sound input of an output whose clock starts at sound.base.
void addSoundInput(Command &c, const CutSpec &s, const SoundPlan &sound)
{
    c.options(kGenPts).options(s.inputOptions);
    addShift(c, sound.zero - sound.base);
    if (sound.seek)
        c.arg(QStringLiteral("-ss")).arg(seconds(sound.zero));
    if (sound.length > 0)
        c.arg(QStringLiteral("-t")).arg(seconds(sound.length));
    c.arg(QStringLiteral("-i")).path(s.clipPath);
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

// A copy of the video from the key frame at index `from` for `frames` packets, and the sound that
// goes with it, straight into the output. seek false: the copy starts at the clip's first key frame
// and reads the clip from its start. A seek there can land on the next key frame instead: in an AVI
// with B-frames the first key frame's generated presentation time lies after the seek target, and
// ffmpeg then skips a whole group. The video ends after a counted number of packets: a time limit on
// the output would stop it early where the container stores no presentation times.
Command copyCommand(const ClipFrames &f, const CutSpec &s, int from, int frames, double endPicture,
                    bool dropLeading)
{
    const double key = f.packets.at(from).pts;
    const double eps = f.frameDuration / 2;
    const bool seek =
        std::any_of(f.packets.begin(), f.packets.begin() + from, [](const VideoPacket &p) { return p.key; });
    // The first picture the copy shows: its key frame's. Leading pictures that come with it refer
    // to pictures before the key frame: players drop them, except from an AVI, which stores no
    // times and shows each stored picture in its slot.
    const bool noTimes = s.sourceExtension.compare(QLatin1String(".avi"), Qt::CaseInsensitive) == 0;
    const SoundPlan sound = soundPlan(f, noTimes && !dropLeading ? groupStart(f, from) : key, endPicture);
    const bool subtitles = s.trailOptions.contains(QLatin1String("-scodec copy"));
    Command c = s.head;
    c.options(kGenPts).options(s.inputOptions);
    const double videoZero = seek ? key - eps : 0;
    addShift(c, videoZero - sound.base);
    if (seek)
        c.arg(QStringLiteral("-ss")).arg(seconds(videoZero));
    c.arg(QStringLiteral("-i")).path(s.clipPath);
    addSoundInput(c, s, sound);
    c.options(QStringLiteral(" -map 0:v:0 -map 1:a? "));
    if (subtitles)
        c.options(QStringLiteral(" -map 0:s? "));
    c.arg(QStringLiteral("-frames:v")).arg(QString::number(frames)).options(kNoPriorPackets);
    c.options(s.audioOption).options(QStringLiteral(" -vcodec copy "));
    if (dropLeading)
        c.options(kDropLeading);
    c.options(s.trailOptions).path(s.outputPath);
    return c;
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

double ClipFrames::firstPictureFrom(double t) const
{
    std::optional<double> best;
    for (const VideoPacket &p : packets)
        if (p.pts >= t - kTimeSlack && (!best || p.pts < *best))
            best = p.pts;
    return best.value_or(t);
}

int ClipFrames::picturesIn(double from, double to) const
{
    const double last = to < 0 ? kForever : to - kTimeSlack;
    return int(std::count_if(packets.begin(), packets.end(), [&](const VideoPacket &p) {
        return p.pts >= from - kTimeSlack && p.pts < last;
    }));
}

double ClipFrames::soundOffset() const
{
    if (packets.isEmpty() || soundPackets.isEmpty())
        return 0;
    const double picture = firstPictureFrom(-kForever);
    const double sound = *std::min_element(soundPackets.begin(), soundPackets.end());
    const double offset = picture - sound;
    return std::abs(offset) > kMaxSoundOffset ? 0 : offset;
}

double ClipFrames::soundStartFor(double picture) const
{
    const double wanted = picture - soundOffset();
    if (soundPackets.isEmpty())
        return wanted;
    double best = soundPackets.first();
    for (double t : soundPackets)
        if (std::abs(t - wanted) < std::abs(best - wanted))
            best = t;
    return best;
}

qint64 ClipFrames::videoBitRate() const
{
    if (videoBytes <= 0 || packets.size() < 2)
        return 0;
    return qint64(double(videoBytes) * 8.0 / (double(packets.size()) * frameDuration));
}

bool ClipFrames::openGop() const
{
    for (int i = 0; i < packets.size(); ++i)
        if (packets.at(i).key && leadingPictures(i) > 0)
            return true;
    return false;
}

int ClipFrames::leadingPictures(int i) const
{
    if (i < 0 || i >= packets.size())
        return 0;
    const double key = packets.at(i).pts;
    int n = 0;
    for (int j = i + 1; j < packets.size() && !packets.at(j).key; ++j)
        if (packets.at(j).pts < key - kTimeSlack)
            ++n;
    return n;
}

Command frameProbeCommand(const QString &ffprobe, const QString &clip)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    c.options(QStringLiteral(" -v error -fflags +genpts -show_entries "));
    c.arg(QStringLiteral("format=start_time:stream=index,codec_type,codec_name,profile,level,pix_fmt,"
                         "r_frame_rate:packet=stream_index,pts_time,dts_time,size,flags"));
    c.options(QStringLiteral(" -of compact ")).path(clip);
    return c;
}

ClipFrames parseFrameProbe(const QStringList &lines)
{
    ClipFrames f;
    double start = 0;
    double rate = 0;
    // Packets by stream; a report of one stream alone names none (-1).
    struct Read {
        double pts;
        bool key;
        qint64 size;
    };
    QHash<int, QList<Read>> byStream;
    int video = -2, sound = -2;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("packet|"))) {
            const QHash<QString, QString> v = compactFields(line);
            std::optional<double> t = reportNumber(v.value(QStringLiteral("pts_time")));
            if (!t)
                t = reportNumber(v.value(QStringLiteral("dts_time")));
            if (!t)
                continue;
            bool ok = false;
            int index = v.value(QStringLiteral("stream_index")).toInt(&ok);
            if (!ok)
                index = -1;
            byStream[index] << Read{*t, v.value(QStringLiteral("flags")).startsWith(QLatin1Char('K')),
                                    v.value(QStringLiteral("size")).toLongLong()};
        } else if (line.startsWith(QLatin1String("stream|"))) {
            const QHash<QString, QString> v = compactFields(line);
            bool ok = false;
            int index = v.value(QStringLiteral("index")).toInt(&ok);
            if (!ok)
                index = -1;
            const QString type = v.value(QStringLiteral("codec_type"), QStringLiteral("video"));
            if (type == QLatin1String("audio")) {
                if (sound == -2)
                    sound = index;
                continue;
            }
            if (type != QLatin1String("video") || video != -2)
                continue;
            video = index;
            f.codec = v.value(QStringLiteral("codec_name"));
            f.profile = v.value(QStringLiteral("profile"));
            f.pixFmt = v.value(QStringLiteral("pix_fmt"));
            const int level = v.value(QStringLiteral("level")).toInt(&ok);
            f.level = ok ? level : -1;
            rate = rateDuration(v.value(QStringLiteral("r_frame_rate")));
        } else if (line.startsWith(QLatin1String("format|"))) {
            f.read = true;
            start = reportNumber(compactFields(line).value(QStringLiteral("start_time"))).value_or(0);
        }
    }
    for (const Read &r : byStream.value(video == -2 ? -1 : video)) {
        f.packets << VideoPacket{r.pts - start, r.key};
        f.videoBytes += r.size;
    }
    if (sound != -2)
        for (const Read &r : byStream.value(sound))
            f.soundPackets << r.pts - start;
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

std::optional<QString> matchingEncoderOptions(const ClipFrames &f, bool inOrder)
{
    if (f.pixFmt.isEmpty())
        return std::nullopt;
    // A fast preset at a quality that keeps the re-encoded pictures as close to their neighbours as
    // a copy of the clip's own (x264 and x265 veryfast, VP9 at libvpx's speed 4), capped at a few
    // times the clip's own bit rate so a head never costs much more than the pictures it replaces.
    const qint64 rate = f.videoBitRate();
    // (libvpx takes no cap on a constant quality.)
    const QString cap = rate > 0 && f.codec != QLatin1String("vp9")
                            ? QStringLiteral(" -maxrate %1 -bufsize %1 ").arg(4 * rate)
                            : QString();
    const QString rateOptions =
        QStringLiteral(" -crf %1 ").arg(f.codec == QLatin1String("h264") ? 18 : 22) + cap;
    // Picture times as the clip has them (a variable frame rate stays as it is).
    const QString common = QStringLiteral(" -pix_fmt ") + f.pixFmt + rateOptions +
                           QStringLiteral(" -fps_mode passthrough -enc_time_base:v -1 ");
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
        if (profile.isEmpty() || f.level <= 0)
            return std::nullopt;
        return QStringLiteral(" -vcodec libx264 -preset veryfast ") +
               (inOrder ? QStringLiteral(" -bf 0 ") : QString()) + QStringLiteral(" -profile:v ") + profile +
               QStringLiteral(" -level:v ") + QStringLiteral("%1.%2").arg(f.level / 10).arg(f.level % 10) +
               common;
    }
    if (f.codec == QLatin1String("hevc")) {
        static const QHash<QString, QString> profiles = {
            {QStringLiteral("Main"), QStringLiteral("main")},
            {QStringLiteral("Main 10"), QStringLiteral("main10")}};
        const QString profile = profiles.value(f.profile);
        if (profile.isEmpty() || f.level <= 0)
            return std::nullopt;
        return QStringLiteral(" -vcodec libx265 -preset veryfast -profile:v ") + profile +
               QStringLiteral(" -x265-params level-idc=") + QString::number(f.level / 30.0, 'g', 3) +
               QStringLiteral(":open-gop=0:log-level=error") +
               (inOrder ? QStringLiteral(":bframes=0") : QString()) + common;
    }
    if (f.codec == QLatin1String("vp9")) {
        static const QHash<QString, QString> profiles = {{QStringLiteral("Profile 0"), QStringLiteral("0")},
                                                         {QStringLiteral("Profile 1"), QStringLiteral("1")},
                                                         {QStringLiteral("Profile 2"), QStringLiteral("2")},
                                                         {QStringLiteral("Profile 3"), QStringLiteral("3")}};
        const QString profile = profiles.value(f.profile);
        if (profile.isEmpty())
            return std::nullopt;
        return QStringLiteral(" -vcodec libvpx-vp9 -deadline good -cpu-used 4 -row-mt 1 -b:v 0 -profile:v ") +
               profile + common;
    }
    return std::nullopt;
}

bool exactCutFormat(const QString &sourceExtension, const ClipFrames &f)
{
    static const QStringList mpegContainers = {QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                               QStringLiteral(".m4v"), QStringLiteral(".mkv")};
    static const QStringList vp9Containers = {QStringLiteral(".webm"), QStringLiteral(".mkv")};
    const QString ext = sourceExtension.toLower();
    if (f.codec == QLatin1String("h264") || f.codec == QLatin1String("hevc"))
        return mpegContainers.contains(ext);
    if (f.codec == QLatin1String("vp9"))
        return vp9Containers.contains(ext);
    return false;
}

bool exactCutPossible(const QString &sourceExtension, const ClipFrames &f, QString *why)
{
    QString reason;
    if (!exactCutFormat(sourceExtension, f) || !matchingEncoderOptions(f))
        reason = kNoExactFormat;
    else if (f.openGop() && f.codec != QLatin1String("hevc"))
        reason = kOpenGop;
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QString keyFrameNote(double keyTime, const QString &why)
{
    return QStringLiteral("Cut at the key frame at ") + timeText(qint64(std::floor(keyTime + 1e-6))) +
           QStringLiteral(": ") + why;
}

namespace
{

CutJob timeCut(const CutSpec &s)
{
    // Sound only: cut on time.
    CutJob job;
    job.start = s.start;
    job.end = s.end;
    Command c = s.head;
    c.options(s.inputOptions);
    if (s.start > 0)
        c.arg(QStringLiteral("-ss")).arg(seconds(s.start));
    c.arg(QStringLiteral("-i")).path(s.clipPath);
    if (s.end >= 0)
        c.arg(QStringLiteral("-t")).arg(seconds(s.end - s.start));
    c.options(kNoPriorPackets)
        .options(s.audioOption)
        .options(QStringLiteral(" -vcodec copy "))
        .options(s.trailOptions)
        .path(s.outputPath);
    job.steps << CutStep{c, {}, {}};
    return job;
}

// The first picture not in the range (-1: the range runs to the clip's end).
double endPictureOf(const ClipFrames &f, double end)
{
    if (end < 0)
        return -1;
    const double p = f.firstPictureFrom(end);
    return p >= end - kTimeSlack ? p : end;
}

CutJob keyFrameCut(const ClipFrames &f, const CutSpec &s, const QString &why)
{
    if (!f.hasVideo())
        return timeCut(s);
    const double picture = f.firstPictureFrom(s.start);
    // The key frame at or before the first picture at the mark (the first one when the mark lies
    // before it).
    int from = -1;
    for (int i = 0; i < f.packets.size(); ++i) {
        const VideoPacket &p = f.packets.at(i);
        if (p.key && (from < 0 || (p.pts <= picture + kTimeSlack && p.pts > f.packets.at(from).pts)))
            from = i;
    }
    CutJob job;
    job.kind = CutKind::KeyFrame;
    job.start = f.packets.at(from).pts;
    job.end = s.end;
    const double endPicture = endPictureOf(f, s.end);
    job.pictures = f.picturesIn(job.start, endPicture);
    job.steps << CutStep{copyCommand(f, s, from, copyFrames(f, from, endPicture), endPicture, false), {}, {}};
    if (std::abs(job.start - picture) > kTimeSlack)
        job.note = keyFrameNote(job.start, why);
    return job;
}

// One piece of a joined cut: pictures re-encoded from `start`, or packets copied from the key
// frame at `key`.
struct Piece {
    double start = 0; // its first picture shown
    bool encode = false;
    int key = -1;   // a copy: the index of its key frame
    int frames = 0; // -frames:v
    bool dropLeading = false;
};

// Splits the range [picture, endPicture) into pieces: re-encoded up to the first key frame in it,
// copied from there, and re-encoded again from the last key frame when a copy up to the end mark
// would carry pictures shown after it. HEVC's leading pictures of the first copied key frame are
// re-encoded with the head and left out of the copy.
QList<Piece> piecesOf(const ClipFrames &f, double picture, double endPicture, int &orderCheck)
{
    QList<int> keys; // indexes, in presentation order
    for (int i = 0; i < f.packets.size(); ++i) {
        const double t = f.packets.at(i).pts;
        if (f.packets.at(i).key && t >= picture - kTimeSlack &&
            (endPicture < 0 || t < endPicture - kTimeSlack))
            keys << i;
    }
    std::sort(keys.begin(), keys.end(),
              [&](int a, int b) { return f.packets.at(a).pts < f.packets.at(b).pts; });
    const auto whole = [&] {
        return QList<Piece>{Piece{picture, true, -1, f.picturesIn(picture, endPicture)}};
    };
    if (keys.isEmpty())
        return whole();
    const int first = keys.first();
    const double firstKey = f.packets.at(first).pts;
    // Where the copy ends (decode order, exclusive) and the foot starts.
    int copyEnd = int(f.packets.size());
    double footStart = -1;
    if (endPicture >= 0) {
        double rest = endPicture;
        copyEnd = cleanCopyEnd(f, first, endPicture, &rest);
        if (copyEnd - first <= f.leadingPictures(first) + 1)
            return whole(); // the copy would hold the key frame alone
        if (rest < endPicture - kTimeSlack)
            footStart = rest;
    }
    QList<Piece> pieces;
    if (firstKey > picture + kTimeSlack)
        pieces << Piece{picture, true, -1, f.picturesIn(picture, firstKey)};
    // Leading pictures are shown before the key frame: the head holds those in the range.
    const int leading = f.leadingPictures(first);
    if (leading > 0) {
        // The first group without its leading pictures (the head holds them), then the rest as it is.
        const int groupEnd = std::min(nextKey(f, first), copyEnd);
        pieces << Piece{firstKey, false, first, groupEnd - first - leading, true};
        if (firstKey > picture + kTimeSlack)
            orderCheck = pieces.first().frames + pieces.last().frames;
        if (groupEnd < copyEnd)
            pieces << Piece{groupStart(f, groupEnd), false, groupEnd, copyEnd - groupEnd};
    } else {
        pieces << Piece{firstKey, false, first, copyEnd - first};
    }
    if (footStart >= 0)
        pieces << Piece{footStart, true, -1, f.picturesIn(footStart, endPicture)};
    return pieces;
}

CutJob cutOfRange(const ClipFrames &f, const CutSpec &s)
{
    if (!f.hasVideo())
        return timeCut(s);
    const double picture = f.firstPictureFrom(s.start);
    const double endPicture = endPictureOf(f, s.end);
    const bool onKey = indexOfKey(f, picture) >= 0 &&
                       std::abs(f.packets.at(indexOfKey(f, picture)).pts - picture) <= kTimeSlack;
    QString why;
    const bool possible = exactCutPossible(s.sourceExtension, f, &why);
    if (!s.exact && !onKey)
        return keyFrameCut(f, s, kNotAskedExact);
    if (!possible || !s.exact) {
        // A mark on a key frame starts there anyway; a copy up to the end mark may carry a picture
        // or two shown after it where no re-encoding can end it on the mark.
        return keyFrameCut(f, s, why.isEmpty() ? kNotAskedExact : why);
    }
    const std::optional<QString> encoder = matchingEncoderOptions(f);
    int orderCheck = 0;
    const QList<Piece> pieces = piecesOf(f, picture, endPicture, orderCheck);

    CutJob job;
    job.kind = CutKind::Exact;
    job.start = picture;
    job.end = s.end;
    job.pictures = f.picturesIn(picture, endPicture);
    job.seams = int(pieces.size()) - 1;
    job.orderCheck = orderCheck;
    const double eps = f.frameDuration / 2;
    if (pieces.size() == 1 && !pieces.first().encode) {
        // From a key frame to a clean end: a copy, nothing re-encoded.
        const Piece &p = pieces.first();
        job.kind = CutKind::KeyFrame;
        job.steps << CutStep{copyCommand(f, s, p.key, p.frames, endPicture, p.dropLeading), {}, {}};
        return job;
    }
    const SoundPlan sound = soundPlan(f, picture, endPicture);
    if (pieces.size() == 1) {
        // No key frame in the range: the few pictures are re-encoded straight into the output, from
        // one reading of the clip (ffmpeg leaves an encoded picture's times unmoved by the seek when
        // the sound is copied from a second one). The seek stands where the sound starts, after the
        // picture before the first one.
        const double from = std::max(sound.seek ? sound.zero : 0.0, picture - 2 * eps + 2 * kSeekLead);
        Command c = s.head;
        c.options(s.inputOptions)
            .arg(QStringLiteral("-ss"))
            .arg(seconds(std::min(from, picture - kSeekLead)));
        keepStoredShape(c, s);
        c.arg(QStringLiteral("-i")).path(s.clipPath).options(QStringLiteral(" -map 0:v:0 -map 0:a? "));
        c.arg(QStringLiteral("-frames:v")).arg(QString::number(pieces.first().frames));
        if (sound.length > 0)
            c.arg(QStringLiteral("-t")).arg(seconds(sound.length + sound.zero - from));
        c.options(kNoPriorPackets)
            .options(s.audioOption)
            .options(*encoder)
            .options(s.trailOptions)
            .path(s.outputPath);
        job.steps << CutStep{c, {}, {}};
        return job;
    }

    // VP9 travels in Matroska pieces; H.264 and HEVC in MPEG-TS, which keeps their timing.
    const bool matroska = f.codec == QLatin1String("vp9");
    const QString suffix = matroska ? QStringLiteral(".mkv") : QStringLiteral(".ts");
    const QString format = matroska ? QStringLiteral(" -f matroska -y ") : QStringLiteral(" -f mpegts -y ");
    const QString stemName = s.workStem.mid(s.workStem.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray list = "ffconcat version 1.0\n";
    int total = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece &p = pieces.at(i);
        const QString name = stemName + QStringLiteral("piece%1").arg(i + 1) + suffix;
        const QString file = s.workStem + QStringLiteral("piece%1").arg(i + 1) + suffix;
        Command c = s.head;
        const double from = p.encode ? p.start : f.packets.at(p.key).pts;
        c.arg(QStringLiteral("-ss")).arg(seconds(from - eps));
        if (p.encode)
            keepStoredShape(c, s);
        c.arg(QStringLiteral("-i")).path(s.clipPath);
        c.options(QStringLiteral(" -map 0:v:0 -an -sn -dn "));
        c.arg(QStringLiteral("-frames:v")).arg(QString::number(p.frames)).options(kNoPriorPackets);
        // A foot follows copied pictures.
        c.options(p.encode ? *matchingEncoderOptions(f, i > 0) : QStringLiteral(" -vcodec copy "));
        if (p.dropLeading)
            c.options(kDropLeading);
        c.options(format).path(file);
        job.steps << CutStep{c, {}, {}};
        job.tempFiles << file;
        list += "file '" + name.toUtf8() + "'\n";
        if (i + 1 < pieces.size())
            list += "duration " + seconds(pieces.at(i + 1).start - p.start).toUtf8() + "\n";
        total += p.frames;
    }
    const QString listFile = s.workStem + QStringLiteral("pieces.txt");
    job.tempFiles << listFile;
    Command join = s.head;
    addShift(join, picture - sound.base);
    join.options(QStringLiteral(" -f concat -safe 0 -i ")).path(listFile);
    addSoundInput(join, s, sound);
    join.options(QStringLiteral(" -map 0:v:0 -map 1:a? "));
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

} // namespace qm::cut
