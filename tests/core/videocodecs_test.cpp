// The video codec rule inside the general builder: type x codec x quality -> the options written,
// whether the source's bit depth and colour tags are kept, and what the command line and the
// option row are told about codecs a type cannot hold.

#include "core/convertbuilder.h"
#include "core/coreuse.h"
#include "core/devicebuilder.h"
#include "core/probereport.h"
#include "core/videocodecs.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

const char *const kMediumAverage = "Medium   (Average Filesize - Fast)";

ClipFacts codecClip(const QString &videoLine)
{
    ClipFacts c;
    c.frameSize = QStringLiteral("320x240");
    c.noAudio = true;
    c.audioBitrateOption = c.audioFrequencyOption = QStringLiteral(" ");
    c.picture = pictureFactsOf(videoLine);
    return c;
}

const char *const kLine8 =
    "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 320x240 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr";
const char *const kLine10Hdr =
    "  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084, "
    "progressive), 320x240 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 1k tbn";
const char *const kLine12x444 =
    "  Stream #0:0: Video: hevc (Rext), yuv444p12le(tv, progressive), 320x240, 25 fps, 25 tbr, 1k tbn";
const char *const kLineBt709 =
    "  Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), 1920x1080, 30 tbr";

ConversionBuild buildWith(const QString &type, VideoCodec codec, const char *sizeFavor, const char *videoLine,
                          ConversionBuilderState &state)
{
    ConvertControls c;
    c.startupDone = true;
    c.convertType = type;
    c.selectedClip = QStringLiteral("clip.mp4");
    c.sizeFavor = QString::fromLatin1(sizeFavor);
    c.videoCodec = codec;
    return buildOptionsForType(c, codecClip(QString::fromLatin1(videoLine)), state);
}

} // namespace

TEST(VideoCodecs, TypeCodecQualityGiveTheEncoderOptions)
{
    struct Row {
        const char *type;
        VideoCodec codec;
        const char *sizeFavor;
        const char *videoLine;
        const char *expected; // the whole options (no sound, same size)
    };
    const Row rows[] = {
        // The type's own codec and an explicit H.264 write exactly today's options.
        {".mkv", VideoCodec::TypeDefault, kMediumAverage, kLine10Hdr,
         " -an  -s 320x240  -vcodec libx264 -vpre superfast  -crf 24   "},
        {".mkv", VideoCodec::H264, kMediumAverage, kLine10Hdr,
         " -an  -s 320x240  -vcodec libx264 -vpre superfast  -crf 24   "},
        {".webm", VideoCodec::TypeDefault, kMediumAverage, kLine8,
         " -s 320x240  -vcodec libvpx -acodec libvorbis -ab 128k -ac 2 -ar 44100  -qscale 6   "},
        // HEVC: x265's presets by speed group, CRF by size; 8-bit stays 8-bit.
        {".mkv", VideoCodec::Hevc, kMediumAverage, kLine8,
         " -an  -s 320x240  -vcodec libx265 -preset superfast -x265-params log-level=error  -crf 23 -pix_fmt "
         "yuv420p   "},
        {".mkv", VideoCodec::Hevc, "Fair     (Small Filesize - Fastest)", kLine8,
         " -an  -s 320x240  -vcodec libx265 -preset ultrafast -x265-params log-level=error  -crf 25 -pix_fmt "
         "yuv420p   "},
        // 10-bit HDR stays 10-bit with its range, primaries, transfer and matrix; hvc1 in MP4.
        {".mp4", VideoCodec::Hevc, "High     (Big Filesize - Slow)", kLine10Hdr,
         " -an  -s 320x240  -vcodec libx265 -preset veryfast -x265-params log-level=error  -crf 21 -pix_fmt "
         "yuv420p10le -color_range tv -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc "
         "-tag:v "
         "hvc1   "},
        // AV1 (SVT-AV1): preset by speed group, CRF by size; a single colour name stands for all three.
        {".mkv", VideoCodec::Av1, kMediumAverage, kLineBt709,
         " -an  -s 320x240  -vcodec libsvtav1 -preset 10  -crf 34 -pix_fmt yuv420p -color_range tv "
         "-color_primaries bt709 -color_trc bt709 -colorspace bt709   "},
        {".mp4", VideoCodec::Av1, "Lossless (Big Filesize - Fast)", kLine10Hdr,
         " -an  -s 320x240  -vcodec libsvtav1 -preset 8  -crf 32 -pix_fmt yuv420p10le -color_range tv "
         "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc   "},
        // A separator line is the builder's own fallback: the fast group at its biggest size.
        {".mkv", VideoCodec::Av1, "============================", kLine8,
         " -an  -s 320x240  -vcodec libsvtav1 -preset 10  -crf 32 -pix_fmt yuv420p   "},
        // VP9: constant quality needs -b:v 0.
        {".mkv", VideoCodec::Vp9, kMediumAverage, kLine10Hdr,
         " -an  -s 320x240  -vcodec libvpx-vp9 -deadline good -cpu-used 4 -row-mt 1  -crf 33 -b:v 0 -pix_fmt "
         "yuv420p10le -color_range tv -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc   "},
        // In .webm the sound stays Vorbis and the VP8 scale quality makes way for the codec's.
        {".webm", VideoCodec::Av1, kMediumAverage, kLine8,
         " -s 320x240  -vcodec libsvtav1 -preset 10  -acodec libvorbis -ab 128k -ac 2 -ar 44100  -crf 34 "
         "-pix_fmt yuv420p   "},
        // A codec the type cannot hold leaves the type's own options.
        {".avi", VideoCodec::Av1, kMediumAverage, kLine8,
         " -an  -s 320x240  -vcodec libx264 -vpre superfast  -crf 24   "},
    };
    for (const Row &row : rows) {
        ConversionBuilderState state;
        const ConversionBuild b =
            buildWith(QString::fromLatin1(row.type), row.codec, row.sizeFavor, row.videoLine, state);
        ASSERT_TRUE(b.built);
        EXPECT_EQ(b.options, QString::fromLatin1(row.expected))
            << row.type << " " << codecWord(row.codec).toStdString() << " " << row.sizeFavor;
        EXPECT_TRUE(b.note.isEmpty()) << b.note.toStdString();
    }
}

