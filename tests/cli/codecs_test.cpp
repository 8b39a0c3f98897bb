// `quillmoor convert --codec ...` through the real tools: HEVC and AV1 outputs judged by what a
// viewer gets (pictures, a picture against the source's, the file's size against H.264's), a 10-bit
// HDR source kept 10-bit with its colour tags, a long clip in two AV1 segments joined without a seam,
// an ffmpeg without the encoder, and a hardware encoder that falls back to software.
#include "mediacheck.h"
#include "programrun.h"
#include "rendernode.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

using CodecRun = qmtest::ProgramRun;

CodecRun runCodecCli(const QStringList &args, const QString &cwd,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return qmtest::runQuillmoor(args, cwd, 400000, env);
}

// One ffprobe entry of the first video stream ("codec_name", "color_primaries", ...).
QString videoEntry(const QString &path, const char *entry)
{
    return qmtest::runProbe({"-v", "error", "-select_streams", "v:0", "-show_entries",
                             QStringLiteral("stream=") + QLatin1String(entry), "-of", "default=nw=1:nk=1",
                             path})
        .trimmed();
}

// The lowest PSNR of any picture of encoded against the source's picture at the same place in the
// order they are shown (paired by number: a start a few milliseconds apart pairs nothing wrongly).
double lowestPicturePsnr(const QString &encoded, const QString &source, const QString &statsFile)
{
    // The filter's option text escapes ':' and '\\' of the path; a test folder holds neither.
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-i", encoded, "-i", source, "-lavfi",
                     QStringLiteral("[0:v]setpts=N[a];[1:v]setpts=N[b];[a][b]psnr=stats_file=") + statsFile,
                     "-f", "null", "-"});
    QFile f(statsFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    double lowest = 1000;
    int pictures = 0;
    static const QRegularExpression value(QStringLiteral("psnr_avg:([0-9.]+|inf)"));
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = value.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        ++pictures;
        if (m.captured(1) != QLatin1String("inf"))
            lowest = std::min(lowest, m.captured(1).toDouble());
    }
    return pictures > 0 ? lowest : 0;
}

// Converts clip into its own save folder under dir with the extra arguments; the output path.
QString convertInto(const QString &dir, const QString &clip, const QString &name, const QStringList &extra)
{
    const QString save = dir + name + QLatin1Char('/');
    QDir().mkpath(save);
    const CodecRun r = runCodecCli(QStringList{"convert", clip, "--save", save} + extra, dir);
    EXPECT_EQ(r.exitCode, 0) << name.toStdString() << ": " << r.err.toStdString();
    const QStringList files = QDir(save).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1) << name.toStdString();
    return files.isEmpty() ? QString() : save + files.first();
}

} // namespace

