/*
 * Builds a test clip with ffmpeg from generated pictures and sound, and reads the first flash and
 * first beep back out of any file. Making a clip turns the spec into filter expressions, adds the
 * codec options and encodes, for some containers through a Matroska file that is then copied into
 * the wanted one. Measuring goes the other way: ffmpeg decodes the file and prints one value per
 * picture or sound block, and a small parser finds the first time the values stay high enough. The
 * levels written into the sound and the limits used in measuring depend on each other, so change
 * them together.
 */
#include "cutclips.h"

#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qmtest
{

namespace
{

QStringList markerCodecArgs(const MarkerClip &spec)
{
    // The key frame distance in pictures, rounded to the nearest: 5 s at 25 pictures a second
    // gives 125. The lower bound of 1 covers a keySeconds shorter than half a picture, which would
    // round to 0.
    const QString gop = QString::number(qMax(1, int(spec.keySeconds * spec.rate + 0.5)));
    QStringList a{QStringLiteral("-c:v"), spec.codec, QStringLiteral("-pix_fmt"), spec.pixFmt};
    if (spec.codec == QLatin1String("libx264"))
        a << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-bf")
          << QStringLiteral("2") << QStringLiteral("-g") << gop << QStringLiteral("-keyint_min") << gop
          << QStringLiteral("-sc_threshold") << QStringLiteral("0");
    else if (spec.codec == QLatin1String("libx265")) // x265's own groups: open, as its defaults make them
        a << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-x265-params")
          << QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:bframes=3:log-level=error").arg(gop);
    else if (spec.codec == QLatin1String("libvpx-vp9"))
        a << QStringLiteral("-deadline") << QStringLiteral("realtime") << QStringLiteral("-cpu-used")
          << QStringLiteral("8") << QStringLiteral("-b:v") << QStringLiteral("400k") << QStringLiteral("-g")
          << gop << QStringLiteral("-keyint_min") << gop;
    else if (spec.codec == QLatin1String("mpeg4"))
        a << QStringLiteral("-bf") << QStringLiteral("2") << QStringLiteral("-q:v") << QStringLiteral("4")
          << QStringLiteral("-g") << gop << QStringLiteral("-sc_threshold") << QStringLiteral("1000000000");
    // A codec that matches no branch gets just its name and pixel format, so keySeconds has no
    // effect on it.
    return a;
}

QString markerAudioCodec(const QString &ext)
{
    if (ext == QLatin1String("avi"))
        return QStringLiteral("libmp3lame");
    if (ext == QLatin1String("webm"))
        return QStringLiteral("libvorbis");
    return QStringLiteral("aac");
}

// "frame:N pts:P pts_time:T" then "key=value" lines of ffmpeg's metadata filters: the time of the
// first of `run` blocks in a row whose values pass `above` (a click at a cut is no beep).
double firstTimeAbove(const QString &report, const QString &key, double above, int run = 1)
{
    static const QRegularExpression time(QStringLiteral("pts_time:(-?[0-9.]+)"));
    // t is the time from the latest header line; the value lines after it belong to that time.
    // first is where the current row of high values began.
    double t = -1, first = -1;
    int inRow = 0;
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = time.match(line);
        if (m.hasMatch()) {
            t = m.captured(1).toDouble();
        } else if (line.startsWith(key + QLatin1Char('='))) {
            bool ok = false;
            const double v = line.mid(key.size() + 1).toDouble(&ok);
            // A value that does not parse counts like a low one and ends the row.
            if (ok && v > above) {
                // With run 20 and 1 ms blocks, a row that begins at 6.000 is confirmed at its 20th
                // block, but 6.000 is returned. A click of 3 blocks is forgotten at the next low
                // one.
                if (inRow++ == 0)
                    first = t;
                if (inRow >= run)
                    return first;
            } else {
                inRow = 0;
            }
        }
    }
    return -1;
}

} // namespace