TEST(VideoCodecs, PicturesTheMainProfilesRefuseBecomeOnesTheyTakeWithANote)
{
    ConversionBuilderState state;
    // 12-bit 4:4:4 to HEVC: 10-bit 4:2:0 (Main 10), said on the row.
    ConversionBuild b =
        buildWith(QStringLiteral(".mkv"), VideoCodec::Hevc, kMediumAverage, kLine12x444, state);
    EXPECT_TRUE(b.options.contains(QLatin1String(" -pix_fmt yuv420p10le "))) << b.options.toStdString();
    EXPECT_EQ(
        b.note,
        QStringLiteral(
            "The source's yuv444p12le picture is written as yuv420p10le (HEVC Main 10 takes no other)"));
    // An 8-bit 4:2:2 source to VP9: 8-bit 4:2:0.
    ClipFacts clip = codecClip(QString::fromLatin1(kLine8));
    clip.picture.pixelFormat = QStringLiteral("yuv422p");
    ConvertControls c;
    c.startupDone = true;
    c.convertType = QStringLiteral(".mkv");
    c.videoCodec = VideoCodec::Vp9;
    b = buildOptionsForType(c, clip, state);
    EXPECT_TRUE(b.options.contains(QLatin1String(" -pix_fmt yuv420p "))) << b.options.toStdString();
    EXPECT_TRUE(b.note.contains(QLatin1String("VP9 profile 0"))) << b.note.toStdString();
    // Device profiles keep their own H.264 whatever the row says.
    b = buildWith(QStringLiteral("(Device) iPhone"), VideoCodec::Hevc, kMediumAverage, kLine10Hdr, state);
    EXPECT_TRUE(b.options.contains(QLatin1String(" -vcodec libx264 -vpre superfast ")))
        << b.options.toStdString();
    EXPECT_TRUE(b.note.isEmpty());
}

TEST(VideoCodecs, ColourNamesFromAReportNeverAddOptions)
{
    // A tampered report: names with blanks or a leading dash are left out.
    const PictureFacts f = pictureFactsOf(QStringLiteral(
        "Stream #0:0: Video: hevc, yuv420p10le(tv, -y/bt2020/x -f null, progressive), 320x240, 25 tbr"));
    EXPECT_EQ(f.pixelFormat, QStringLiteral("yuv420p10le"));
    const VideoEncoding e =
        videoEncodingFor(VideoCodec::Hevc, QString::fromLatin1(kMediumAverage), QStringLiteral(".mkv"), f);
    EXPECT_FALSE(e.qualityOption.contains(QLatin1String("-y"))) << e.qualityOption.toStdString();
    EXPECT_FALSE(e.qualityOption.contains(QLatin1String("null"))) << e.qualityOption.toStdString();
    EXPECT_TRUE(e.qualityOption.contains(QLatin1String("-color_primaries bt2020")))
        << e.qualityOption.toStdString();
}

