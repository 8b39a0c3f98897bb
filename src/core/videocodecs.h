#pragma once
// The video codec a conversion writes: which codecs an output type holds, the encoder options of a
// codec at each size-favour item, what becomes of the source's bit depth, chroma and colour tags,
// and what each encoder needs from the installed ffmpeg. How well each encoder threads (and so
// whether segments pay) is coreuse.h's encoderThreading().
//
// VideoCodec::TypeDefault is what every type wrote before codecs could be chosen (H.264, or VP8 in
// .webm): with it the builders write exactly the options they always wrote. Every other choice
// replaces the video codec and quality options of a build with the ones of this file.
//
//   const VideoEncoding e = videoEncodingFor(VideoCodec::Hevc, sizeFavor, ".mkv", clip.picture);
//   options = ... + e.videoCodecOption + e.qualityOption + ...;   // e.note goes into the row

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm
{

enum class VideoCodec { TypeDefault, H264, Hevc, Av1, Vp9, H264Hardware, HevcHardware };

// What the probe read of the first video stream's picture: "yuv420p10le(tv, bt2020nc/bt2020/smpte2084)"
// gives the format "yuv420p10le", range "tv", matrix "bt2020nc", primaries "bt2020", transfer
// "smpte2084"; a line with one colour name ("yuv420p(tv, bt709)") gives it for all three.
struct PictureFacts {
    QString pixelFormat; // empty when the report names none
    QString range;
    QString matrix;
    QString primaries;
    QString transfer;
};

// Reads the picture facts from a probe report's video stream line.
PictureFacts pictureFactsOf(const QString &videoLine);

// Bits per sample of a pixel format ("yuv420p" 8, "yuv420p10le" 10, "yuv444p12le" 12) and whether
// its chroma is subsampled 4:2:0 (the only one the main profiles take).
int bitDepthOf(const QString &pixelFormat);
bool isChroma420(const QString &pixelFormat);

// The word of a codec on the command line and in the settings ("h264", "hevc", "av1", "vp9",
// "h264-hw", "hevc-hw"; "" for TypeDefault), and the codec of a word (any letter case).
QString codecWord(VideoCodec codec);
std::optional<VideoCodec> codecOfWord(const QString &word);
// The item of the "Video Codec" row ("As the format", "H.264", "HEVC", "AV1", "VP9",
// "H.264 (hardware)", "HEVC (hardware)").
QString codecItem(VideoCodec codec);
// The codec of an item of that row; TypeDefault for one it does not know.
VideoCodec codecOfItem(const QString &item);

// The ffmpeg encoder of a codec ("libx265", "libsvtav1", "hevc_vaapi", ...); "" for TypeDefault.
QString encoderOf(VideoCodec codec);
// The software codec a hardware one falls back to (H264Hardware gives H264); others unchanged.
VideoCodec softwareCodecOf(VideoCodec codec);
bool isHardwareCodec(VideoCodec codec);
// What brings an encoder to Debian's ffmpeg, for the message that it is missing.
QString packageOfEncoder(const QString &encoder);

// The software codecs an output type can hold besides its own (".mp4" H.264, HEVC, AV1; ".mkv" also
// VP9; ".webm" VP9 and AV1); none for the other types and the device profiles, which keep theirs.
QList<VideoCodec> codecsOfType(const QString &convertType);
// Whether a type holds a codec. TypeDefault fits every type, and so does H.264 wherever the type
// writes H.264 of its own (every container but .webm); a hardware codec fits where its software
// codec does.
bool typeHolds(const QString &convertType, VideoCodec codec);
// The containers that hold a codec, in the order of the output-type list (for a usage error).
QStringList typesHolding(VideoCodec codec);

// The codec entries a type offers in the "Video Codec" row: TypeDefault first, then the codecs of
// the type whose encoder is in available (ffmpeg's encoder names), then the hardware entries whose
// encoder is in hardware (those the machine's device opened).
QList<VideoCodec> offeredCodecs(const QString &convertType, const QStringList &available,
                                const QStringList &hardware = {});

struct VideoEncoding {
    // Replaces the builder's video codec option: " -vcodec libx265 -preset superfast ".
    QString videoCodecOption;
    // Replaces its quality option: the codec's quality scale, then the picture's format and colour
    // tags and the container tag (" -crf 23 -pix_fmt yuv420p10le -color_primaries bt2020 ... ").
    QString qualityOption;
    // Said on the row when the picture was changed to fit the codec (a 12-bit or 4:4:4 source).
    QString note;
};

// The encoding of a chosen codec at a size-favour item for an output ending. Call only for a codec
// other than TypeDefault. A source of 10 bits or fewer stays at its depth for HEVC, AV1 and VP9
// (8-bit H.264 always); more bits, or chroma other than 4:2:0, become what the codec's main profile
// takes (10-bit 4:2:0, 8-bit for H.264), with a note. The source's colour tags are written out.
// HEVC in an MP4-family container is tagged hvc1.
VideoEncoding videoEncodingFor(VideoCodec codec, const QString &sizeFavor, const QString &outputExtension,
                               const PictureFacts &source, const QString &renderDevice = QString());

// The encoder names of "ffmpeg -encoders" output (" V....D libx265   libx265 H.265 / HEVC ...").
QStringList encodersOfList(const QString &encodersText);

// The message for a chosen codec whose encoder this ffmpeg lacks: it names the package.
QString missingEncoderMessage(VideoCodec codec);

// The note on a row whose hardware encoding could not start: the software encoder is used instead.
QString hardwareFallbackNote(VideoCodec hardware, const QString &why);
// That note from the line the ffmpeg adapter prints when it falls back ("Hardware encoding with
// hevc_vaapi could not start (WHY): encoded with libx265 instead"); nothing for any other line.
std::optional<QString> hardwareFallbackNoteOfLine(const QString &line);

} // namespace qm
