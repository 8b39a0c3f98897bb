/*
 * Builds the ffmpeg option text of a conversion from the window's controls and the facts of the
 * clip. buildOptionsForType sends device types to buildDeviceOptions and the others to
 * buildConversionOptions, which fills a ConversionBuilderState piece by piece and then joins the
 * pieces in a fixed order. The state belongs to the caller and carries over between calls: a
 * sharpness or volume index out of range keeps the earlier option. The volume has to be set before
 * the sound option, which takes it in. A frame size that cannot be read ends the build with an
 * error text.
 */
#include "core/convertbuilder.h"

#include "core/carryrules.h"
#include "core/codecchoice.h"
#include "core/devicebuilder.h"
#include "core/pathrules.h"
#include "core/textrules.h"

#include <algorithm>
#include <array>

namespace qm
{

namespace
{

// One choice of quality and file size. The key's first word goes with the preset, its size word
// with the two quality values: "High     (Small" gives veryfast, -crf 26 and -qscale 8.
struct SizeFavorRow {
    // Searched for inside the choice's text, letter case and blanks included. The parenthesis
    // stays open because more text may follow the size word.
    const char *key;
    const char *preset;
    // A lower -crf means better quality and a bigger file, hence 26 for Small and 22 for Big.
    const char *quality;
    // Takes the place of the -crf value when .webm is encoded with libvpx.
    const char *scaleQuality;
};

// Keys keep their runs of blanks: "High" and five, "Medium" and three, "Fair" and five.
constexpr std::array<SizeFavorRow, 12> kSizeFavor = {{
    {"Lossless (Small", "lossless_fast", " -crf 26 ", " -qscale 8 "},
    {"Lossless (Average", "lossless_fast", " -crf 24 ", " -qscale 6 "},
    {"Lossless (Big", "lossless_fast", " -crf 22 ", " -qscale 4 "},
    {"High     (Small", "veryfast", " -crf 26 ", " -qscale 8 "},
    {"High     (Average", "veryfast", " -crf 24 ", " -qscale 6 "},
    {"High     (Big", "veryfast", " -crf 22 ", " -qscale 4 "},
    {"Medium   (Small", "superfast", " -crf 26 ", " -qscale 8 "},
    {"Medium   (Average", "superfast", " -crf 24 ", " -qscale 6 "},
    {"Medium   (Big", "superfast", " -crf 22 ", " -qscale 4 "},
    {"Fair     (Small", "ultrafast", " -crf 26 ", " -qscale 8 "},
    {"Fair     (Average", "ultrafast", " -crf 24 ", " -qscale 6 "},
    {"Fair     (Big", "ultrafast", " -crf 22 ", " -qscale 4 "},
}};

struct AudioCodecRow {
    // The dots are unescaped and match any character; the extension's own dot fills that place.
    const char *pattern;
    // The blanks at both ends keep the joined options apart, and " -ac 2 " has to stay written
    // this way because it is searched for when surround sound is kept.
    const char *codec;
    bool clipFrequency; // the clip's frequency option follows the codec (all but .flv)
};

// Tested in this order; a later match replaces an earlier one.
constexpr std::array<AudioCodecRow, 7> kAudioCodecs = {{
    {"(?i).3gp|.ram|.rmvb|.rm|.rv", " -acodec aac -ac 2 ", true},
    {"(?i).avi", " -acodec libmp3lame -ac 2 ", true},
    {"(?i).vob|.mkv", " -acodec ac3 -ac 2 ", true},
    {"(?i).mpg|.mpeg", " -acodec libmp3lame -ac 2 ", true},
    {"(?i).asf|.wmv", " -acodec wmav2 -ac 2 ", true},
    {"(?i).m4v|.mp4|.mov", " -acodec aac -ac 2 ", true},
    {"(?i).flv", " -acodec aac -ac 2 -ar 44100 ", false},
}};

// Sound of more than two channels (and at most 5.1) that the output's codec and container carry.
bool keepsSurround(const QString &outputExtension, const ClipFacts &clip)
{
    static const QStringList endings = {QStringLiteral(".mp4"), QStringLiteral(".m4v"),
                                        QStringLiteral(".mov"), QStringLiteral(".mkv")};
    const bool container = std::any_of(endings.begin(), endings.end(), [&](const QString &e) {
        return outputExtension.compare(e, Qt::CaseInsensitive) == 0;
    });
    // Six channels (5.1) are kept; eight are over the limit and go down to two through the row's
    // "-ac 2", as they do in other containers.
    return container && !clip.noAudio && clip.widestAudioChannels > 2 && clip.widestAudioChannels <= 6;
}

QString videoCodecOption(const QString &preset)
{
    // ffmpeg takes the -vpre value as the name of a preset file, so a new preset name needs a file
    // that the tool can find.
    return QStringLiteral(" -vcodec libx264 -vpre ") + preset + QLatin1Char(' ');
}

// Parses one part of a frame size; trims blanks around it.
bool wholeNumber(const QString &text, qint64 *value)
{
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    // An empty part fails too, so "1280x" is refused. The value is then 0 and must not be used.
    return ok;
}

} // namespace

QString evenFrameSize(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    // Splits at the first "x": "1280x720x2" leaves "720x2" as the height, which is no whole number
    // and is refused.
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    // A text without "x" is no error: ok stays true and the blank tells the caller that there is
    // no size to set.
    if (x < 0)
        return QStringLiteral(" ");
    qint64 width = 0, height = 0;
    if (!wholeNumber(text.left(x), &width) || !wholeNumber(text.mid(x + 1), &height)) {
        if (ok)
            *ok = false;
        return text;
    }
    // H.264 with the usual 4:2:0 colour needs even sides. An odd side loses one pixel, so 853x480
    // becomes 852x480.
    if (!isEven(width))
        --width;
    if (!isEven(height))
        --height;
    return integerText(width) + QLatin1Char('x') + integerText(height);
}

QString frameSizeError(const QString &text)
{
    return QStringLiteral("Frame size \"%1\" is not valid: type the width and height as whole numbers, "
                          "for example 1280x720")
        .arg(text.trimmed());
}

QString sharpnessOptionFor(int sharpnessIndex, const QString &previous)
{
    // "+50%" continues the 0.5 steps of the items above it.
    static const std::array<const char *, 8> kSharpness = {
        " -vf unsharp=7:7:-0.8 ", " -vf unsharp=7:7:-0.4 ", " ",
        " -vf unsharp=7:7:0.5 ",  " -vf unsharp=7:7:1.0 ",  " -vf unsharp=7:7:1.5 ",
        " -vf unsharp=7:7:2.0 ",  " -vf unsharp=7:7:2.5 "};
    // An index outside the list, such as -1, keeps the option of the previous build. Index 2 is
    // the neutral entry and gives a blank, which does clear it.
    if (sharpnessIndex < 0 || sharpnessIndex >= int(kSharpness.size()))
        return previous;
    return QString::fromLatin1(kSharpness[sharpnessIndex]);
}

QString volumeOptionFor(int volumeIndex, const QString &previous)
{
    // ffmpeg counts 256 as unchanged volume, so these stand for no change, two, three and four
    // times as loud.
    static const std::array<const char *, 4> kVolume = {" ", " -vol 512 ", " -vol 768 ", " -vol 1024 "};
    if (volumeIndex < 0 || volumeIndex >= int(kVolume.size()))
        return previous;
    return QString::fromLatin1(kVolume[volumeIndex]);
}

void applySizeFavor(const QString &sizeFavor, ConversionBuilderState &state, bool withScaleQuality,
                    const QString &separatorPreset)
{
    for (const SizeFavorRow &row : kSizeFavor) {
        if (!sizeFavor.contains(QLatin1String(row.key), Qt::CaseSensitive))
            continue;
        state.videoCodecOption = videoCodecOption(QString::fromLatin1(row.preset));
        state.qualityOption = QString::fromLatin1(row.quality);
        if (withScaleQuality)
            state.scaleQualityOption = QString::fromLatin1(row.scaleQuality);
    }
    // Runs after the table and overrides it: a text without "Filesize" gets the separator preset
    // and middle values even if a key matched. A text with "Filesize" but no known key leaves the
    // state as it was.
    if (!sizeFavor.contains(QLatin1String("Filesize"), Qt::CaseSensitive)) {
        state.videoCodecOption = videoCodecOption(separatorPreset);
        state.qualityOption = QStringLiteral(" -crf 22 ");
        if (withScaleQuality)
            state.scaleQualityOption = QStringLiteral(" -qscale 6 ");
    }
}

QString sourceExtensionOf(const QString &selectedClip)
{
    // The name is taken from the path first, so that a dot in a folder's name is not mistaken for
    // the start of the extension.
    return textAfterLastDelimiter(QStringLiteral("."), namePart(selectedClip), true);
}

bool carriesSoundTracks(const QString &outputExtension)
{
    static const QStringList endings = {QStringLiteral(".mkv"), QStringLiteral(".webm"),
                                        QStringLiteral(".mp4"), QStringLiteral(".m4v"),
                                        QStringLiteral(".mov")};
    return std::any_of(endings.begin(), endings.end(),
                       [&](const QString &e) { return outputExtension.endsWith(e, Qt::CaseInsensitive); });
}

QString soundTrackMaps(const ClipFacts &clip, const QString &outputExtension)
{
    // With one track ffmpeg's own choice is that track; with several it would take one only.
    if (clip.noAudio || clip.audioTracks < 2)
        return QStringLiteral(" ");
    // Any -map turns off ffmpeg's own choice of streams, so the video has to be mapped as well;
    // the "?" lets a clip without video pass. With three tracks, .mkv gets all of them and .avi
    // the first.
    return carriesSoundTracks(outputExtension) ? QStringLiteral(" -map 0:v:0? -map 0:a ")
                                               : QStringLiteral(" -map 0:v:0? -map 0:a:0 ");
}

bool isDeviceType(const QString &convertType)
{
    return convertType.contains(QLatin1String("(Device)"), Qt::CaseSensitive);
}

ConversionBuild buildConversionOptions(const ConvertControls &controls, const ClipFacts &clip,
                                       ConversionBuilderState &state)
{
    ConversionBuild build;
    // Returns before the state is touched, with a build that holds no options.
    if (!controls.startupDone)
        return build;

    // The same rule as conv::outputExtensionOf; the two have to agree, or the options would be
    // built for another type than the output's.
    state.outputExtension = controls.convertType.size() < 2 ? QStringLiteral(".avi") : controls.convertType;
    state.sourceExtension = sourceExtensionOf(controls.selectedClip);
    state.sharpnessOption = sharpnessOptionFor(controls.sharpnessIndex, state.sharpnessOption);
    applySizeFavor(controls.sizeFavor, state, true, QStringLiteral("superfast"));
    // Comes after applySizeFavor, so the codec choice finds the preset and quality already in the
    // state. The result decides below which .webm options are used.
    const bool codecChosen = build.codecChosen = applyVideoCodec(controls, clip, state, &build.note);
    state.volumeOption = volumeOptionFor(controls.volumeIndex, state.volumeOption);

    for (const AudioCodecRow &row : kAudioCodecs) {
        if (!patternMatch(QString::fromLatin1(row.pattern), state.outputExtension))
            continue;
        QString codec = QString::fromLatin1(row.codec);
        // AAC in MP4 and MOV and AC-3 in Matroska carry up to 5.1: such sound keeps its channels.
        if (keepsSurround(state.outputExtension, clip))
            codec.replace(QStringLiteral(" -ac 2 "), QStringLiteral(" "));
        // Takes in the volume option set above. The whole option is assigned anew, so a later
        // matching row replaces the earlier one and nothing piles up.
        state.audioOption = codec + (row.clipFrequency ? clip.audioFrequencyOption : QString()) +
                            clip.audioBitrateOption + state.volumeOption;
    }
    if (controls.soundIndex <= 0)
        state.audioOption += QLatin1Char(' ');
    else
        state.audioOption = QStringLiteral(" -an ");
    // Overrides the sound choice: a clip without sound gets "-an" even when sound is wanted.
    if (clip.noAudio)
        state.audioOption = QStringLiteral(" -an ");
    // Reads the finished sound option, so it has to follow both "-an" cases. Without sound there
    // is no track to map, and the blank stands for "no maps" in the test further down.
    const QString maps = state.audioOption.contains(QLatin1String("-an"))
                             ? QStringLiteral(" ")
                             : soundTrackMaps(clip, state.outputExtension);

    const bool sameAsOriginal = controls.framePreset.contains(QLatin1String("Same as"), Qt::CaseSensitive);
    // The clip's own size goes through the same rounding, so "Same as" on an 853x480 clip still
    // asks for 852x480.
    const QString sizeText = sameAsOriginal ? clip.frameSize : controls.framePreset;
    bool ok = true;
    const QString size = evenFrameSize(sizeText, &ok);
    // The pieces set so far stay in the state, but the size and aspect keep their earlier values
    // and build.built is not set, so the caller has to look at the error before using the options.
    if (!ok) {
        build.error = frameSizeError(sizeText);
        return build;
    }
    // Without an "x" the clip keeps its size: a lone "-s" would take the next option as its value.
    state.sizeOption = size.contains(QLatin1Char('x')) ? QStringLiteral(" -s ") + size + QLatin1Char(' ')
                                                       : QStringLiteral(" ");
    if (sameAsOriginal) {
        state.aspectPart = QStringLiteral(" ");
        state.outputFrameSizeText = size + QLatin1Char(' ');
    } else {
        // The clip's aspect option is added only when the frame size was chosen, and not for .mpg,
        // .mpeg and .flv.
        state.aspectPart = patternMatch(QStringLiteral("(?i).mpg|.mpeg|.flv"), state.outputExtension)
                               ? QStringLiteral(" ")
                               : clip.aspectOption;
        // Cut out of the size option just built, so the shown size is the rounded one and not the
        // typed one.
        state.outputFrameSizeText =
            textAfterMarker(state.sizeOption, QStringLiteral("-s"), false) + QLatin1Char(' ');
    }

    // Has to come before the plain .webm test, which would match as well. A chosen codec goes with
    // the -crf quality, plain libvpx with -qscale; both take kWebmSoundOption in place of the
    // sound option built above.
    if (patternMatch(QStringLiteral("(?i).webm"), state.outputExtension) && codecChosen)
        build.options = state.sizeOption + state.videoCodecOption + kWebmSoundOption + state.qualityOption +
                        state.aspectPart + state.sharpnessOption;
    else if (patternMatch(QStringLiteral("(?i).webm"), state.outputExtension))
        build.options = state.sizeOption + QStringLiteral(" -vcodec libvpx") + kWebmSoundOption +
                        state.scaleQualityOption + state.aspectPart + state.sharpnessOption;
    else
        build.options = state.audioOption + state.sizeOption + state.videoCodecOption + state.qualityOption +
                        state.aspectPart + state.sharpnessOption;
    if (maps != QLatin1String(" "))
        build.options = maps + build.options;
    // Comes last because it works on the complete option text, maps included.
    build.options = carry::withCarried(build.options, clip.carried, state.outputExtension);
    build.built = true;
    return build;
}

ConversionBuild buildOptionsForType(const ConvertControls &controls, const ClipFacts &clip,
                                    ConversionBuilderState &state)
{
    // Both builders get the same state, so values left by a device build are still there when an
    // ordinary type is built next.
    return isDeviceType(controls.convertType) ? buildDeviceOptions(controls, clip, state)
                                              : buildConversionOptions(controls, clip, state);
}

} // namespace qm
