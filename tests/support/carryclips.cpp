/*
 * Builds test clips by running ffmpeg over generated pictures, sound and small text files, and
 * reads facts back from a clip with ffprobe. The film clip comes from one ffmpeg run over side
 * files written next to it; when the spec asks for picture subtitles, a DVD stream is made first
 * as a further input. The phone clip starts as a camera clip from makeCameraClip and is then
 * copied with its tags added. The makers report a failed step by returning false, while
 * carriedFacts leaves its read field false.
 */
#include "carryclips.h"

#include "mediacheck.h"
#include "testenv.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qmtest
{

namespace
{

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QString srtTime(double s)
{
    // Rounded to whole milliseconds before splitting, so no field is cut short: 3661.5 s becomes
    // 3661500 and prints as 01:01:01,500.
    const int ms = int(std::lround(s * 1000));
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

bool ffmpeg(const QStringList &args)
{
    int code = -1;
    const QString out = runTool(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args,
                                &code, 300000);
    // An EXPECT marks the test as failed but does not leave the function, so callers still have to
    // act on the returned false.
    EXPECT_EQ(code, 0) << out.toStdString();
    return code == 0;
}

// A DVD subtitle track (two pictures of text-like blocks) in an MPEG program stream, by spumux.
bool dvdSubtitles(const QString &dir, double seconds, QString *mpg)
{
    // A 2-colour PNG of 160x40 (spumux takes at most 4 colours).
    const int w = 160, h = 40;
    QImage image(w, h, QImage::Format_Indexed8);
    // Index 0 is transparent and 1 white. The loop alternates them in 8-pixel squares: pixel (0,0)
    // gets 0, (8,0) gets 1 and (8,8) gets 0 again.
    image.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 1 : 0);
    if (!image.save(dir + QStringLiteral("line.png")))
        return false;
    // The side files have fixed names, so two such clips made in one directory overwrite each
    // other's. Both pictures stay inside the 720x480 frame: 400 + 40 lines end at 440.
    const QByteArray xml = "<subpictures><stream>"
                           "<spu start=\"00:00:01.00\" end=\"00:00:03.00\" image=\"line.png\" xoffset=\"80\" yoffset=\"400\"/>"
                           "<spu start=\"00:00:07.00\" end=\"00:00:09.00\" image=\"line.png\" xoffset=\"80\" yoffset=\"400\"/>"
                           "</stream></subpictures>";
    if (!writeText(dir + QStringLiteral("spu.xml"), xml))
        return false;
    const QString video = dir + QStringLiteral("dvd.mpg");
    if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=720x480:rate=25:duration=%1").arg(seconds),
                 "-target", "ntsc-dvd", "-an", video}))
        return false;
    // spumux reads the stream on its standard input and writes the result on its output.
    QProcess p;
    // The XML names line.png without a directory, so spumux has to run in dir to find it.
    p.setWorkingDirectory(dir);
    p.setStandardInputFile(video);
    *mpg = dir + QStringLiteral("dvdsub.mpg");
    p.setStandardOutputFile(*mpg);
    p.start(QStringLiteral("spumux"), {QStringLiteral("-s"), QStringLiteral("0"), dir + QStringLiteral("spu.xml")});
    const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
    EXPECT_TRUE(ok) << p.readAllStandardError().toStdString();
    return ok;
}

} // namespace