TEST(CodecOutputs, HevcAndAv1KeepThePicturesInASmallerFileThanH264)
{
    const QString dir = qmtest::newDir("codec-mkv");
    qmtest::CameraClip spec;
    spec.seconds = 4;
    const QString clip = dir + QStringLiteral("camera.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    const int sourcePictures = qmtest::countPictures(clip);

    const QString h264 = convertInto(dir, clip, "h264", {"--to", "mkv"});
    ASSERT_FALSE(h264.isEmpty());
    const qint64 h264Size = QFileInfo(h264).size();
    struct Case {
        const char *codec;
        const char *codecName;
    };
    for (const Case &c : {Case{"hevc", "hevc"}, Case{"av1", "av1"}}) {
        SCOPED_TRACE(c.codec);
        const QString out = convertInto(dir, clip, c.codec, {"--to", "mkv", "--codec", c.codec});
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(videoEntry(out, "codec_name"), QLatin1String(c.codecName));
        EXPECT_EQ(qmtest::countPictures(out), sourcePictures);
        for (const double at : {0.0, 1.5, 3.5})
            EXPECT_GE(qmtest::picturePsnr(clip, at, out, at), 35.0) << "at " << at;
        EXPECT_LT(QFileInfo(out).size(), h264Size);
        EXPECT_LT(std::abs(qmtest::videoStart(out) - qmtest::audioStart(out)), 0.1);
    }
}

TEST(CodecOutputs, TenBitHdrStaysTenBitWithItsColourTags)
{
    const QString dir = qmtest::newDir("codec-10bit");
    qmtest::CameraClip spec;
    spec.seconds = 3;
    spec.codec = QStringLiteral("libx265");
    spec.pixFmt = QStringLiteral("yuv420p10le");
    spec.extraArgs =
        QStringList{"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"};
    const QString clip = dir + QStringLiteral("phone.mkv");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    ASSERT_EQ(qmtest::pixelFormat(clip), QStringLiteral("yuv420p10le"));

    const QString mkv = convertInto(dir, clip, "mkv", {"--to", "mkv", "--codec", "hevc"});
    ASSERT_FALSE(mkv.isEmpty());
    EXPECT_EQ(qmtest::pixelFormat(mkv), QStringLiteral("yuv420p10le"));
    EXPECT_EQ(videoEntry(mkv, "profile"), QStringLiteral("Main 10"));
    EXPECT_EQ(videoEntry(mkv, "color_primaries"), QStringLiteral("bt2020"));
    EXPECT_EQ(videoEntry(mkv, "color_transfer"), QStringLiteral("smpte2084"));
    EXPECT_EQ(videoEntry(mkv, "color_space"), QStringLiteral("bt2020nc"));
    EXPECT_EQ(qmtest::countPictures(mkv), qmtest::countPictures(clip));

    // In MP4 the stream is tagged hvc1, which Apple's players ask for; H.264 makes it 8-bit.
    const QString mp4 = convertInto(dir, clip, "mp4", {"--to", "mp4", "--codec", "hevc"});
    ASSERT_FALSE(mp4.isEmpty());
    EXPECT_EQ(videoEntry(mp4, "codec_tag_string"), QStringLiteral("hvc1"));
    EXPECT_EQ(qmtest::pixelFormat(mp4), QStringLiteral("yuv420p10le"));
    const QString h264 = convertInto(dir, clip, "h264", {"--to", "mp4", "--codec", "h264"});
    ASSERT_FALSE(h264.isEmpty());
    EXPECT_EQ(qmtest::pixelFormat(h264), QStringLiteral("yuv420p"));
}

TEST(CodecOutputs, APictureTheMainProfileRefusesIsConvertedWithANote)
{
    const QString dir = qmtest::newDir("codec-444");
    qmtest::CameraClip spec;
    spec.seconds = 1;
    spec.codec = QStringLiteral("libx265");
    spec.pixFmt = QStringLiteral("yuv444p12le");
    const QString clip = dir + QStringLiteral("studio.mkv");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    const QString save = dir + QStringLiteral("out/");
    QDir().mkpath(save);
    const CodecRun r = runCodecCli({"convert", clip, "--to", "mkv", "--codec", "hevc", "--save", save}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("yuv444p12le picture is written as yuv420p10le")))
        << r.err.toStdString();
    EXPECT_EQ(qmtest::pixelFormat(save + QStringLiteral("studio-Convert.mkv")),
              QStringLiteral("yuv420p10le"));
    EXPECT_EQ(videoEntry(save + QStringLiteral("studio-Convert.mkv"), "profile"), QStringLiteral("Main 10"));
}

