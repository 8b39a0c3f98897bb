/*
 * Predicts an output's size by scanning the tool's argument list once, collecting bit rates, copy
 * flags and sound settings, and choosing a formula only after the scan. A full copy is sized from
 * the source's share, an encode without a video bit rate from the whole source, and anything with
 * known rates from rate times seconds. The join estimate reuses that scan and replaces whatever
 * was not reached through bit rates with its own sum. Each result carries how it was reached, so
 * an estimate of zero bytes marked Unknown can be told from a real one.
 */
#include "core/outputsize.h"

#include "core/sizetext.h"

#include <QRegularExpression>

#include <cmath>

namespace qm::conv
{

namespace
{

// Sound without a bit rate of its own is taken at this rate per track: high for common sound, so
// the estimate errs on the side of room.
constexpr qint64 kAssumedSoundBits = 320'000;

// The comparison is exact and case-sensitive, so an option with a further stream index, such as
// "-b:v:0", does not match "-b:v".
bool isOneOf(const QString &arg, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (arg == QLatin1String(n))
            return true;
    return false;
}

// MEncoder's option lists: "vcodec=mpeg4:vbitrate=800:..." and the key's value.
qint64 listBitRate(const QString &list, const QStringList &keys)
{
    // The first item whose key matches decides, even when its value is unreadable and gives 0. In
    // "vcodec=mpeg4:vbitrate=800" the second item gives 800000, since a bare number counts as
    // kilobits here.
    for (const QString &item : list.split(QLatin1Char(':'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // A position above 0 leaves out items without "=" and items with an empty key.
        if (eq > 0 && keys.contains(item.left(eq)))
            return bitRateOf(item.mid(eq + 1), true);
    }
    return 0;
}

} // namespace

qint64 bitRateOf(const QString &text, bool kilobitsWhenBare)
{
    // Anchored at both ends, so "800kbit" or a negative number gives 0 rather than a partly read
    // rate.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([kKmM]?)$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return 0;
    double value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    // A written suffix wins over kilobitsWhenBare: "1.5M" is 1500000 either way, while a bare
    // "800" is 800 or 800000 depending on the flag.
    if (unit == QLatin1String("k") || (unit.isEmpty() && kilobitsWhenBare))
        value *= 1000;
    else if (unit == QLatin1String("m"))
        value *= 1'000'000;
    return qint64(std::llround(value));
}

OutputEstimate estimateOutputBytes(const QStringList &args, qint64 seconds, qint64 clipSize, qint64 clipSeconds)
{
    qint64 videoBits = 0, soundBits = 0;
    bool videoCopy = false, soundCopy = false, noVideo = false, noSound = false;
    int soundTracks = 0;
    // Uncompressed sound (WAV) has the rate its samples give: bits per sample, rate and channels.
    static const QRegularExpression pcm(QStringLiteral("^pcm_[su](8|16|24|32)"));
    int pcmBits = 0;
    // Used for uncompressed sound when the command sets no "-ar" or "-ac": 16-bit samples then
    // give 48000 * 2 * 16 = 1536000 bits per second.
    qint64 sampleRate = 48'000, channels = 2;
    // Advances one argument at a time, so an option's value is looked at as an option too. A bit
    // rate given more than once counts with its largest value, which keeps the estimate on the
    // high side.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // The last argument has no value after it; the empty text reads as bit rate 0 and matches
        // no codec.
        const QString next = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (isOneOf(a, {"-b:v", "-b", "-vb", "-v:b"}))
            videoBits = std::max(videoBits, bitRateOf(next));
        else if (isOneOf(a, {"-b:a", "-ab", "-a:b"}))
            soundBits = std::max(soundBits, bitRateOf(next));
        else if (isOneOf(a, {"-vcodec", "-c:v", "-codec:v"}) && next == QLatin1String("copy"))
            videoCopy = true;
        else if (isOneOf(a, {"-acodec", "-c:a", "-codec:a"}) && next == QLatin1String("copy"))
            soundCopy = true;
        else if (isOneOf(a, {"-acodec", "-c:a", "-codec:a"}) && pcm.match(next).hasMatch())
            pcmBits = pcm.match(next).captured(1).toInt();
        else if (a == QLatin1String("-ar") && next.toLongLong() > 0)
            sampleRate = next.toLongLong();
        else if (a == QLatin1String("-ac") && next.toLongLong() > 0)
            channels = next.toLongLong();
        else if (isOneOf(a, {"-c", "-codec"}) && next == QLatin1String("copy"))
            videoCopy = soundCopy = true;
        else if (a == QLatin1String("-vn"))
            noVideo = true;
        else if (a == QLatin1String("-an"))
            noSound = true;
        else if (a == QLatin1String("-map") && next.startsWith(QLatin1String("0:a")))
            ++soundTracks;
        // MEncoder
        else if (a == QLatin1String("-ovc") && next == QLatin1String("copy"))
            videoCopy = true;
        else if (a == QLatin1String("-oac") && next == QLatin1String("copy"))
            soundCopy = true;
        else if (isOneOf(a, {"-lavcopts", "-xvidencopts", "-x264encopts"})) {
            videoBits = std::max(videoBits, listBitRate(next, {QStringLiteral("vbitrate"), QStringLiteral("bitrate")}));
            soundBits = std::max(soundBits, listBitRate(next, {QStringLiteral("abitrate")}));
        } else if (a == QLatin1String("-lameopts"))
            soundBits = std::max(soundBits, listBitRate(next, {QStringLiteral("br")}));
    }
    // Worked out after the loop because "-ar" and "-ac" may stand after the codec. It replaces any
    // sound bit rate found, since that does not set the size of uncompressed samples.
    if (pcmBits > 0 && !soundCopy)
        soundBits = sampleRate * channels * pcmBits;
    OutputEstimate e;
    // The part of the source that the run covers: 30 s of a 120 s clip of 1000 MB is 250 MB.
    // Without both lengths, or when the run is as long as the clip, the whole size is taken. Going
    // through double avoids an overflow of size times seconds.
    const qint64 share = clipSeconds > 0 && seconds > 0 && seconds < clipSeconds
                             ? qint64(double(clipSize) * double(seconds) / double(clipSeconds))
                             : clipSize;
    if (videoCopy && (soundCopy || noSound)) {
        e.from = OutputEstimate::From::SourceSize;
        e.bytes = share + share / 10;
        return e;
    }
    // An output without video goes on to the sum below, where its sound alone gives the size.
    if (videoBits <= 0 && !noVideo) {
        // An encode at a quality: its size cannot be told before; the source's is the guess.
        e.from = clipSize > 0 ? OutputEstimate::From::SourceSize : OutputEstimate::From::Unknown;
        e.bytes = clipSize;
        return e;
    }
    // Rates without a length give no size, so the estimate stays at 0 bytes and Unknown.
    if (seconds <= 0)
        return e;
    // A command without sound maps is counted as having one track.
    const qint64 tracks = std::max(1, soundTracks);
    qint64 sound = 0;
    if (!noSound)
        sound = (soundBits > 0 && !soundCopy ? soundBits : kAssumedSoundBits) * tracks;
    // Bits become bytes: 800k video and 128k sound over 60 s are 928000 * 60 / 8 = 6960000, and
    // the twentieth added below makes 7308000.
    qint64 bytes = (videoBits + sound) * seconds / 8;
    if (videoCopy)
        bytes += share;
    e.from = OutputEstimate::From::BitRates;
    e.bytes = bytes + bytes / 20;
    return e;
}

OutputEstimate estimateJoinBytes(const QStringList &arguments, qint64 seconds, qint64 clipsBytes)
{
    // Passing the run's seconds as the clip's length too keeps the share at the full size of the
    // clips.
    const OutputEstimate encoded = estimateOutputBytes(arguments, seconds, clipsBytes, seconds);
    if (encoded.from == OutputEstimate::From::BitRates)
        return encoded;
    if (clipsBytes <= 0)
        return {};
    return {clipsBytes + clipsBytes / 10, OutputEstimate::From::SourceSize};
}

QString outputSpaceMessage(const QString &driveText, const OutputEstimate &estimate, qint64 freeBytes)
{
    // All three texts go in with one arg call, so a "%1" inside the drive's name is not taken for
    // a placeholder. A negative free count is shown as zero.
    return QStringLiteral("The output needs about %1 and the drive of the save folder (%2) has %3 free.")
               .arg(sizeText(estimate.bytes), driveText, sizeText(std::max<qint64>(0, freeBytes))) +
           QLatin1Char('\n') + QStringLiteral("Please free up some space before processing.");
}

} // namespace qm::conv