bool makeFilmClip(const QString &path, const FilmClip &spec)
{
    const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
    const QString stem = QFileInfo(path).completeBaseName();
    QByteArray srt;
    int n = 0;
    // A line is written only when its whole 3 s fit: 12 s gives 1-4, 5-8 and 9-12, while 11 s
    // gives just the first two. The first arg fills both %1 places, the pair after it %2 and %3.
    for (double t = 1; t + 3 <= spec.seconds; t += 4)
        srt += QStringLiteral("%1\n%2 --> %3\nLine %1\n\n").arg(++n).arg(srtTime(t), srtTime(t + 3)).toUtf8();
    // Title and date stand before the first [CHAPTER], or they would belong to that chapter. Times
    // count in milliseconds, so 12 s ends at 12000; spec.seconds must be above 4 for the second
    // chapter to have any length.
    const QByteArray meta = ";FFMETADATA1\ntitle=My Film\ncreation_time=" + kFilmDate.toUtf8() +
                            "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Start\n"
                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=" +
                            QByteArray::number(qint64(spec.seconds * 1000)) + "\ntitle=Beach\n";
    const QString srtFile = dir + stem + QStringLiteral(".lines.srt");
    const QString metaFile = dir + stem + QStringLiteral(".meta.txt");
    if (!writeText(srtFile, srt) || !writeText(metaFile, meta))
        return false;
    const QString dur = QString::number(spec.seconds);
    // The maps below go by this input order: 0 pictures, 1 sound, 2 SRT, 3 metadata, then 4 for
    // the DVD stream. An input put in between would shift them.
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(spec.size, dur),
                     "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(dur),
                     "-i", srtFile, "-f", "ffmetadata", "-i", metaFile};
    QString dvd;
    if (spec.pictureSubtitles) {
        if (!dvdSubtitles(dir, spec.seconds, &dvd))
            return false;
        args << "-i" << dvd;
    }
    // The order of the maps sets the output numbering: SRT becomes s:0 and the DVD track s:1,
    // which the codec and language options rely on. Input 4 gives only its subtitles, not its
    // pictures.
    args << "-map" << "0:v" << "-map" << "1:a" << "-map" << "2:s";
    if (spec.pictureSubtitles)
        args << "-map" << "4:s";
    // The srt codec needs an output container that takes such tracks, for example Matroska.
    args << "-map_metadata" << "3" << "-map_chapters" << "3"
         << "-c:v" << "libx264" << "-preset" << "veryfast" << "-g" << "75" << "-bf" << "2" << "-pix_fmt" << "yuv420p"
         << "-c:a" << "aac" << "-c:s:0" << "srt" << "-metadata:s:a:0" << "language=eng"
         << "-metadata:s:s:0" << "language=fre" << "-metadata:s:s:0" << "title=French lines";
    if (spec.pictureSubtitles)
        args << "-c:s:1" << "copy" << "-metadata:s:s:1" << "language=ger";
    args << path;
    return ffmpeg(args);
}

bool makePhoneClip(const QString &path, double seconds)
{
    CameraClip spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("160x120");
    spec.rotation = 90;
    spec.keySeconds = 2.0;
    const QString plain = path + QStringLiteral(".plain.mp4");
    if (!makeCameraClip(plain, spec))
        return false;
    // The streams are copied without encoding again; the new tags are set on top of those taken
    // over from the plain clip.
    const bool ok = ffmpeg({"-i", plain, "-map", "0", "-map_metadata", "0", "-c", "copy", "-metadata",
                            "creation_time=" + kPhoneDate, "-metadata", "location=" + kPhonePlace, "-metadata",
                            "location-eng=" + kPhonePlace, path});
    // Removed after a failed copy too, so the plain clip never stays behind.
    QFile::remove(plain);
    return ok;
}

CarriedFacts carriedFacts(const QString &path)
{
    CarriedFacts f;
    int code = -1;
    const QString out = runProbe({"-v", "error", "-show_chapters", "-show_streams", "-show_format", "-of", "json", path},
                                 &code);
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    // Leaving read false lets a caller tell a failed probe from a file that carries none of these
    // things.
    if (code != 0 || o.isEmpty())
        return f;
    f.read = true;
    for (const QJsonValue &v : o.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == QLatin1String("subtitle")) {
            // Both lists grow together, so one index means the same track in each; a track without
            // a language adds an empty string.
            f.subtitleCodecs << s.value("codec_name").toString();
            f.subtitleLanguages << s.value("tags").toObject().value("language").toString();
        } else if (s.value("codec_type").toString() == QLatin1String("attachment")) {
            ++f.attachments;
        }
    }
    for (const QJsonValue &v : o.value("chapters").toArray()) {
        const QJsonObject c = v.toObject();
        f.chapters << Chapter{c.value("start_time").toString().toDouble(), c.value("end_time").toString().toDouble(),
                              c.value("tags").toObject().value("title").toString()};
    }
    const QJsonObject format = o.value("format").toObject();
    f.duration = format.value("duration").toString().toDouble();
    const QJsonObject tags = format.value("tags").toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        // Lowered so that "TITLE" and "title" count as the same tag, whichever case the container
        // stores.
        const QString key = it.key().toLower();
        if (key == QLatin1String("creation_time"))
            f.creationTime = it.value().toString();
        else if (key == QLatin1String("location"))
            f.location = it.value().toString();
        else if (key == QLatin1String("title"))
            f.title = it.value().toString();
    }
    return f;
}

double longestPictureGap(const QString &path)
{
    const QString out = runProbe({"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                                  "csv=p=0", path});
    QList<double> times;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double t = line.trimmed().toDouble(&ok);
        if (ok)
            times << t;
    }
    // Packets come in decoding order, which B-frames make differ from shown order. Unsorted, 0,
    // 0.12, 0.04, 0.08 would give a gap of 0.12; sorted it is 0.04.
    std::sort(times.begin(), times.end());
    double gap = 0;
    // With fewer than two times the loop does not run and the result is 0.
    for (int i = 1; i < times.size(); ++i)
        gap = std::max(gap, times.at(i) - times.at(i - 1));
    return gap;
}

} // namespace qmtest