bool makeMarkerClip(const QString &path, const MarkerClip &spec)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    QStringList frames;
    QStringList beeps;
    for (int n : spec.flashes) {
        frames << QStringLiteral("eq(n\\,%1)").arg(n);
        // Picture 150 at 25 a second is at 6 s; a pictureDelay of 0.5 puts its beep at 6.5 to 6.6
        // s, because the picture track is moved by the same amount below.
        const double at = double(n) / spec.rate + spec.pictureDelay;
        beeps << QStringLiteral("between(t\\,%1\\,%2)").arg(at).arg(at + 0.1);
    }
    // Flashes are chosen by picture number before setpts moves the times, so the delay does not
    // change which pictures are white.
    const QString video =
        QStringLiteral("testsrc2=size=320x240:rate=%1:duration=%2,"
                       "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='%3',setpts=PTS+%4/TB")
            .arg(spec.rate)
            .arg(spec.seconds)
            .arg(frames.join(QLatin1Char('+')))
            .arg(spec.pictureDelay);
    // The quiet 330 Hz tone runs throughout, and the sound is longer by the delay so that it lasts
    // as long as the moved pictures.
    const QString sound =
        QStringLiteral("aevalsrc='0.5*sin(2*PI*1000*t)*(%1)+0.05*sin(2*PI*330*t)':s=48000:d=%2")
            .arg(beeps.join(QLatin1Char('+')))
            .arg(spec.seconds + spec.pictureDelay);
    // Matroska keeps the picture's start as it is made; MP4 and MOV take it over from there.
    const bool direct =
        ext == QLatin1String("mkv") || ext == QLatin1String("avi") || ext == QLatin1String("webm");
    const QString made = direct ? path : path + QStringLiteral(".made.mkv");
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out the rate, which
    // could fill the gap before a delayed picture track.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"),        QStringLiteral("-y"),
                     QStringLiteral("-f"),           QStringLiteral("lavfi"),
                     QStringLiteral("-i"),           video,
                     QStringLiteral("-f"),           QStringLiteral("lavfi"),
                     QStringLiteral("-i"),           sound,
                     QStringLiteral("-map"),         QStringLiteral("0"),
                     QStringLiteral("-map"),         QStringLiteral("1"),
                     QStringLiteral("-fps_mode"),    QStringLiteral("passthrough")};
    args << markerCodecArgs(spec) << QStringLiteral("-c:a") << markerAudioCodec(ext) << QStringLiteral("-ac")
         << QStringLiteral("2") << made;
    int code = 0;
    QString out = runTool(QStringLiteral("ffmpeg"), args, &code, 300000);
    // The copy is made after a successful encode only, so a failed encode's code and output reach
    // the check below.
    if (code == 0 && !direct) {
        QStringList copy{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y"),           QStringLiteral("-i"),        made,
                         QStringLiteral("-c"),           QStringLiteral("copy")};
        // Marks HEVC as hvc1 in place of ffmpeg's default hev1, as Apple's players expect.
        if (spec.codec == QLatin1String("libx265"))
            copy << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
        out = runTool(QStringLiteral("ffmpeg"), copy << path, &code, 300000);
        QFile::remove(made);
    }
    EXPECT_EQ(code, 0) << out.toStdString();
    return code == 0;
}

Markers measureMarkers(const QString &path)
{
    Markers m;
    // Prints the mean brightness of each picture. The conversion to gray brings 10-bit clips to 8
    // bits first, so one limit on the 0 to 255 scale serves them as well.
    const QString flash = runTool(QStringLiteral("ffmpeg"),
                                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                   QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-vf"),
                                   QStringLiteral("format=gray,signalstats,metadata=print:key=lavfi."
                                                  "signalstats.YAVG:file=-"),
                                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                  nullptr, 300000);
    m.flash = firstTimeAbove(flash, QStringLiteral("lavfi.signalstats.YAVG"), 200);
    // Peaks of 1 ms blocks: the beep is 0.5 of full scale, the tone under it 0.05.
    const QString beep = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-af"),
         QStringLiteral("asetnsamples=n=48:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats."
                        "Overall.Peak_level:file=-"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        nullptr, 300000);
    // The beep peaks near -6 dB and the tone near -26 dB, so -12 lies between them. A block of 48
    // samples is 1 ms at 48 kHz, one whole period of the beep, so each block inside it comes close
    // to the full peak; 20 in a row mean 20 ms of beep.
    m.beep = firstTimeAbove(beep, QStringLiteral("lavfi.astats.Overall.Peak_level"), -12, 20);
    return m;
}

} // namespace qmtest
