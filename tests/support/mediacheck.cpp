/*
 * Turns a clip description into ffmpeg and mkvmerge command lines, and answers questions about
 * finished files. Most readers go from firstStream through streams and probeJson to runProbe,
 * which keeps answers for unchanged files, so repeating a question is cheap. Packet times are read
 * as CSV lines instead, while the tone and the PSNR need real decoding into a folder from newDir.
 * Only makeCameraClip records a test failure; the readers report trouble through their return
 * values, such as 0, -1 or an empty list.
 */
#include "mediacheck.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qmtest
{

namespace
{

QString ext(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

QStringList videoCodecArgs(const CameraClip &spec)
{
    // Pictures between key frames, rounded to the nearest whole number: 2.0 s at 25 fps gives
    // int(50.5) = 50. A very short interval would round to 0, so it is raised to 1, which makes
    // every picture a key frame.
    const int gop = qMax(1, int(spec.keySeconds * spec.rate + 0.5));
    QStringList a{QStringLiteral("-c:v"), spec.codec, QStringLiteral("-pix_fmt"), spec.pixFmt};
    // With the scene-cut threshold at 0 the encoder adds no key frames where the picture changes,
    // so tests can predict them: pictures 0, 50 and 100 in the default clip of 150.
    if (spec.codec == QLatin1String("libx264")) {
        a << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-bf")
          << QStringLiteral("2") << QStringLiteral("-g") << QString::number(gop)
          << QStringLiteral("-keyint_min") << QString::number(gop) << QStringLiteral("-sc_threshold")
          << QStringLiteral("0");
    } else if (spec.codec == QLatin1String("libx265")) {
        // x265 takes its settings as one colon-separated string, and the single arg() fills both
        // %1 places. It also logs on its own, so it needs its own log level besides ffmpeg's.
        a << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-x265-params")
          << QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:bframes=3:log-level=error").arg(gop);
    } else {
        a << QStringLiteral("-g") << QString::number(gop);
        if (spec.codec == QLatin1String("mpeg4"))
            a << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-q:v")
              << QStringLiteral("4");
    }
    return a;
}

// The extension decides, since each container accepts only certain sound codecs; mp4, mov, mkv and
// whatever else is not listed get AAC.
QString audioCodecFor(const QString &path)
{
    const QString e = ext(path);
    if (e == QLatin1String("avi") || e == QLatin1String("mp3"))
        return QStringLiteral("libmp3lame");
    if (e == QLatin1String("mpg") || e == QLatin1String("vob") || e == QLatin1String("mpeg"))
        return QStringLiteral("mp2");
    if (e == QLatin1String("webm") || e == QLatin1String("ogg"))
        return QStringLiteral("libvorbis");
    return QStringLiteral("aac");
}

QJsonObject probeJson(const QString &path, const QStringList &extra)
{
    int code = 0;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                     QStringLiteral("json")};
    // The path must stay last: runProbe takes the last argument as the file whose identity it
    // checks.
    args << extra << path;
    const QString out = runProbe(args, &code);
    // An empty object makes later lookups yield empty strings, zeros and empty arrays, so callers
    // need no error path of their own.
    if (code != 0)
        return {};
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QJsonArray streams(const QString &path, const QString &select, const QStringList &extra = {})
{
    QStringList args{QStringLiteral("-select_streams"), select, QStringLiteral("-show_streams")};
    args << extra;
    return probeJson(path, args).value(QStringLiteral("streams")).toArray();
}

QJsonObject firstStream(const QString &path, const QString &select, const QStringList &extra = {})
{
    const QJsonArray a = streams(path, select, extra);
    return a.isEmpty() ? QJsonObject{} : a.first().toObject();
}

double startOf(const QString &path, const QString &select)
{
    const QJsonObject s = firstStream(path, select);
    if (s.isEmpty())
        return -1;
    return s.value(QStringLiteral("start_time")).toString().toDouble();
}

} // namespace

bool makeCameraClip(const QString &path, const CameraClip &spec)
{
    const QString dur = QString::number(spec.seconds);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    // Each stream has its own generated input, video first. The count drives the -map options
    // below; without them ffmpeg would keep only one sound track.
    int inputs = 0;
    if (spec.video) {
        // The variable-rate filter below thins out a 30 fps source, so spec.rate does not apply to
        // the source then.
        const int rate = spec.vfr ? 30 : spec.rate;
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(spec.size).arg(rate).arg(dur);
        ++inputs;
    }
    // Tracks sound at 330, 440, 550 Hz and so on, which lets toneFrequency tell which one a file
    // carries.
    for (int t = 0; t < spec.audioTracks; ++t) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(330 + 110 * t).arg(dur);
        ++inputs;
    }
    for (int i = 0; i < inputs; ++i)
        args << QStringLiteral("-map") << QString::number(i);
    if (spec.video) {
        // In the select filter t is the time and n the picture number: second 0 keeps pictures 0
        // to 29, second 1 keeps 30, 33 and so on to 57, ten in all. The vfr mode stops ffmpeg from
        // filling the gaps with repeated pictures.
        if (spec.vfr) {
            // Odd seconds keep every third picture: 30 fps and 10 fps stretches, as phones write
            // when the light changes.
            args << QStringLiteral("-vf") << QStringLiteral("select='if(mod(floor(t),2),not(mod(n,3)),1)'")
                 << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
        }
        QStringList v = videoCodecArgs(spec);
        // ffmpeg tags HEVC in these containers as hev1 by default, which some players refuse; hvc1
        // is the widely accepted tag.
        if (spec.codec == QLatin1String("libx265") &&
            (ext(path) == QLatin1String("mp4") || ext(path) == QLatin1String("mov")))
            v << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
        args << v;
    }
    if (spec.audioTracks > 0) {
        args << QStringLiteral("-c:a") << audioCodecFor(path) << QStringLiteral("-ac")
             << QString::number(spec.channels);
    }
    // ffmpeg 5.1 writes a display rotation only when it copies the stream, and never into
    // Matroska: encode first, then copy with the rotate tag, as the command users run on their
    // clips does, or for Matroska let mkvmerge set it (the picture is track 0).
    const bool rotate = spec.video && spec.rotation != 0;
    // The intermediate name ends in the same extension so that ffmpeg picks the same container:
    // clip.mp4 is first encoded as clip.mp4.unrotated.mp4.
    const QString encoded = rotate ? path + QStringLiteral(".unrotated.") + ext(path) : path;
    // Coming after the options built above, extraArgs can override them, because ffmpeg uses the
    // last value given. They apply to the encode, not to the copy that adds the rotation.
    args << spec.extraArgs << encoded;
    int code = 0;
    QString out = runTool(QStringLiteral("ffmpeg"), args, &code, 300000);
    if (code == 0 && rotate && ext(path) == QLatin1String("mkv")) {
        out = runTool(QStringLiteral("mkvmerge"),
                      {QStringLiteral("-q"), QStringLiteral("--projection-pose-roll"),
                       QStringLiteral("0:%1").arg(spec.rotation), encoded, QStringLiteral("-o"), path},
                      &code, 300000);
        QFile::remove(encoded);
    } else if (code == 0 && rotate) {
        // "-map 0" carries every track over; the default choice would drop the second and later
        // sound tracks.
        out =
            runTool(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-i"), encoded, QStringLiteral("-map"),
                     QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(spec.rotation), path},
                    &code, 300000);
        QFile::remove(encoded);
    }
    // By now code and out belong to the last tool that ran, so a failure in either pass ends here
    // with that tool's own output.
    if (code != 0 || !QFile::exists(path)) {
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << out.toStdString();
        return false;
    }
    return true;
}

