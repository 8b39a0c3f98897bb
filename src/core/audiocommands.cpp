/*
 * Turns the audio controls into ffmpeg options and commands, and judges the finished job. Defaults
 * come from clipDefaults() for an extraction or audioFileDefaults() for a conversion;
 * audioOptions() merges them with the user's picks, and AudioOptions::text() joins the parts into
 * a string that extractCommand() and convertCommand() can take. The option strings built here
 * carry a blank at either end so they can be strung together, and a single blank stands for no
 * option. After the run, judgeAudioJob() weighs cancellation, the tool's text and the output size.
 */
#include "core/audiocommands.h"

#include "core/conversionresults.h"
#include "core/convertbuilder.h"
#include "core/textrules.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace qm::audio
{

namespace
{

struct TypeCodec {
    const char *type;
    const char *codecOption;
};
// The six types of ComboAudioType and their ffmpeg codecs.
constexpr std::array<TypeCodec, 6> kTypes = {{
    {"aac", " -acodec aac "},
    {"ac3", " -acodec ac3 "},
    {"mp3", " -acodec libmp3lame "},
    {"wav", " -acodec pcm_s16le "},
    {"wma", " -acodec wmav2 "},
    {"ogg", " -acodec vorbis "},
}};

// Returns a pointer into kTypes, valid for the program's whole life, or nullptr for an unknown
// type. Blank text counts as mp3 here, so codecOptionFor() and normalType() agree on it.
const TypeCodec *knownType(const QString &type)
{
    const QString t = type.trimmed().isEmpty() ? QStringLiteral("mp3") : type.trimmed();
    for (const TypeCodec &k : kTypes)
        if (t.compare(QLatin1String(k.type), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// The figure of an option such as " -ar 96000 " or " -ab 1411k ", 0 when it holds none.
int optionFigure(const QString &option)
{
    // Matches -ar and -ab alike and captures the digits alone: " -ab 1411k " gives 1411. A figure
    // too long for an int makes toInt() return 0, which reads as no figure.
    static const QRegularExpression number(QStringLiteral("-a[rb] +([0-9]+)"));
    const QRegularExpressionMatch m = number.match(option);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A default copied from the source that the type's encoder refuses ("Error while opening encoder"):
// a 96 kHz or 88.2 kHz FLAC or WAV has more samples per second than MP3, AC-3 and WMA take (and
// than Vorbis takes at a set bitrate), and a lossless source's bitrate (1411k for CD sound) is
// beyond every lossy encoder, while a nearly silent track's (7k) is below what they take. Such a
// default becomes the nearest figure the encoder takes; a figure the user picked stays as it is.
AudioDefaults fitDefaultsToType(AudioDefaults d, const QString &type)
{
    constexpr int kTopRate = 48000;
    constexpr int kTopBitrate = 320;
    // Vorbis takes no less than about 45k for stereo at 44.1 and 48 kHz.
    const int kLeastBitrate = type == QLatin1String("ogg") ? 48 : 32;
    const bool lowRateCodec = type != QLatin1String("wav") && type != QLatin1String("aac");
    // A multiple of 11025 belongs to the 44.1 kHz family: 88200 becomes 44100, while 96000 leaves
    // a remainder of 7800 and becomes 48000. Rates up to 48000 pass unchanged.
    if (const int rate = optionFigure(d.frequencyOption); lowRateCodec && rate > kTopRate)
        d.frequencyOption = QStringLiteral(" -ar %1 ").arg(rate % 11025 == 0 ? 44100 : kTopRate);
    // Zero means the option holds no figure and must stay as it is; clamping it would invent a
    // bitrate. 1411 becomes 320, and 7 becomes 48 for ogg or 32 for the other lossy types.
    if (const int kbits = optionFigure(d.bitrateOption); type != QLatin1String("wav") && kbits > 0)
        d.bitrateOption = QStringLiteral(" -ab %1k ").arg(std::clamp(kbits, kLeastBitrate, kTopBitrate));
    return d;
}

// The item "Use Default" (frequency, item 0) or "Use default" (bitrate, item 4), or no item.
bool usesDefault(int index, int defaultIndex, const QString &text)
{
    // Blank text counts as the default even with another item selected, as it would otherwise
    // yield an option without its value.
    return index < 0 || index == defaultIndex || text.trimmed().isEmpty();
}

} // namespace

AudioDefaults clipDefaults(const ClipFacts &clip)
{
    AudioDefaults d;
    d.frequencyOption = clip.noAudio ? QStringLiteral(" ") : clip.audioFrequencyOption;
    d.bitrateOption = clip.noAudio ? QStringLiteral(" ") : clip.audioBitrateOption;
    return d;
}

AudioDefaults audioFileDefaults(const AudioFacts &facts)
{
    AudioDefaults d;
    const QString freq = facts.audioFrequencyText.trimmed();
    const QString rate = facts.audioBitrateText.trimmed();
    static const QRegularExpression figure(QStringLiteral("^[0-9]+$"));
    // The figure must be digits from end to end; text such as N/A leaves the single blank that
    // AudioDefaults starts with.
    if (figure.match(freq).hasMatch())
        d.frequencyOption = QStringLiteral(" -ar ") + freq + QLatin1Char(' ');
    // "k" alone: the probe found no figure.
    if (figure.match(rate.chopped(rate.endsWith(QLatin1Char('k')) ? 1 : 0)).hasMatch())
        d.bitrateOption = QStringLiteral(" -ab ") + rate + QLatin1Char(' ');
    return d;
}

QStringList audioTypes()
{
    QStringList out;
    for (const TypeCodec &k : kTypes)
        out << QString::fromLatin1(k.type);
    return out;
}

std::optional<QString> codecOptionFor(const QString &type)
{
    if (const TypeCodec *k = knownType(type))
        return QString::fromLatin1(k->codecOption);
    return std::nullopt;
}

QString normalType(const QString &type)
{
    if (const TypeCodec *k = knownType(type))
        return QString::fromLatin1(k->type);
    return type.trimmed();
}

QString AudioOptions::text() const
{
    // -ac has no blank before it and relies on the option in front ending in one; the codec
    // options do, even where the frequency option is empty.
    return QStringLiteral(" -vn ") + codecOption + frequencyOption + QStringLiteral("-ac ") + QString::number(channels) + QLatin1Char(' ') +
           bitrateOption + volumeOption;
}

AudioOptionsResult audioOptions(const AudioControls &controls, const AudioDefaults &sourceDefaults,
                                const QString &previousVolume)
{
    AudioOptionsResult r;
    const std::optional<QString> codec = codecOptionFor(controls.typeText);
    if (!codec) {
        r.error = kUnknownTypeMessage.arg(controls.typeText.trimmed());
        return r;
    }
    AudioOptions &o = r.options;
    // The type is normalized before the defaults are fitted, because fitDefaultsToType() compares
    // it in exact lower case.
    o.type = normalType(controls.typeText);
    o.codecOption = *codec;
    const AudioDefaults defaults = fitDefaultsToType(sourceDefaults, o.type);
    o.frequencyOption = usesDefault(controls.frequencyIndex, 0, controls.frequencyText)
                            ? defaults.frequencyOption
                            : QStringLiteral(" -ar ") + controls.frequencyText.trimmed() + QLatin1Char(' ');
    o.bitrateOption = usesDefault(controls.bitrateIndex, 4, controls.bitrateText)
                          ? defaults.bitrateOption
                          : QStringLiteral(" -ab ") + controls.bitrateText.trimmed() + QLatin1Char(' ');
    o.volumeOption = volumeOptionFor(controls.volumeIndex, previousVolume);
    o.channels = controls.channels;
    r.ok = true;
    return r;
}

QString audioOutputBase(AudioOp op, const QString &folder, const QString &fileName, const QString &type)
{
    // Only a dot after the first character starts an extension: .sound keeps its whole name and
    // gives .sound-Audio.mp3. The folder is joined as it is, so it must end with its separator.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString tail = op == AudioOp::Extract ? QStringLiteral("-Audio.") : QStringLiteral("-Convert.");
    return folder + base + tail + type;
}

bool holdsSeveralTracks(const QString &type)
{
    const QString t = normalType(type);
    return t == QLatin1String("ogg") || t == QLatin1String("wma");
}

QString extractTrackMaps(const ClipFacts &clip, const QString &type)
{
    if (clip.noAudio || clip.audioTracks < 2)
        return {};
    return holdsSeveralTracks(type) ? QStringLiteral(" -map 0:a ") : QStringLiteral(" -map 0:a:0 ");
}

QString extractSoundNote(const ClipFacts &clip, const QString &type, int channels)
{
    if (clip.noAudio)
        return {};
    // A clip that has sound counts as at least one track, even where audioTracks is 0.
    const int tracks = qMax(1, clip.audioTracks);
    return conv::soundKeptNote(tracks, clip.audioChannels, holdsSeveralTracks(type) ? tracks : 1, channels,
                               QStringLiteral("sound.") + normalType(type));
}

Command extractCommand(const ToolPaths &tools, bool partial, const QString &partialClipOption,
                       const QString &clipPath, const QString &audioOptions, const QString &outputPath)
{
    Command c = tools.ffmpeg24503Head();
    // These options go before -i, since ffmpeg ties options to the file that follows them. Without
    // partial, partialClipOption is ignored.
    if (partial)
        c.options(partialClipOption).options(QStringLiteral(" -async 1 "));
    c.arg(QStringLiteral("-i")).path(clipPath).options(audioOptions).path(outputPath);
    return c;
}

Command convertCommand(const ToolPaths &tools, const QString &audioPath, const QString &audioOptions,
                       const QString &outputPath)
{
    Command c = tools.ffmpeg24503Head();
    c.arg(QStringLiteral("-i")).path(audioPath).options(audioOptions).path(outputPath);
    return c;
}

QString formatNote(const QString &type, const QString &frequencyOption, const QString &bitrateOption,
                   const QString &previous)
{
    const QString afterAb = textAfterMarker(bitrateOption, QStringLiteral("-ab"), false);
    const QString rate = textBeforeMarker(afterAb, QStringLiteral("k"), false, afterAb).trimmed();
    if (!patternMatch(QStringLiteral("[0-9]"), rate))
        return previous;
    const QString freq = textAfterMarker(frequencyOption, QStringLiteral("-ar"), false).trimmed();
    QString note = QStringLiteral("Format: ") + type + QStringLiteral(" - Sampling Frequency: ") + freq +
                   QStringLiteral("Hz - Bitrate: ") + rate + QStringLiteral("kb/s");
    bool ok = false;
    // ok keeps the warning off text that is no whole number, for which toInt() gives 0, a value
    // under the limit of 64.
    const int figure = rate.toInt(&ok);
    if (ok && figure <= 64)
        note += kDistortionWarning;
    return note;
}

qint64 progressTotal(qint64 seconds)
{
    // Using 1 in place of a zero or negative length lets a caller divide by the total.
    return seconds > 0 ? seconds : 1;
}

QString toolErrorLine(const QStringList &jobText)
{
    // What ffmpeg (through its adapter) prints when it cannot read, encode or write.
    static const QRegularExpression error(
        QStringLiteral("^(Error|Could not|Invalid|Unknown encoder|Unrecognized option|Conversion failed)|"
                       "No such file|Permission denied|Read-only file system|No space left|"
                       "does not contain any stream|Output file is empty|Not overwriting|"
                       "Error while|Error opening|Invalid data found|not found$|Cannot open"));
    // The ^ binds the first group alone: its words count only at the start of a line, while the
    // later ones match anywhere, except "not found", which must end the line. Trimming first lets
    // both anchors work on indented or padded lines. Letter case matters.
    for (const QString &line : jobText) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && error.match(t).hasMatch())
            return t;
    }
    return {};
}

// Checks run in order of precedence. Cancellation wins because a stopped tool may leave error text
// behind; error text comes before the size because a failed run can leave a partial file of 2
// bytes or more.
AudioJobVerdict judgeAudioJob(bool canceled, qint64 outputSize, const QStringList &jobText)
{
    AudioJobVerdict v;
    if (canceled) {
        v.failed = true;
        v.reason = conv::kCanceledReason;
        return v;
    }
    const QString error = toolErrorLine(jobText);
    if (!error.isEmpty()) {
        v.failed = true;
        v.reason = error;
        return v;
    }
    if (outputSize < 2) {
        v.failed = true;
        v.reason = outputSize <= 0
                       ? QStringLiteral("No audio file was written: ") + conv::failureReason(jobText)
                       : QStringLiteral("The audio file is empty");
    }
    return v;
}

} // namespace qm::audio
