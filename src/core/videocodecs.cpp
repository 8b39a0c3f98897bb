/*
 * Turns a chosen video codec into ffmpeg options and works out which codecs an output type can
 * take. One table ties each codec to its settings word, its item text and its encoder name, and
 * the lookups in both directions read it. videoEncodingFor() joins the rest: the size-favour text
 * picks entries from a per-codec quality table, while the picture facts parsed from a probe line
 * decide the pixel format, the colour tags and the note. Questions about containers are answered
 * for a hardware codec through its software counterpart. Only constant tables and patterns are
 * shared, so no order of calls is needed.
 */
#include "core/videocodecs.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace qm
{

namespace
{

// The lookups by word, item and encoder take the first row that matches, so each text has to stay
// unique within its column.
struct CodecRow {
    VideoCodec codec;
    const char *word;
    const char *item;
    const char *encoder;
};

// TypeDefault has to stay first, because rowOf() returns row 0 for a codec that has no row. Its
// empty word also matters: codecOfWord() matches it for blank text.
constexpr std::array<CodecRow, 7> kCodecRows = {{
    {VideoCodec::TypeDefault, "", "As the format", ""},
    {VideoCodec::H264, "h264", "H.264", "libx264"},
    {VideoCodec::Hevc, "hevc", "HEVC", "libx265"},
    {VideoCodec::Av1, "av1", "AV1", "libsvtav1"},
    {VideoCodec::Vp9, "vp9", "VP9", "libvpx-vp9"},
    {VideoCodec::H264Hardware, "h264-hw", "H.264 (hardware)", "h264_vaapi"},
    {VideoCodec::HevcHardware, "hevc-hw", "HEVC (hardware)", "hevc_vaapi"},
}};

const CodecRow &rowOf(VideoCodec codec)
{
    for (const CodecRow &row : kCodecRows)
        if (row.codec == codec)
            return row;
    return kCodecRows[0];
}

// The size-favour item as a speed group (0 Lossless, 1 High, 2 Medium, 3 Fair: slowest to fastest)
// and a size step (0 Small, 1 Average, 2 Big). A separator line is the general builder's fallback,
// superfast at its biggest size.
struct QualityStep {
    // Medium and Average stand when an item mentions Filesize but holds none of the known words.
    int group = 2;
    int size = 1;
};

// Reads the item by its wording: the group from how it begins, the size from the word after the
// opening bracket. "High (Big Filesize)" gives group 1 and size 2, which for HEVC means preset
// veryfast and -crf 21. Matching is case-sensitive, so an item reworded without changing the lists
// here falls back to the defaults.
QualityStep qualityStepOf(const QString &sizeFavor)
{
    QualityStep step;
    // Group stays 2 and size becomes 2 here, so H.264 gets superfast with -crf 22.
    if (!sizeFavor.contains(QLatin1String("Filesize"), Qt::CaseSensitive)) {
        step.size = 2;
        return step;
    }
    // A position in this list is the index into QualityTable::speed, and one in the next list the
    // index into QualityTable::quality, so they must keep the same order as those arrays.
    static const std::array<const char *, 4> groups = {"Lossless", "High", "Medium", "Fair"};
    static const std::array<const char *, 3> sizes = {"(Small", "(Average", "(Big"};
    for (int i = 0; i < int(groups.size()); ++i)
        if (sizeFavor.startsWith(QLatin1String(groups[i])))
            step.group = i;
    for (int i = 0; i < int(sizes.size()); ++i)
        if (sizeFavor.contains(QLatin1String(sizes[i])))
            step.size = i;
    return step;
}

// Per codec: the speed setting of each group and the quality figure of each size step. "Medium"
// at its average size gives about the PSNR of H.264 superfast at -crf 24 in a smaller file (the
// benchmark in bench/ measures it).
struct QualityTable {
    // Indexed by QualityStep::group, and quality by QualityStep::size. A lower quality figure
    // means a better picture and a bigger file, so the figures fall from Small to Big.
    std::array<const char *, 4> speed;
    std::array<int, 3> quality;
};

// These names go to -vpre, which loads ffmpeg preset files; the x265 names below go to the
// encoder's own -preset.
const QualityTable kX264 = {{"lossless_fast", "veryfast", "superfast", "ultrafast"}, {26, 24, 22}};
const QualityTable kX265 = {{"fast", "veryfast", "superfast", "ultrafast"}, {25, 23, 21}};
// Here and for VP9 a higher number is faster, so the values rise from Lossless to Fair.
const QualityTable kSvtAv1 = {{"8", "9", "10", "12"}, {36, 34, 32}};
const QualityTable kVp9 = {{"2", "3", "4", "5"}, {35, 33, 31}};
// VA-API constant quantiser: no speed setting of its own.
const QualityTable kVaapi = {{"", "", "", ""}, {28, 25, 22}};

QString n(int value)
{
    return QString::number(value);
}

// A colour or format name from a probe report is written into the command only when it is one
// plain word, so a strange report can never add an option of its own.
bool plainName(const QString &name)
{
    // The first character must be a letter or digit, so a name that begins with a hyphen does not
    // match. "unknown" and names starting with "reserved" fit the pattern but describe no colour,
    // so they are refused separately.
    static const QRegularExpression word(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,31}$"));
    return word.match(name).hasMatch() && name != QLatin1String("unknown") &&
           !name.startsWith(QLatin1String("reserved"));
}

// Compares only the end of the text, so a whole file name works as well as a bare ending.
bool isMp4Family(const QString &outputExtension)
{
    static const QStringList endings = {QStringLiteral(".mp4"), QStringLiteral(".m4v"),
                                        QStringLiteral(".mov"), QStringLiteral(".3gp")};
    return std::any_of(endings.begin(), endings.end(),
                       [&](const QString &e) { return outputExtension.endsWith(e, Qt::CaseInsensitive); });
}

// Each tag is written or left out on its own; an empty name fails plainName() and adds nothing.
// Range "tv" with bt2020nc/bt2020/smpte2084 gives " -color_range tv -color_primaries bt2020
// -color_trc smpte2084 -colorspace bt2020nc".
QString colourTags(const PictureFacts &source)
{
    QString tags;
    if (source.range == QLatin1String("tv") || source.range == QLatin1String("pc"))
        tags += QStringLiteral(" -color_range ") + source.range;
    if (plainName(source.primaries))
        tags += QStringLiteral(" -color_primaries ") + source.primaries;
    if (plainName(source.transfer))
        tags += QStringLiteral(" -color_trc ") + source.transfer;
    if (plainName(source.matrix))
        tags += QStringLiteral(" -colorspace ") + source.matrix;
    return tags;
}

// Serves the wording of the note only. AV1 needs no second name, since its Main profile covers
// both 8 and 10 bits.
QString profileName(VideoCodec codec, bool tenBit)
{
    switch (codec) {
    case VideoCodec::Hevc:
    case VideoCodec::HevcHardware:
        return tenBit ? QStringLiteral("HEVC Main 10") : QStringLiteral("HEVC Main");
    case VideoCodec::Av1:
        return QStringLiteral("AV1 Main");
    case VideoCodec::Vp9:
        return tenBit ? QStringLiteral("VP9 profile 2") : QStringLiteral("VP9 profile 0");
    default:
        return QStringLiteral("H.264 High");
    }
}

} // namespace

PictureFacts pictureFactsOf(const QString &videoLine)
{
    PictureFacts facts;
    // "Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084, progressive), 320x240 ..."
    static const QRegularExpression format(
        QStringLiteral("Video: [^,]*(?:\\([^)]*\\))?[^,]*, ([a-z0-9_]+)(?:\\(([^)]*)\\))?"));
    const QRegularExpressionMatch m = format.match(videoLine);
    // The empty facts are usable as they are: videoEncodingFor() then assumes 8 bits, writes no
    // colour tags and gives no note.
    if (!m.hasMatch())
        return facts;
    facts.pixelFormat = m.captured(1);
    const QStringList details = m.captured(2).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    static const QStringList fieldOrders = {QStringLiteral("progressive"), QStringLiteral("top first"),
                                            QStringLiteral("bottom first")};
    for (const QString &d : details) {
        const QString part = d.trimmed();
        if (part == QLatin1String("tv") || part == QLatin1String("pc")) {
            facts.range = part;
        } else if (part.count(QLatin1Char('/')) == 2) {
            // The report's order is matrix, primaries, transfer. The names are stored unchecked,
            // "unknown" included; colourTags() filters them when it writes the options.
            const QStringList names = part.split(QLatin1Char('/'));
            facts.matrix = names.at(0);
            facts.primaries = names.at(1);
            facts.transfer = names.at(2);
        } else if (facts.matrix.isEmpty() && !fieldOrders.contains(part) &&
                   !part.contains(QLatin1Char(' ')) && plainName(part)) {
            // One plain word stands for all three names. "progressive" would pass as such a word,
            // which is why the field orders are excluded, and the first name found wins because
            // matrix is no longer empty afterwards.
            facts.matrix = facts.primaries = facts.transfer = part;
        }
    }
    return facts;
}

// Reads the digits after the last "p" of the name: yuv420p10le gives 10. In nv12 no "p" stands
// before the 12, so it is not taken for a depth and the result is 8.
int bitDepthOf(const QString &pixelFormat)
{
    static const QRegularExpression depth(QStringLiteral("p(9|10|12|14|16)(le|be)?$"));
    const QRegularExpressionMatch m = depth.match(pixelFormat);
    if (m.hasMatch())
        return m.captured(1).toInt();
    // The 0 after the "p" keeps these two names from matching the pattern above.
    if (pixelFormat == QLatin1String("p010le") || pixelFormat == QLatin1String("p010be"))
        return 10;
    return 8;
}

// Prefixes are compared, so yuv420p12le counts as 4:2:0 too; the depth has to be tested
// separately.
bool isChroma420(const QString &pixelFormat)
{
    return pixelFormat.startsWith(QLatin1String("yuv420p")) ||
           pixelFormat.startsWith(QLatin1String("yuvj420p")) || pixelFormat == QLatin1String("nv12") ||
           pixelFormat.startsWith(QLatin1String("p010"));
}

QString codecWord(VideoCodec codec)
{
    return QString::fromLatin1(rowOf(codec).word);
}

// Blank text matches the empty word of the first row and gives TypeDefault; nullopt means a word
// that is in no row.
std::optional<VideoCodec> codecOfWord(const QString &word)
{
    const QString w = word.trimmed().toLower();
    for (const CodecRow &row : kCodecRows)
        if (w == QLatin1String(row.word))
            return row.codec;
    return std::nullopt;
}

QString codecItem(VideoCodec codec)
{
    return QString::fromLatin1(rowOf(codec).item);
}

VideoCodec codecOfItem(const QString &item)
{
    for (const CodecRow &row : kCodecRows)
        if (item == QLatin1String(row.item))
            return row.codec;
    return VideoCodec::TypeDefault;
}

QString encoderOf(VideoCodec codec)
{
    return QString::fromLatin1(rowOf(codec).encoder);
}

VideoCodec softwareCodecOf(VideoCodec codec)
{
    if (codec == VideoCodec::H264Hardware)
        return VideoCodec::H264;
    if (codec == VideoCodec::HevcHardware)
        return VideoCodec::Hevc;
    return codec;
}

// Derived from softwareCodecOf(), so a new hardware codec has to be mapped there or it is treated
// as software.
bool isHardwareCodec(VideoCodec codec)
{
    return softwareCodecOf(codec) != codec;
}

QString packageOfEncoder(const QString &encoder)
{
    if (encoder == QLatin1String("libx265"))
        return QStringLiteral("libx265-199 (with ffmpeg's libavcodec59)");
    if (encoder == QLatin1String("libsvtav1"))
        return QStringLiteral("libsvtav1enc1 (with ffmpeg's libavcodec59)");
    if (encoder == QLatin1String("libvpx-vp9") || encoder == QLatin1String("libvpx"))
        return QStringLiteral("libvpx7 (with ffmpeg's libavcodec59)");
    if (encoder == QLatin1String("libx264"))
        return QStringLiteral("libx264-164 (with ffmpeg's libavcodec59)");
    if (encoder.endsWith(QLatin1String("_vaapi")))
        return QStringLiteral("libva2 and the graphics card's VA-API driver (intel-media-va-driver or "
                              "mesa-va-drivers)");
    return QStringLiteral("ffmpeg");
}

// The order of each list is the order in which offeredCodecs() shows the entries.
QList<VideoCodec> codecsOfType(const QString &convertType)
{
    const QString t = convertType.trimmed().toLower();
    if (t == QLatin1String(".mp4") || t == QLatin1String(".m4v") || t == QLatin1String(".mov"))
        return {VideoCodec::H264, VideoCodec::Hevc, VideoCodec::Av1};
    if (t == QLatin1String(".mkv"))
        return {VideoCodec::H264, VideoCodec::Hevc, VideoCodec::Av1, VideoCodec::Vp9};
    if (t == QLatin1String(".webm"))
        return {VideoCodec::Vp9, VideoCodec::Av1};
    return {};
}

// H264Hardware in ".avi" is judged as H264 and fits, while HEVC in ".avi" does not, because
// codecsOfType() lists nothing for that type. The leading dot tells containers from device
// profiles.
bool typeHolds(const QString &convertType, VideoCodec codec)
{
    if (codec == VideoCodec::TypeDefault)
        return true;
    const VideoCodec software = softwareCodecOf(codec);
    const QString t = convertType.trimmed().toLower();
    // Every container but .webm writes H.264 of its own.
    if (software == VideoCodec::H264 && t.startsWith(QLatin1Char('.')) && t != QLatin1String(".webm"))
        return true;
    return codecsOfType(t).contains(software);
}

// For HEVC this gives .mkv, .mov, .mp4, .m4v, in that order.
QStringList typesHolding(VideoCodec codec)
{
    static const QStringList containers = {
        QStringLiteral(".avi"), QStringLiteral(".asf"),  QStringLiteral(".flv"), QStringLiteral(".mkv"),
        QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".wmv"), QStringLiteral(".mov"),
        QStringLiteral(".mp4"), QStringLiteral(".m4v"),  QStringLiteral(".3gp"), QStringLiteral(".webm")};
    QStringList out;
    for (const QString &t : containers)
        if (typeHolds(t, codec))
            out << t;
    return out;
}

