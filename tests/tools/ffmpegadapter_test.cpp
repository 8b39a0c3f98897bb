// The ffmpeg adapters (ffmpeg24503, ffmpeg22900) on real clips, run through the console process
// runner as the program runs them.
#include "adaptertest.h"

#include "platform/startupstate.h"
#include "runner/doscmdprocess.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

using namespace std::chrono_literals;
using adaptertest::runThroughRunner;
using adaptertest::tool;
using qm::Command;

namespace
{

// A 2 s 160x120 H.264/AAC clip in a folder whose name needs quoting, made once.
const QString &sourceClip()
{
    // The initializer runs on the first call only, so whichever test comes first makes the clip
    // and the others share it. Tests may read it but must not write to it.
    static const QString path = [] {
        const QString p = qmtest::newDir(QStringLiteral("src clip 'ä' $x")) + QStringLiteral("my clip.mp4");
        qmtest::makeClip(p);
        return p;
    }();
    return path;
}

// Returned by value, so each caller appends to a command of its own. The adapter consumes -cb
// itself: it is absent from the mapped command lines expected below.
Command ffmpeg24503()
{
    return Command(tool(QStringLiteral("ffmpeg24503"))).options(QStringLiteral(" -cb "));
}

// The conversion command as the program composes it: head, threads, input, options, output.
Command conversion(const QString &input, const QString &options, const QString &output)
{
    // The order carries meaning, as ffmpeg applies options to the next file named: the thread
    // count stands before -i and belongs to the input, while the caller's options stand after it
    // and belong to the output.
    return ffmpeg24503()
        .options(QStringLiteral(" -threads 2 "))
        .arg(QStringLiteral("-i"))
        .path(input)
        .options(options)
        .arg(QStringLiteral("-y"))
        .path(output);
}

// Processes whose process group is `group` and that have not ended.
QStringList liveGroupMembers(pid_t group)
{
    // Found by reading /proc/<pid>/stat for every process, so members are seen even when the
    // adapter that started them has gone.
    QStringList names;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // Entries such as "sys" or "." turn into 0 and are skipped. A process that ends between
        // the listing and the open is skipped as well.
        if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The process name is in parentheses and may itself hold blanks or a closing parenthesis,
        // so the fields are counted from the last one. After it come the state, the parent and the
        // group, as f[0], f[1] and f[2]: "12 (a b) S 1 12" gives S, 1 and 12.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        // A zombie keeps its group until its parent collects it, but it no longer runs and is not
        // counted. The size check also covers a stat file that came back empty.
        if (f.size() > 2 && f[2].toInt() == group && f[0] != "Z")
            names << QString::fromUtf8(line.mid(open + 1, close - open - 1));
    }
    return names;
}

} // namespace