TEST(VideoCodecs, TypesOffersAndThreading)
{
    EXPECT_EQ(typesHolding(VideoCodec::Av1), QStringList({".mkv", ".mov", ".mp4", ".m4v", ".webm"}));
    EXPECT_EQ(typesHolding(VideoCodec::Vp9), QStringList({".mkv", ".webm"}));
    EXPECT_FALSE(typeHolds(QStringLiteral(".webm"), VideoCodec::H264));
    EXPECT_TRUE(typeHolds(QStringLiteral(".avi"), VideoCodec::H264));
    EXPECT_FALSE(typeHolds(QStringLiteral("(Device) iPhone"), VideoCodec::Hevc));

    const QStringList all = {"libx264", "libx265", "libsvtav1", "libvpx-vp9", "hevc_vaapi", "h264_vaapi"};
    // An encoder missing from ffmpeg is not offered; hardware only where the device encoded.
    EXPECT_EQ(offeredCodecs(QStringLiteral(".mkv"), {"libx264", "libsvtav1"}),
              QList<VideoCodec>({VideoCodec::TypeDefault, VideoCodec::H264, VideoCodec::Av1}));
    EXPECT_EQ(offeredCodecs(QStringLiteral(".mp4"), all, {"hevc_vaapi"}),
              QList<VideoCodec>({VideoCodec::TypeDefault, VideoCodec::H264, VideoCodec::Hevc, VideoCodec::Av1,
                                 VideoCodec::HevcHardware}));
    EXPECT_EQ(offeredCodecs(QStringLiteral(".avi"), all, {"hevc_vaapi"}),
              QList<VideoCodec>({VideoCodec::TypeDefault}));

    // Segments know each encoder's threading from the same encoder names.
    for (const VideoCodec c : {VideoCodec::Hevc, VideoCodec::Av1})
        EXPECT_EQ(encoderThreading(encoderOf(c)), EncoderThreading::Good) << codecWord(c).toStdString();
    EXPECT_EQ(encoderThreading(encoderOf(VideoCodec::Vp9)), EncoderThreading::Poor);
}

TEST(VideoCodecs, HardwareEncodingAndItsFallback)
{
    const VideoEncoding e = videoEncodingFor(
        VideoCodec::HevcHardware, QString::fromLatin1(kMediumAverage), QStringLiteral(".mp4"),
        pictureFactsOf(QString::fromLatin1(kLine10Hdr)), QStringLiteral("/dev/dri/renderD128"));
    EXPECT_EQ(e.videoCodecOption, QStringLiteral(" -vcodec hevc_vaapi -vaapi_device /dev/dri/renderD128 "));
    EXPECT_TRUE(e.qualityOption.startsWith(QLatin1String(" -qp 25 -color_range tv")))
        << e.qualityOption.toStdString();
    EXPECT_TRUE(e.qualityOption.contains(QLatin1String("-tag:v hvc1")));
    EXPECT_TRUE(e.note.contains(QLatin1String("nv12"))) << e.note.toStdString();
    EXPECT_EQ(hardwareFallbackNote(VideoCodec::HevcHardware, QStringLiteral("no render node in /x")),
              QStringLiteral(
                  "HEVC (hardware) could not start (no render node in /x): encoded with libx265 instead"));

    // The ffmpeg adapter's own line becomes that note; any other line is none.
    struct Said {
        const char *line;
        const char *note; // nullptr: no note
    };
    for (const Said &s : {
             Said{"Hardware encoding with h264_vaapi could not start (Error parsing global options: Generic "
                  "error in an external library): encoded with libx264 instead",
                  "H.264 (hardware) could not start (Error parsing global options: Generic error in an "
                  "external "
                  "library): encoded with libx264 instead"},
             Said{"Hardware encoding with hevc_vaapi could not start (exit code 1): encoded with libx265 "
                  "instead\r",
                  "HEVC (hardware) could not start (exit code 1): encoded with libx265 instead"},
             Said{"Hardware encoding with libx265 could not start (x): encoded with libx265 instead",
                  nullptr},
             Said{"frame=  10 fps=0.0 q=-1.0 size=       0kB time=00:00:00.40", nullptr},
         }) {
        const std::optional<QString> note = hardwareFallbackNoteOfLine(QString::fromLatin1(s.line));
        if (s.note)
            EXPECT_EQ(note.value_or(QString()), QString::fromLatin1(s.note)) << s.line;
        else
            EXPECT_FALSE(note) << s.line;
    }
}

TEST(VideoCodecs, EncoderListOfFfmpeg)
{
    const QString text = QStringLiteral("Encoders:\n"
                                        " V..... = Video\n"
                                        " ------\n"
                                        " V....D libx264              libx264 H.264 / AVC\n"
                                        " V..... libsvtav1            SVT-AV1 encoder (codec av1)\n"
                                        " A....D aac                  AAC (Advanced Audio Coding)\n");
    EXPECT_EQ(encodersOfList(text), QStringList({"libx264", "libsvtav1", "aac"}));
    EXPECT_TRUE(missingEncoderMessage(VideoCodec::Hevc).contains(QLatin1String("libx265-199")));
}