// Stricter than typeHolds(): ".avi" holds H.264 there but gets only TypeDefault here, since the
// entries come from codecsOfType().
QList<VideoCodec> offeredCodecs(const QString &convertType, const QStringList &available,
                                const QStringList &hardware)
{
    QList<VideoCodec> out = {VideoCodec::TypeDefault};
    const QList<VideoCodec> own = codecsOfType(convertType);
    for (VideoCodec c : own)
        if (available.contains(encoderOf(c)))
            out << c;
    // A hardware entry needs three things: a type that takes its software codec, a device that
    // opened the encoder and an ffmpeg that has it. ".webm" therefore gets none.
    for (VideoCodec c : {VideoCodec::HevcHardware, VideoCodec::H264Hardware})
        if (own.contains(softwareCodecOf(c)) && hardware.contains(encoderOf(c)) &&
            available.contains(encoderOf(c)))
            out << c;
    return out;
}

// Hardware codecs need a renderDevice, since its text becomes the value of -vaapi_device. HEVC at
// Medium and Average from a yuv420p10le source gives -preset superfast, -crf 23 and -pix_fmt
// yuv420p10le.
VideoEncoding videoEncodingFor(VideoCodec codec, const QString &sizeFavor, const QString &outputExtension,
                               const PictureFacts &source, const QString &renderDevice)
{
    VideoEncoding e;
    const QualityStep step = qualityStepOf(sizeFavor);
    const QString encoder = encoderOf(codec);
    const QString format = source.pixelFormat;
    const int depth = format.isEmpty() ? 8 : bitDepthOf(format);
    const bool fits = format.isEmpty() || (isChroma420(format) && depth <= 10);

    // Returns before the pixel format, colour tags and note are worked out, so none of them apply
    // to H.264 in software.
    if (codec == VideoCodec::H264 || codec == VideoCodec::TypeDefault) {
        // The options every type writes today; the adapter makes the picture 8-bit 4:2:0.
        e.videoCodecOption = QStringLiteral(" -vcodec libx264 -vpre ") +
                             QString::fromLatin1(kX264.speed[step.group]) + QLatin1Char(' ');
        e.qualityOption = QStringLiteral(" -crf ") + n(kX264.quality[step.size]) + QLatin1Char(' ');
        return e;
    }

    const bool hardware = isHardwareCodec(codec);
    // VA-API uploads 8-bit pictures: every device that encodes HEVC takes those.
    const bool tenBit = !hardware && codec != VideoCodec::TypeDefault && depth > 8;
    const QString target = hardware ? QStringLiteral("nv12")
                           : tenBit ? QStringLiteral("yuv420p10le")
                                    : QStringLiteral("yuv420p");
    // A yuv422p10le source for HEVC fails the 4:2:0 test and is noted as written to yuv420p10le. A
    // yuv420p10le source fits in software, but is noted for hardware, where it becomes nv12.
    if (!format.isEmpty() && (!fits || (hardware && depth > 8)))
        e.note = QStringLiteral("The source's %1 picture is written as %2 (%3 takes no other)")
                     .arg(format, target, profileName(codec, tenBit));

    QString speed, quality;
    switch (codec) {
    case VideoCodec::Hevc:
        speed = QStringLiteral(" -preset ") + QString::fromLatin1(kX265.speed[step.group]) +
                QStringLiteral(" -x265-params log-level=error");
        quality = QStringLiteral(" -crf ") + n(kX265.quality[step.size]);
        break;
    case VideoCodec::Av1:
        speed = QStringLiteral(" -preset ") + QString::fromLatin1(kSvtAv1.speed[step.group]);
        quality = QStringLiteral(" -crf ") + n(kSvtAv1.quality[step.size]);
        break;
    case VideoCodec::Vp9:
        speed = QStringLiteral(" -deadline good -cpu-used ") + QString::fromLatin1(kVp9.speed[step.group]) +
                QStringLiteral(" -row-mt 1");
        // With a bit rate of 0 libvpx-vp9 works at constant quality, where -crf alone decides; a
        // bit rate above 0 would act as a limit on it.
        quality = QStringLiteral(" -crf ") + n(kVp9.quality[step.size]) + QStringLiteral(" -b:v 0");
        break;
    default: // the VA-API encoders
        speed = QStringLiteral(" -vaapi_device ") + renderDevice;
        // The adapter uploads the pictures to the device after every other filter.
        quality = QStringLiteral(" -qp ") + n(kVaapi.quality[step.size]);
        break;
    }
    e.videoCodecOption = QStringLiteral(" -vcodec ") + encoder + speed + QLatin1Char(' ');
    e.qualityOption = quality;
    // Hardware frames reach the encoder as device surfaces, so a software pixel format must not be
    // asked for; nv12 then appears only in the note.
    if (!hardware)
        e.qualityOption += QStringLiteral(" -pix_fmt ") + target;
    e.qualityOption += colourTags(source);
    // Apple's players expect the hvc1 tag on HEVC in these containers. The hardware encoder gets
    // it too, because the test is on the software codec.
    if (softwareCodecOf(codec) == VideoCodec::Hevc && isMp4Family(outputExtension))
        e.qualityOption += QStringLiteral(" -tag:v hvc1");
    e.qualityOption += QLatin1Char(' ');
    return e;
}