// Nothing is encoded here: the adapter is only asked which command it would run, and the whole
// argument list is compared, so a changed order fails as much as a changed option. IN and OUT are
// plain words and need not exist.
TEST(FfmpegAdapter, LegacyOptionsMapToTodaysFfmpeg)
{
    // Expected in front of every run that writes an output; the bare probe has just the first two
    // words. Progress is asked for every 0.25 s on descriptor 3, which keeps it apart from
    // ffmpeg's messages.
    const QStringList encodeHead{"ffmpeg", "-nostdin",  "-nostats", "-stats_period",
                                 "0.25",   "-progress", "pipe:3"};
    // What -async 1 becomes when the sound is encoded again. With copied sound it vanishes along
    // with the gain, because ffmpeg cannot filter a stream it copies.
    const QString asyncOne = QStringLiteral("aresample=async=1:min_hard_comp=0.100000:first_pts=0");
    struct Case {
        const char *name;
        QString adapter;
        QString legacy;
        QStringList head;
        QString expected;
    };
    const QString f24 = QStringLiteral("ffmpeg24503"), f22 = QStringLiteral("ffmpeg22900");
    // A gain of 256 leaves the sound as it is: 512 gives 512 / 256 = 2, and 300 gives 1.171875.
    // The start trims are whole sample counts turned into seconds: 0.042667 is 2048 / 48000,
    // 0.046440 is 1024 / 22050 and 0.023220 is 1024 / 44100. Filters end up in a single -vf or -af
    // for each output, since ffmpeg uses only the last one given, and the added picture defaults
    // are repeated for each output file.
    const Case cases[] = {
        {"default avi", f24,
         "-cb -threads 2 -i IN -acodec libmp3lame -ac 2 -ar 44100 -ab 128k -s 640x480 -vcodec libx264 -vpre "
         "superfast "
         "-crf 24 -y OUT.avi",
         encodeHead,
         "-threads 2 -i IN -pix_fmt yuv420p -bf 0 -avoid_negative_ts disabled -acodec libmp3lame -ac 2 -ar 44100 -b:a 128k -s 640x480 -vcodec libx264 -preset "
         "superfast "
         "-crf 24 -y -af aresample=44100,atrim=start_sample=1105,asetpts=PTS-STARTPTS OUT.avi"},
        {"lossless preset", f24, "-cb -i IN -vcodec libx264 -vpre lossless_fast -crf 26 -y OUT.mp4",
         encodeHead, "-i IN -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -vcodec libx264 -preset fast -crf 26 -y OUT.mp4"},
        {"speed presets", f24, "-cb -i IN -vpre veryfast -y A.mp4 -vpre ultrafast -y B.mp4", encodeHead,
         "-i IN -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -preset veryfast -y A.mp4 -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -preset "
         "ultrafast -y B.mp4"},
        {"partial with gain", f24,
         "-cb -threads 2 -ss 00:00:05 -t 10 -async 1 -i IN -acodec aac -ac 2 -vol 512 -s 320x240 -aspect "
         "1.333 "
         "-vf unsharp=7:7:-0.4 -y OUT.mp4",
         encodeHead,
         "-threads 2 -ss 00:00:05 -t 10 -i IN -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -acodec aac -ac 2 -s 320x240 -aspect 1.333 -vf "
         "unsharp=7:7:-0.4 -y -af " +
             asyncOne + ",volume=2 OUT.mp4"},
        {"odd gain", f24, "-cb -i IN -vol 300 -y OUT.mp3", encodeHead,
         "-i IN -y -af volume=1.171875 OUT.mp3"},
        {"stream copy keeps no sound filter", f24,
         "-cb -async 1 -i IN -acodec copy -vol 768 -vcodec copy -sn -y OUT", encodeHead,
         "-i IN -acodec copy -vcodec copy -sn -y OUT"},
        {"no sound keeps no sound filter", f24, "-cb -i IN -an -vol 1024 -y OUT.avi", encodeHead,
         "-i IN -avoid_negative_ts disabled -an -y OUT.avi"},
        {"webm", f24,
         "-cb -i IN -s 320x240 -vcodec libvpx -acodec libvorbis -ab 128k -ac 2 -ar 44100 -qscale 4 -vf "
         "unsharp=7:7:0.5 -y OUT.webm",
         encodeHead,
         "-i IN -fps_mode vfr -enc_time_base:v -1 -s 320x240 -vcodec libvpx -acodec libvorbis -b:a 128k -ac 2 -ar 44100 -q:v 4 -vf "
         "unsharp=7:7:0.5 -y "
         "OUT.webm"},
        {"ogg sound", f24, "-cb -i IN -vn -acodec vorbis -ar 44100 -ac 2 -ab 128k -y OUT.ogg", encodeHead,
         "-i IN -vn -acodec libvorbis -ar 44100 -ac 2 -b:a 128k -y OUT.ogg"},
        {"two filters merge", f24, "-cb -i IN -vf scale=320:240 -vf unsharp=7:7:1.0 -y OUT.mp4", encodeHead,
         "-i IN -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -vf scale=320:240,unsharp=7:7:1.0 -y OUT.mp4"},
        {"matroska probe to the null device", f24,
         "-cb -i IN -ss 0 -vframes 3 -acodec copy -vcodec copy -scodec copy -f rawvideo -y NUL", encodeHead,
         "-i IN -ss 0 -frames:v 3 -acodec copy -vcodec copy -scodec copy -f null -y -"},
        {"bare NUL", f24, "-cb -i IN -y nul", encodeHead, "-i IN -y -f null -"},
        {"probe", f24, "-cb -i IN", {"ffmpeg", "-nostdin"}, "-i IN"},
        {"snapshot", f24, "-cb -ss 00:00:01 -i IN -vframes 1 -an -qscale 2 -vcodec mjpeg -f rawvideo OUT.jpg",
         encodeHead, "-ss 00:00:01 -i IN -frames:v 1 -an -q:v 2 -vcodec mjpeg -f rawvideo OUT.jpg"},
        {"threads after the input stay there", f24, "-cb -i IN -threads 2 -y OUT.mp4", encodeHead,
         "-i IN -pix_fmt yuv420p -fps_mode vfr -enc_time_base:v -1 -threads 2 -y OUT.mp4"},
        // Pictures for every player: 8-bit 4:2:0 unless a format is asked for, the rate kept when one
        // is asked for, and no B-frames in AVI unless asked for.
        {"asked pixel format", f24, "-cb -i IN -vcodec libx264 -pix_fmt yuv444p -y OUT.mkv", encodeHead,
         "-i IN -fps_mode vfr -enc_time_base:v -1 -vcodec libx264 -pix_fmt yuv444p -y OUT.mkv"},
        {"asked rate", f24, "-cb -i IN -r 30 -y OUT.mov", encodeHead, "-i IN -pix_fmt yuv420p -r 30 -y OUT.mov"},
        {"asked b-frames", f24, "-cb -i IN -vcodec libx264 -bf 3 -y OUT.avi", encodeHead,
         "-i IN -pix_fmt yuv420p -avoid_negative_ts disabled -vcodec libx264 -bf 3 -y OUT.avi"},
        {"h.264 in wmv", f24, "-cb -i IN -vcodec libx264 -acodec wmav2 -y OUT.wmv", encodeHead,
         "-i IN -pix_fmt yuv420p -bf 0 -vcodec libx264 -acodec wmav2 -y OUT.wmv"},
        // Sound files that cannot mark the encoder's delay: the sound is taken that much later.
        {"wma sound at 48 kHz", f24, "-cb -i IN -vn -acodec wmav2 -ar 48000 -ac 2 -y OUT.wma", encodeHead,
         "-i IN -vn -acodec wmav2 -ar 48000 -ac 2 -y -af atrim=start=0.042667,asetpts=PTS-STARTPTS OUT.wma"},
        {"wma sound at 22.05 kHz", f24, "-cb -i IN -vn -acodec wmav2 -ar 22050 -y OUT.wma", encodeHead,
         "-i IN -vn -acodec wmav2 -ar 22050 -y -af atrim=start=0.046440,asetpts=PTS-STARTPTS OUT.wma"},
        {"aac sound", f24, "-cb -i IN -vn -acodec aac -ar 44100 -y OUT.aac", encodeHead,
         "-i IN -vn -acodec aac -ar 44100 -y -af atrim=start=0.023220,asetpts=PTS-STARTPTS OUT.aac"},
        {"mp3 keeps its delay mark", f24, "-cb -i IN -vn -acodec libmp3lame -ar 44100 -y OUT.mp3", encodeHead,
         "-i IN -vn -acodec libmp3lame -ar 44100 -y OUT.mp3"},
        // AVI keeps no sound start: LAME's priming is taken from the sound (above at the output's
        // rate, here at the sound's own).
        {"mp3 in avi at the sound's rate, after the async", f24,
         "-cb -async 1 -i IN -acodec libmp3lame -y OUT.avi", encodeHead,
         "-i IN -avoid_negative_ts disabled -acodec libmp3lame -y -af "
         "aresample=async=1:min_hard_comp=0.100000:first_pts=0,atrim=start_sample=1105,asetpts=PTS-STARTPTS OUT.avi"},
        {"mpeg-4 part 2 in avi", f24, "-cb -i IN -vcodec mpeg4 -y OUT.avi", encodeHead,
         "-i IN -avoid_negative_ts disabled -vcodec mpeg4 -y OUT.avi"},
        // The chosen codecs pass through with their own picture format; a VA-API encoder gets every
        // filter, the frame size's scale included, before the upload to the device.
        {"hevc 10-bit", f24,
         "-cb -i IN -s 320x240 -vcodec libx265 -preset superfast -x265-params log-level=error -crf 23 -pix_fmt "
         "yuv420p10le -color_primaries bt2020 -tag:v hvc1 -y OUT.mp4",
         encodeHead,
         "-i IN -fps_mode vfr -enc_time_base:v -1 -s 320x240 -vcodec libx265 -preset superfast -x265-params log-level=error -crf 23 "
         "-pix_fmt yuv420p10le -color_primaries bt2020 -tag:v hvc1 -y OUT.mp4"},
        {"vaapi", f24,
         "-cb -i IN -s 640x360 -vcodec hevc_vaapi -vaapi_device /dev/dri/renderD128 -qp 25 -vf unsharp=7:7:0.5 "
         "-y OUT.mkv",
         encodeHead,
         "-i IN -fps_mode vfr -enc_time_base:v -1 -vf scale=640:360,unsharp=7:7:0.5,format=nv12,hwupload -vcodec hevc_vaapi "
         "-vaapi_device /dev/dri/renderD128 -qp 25 -y OUT.mkv"},
        {"slideshow", f22,
         "-r 0.5 -qscale 3.0 -f image2 -i DIR/%05d.jpg -i M.mp3 -acodec copy -s 640x480 OUT.avi", encodeHead,
         "-r 0.5 -f image2 -i DIR/%05d.jpg -i M.mp3 -avoid_negative_ts disabled -q:v 3.0 -acodec copy -s 640x480 "
         "OUT.avi"},
        {"matroska trim", f22,
         "-async 1 -i IN -ss 00:00:00.001 -t 100000 -acodec copy -vcodec copy -sn -y OUT.mkv", encodeHead,
         "-i IN -ss 00:00:00.001 -t 100000 -acodec copy -vcodec copy -sn -y OUT.mkv"},
        {"interleaved matroska trim", f22,
         "-async 1 -i IN -ss 00:00:00.001 -t 100000 -acodec aac -ac 2 -ar 48000 -ab 192k -vcodec copy -sn -y "
         "OUT.mkv",
         encodeHead,
         "-i IN -ss 00:00:00.001 -t 100000 -acodec aac -ac 2 -ar 48000 -b:a 192k -vcodec copy -sn -y -af " +
             asyncOne + " OUT.mkv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old line may hold double blanks, which are dropped here. The expected text is split
        // at every blank, so a double blank there would become an empty argument and fail the
        // case.
        const QList<QStringList> runs =
            adaptertest::mappedRuns(c.adapter, c.legacy.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        // Stops the test at a wrong count, as first() needs at least one run.
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs.first(), c.head + c.expected.split(QLatin1Char(' ')));
    }
}

// The mapped options are put to work: each case encodes the shared clip and then asks ffprobe what
// was written. Container, codecs and length are checked, but the frame size is not.
TEST(FfmpegAdapter, EveryOutputTypeConvertsIntoItsContainer)
{
    // Quotes, a dollar sign, a semicolon and backquotes would each change a command line that
    // passed through a shell unquoted, so a conversion that succeeds shows the path arrived as one
    // argument.
    const QString out = qmtest::newDir(QStringLiteral("conv 'q' \"d\" $x;`y` ö"));
    struct Case {
        const char *ending;
        QString options; // as the option builders write them for a 44100 Hz, 128 kb/s clip
        QString format, video, audio;
    };
    const QString x264 = QStringLiteral(" -vcodec libx264 -vpre superfast  -crf 24 ");
    // ffprobe gives one name list for this whole family, so .mov, .mp4, .m4v and .3gp share the
    // expected value and are not told apart. In the same way .wmv reports asf, and .mkv and .webm
    // report the same pair.
    const QString mov = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    // The last two endings carry a device suffix before the dot; the container still follows from
    // what comes after it. The uneven blanks in the options are deliberate, since the builders
    // write them so.
    const Case cases[] = {
        {".avi", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, "avi", "h264", "mp3"},
        {".asf", " -acodec wmav2 -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, "asf", "h264", "wmav2"},
        {".flv", " -acodec aac -ac 2 -ar 44100  -ab 128k   -s 160x120 " + x264, "flv", "h264", "aac"},
        {".mkv",
         " -acodec ac3 -ac 2  -ar 44100  -ab 128k  -vol 512  -s 160x120  -vcodec libx264 -vpre lossless_fast "
         " -crf 26 "
         " -aspect 1.333  -vf unsharp=7:7:1.0 ",
         "matroska,webm", "h264", "ac3"},
        {".mpg", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, "mpeg", "h264",
         "mp3"},
        {".mpeg", " -acodec libmp3lame -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, "mpeg", "h264",
         "mp3"},
        {".wmv", " -acodec wmav2 -ac 2  -ar 44100  -ab 128k  -vol 768  -s 160x120 " + x264, "asf", "h264",
         "wmav2"},
        {".mov",
         " -acodec aac -ac 2  -ar 44100  -ab 128k   -s 160x120  -vcodec libx264 -vpre veryfast  -crf 22 ",
         mov, "h264", "aac"},
        {".mp4",
         " -acodec aac -ac 2  -ar 44100  -ab 128k   -s 160x120  -vcodec libx264 -vpre ultrafast  -crf 26 ",
         mov, "h264", "aac"},
        {".m4v", " -acodec aac -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, mov, "h264", "aac"},
        {".3gp", " -acodec aac -ac 2  -ar 44100  -ab 128k   -s 160x120 " + x264, mov, "h264", "aac"},
        {".webm",
         " -s 160x120  -vcodec libvpx -acodec libvorbis -ab 128k -ac 2 -ar 44100  -qscale 6  -vf "
         "unsharp=7:7:0.5 ",
         "matroska,webm", "vp8", "vorbis"},
        {"_DroidSmall.mp4",
         " -acodec libmp3lame -ab 128k -ac 2 -ar 44100  -s 240x320  -vcodec libx264 -vpre veryfast  -crf 22 ",
         mov, "h264", "mp3"},
        {"_iPhone.m4v", " -acodec aac -ab 128k -ac 2 -ar 44100  -s 480x360 " + x264, mov, "h264", "aac"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        const QString output = out + QStringLiteral("my clip-Convert") + QLatin1String(c.ending);
        const auto r = runThroughRunner(conversion(sourceClip(), c.options, output));
        // An assertion leaves the whole test and not just this case, so later endings are not
        // tried after a run that never completes.
        ASSERT_TRUE(r.completed) << r.text.toStdString();
        const qmtest::Probe p = qmtest::probe(output);
        EXPECT_EQ(p.format, c.format) << r.text.toStdString();
        EXPECT_EQ(p.videoCodec, c.video);
        EXPECT_EQ(p.audioCodec, c.audio);
        // Encoder delay, padding and whole frames make the length differ a little from 2 s from
        // container to container.
        EXPECT_NEAR(p.duration, 2.0, 0.3);
        EXPECT_FALSE(r.progress.isEmpty());
        // An old option passed on unmapped could still work but draw a warning, which this
        // catches.
        EXPECT_FALSE(r.text.contains("deprecated")) << r.text.toStdString();
    }
}

TEST(FfmpegAdapter, ProgressLinesArriveWhileEncoding)
{
    // -re paces the reading at the clip's speed, so the 2 s encode lasts 2 s.
    const QString output = qmtest::newDir(QStringLiteral("progress")) + QStringLiteral("paced.mp4");
    // -re is an input option and must stand before -i to slow the reading.
    const Command c = ffmpeg24503()
                          .options(QStringLiteral(" -re -threads 2 "))
                          .arg(QStringLiteral("-i"))
                          .path(sourceClip())
                          .options(QStringLiteral(" -acodec aac -vcodec libx264 -vpre ultrafast -crf 26 -y "))
                          .path(output);
    const auto r = runThroughRunner(c);
    ASSERT_TRUE(r.completed);
    // Four a second: allow for a slow machine, but more than a start and an end line.
    EXPECT_GE(r.progress.size(), 5) << r.text.toStdString();
    // Guards against lines that are held back and delivered together at the end: the count alone
    // would pass then, but none of them would have arrived 0.5 s before completion.
    EXPECT_GE(r.progressBeforeEnd, 2);
    // Starting at -1 lets a first line of 0 bytes and 0 seconds pass.
    qint64 lastSize = -1, lastTime = -1;
    for (const QString &line : r.progress) {
        // A line such as "48213 time=1" splits into 48213 and 1. The seconds have to be whole
        // numbers, because toLongLong gives 0 for text like "1.5".
        const QStringList parts = line.split(QStringLiteral(" time="));
        const qint64 size = parts[0].toLongLong(), time = parts[1].toLongLong();
        EXPECT_GE(size, lastSize) << line.toStdString();
        EXPECT_GE(time, lastTime) << line.toStdString();
        lastSize = size;
        lastTime = time;
    }
    // The last line has to report the finished file, including what ffmpeg writes on closing it,
    // and not the size at the last periodic report.
    EXPECT_EQ(lastSize, QFileInfo(output).size());
    EXPECT_EQ(lastTime, 2);
    // ffmpeg's own status lines would confuse the program's progress parse.
    EXPECT_FALSE(r.text.contains("Lsize=")) << r.text.toStdString();
}

// A probe names no output, so ffmpeg ends with a complaint about that even when it has read the
// clip well. The test therefore looks at the text and at completion, not at an exit code.
TEST(FfmpegAdapter, ProbeReportPassesThroughWithItsMarkers)
{
    const auto report = runThroughRunner(ffmpeg24503().arg(QStringLiteral("-i")).path(sourceClip()));
    ASSERT_TRUE(report.completed);
    for (const char *marker : {"Duration:", "Video: h264", "Audio: aac", "44100 Hz", "kb/s", "tbr",
                               "At least one output file must be specified"})
        EXPECT_TRUE(report.text.contains(marker)) << marker << "\n" << report.text.toStdString();

    const QString notMedia = qmtest::newDir(QStringLiteral("probe")) + QStringLiteral("notes.avi");
    QFile f(notMedia);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The ending says AVI but the content is plain text, so ffmpeg has to reject it by content.
    // The file is closed before the run so that the text is on disk when ffmpeg opens it.
    f.write("these are not frames\n");
    f.close();
    const auto bad = runThroughRunner(ffmpeg24503().arg(QStringLiteral("-i")).path(notMedia));
    ASSERT_TRUE(bad.completed);
    EXPECT_TRUE(bad.text.contains("Invalid data found")) << bad.text.toStdString();

    // The Matroska form copies three frames to the null device: no file named NUL appears.
    const QString mkv = qmtest::newDir(QStringLiteral("probe")) + QStringLiteral("show.mkv");
    qmtest::ClipSpec oneSecond;
    // One second at the default 25 pictures a second is ample for the three frames copied below.
    oneSecond.seconds = 1.0;
    qmtest::makeClip(mkv, oneSecond);
    const auto copy = runThroughRunner(
        ffmpeg24503()
            .arg(QStringLiteral("-i"))
            .path(mkv)
            .options(QStringLiteral(
                " -ss 0 -vframes 3 -acodec copy -vcodec copy -scodec copy -f rawvideo -y NUL")));
    ASSERT_TRUE(copy.completed);
    EXPECT_TRUE(copy.text.contains("Duration:"));
    EXPECT_FALSE(copy.text.contains("Error while")) << copy.text.toStdString();
    // NUL is no device on Linux, so a name passed on unchanged would turn into an ordinary file.
    EXPECT_FALSE(QFile::exists(qm::startupState().programFolder + QStringLiteral("NUL")));
}

// Each case needs two texts: ffmpeg's own reason and the common "Error while". The second matters
// because other tests take its absence to mean that a run succeeded.
TEST(FfmpegAdapter, FailuresArriveAsTheToolsErrorText)
{
    const QString dir = qmtest::newDir(QStringLiteral("fail"));
    // An ordinary file used as a folder makes the output path fail with "Not a directory" for
    // every user, whereas a folder closed by permissions would still let root write.
    const QString aFile = dir + QStringLiteral("a file");
    QFile f(aFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A full disk: today's ffmpeg says "Error writing trailer", and still exits with 0.
    const QString full = dir + QStringLiteral("full.avi");
    // /dev/full accepts being opened and fails each write for lack of space. The link gives it an
    // .avi name, from which ffmpeg picks the container.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    struct Case {
        const char *name;
        QString input, output;
        QStringList texts;
    };
    const Case cases[] = {
        {"missing input",
         dir + QStringLiteral("gone.mp4"),
         dir + QStringLiteral("out.mp4"),
         {"gone.mp4: No such file or directory", "Error while"}},
        {"output folder cannot be written",
         sourceClip(),
         aFile + QStringLiteral("/out.mp4"),
         {"Not a directory", "Error while"}},
        {"disk full", sourceClip(), full, {"No space left on device", "Error while"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runThroughRunner(
            conversion(c.input, QStringLiteral(" -acodec libmp3lame -vcodec libx264 -vpre ultrafast "),
                       c.output),
            60s);
        ASSERT_TRUE(r.completed);
        for (const QString &t : c.texts)
            EXPECT_TRUE(r.text.contains(t.toUtf8())) << t.toStdString() << "\n" << r.text.toStdString();
    }
}

// Covers the longer route: win-bash reads a script, the script calls ffmpeg22900 by its bare name,
// and the output has to come back with both frame lines and progress lines.
TEST(FfmpegAdapter, SlideshowScriptRunsThroughWinBashWithFrameLines)
{
    const QString pictures = qmtest::newDir(QStringLiteral("image work 'q'"));
    int code = 0;
    // One second at 5 pictures a second makes 00001.jpg to 00005.jpg, which the script reads back
    // at the same rate.
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=1",
                     "-q:v", "3", pictures + QStringLiteral("%05d.jpg")},
                    &code);
    ASSERT_EQ(code, 0);
    const QString output = qmtest::newDir(QStringLiteral("slides")) + QStringLiteral("Trip \"1\".avi");

    // The program's ffmpeg engine: the command written into a script that win-bash runs, the
    // tool named bare. Paths are quoted for the shell that reads the script.
    const auto shellQuoted = [](QString s) {
        // Single quotes keep everything literal except a single quote, which has to close the
        // string, add an escaped quote and open it again: it's becomes 'it'\''s'. The text is
        // taken by value because replace() changes it in place.
        return QLatin1Char('\'') + s.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
    };
    const QString script = qmtest::newDir(QStringLiteral("tmp")) + QStringLiteral("ffmpegrun.txt");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("ffmpeg22900  -r 5  -qscale 3.0  -f image2 -i " +
             shellQuoted(pictures + QStringLiteral("%05d.jpg")) + "  -s 160x120  " + shellQuoted(output) +
             "\n")
                .toUtf8());
    f.close();
    const auto r = runThroughRunner(Command(tool(QStringLiteral("win-bash"))).path(script));
    ASSERT_TRUE(r.completed);
    // Anchored at both ends, so only a line with nothing but the frame count and the speed
    // matches, such as "frame=    5 fps=0.0".
    static const QRegularExpression frameLine(QStringLiteral("^frame=\\s*\\d+ fps=\\s*[0-9.]+$"));
    QStringList frames;
    for (const QString &line : adaptertest::linesOf(r.text))
        if (frameLine.match(line).hasMatch())
            frames << line;
    EXPECT_FALSE(frames.isEmpty()) << r.text.toStdString();
    EXPECT_TRUE(frames.last().contains(QLatin1String("frame=    5 "))) << frames.join('\n').toStdString();
    EXPECT_FALSE(r.progress.isEmpty());
    const qmtest::Probe p = qmtest::probe(output);
    EXPECT_EQ(p.format, QStringLiteral("avi"));
    // Five pictures at 5 a second last 1 s; the tolerance is a little more than one picture's 0.2
    // s.
    EXPECT_NEAR(p.duration, 1.0, 0.25);
}

// The adapter and the ffmpeg it starts are separate processes, so stopping the adapter alone could
// leave the encode running. The test follows the whole process group instead.
TEST(FfmpegAdapter, ForcedStopLeavesNoFfmpegBehind)
{
    const QString output = qmtest::newDir(QStringLiteral("stop")) + QStringLiteral("stopped.mp4");
    qm::TDosCmdProcess p;
    // Atomic, so the counts hold whichever thread the callbacks come from.
    std::atomic<int> progress{0}, completions{0};
    p.OnProcessText = [&](qm::TDosCmdProcess &, const QByteArray &text) {
        if (text.contains(" time="))
            ++progress;
    };
    p.OnProcessComplete = [&](qm::TDosCmdProcess &) { ++completions; };
    p.CmdLine = ffmpeg24503()
                    .options(QStringLiteral(" -re "))
                    .arg(QStringLiteral("-i"))
                    .path(sourceClip())
                    .options(QStringLiteral(" -vcodec libx264 -vpre ultrafast -y "))
                    .path(output);
    ASSERT_TRUE(p.Execute());
    // The process number doubles as the group number, which holds only while the runner starts the
    // adapter as the leader of a new group.
    const pid_t group = p.ProcessId();
    // Progress shows that the real ffmpeg is running. A stop sent earlier might meet the adapter
    // before it had started anything, and the test would prove nothing.
    ASSERT_TRUE(qmtest::waitFor([&] { return progress.load() > 0; }, 20s));
    // Shows that the search does find ffmpeg while it runs; otherwise the empty list awaited below
    // could come from looking in the wrong group.
    EXPECT_TRUE(liveGroupMembers(group).contains(QStringLiteral("ffmpeg")));
    EXPECT_TRUE(p.Stop(true));
    EXPECT_TRUE(qmtest::waitFor([&] { return liveGroupMembers(group).isEmpty(); }, 5s))
        << liveGroupMembers(group).join(' ').toStdString();
    // A forced stop must not be reported as a completed run.
    EXPECT_EQ(completions.load(), 0);
}

// Here the signal goes to the adapter alone, without the runner, so the adapter has to pass it on
// or kill its tool itself. One tool ends when asked and the other does not.
TEST(FfmpegAdapter, StopSignalsReachTheRealTool)
{
    struct Case {
        const char *name;
        QString adapter;
        QStringList args;
        QByteArray ready; // printed once the real tool runs
        bool deaf;        // the tool ignores SIGTERM: the adapter kills it after its grace
    };
    const QString script = qmtest::newDir(QStringLiteral("deaf")) + QStringLiteral("deaf.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Ignored signals stay ignored across exec, so sleep is as deaf as the shell was. "ready" is
    // printed after the trap is set, so a signal sent on seeing it cannot arrive too early.
    f.write("trap '' TERM INT\necho ready\nexec sleep 30\n");
    f.close();
    const Case cases[] = {
        {"ffmpeg",
         QStringLiteral("ffmpeg24503"),
         {"-cb", "-re", "-i", sourceClip(), "-vcodec", "libx264", "-vpre", "ultrafast", "-y",
          qmtest::newDir(QStringLiteral("sig")) + QStringLiteral("o.mp4")},
         " time=",
         false},
        {"a tool that ignores SIGTERM", QStringLiteral("win-bash"), {script}, "ready", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess proc;
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(tool(c.adapter), c.args);
        ASSERT_TRUE(proc.waitForStarted());
        QByteArray out;
        ASSERT_TRUE(qmtest::waitFor(
            [&] {
                // Collected over all reads, as the marker may arrive in two pieces.
                out += proc.readAll();
                return out.contains(c.ready);
            },
            20s));
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(proc.processId()), SIGTERM); // the adapter alone, not its group
        // The deaf tool sleeps for 30 s, so an adapter that merely waited for it to end would
        // exceed these 15 s and fail.
        EXPECT_TRUE(proc.waitForFinished(15000));
        if (c.deaf) {
            // An earlier end would mean that the tool was killed without being given time to
            // finish by itself.
            EXPECT_GE(t.elapsed(), 2000);
        }
        EXPECT_NE(proc.exitCode(), 0);
    }
}

TEST(FfmpegAdapter, EveryAdapterNamesItsMissingTool)
{
    // An empty folder as the whole PATH hides every tool, even those installed on the machine.
    const QString emptyPath = qmtest::newDir(QStringLiteral("no tools"));
    struct Case {
        const char *adapter;
        QStringList args;
        const char *tool;
    };
    // The tool named is the program the adapter needs, which often has another name: win-bash
    // needs bash, and makemkvcon given a file: source needs lsdvd. The files in the arguments are
    // not created here, so an adapter that checked its input first would print something else.
    const Case cases[] = {
        {"ffmpeg24503", {"-cb", "-i", "x.mp4"}, "ffmpeg"},
        {"ffmpeg22900", {"-i", "x.mp4", "y.avi"}, "ffmpeg"},
        {"mencoder31950", {"a.avi", "-o", "b.avi"}, "mencoder"},
        {"mplayer31950", {"dvd://1"}, "mplayer"},
        {"mkvmerge", {"a.mkv", "-o", "b.mkv"}, "mkvmerge"},
        {"flvbind", {"out.flv", "a.flv"}, "ffmpeg"},
        {"makemkvcon", {"info", "file:/x"}, "lsdvd"},
        {"win-bash", {"script.txt"}, "bash"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.adapter);
        QProcess proc;
        // Starts from the full environment and replaces PATH alone, so the folders that main()
        // sets for the tests still reach the adapter.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), emptyPath);
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(tool(QLatin1String(c.adapter)), c.args);
        ASSERT_TRUE(proc.waitForFinished(10000));
        // 127 is the shell's own code for a command that was not found.
        EXPECT_EQ(proc.exitCode(), 127);
        const QByteArray out = proc.readAll();
        // The output must match to the last character, so nothing else may be printed. The package
        // has the tool's name except for mkvmerge: "mkvmerge: mkvmerge not found on this system
        // (install the mkvtoolnix package)".
        EXPECT_EQ(out, QByteArray(c.adapter) + ": " + c.tool + " not found on this system (install the " +
                           (QByteArray(c.tool) == "mkvmerge" ? "mkvtoolnix" : QByteArray(c.tool)) +
                           " package)\n");
    }
}