TEST(CodecOutputs, ALongClipInTwoAv1SegmentsJoinsWithoutASeam)
{
    const QString dir = qmtest::newDir("codec-segments");
    qmtest::CameraClip spec;
    spec.seconds = 70;
    spec.size = QStringLiteral("160x120");
    const QString clip = dir + QStringLiteral("long.mkv");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    const QString out =
        convertInto(dir, clip, "av1", {"--to", "mkv", "--codec", "av1", "--cores", "2", "--quality", "low"});
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(videoEntry(out, "codec_name"), QStringLiteral("av1"));
    // Every picture is there once (the encoder may repeat a segment's last one).
    const int source = qmtest::countPictures(clip);
    const int pictures = qmtest::countPictures(out);
    EXPECT_GE(pictures, source);
    EXPECT_LE(pictures, source + 2);
    EXPECT_NEAR(qmtest::probe(out).duration, 70.0, 0.5);
    EXPECT_LT(std::abs(qmtest::videoStart(out) - qmtest::audioStart(out)), 0.1);
    // Every picture, those around the joint at 35 s included, is the source's one at its place.
    EXPECT_GE(lowestPicturePsnr(out, clip, dir + QStringLiteral("psnr.txt")), 30.0);

    // HEVC segments joined into an MP4 keep the hvc1 tag through the join.
    const QString mp4 = convertInto(dir, clip, "hevc",
                                    {"--to", "mp4", "--codec", "hevc", "--cores", "2", "--quality", "low"});
    ASSERT_FALSE(mp4.isEmpty());
    EXPECT_EQ(videoEntry(mp4, "codec_tag_string"), QStringLiteral("hvc1"));
    EXPECT_GE(qmtest::countPictures(mp4), source);
    EXPECT_LE(qmtest::countPictures(mp4), source + 2);
}

TEST(CodecOutputs, AnFfmpegWithoutTheEncoderIsNamedWithItsPackage)
{
    const QString dir = qmtest::newDir("codec-missing");
    const QString clip = dir + QStringLiteral("clip.mp4");
    qmtest::CameraClip spec;
    spec.seconds = 2;
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    // An ffmpeg that was built with x264 only.
    const QString tools = qmtest::newDir("codec-missing-tools");
    qmtest::writeScript(tools, QStringLiteral("ffmpeg"),
                        "#!/bin/sh\n"
                        "echo 'Encoders:'\n"
                        "echo ' V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC'\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    const CodecRun r = runCodecCli({"convert", clip, "--to", "mkv", "--codec", "hevc"}, dir, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("no libx265 encoder"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("libx265-199"))) << r.err.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"clip.mp4"}));
}

TEST(CodecOutputs, AHardwareEncoderThatCannotStartIsNamedInTheDoneEventsNotes)
{
    const QString dir = qmtest::newDir("codec-hw");
    qmtest::CameraClip spec;
    spec.seconds = 3;
    const QString clip = dir + QStringLiteral("clip.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    // A render node that is a plain file, which ffmpeg cannot open; and a folder without any.
    const QString dri = qmtest::newDir("codec-hw-dri");
    ASSERT_FALSE(qmtest::makeDeadRenderNode(dri).isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMOOR_DRI_FOLDER"), dri);

    const QString save = dir + QStringLiteral("out/");
    QDir().mkpath(save);
    const CodecRun r = runCodecCli(
        {"convert", clip, "--to", "mkv", "--codec", "hevc-hw", "--json", "--save", save}, dir, env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    QJsonObject done;
    for (const QString &line : r.out.split(QLatin1Char('\n')))
        if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            o.value(QStringLiteral("event")).toString() == QLatin1String("done"))
            done = o;
    const QStringList notes = done.value(QStringLiteral("notes")).toVariant().toStringList();
    ASSERT_EQ(notes.filter(QStringLiteral("HEVC (hardware) could not start (")).size(), 1)
        << r.out.toStdString();
    EXPECT_TRUE(notes.filter(QStringLiteral("HEVC (hardware)"))
                    .first()
                    .endsWith(QLatin1String("encoded with libx265 instead")));
    const QString out = save + QStringLiteral("clip-Convert.mkv");
    EXPECT_EQ(videoEntry(out, "codec_name"), QStringLiteral("hevc"));
    EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(clip));

    // No render node at all: refused before anything is written.
    env.insert(QStringLiteral("QUILLMOOR_DRI_FOLDER"), qmtest::newDir("codec-hw-none"));
    const QString none = dir + QStringLiteral("none/");
    QDir().mkpath(none);
    const CodecRun refused =
        runCodecCli({"convert", clip, "--to", "mkv", "--codec", "h264-hw", "--save", none}, dir, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--codec h264-hw needs a VA-API device")))
        << refused.err.toStdString();
    EXPECT_TRUE(QDir(none).entryList(QDir::Files).isEmpty());
}