QStringList encodersOfList(const QString &encodersText)
{
    static const QRegularExpression line(QStringLiteral("^\\s*[VAS][A-Z.]{5}\\s+(\\S+)"));
    QStringList out;
    for (const QString &l : encodersText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        // The legend above the list has lines such as " V..... = Video", which fit the pattern
        // with "=" in the name's place.
        if (m.hasMatch() && m.captured(1) != QLatin1String("="))
            out << m.captured(1);
    }
    return out;
}

QString missingEncoderMessage(VideoCodec codec)
{
    const QString encoder = encoderOf(codec);
    return QStringLiteral("the installed ffmpeg has no %1 encoder for %2: install %3")
        .arg(encoder, codecItem(codec), packageOfEncoder(encoder));
}

QString hardwareFallbackNote(VideoCodec hardware, const QString &why)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the reason is not
    // replaced in turn.
    return QStringLiteral("%1 could not start (%2): encoded with %3 instead")
        .arg(codecItem(hardware), why, encoderOf(softwareCodecOf(hardware)));
}

std::optional<QString> hardwareFallbackNoteOfLine(const QString &line)
{
    // The reason is matched greedily and may hold brackets itself. The wording has to stay the
    // same as the line the adapter prints, or the fallback goes unnoticed.
    static const QRegularExpression said(QStringLiteral(
        "^Hardware encoding with (\\S+) could not start \\((.*)\\): encoded with \\S+ instead$"));
    const QRegularExpressionMatch m = said.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // A line naming a software encoder gives nothing. The replacement named in the note comes from
    // the codec table, not from the line.
    for (const CodecRow &row : kCodecRows)
        if (isHardwareCodec(row.codec) && m.captured(1) == QLatin1String(row.encoder))
            return hardwareFallbackNote(row.codec, m.captured(2));
    return std::nullopt;
}

} // namespace qm