int countPictures(const QString &path)
{
    // -count_packets makes ffprobe read the whole stream and report nb_read_packets, again as a
    // string. Without a video stream the result is 0.
    const QJsonObject s = firstStream(path, QStringLiteral("v:0"), {QStringLiteral("-count_packets")});
    return s.value(QStringLiteral("nb_read_packets")).toString().toInt();
}

double audioSeconds(const QString &path)
{
    int code = 0;
    const QString out = runProbe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                  QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), path},
                                 &code);
    // A negative first means that no start is settled yet. Packets at -0.021, 0 and 0.021
    // therefore leave first at 0: time before zero, such as encoder priming, is not counted.
    double first = -1, end = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(QLatin1Char(','));
        bool ok = false;
        const double pts = f.value(0).toDouble(&ok);
        // Skips lines whose time is not a number, such as N/A or an error message, since
        // runProbe's text includes standard error.
        if (!ok)
            continue;
        if (first < 0)
            first = pts;
        end = std::max(end, pts + f.value(1).toDouble());
    }
    return first < 0 ? 0 : end - first;
}

QList<double> keyFrameTimes(const QString &path)
{
    int code = 0;
    const QString out = runProbe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                  QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                  QStringLiteral("packet=pts_time,flags"), QStringLiteral("-of"),
                                  QStringLiteral("csv=p=0"), path},
                                 &code);
    QList<double> times;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(QLatin1Char(','));
        // A key packet's flags begin with K, as in "K__".
        if (f.size() >= 2 && f.at(1).startsWith(QLatin1Char('K')))
            times << f.at(0).toDouble();
    }
    // Packets arrive in decoding order, while callers are promised presentation times in ascending
    // order.
    std::sort(times.begin(), times.end());
    return times;
}

double videoStart(const QString &path)
{
    return startOf(path, QStringLiteral("v:0"));
}
double audioStart(const QString &path)
{
    return startOf(path, QStringLiteral("a:0"));
}

int audioTrackCount(const QString &path)
{
    return streams(path, QStringLiteral("a")).size();
}

int audioChannels(const QString &path, int track)
{
    // Tracks count from 0 among the sound streams only, so track 1 is the second sound track
    // wherever the video sits. A missing track gives 0.
    return firstStream(path, QStringLiteral("a:%1").arg(track)).value(QStringLiteral("channels")).toInt();
}

double toneFrequency(const QString &path)
{
    const QString raw = newDir(QStringLiteral("tone")) + QStringLiteral("tone.s16");
    int code = 0;
    // Decoding to raw mono 16-bit samples at 48000 Hz leaves no header, so the file can be read
    // directly as an array of samples.
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-i"), path, QStringLiteral("-map"),
             QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
             QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("s16le"), raw},
            &code);
    QFile f(raw);
    if (code != 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype n = bytes.size() / 2;
    // Less than a tenth of a second (4800 samples) is too short to measure and counts as no sound.
    if (n < 4800)
        return 0;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // A sine changes sign twice per cycle: one second of 330 Hz has about 660 crossings, and 660 /
    // 2 / 1.0 s = 330.
    return crossings / 2.0 / (double(n) / 48000.0);
}

int displayRotation(const QString &path)
{
    const QJsonObject s = firstStream(path, QStringLiteral("v:0"));
    for (const QJsonValue &v : s.value(QStringLiteral("side_data_list")).toArray()) {
        const QJsonObject d = v.toObject();
        // The list may hold other kinds of side data, so the first entry that has a rotation is
        // used.
        if (d.contains(QStringLiteral("rotation"))) {
            const int deg = int(std::lround(d.value(QStringLiteral("rotation")).toDouble()));
            // The remainder keeps its sign in C++, so -90 becomes -90 + 360 = 270; the outer
            // remainder turns 360 back into 0.
            return ((deg % 360) + 360) % 360;
        }
    }
    return 0;
}

QString pixelFormat(const QString &path)
{
    return firstStream(path, QStringLiteral("v:0")).value(QStringLiteral("pix_fmt")).toString();
}

QSize frameSize(const QString &path)
{
    // These are the stored dimensions: a 320x240 clip with a 90 degree rotation still reads
    // 320x240. Without a video stream the size is 0x0.
    const QJsonObject s = firstStream(path, QStringLiteral("v:0"));
    return QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
}

double picturePsnr(const QString &a, double aAt, const QString &b, double bAt)
{
    const QString dir = newDir(QStringLiteral("psnr"));
    auto grab = [&](const QString &src, double at, const QString &png) {
        int code = 0;
        // The picture is found by decoding from the start and dropping what comes before `at` (a
        // seek on the output): a seek on the input lands a whole group of pictures late in an AVI
        // with B-frames when `at` lies before its first key frame's generated time, and ffmpeg 5.1
        // seeks a still picture (a snapshot JPEG) past its only frame even at 0.
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"), QStringLiteral("-i"), src};
        if (at > 0)
            args << QStringLiteral("-ss") << QString::number(at, 'f', 3);
        args << QStringLiteral("-frames:v") << QStringLiteral("1") << png;
        runTool(QStringLiteral("ffmpeg"), args, &code);
        // The file is checked too, because ffmpeg can exit with 0 without writing a picture when
        // the time lies past the end.
        return code == 0 && QFile::exists(png);
    };
    const QString pa = dir + QStringLiteral("a.png"), pb = dir + QStringLiteral("b.png");
    if (!grab(a, aAt, pa) || !grab(b, bAt, pb))
        return 0;
    int code = 0;
    // No -loglevel here: the psnr filter prints its summary at the info level, and "error" would
    // hide the line matched below. scale2ref brings the first picture to the second one's size, as
    // psnr needs equal sizes.
    const QString out =
        runTool(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-i"), pa, QStringLiteral("-i"), pb,
                 QStringLiteral("-filter_complex"), QStringLiteral("[0:v][1:v]scale2ref[x][y];[x][y]psnr"),
                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                &code);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("average:(inf|[0-9.]+)")).match(out);
    if (code != 0 || !m.hasMatch())
        return 0;
    // Identical pictures have an infinite PSNR; 100 stands for it so that callers can compare
    // plain numbers.
    return m.captured(1) == QLatin1String("inf") ? 100.0 : m.captured(1).toDouble();
}

} // namespace qmtest
