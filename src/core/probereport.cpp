/*
 * Turns the text of an ffmpeg probe into records for the clip panel, a list row and an audio row.
 * Bytes gather in a ProbeReport until takeLines decodes and splits them; selectProbeLines then
 * picks out the Duration, Video and Audio lines together with the stream facts, and one of the
 * three parses reads its figures from that selection. The small text steps answer a missing marker
 * with an empty text, and the parses replace a missing figure with a default or a note.
 * parseClipFacts alone also takes an earlier result, whose audio figures survive a report without
 * audio.
 */
#include "core/probereport.h"

#include "core/textrules.h"
#include "core/timerules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qm
{

namespace
{

const QString kNoAudioNote = QStringLiteral("================No Audio============");
// Fills the duration cell of a list row in two cases: the duration does not read, or there is no
// frame size.
const QString kInvalidData = QStringLiteral("Invalid data found");

// The parse's text steps: "after"/"before" the first occurrence of a marker (any letter case) give
// an empty text when the marker is absent; "after the last" character gives the whole text when
// it is absent. Each gives an empty text for an empty one.
QString after(const QString &text, const QString &marker)
{
    return textAfterMarker(text, marker, false);
}

QString before(const QString &text, const QString &marker)
{
    return textBeforeMarker(text, marker, false);
}

QString afterLast(const QString &text, QChar ch)
{
    return textAfterLastDelimiter(QString(ch), text, false);
}

// A whole decimal number, or the fallback for anything else ("N/A", "", "12a").
int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// Anchored at both ends, so a size with other text around it, such as "720x576 [SAR", is refused
// and frameSizeOf goes on to its wider search.
bool isFrameSize(const QString &text)
{
    static const QRegularExpression size(QStringLiteral("^\\d+x\\d+$"));
    return size.match(text).hasMatch();
}

} // namespace

QStringList splitReportLines(const QString &text)
{
    // CR LF has to be the first alternative: tried after the single characters it would count as
    // two breaks and leave an empty line between every two lines.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // A text that ends with a line break splits into one extra empty piece. Only that one is
    // dropped, so blank lines inside the report stay; an empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList ProbeReport::lines() const
{
    // Decoding waits until the whole buffer is read, because a UTF-8 character cut between two
    // chunks would not decode from either piece alone.
    return splitReportLines(QString::fromUtf8(m_text));
}

QStringList ProbeReport::takeLines()
{
    QStringList result = lines();
    m_text.clear();
    return result;
}

// Makes one pass over the report. The stream facts depend on the order of the lines, since side
// data follows the stream it belongs to, so the report must be passed whole and in its printed
// order.
ProbeLines selectProbeLines(const QStringList &report, DurationTest test)
{
    static const QRegularExpression takesPart(
        QStringLiteral("^Input|^Duration|ation:|^Stream|Audio:|Video:|monotone"));
    static const QRegularExpression durationLine(QStringLiteral("^Duration|ation:"),
                                                 QRegularExpression::CaseInsensitiveOption);
    ProbeLines lines;
    // Stream facts count only for the input: a report of a run with an output lists its streams
    // again after "Output #".
    bool input = true, inFirstVideo = false, seenVideo = false;
    for (const QString &line : report) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Output #")))
            input = false;
        if (input && t.startsWith(QLatin1String("Stream #"))) {
            const bool video = t.contains(QLatin1String("Video:"));
            // Side data lines name no stream, so this flag ties them to the latest stream line.
            // Any later input stream line ends it, which keeps the rotation of a second video
            // stream, such as a cover picture, from replacing that of the first.
            inFirstVideo = video && !seenVideo;
            seenVideo = seenVideo || video;
            if (t.contains(QLatin1String("Audio:")))
                lines.audioChannels << channelsOf(t);
        } else if (inFirstVideo) {
            if (const std::optional<int> r = displayRotationOf(t))
                lines.rotation = *r;
        }
        // Has to come after the stream facts above: a "displaymatrix" line holds none of these
        // markers, so testing first would skip it and leave the rotation at 0.
        if (!takesPart.match(t).hasMatch())
            continue;
        // ffmpeg indents the Duration line. Trimmed, it matches at its start; untrimmed, it still
        // matches through "ation:".
        if (durationLine.match(test == DurationTest::Trimmed ? t : line).hasMatch())
            lines.duration = line;
        if (line.contains(QLatin1String("Video:"), Qt::CaseInsensitive))
            lines.video = line;
        if (line.contains(QLatin1String("Audio:"), Qt::CaseInsensitive))
            lines.audio = line;
        if (line.contains(QLatin1String("monotone"), Qt::CaseInsensitive))
            lines.interleaved = true;
    }
    lines.carried = parseClipCarry(report);
    return lines;
}

// Cuts from the right first, then from the left: "Duration: 00:03:05.12, start: 0.0, bitrate: 128
// kb/s" loses everything from ", start", then everything up to "ation:", then the fraction, which
// leaves 00:03:05. A line without a start time is cut at ", bitrate" instead. With no "." in the
// time, as in "N/A", the last cut gives an empty text.
QString durationTextOf(const QString &durationLine)
{
    QString d = before(durationLine, QStringLiteral(", start"));
    if (d.isEmpty())
        d = before(durationLine, QStringLiteral(", bitrate"));
    d = before(after(d, QStringLiteral("ation:")), QStringLiteral("."));
    // "N/A", or a line that only looked like a Duration line, gives no duration. Clips of 24 hours
    // or more are read too.
    return tryTimeSeconds(d) ? d : QString();
}

QString frameSizeOf(const QString &videoLine)
{
    QString f = after(videoLine, QStringLiteral("p,"));
    if (f.isEmpty())
        f = after(videoLine, QStringLiteral("24,"));
    f = before(f, QStringLiteral(","));
    // A longer text may carry the aspect note, as in "720x576 [SAR 16:15 DAR 4:3]". The length
    // test matters because the cut gives an empty text when there is no "[", which would lose a
    // plain size.
    if (f.size() > 10)
        f = before(f, QStringLiteral("["));
    if (isFrameSize(f))
        return f;
    // Today's ffmpeg writes the pixel format with its details ("yuv420p(progressive), 320x240",
    // "yuv420p(tv, bt709), 1280x720"), which the steps above miss: take the first size on the line
    // instead. Codec tags such as "0x31637661" start with 0 and are not taken. A line with no size
    // at all ("N/AxN/A") gives none, so no command is ever built on a size that is not one.
    static const QRegularExpression size(
        QStringLiteral("(?<![0-9A-Za-z])[1-9][0-9]*x[1-9][0-9]*(?![0-9A-Za-z])"));
    const QRegularExpressionMatch m = size.match(videoLine);
    return m.hasMatch() ? m.captured(0) : QString();
}

// With 90 or 270 degrees "1920x1080" becomes "1080x1920". Any other angle, 180 included, and a
// text without an "x" come back unchanged.
QString displayedFrameSize(const QString &frameSize, int rotation)
{
    const qsizetype x = frameSize.indexOf(QLatin1Char('x'));
    if (x < 0 || (rotation != 90 && rotation != 270))
        return frameSize;
    return frameSize.mid(x + 1) + QLatin1Char('x') + frameSize.left(x);
}

std::optional<int> displayRotationOf(const QString &line)
{
    static const QRegularExpression rotation(
        QStringLiteral("displaymatrix: rotation of (-?[0-9]+(?:\\.[0-9]+)?) degrees"));
    const QRegularExpressionMatch m = rotation.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    const int degrees = int(std::lround(m.captured(1).toDouble()));
    // The remainder keeps the sign of a negative angle in C++, so a full turn is added before the
    // second remainder: -90 gives -90, then 270. A rotation of 360 gives 0.
    return ((degrees % 360) + 360) % 360;
}

// Tries the forms of a layout name in turn: a plain count ("4 channels"), a dotted name whose two
// digits are added ("5.1(side)" gives 5 + 1 = 6), then a known word. Without a match the name is
// empty, each test fails and the result is 2.
int channelsOf(const QString &audioLine)
{
    // The layout follows the sample rate: "48000 Hz, 5.1(side), fltp".
    static const QRegularExpression layout(QStringLiteral("Hz, ([^,]+)"));
    const QString name = layout.match(audioLine).captured(1).trimmed();
    static const QRegularExpression count(QStringLiteral("^([0-9]+) channels"));
    if (const QRegularExpressionMatch m = count.match(name); m.hasMatch())
        return m.captured(1).toInt();
    static const QRegularExpression dotted(QStringLiteral("^([0-9])\\.([0-9])"));
    if (const QRegularExpressionMatch m = dotted.match(name); m.hasMatch())
        return m.captured(1).toInt() + m.captured(2).toInt();
    static const QList<QPair<QString, int>> named = {
        {QStringLiteral("mono"), 1},          {QStringLiteral("stereo"), 2},
        {QStringLiteral("downmix"), 2},       {QStringLiteral("quad"), 4},
        {QStringLiteral("hexagonal"), 6},     {QStringLiteral("octagonal"), 8},
        {QStringLiteral("hexadecagonal"), 16}};
    for (const auto &[word, channels] : named)
        if (name.startsWith(word))
            return channels;
    return 2;
}

// Works from the count alone, so six channels read as "5.1" even when the stream named them
// "hexagonal". Counts without a name of their own give, for example, "4-channel".
QString channelsName(int channels)
{
    switch (channels) {
    case 1:
        return QStringLiteral("mono");
    case 2:
        return QStringLiteral("stereo");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QStringLiteral("%1-channel").arg(channels);
    }
}

// For "1280x720" the ratio is 1.777..., and the option " -aspect 1.778". Each early return hands
// back the untouched defaults, so ratio and option are either both set or both at their defaults.
Aspect aspectOfFrameSize(const QString &frameSize)
{
    Aspect aspect;
    const qsizetype x = frameSize.lastIndexOf(QLatin1Char('x'));
    if (x < 0)
        return aspect;
    bool okW = false, okH = false;
    const int width = frameSize.left(x).trimmed().toInt(&okW);
    const int height = frameSize.mid(x + 1).trimmed().toInt(&okH);
    if (!okW || !okH || height == 0)
        return aspect;
    aspect.ratio = double(width) / double(height);
    aspect.option = QStringLiteral(" -aspect ") + QString::number(aspect.ratio, 'f', 3);
    return aspect;
}

// Starts from a copy of the previous facts and overwrites it field by field. A new field that is
// not assigned here would therefore carry over from the clip before.
ClipFacts parseClipFacts(const ProbeLines &lines, const ClipFacts &previous)
{
    ClipFacts facts = previous;
    facts.interleaved = lines.interleaved;
    facts.carried = lines.carried;

    // Overall bitrate: the figure before "kb" after the Duration line's last ":".
    QString v = afterLast(lines.duration, QLatin1Char(':'));
    // A line ending in "bitrate: 1205 kb/s" gives 1205. Without "kb", as for "bitrate: N/A" or an
    // empty line, the default text goes through the same steps and gives 5080.
    if (!v.contains(QLatin1String("kb"), Qt::CaseInsensitive))
        v = QStringLiteral("5080 kb/s");
    facts.videoBitrate = numberOr(before(v, QStringLiteral("kb")), 5080);

    facts.durationText = durationTextOf(lines.duration);
    if (facts.durationText.isEmpty())
        facts.durationText = QStringLiteral("00:30:00");
    // Computed from the text after its default is in place, so that the text and the seconds
    // always describe the same duration.
    facts.durationSeconds = tryTimeSeconds(facts.durationText).value_or(0);

    facts.rotation = lines.rotation;
    // The turn is applied before the aspect is computed below: 640x480 turned by 90 degrees
    // becomes 480x640, with a ratio of 0.75.
    facts.frameSize = displayedFrameSize(frameSizeOf(lines.video), lines.rotation);
    facts.audioTracks = int(lines.audioChannels.size());
    facts.audioChannels = lines.audioChannels.value(0, 0);
    facts.widestAudioChannels = lines.audioChannels.isEmpty() ? 0
                                                              : *std::max_element(lines.audioChannels.begin(),
                                                                                  lines.audioChannels.end());
    const Aspect aspect = aspectOfFrameSize(facts.frameSize);
    facts.aspectRatio = aspect.ratio;
    facts.aspectOption = aspect.option;
    facts.picture = pictureFactsOf(lines.video);
    // Takes the figure directly before "tbr": "25 fps, 25 tbr, 12800 tbn" gives the second 25.
    // Without "tbr" the text is empty.
    facts.frameRate = afterLast(before(lines.video, QStringLiteral("tbr")), QLatin1Char(','));

    // A line this short, the empty one included, counts as no audio. The options become a single
    // blank, and the early return leaves audioBitrate and audioFrequency at the previous clip's
    // values.
    if (lines.audio.size() < 11) {
        facts.noAudio = true;
        facts.noAudioNote = kNoAudioNote;
        facts.audioBitrateOption = QStringLiteral(" ");
        facts.audioFrequencyOption = QStringLiteral(" ");
        return facts;
    }
    facts.noAudio = false;
    facts.noAudioNote.clear();

    QString a = afterLast(lines.audio, QLatin1Char(','));
    if (!a.contains(QLatin1String("kb"), Qt::CaseInsensitive))
        a = QStringLiteral("192 kb/s");
    a = before(a, QStringLiteral("kb"));
    facts.audioBitrate = a.size() >= 2 ? numberOr(a, 192) : 192;
    // The bitrate is capped, so a source of 320 kb/s gives " -ab 192k ", while one of 128 keeps
    // its own figure.
    if (facts.audioBitrate > 192)
        facts.audioBitrate = 192;
    facts.audioBitrateOption = QStringLiteral(" -ab %1k ").arg(facts.audioBitrate);

    static const QRegularExpression upToFirstComma(QStringLiteral("^(.*?),"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QString r = lines.audio;
    // The codec part goes first, because its name may hold an "H" of its own, as in "aac
    // (HE-AAC)", and the next step cuts at the first one.
    r.remove(upToFirstComma);
    r = before(r, QStringLiteral("H"));
    facts.audioFrequency = r.size() >= 2 ? numberOr(r, 44100) : 44100;
    // Low rates are raised: 22050 becomes 44100, while 48000 stays as it is.
    if (facts.audioFrequency < 41000)
        facts.audioFrequency = 44100;
    facts.audioFrequencyOption = QStringLiteral(" -ar %1 ").arg(facts.audioFrequency);
    return facts;
}

// The frame size decides for both cells: without one, even a duration that did read is replaced by
// the note.
QStringList clipRowItems(const QString &frameSize, const QString &durationText)
{
    if (frameSize.size() >= 2)
        return {frameSize, durationText};
    return {QStringLiteral("N/A"), kInvalidData};
}

QStringList parseListRow(const ProbeLines &lines)
{
    QString duration = durationTextOf(lines.duration);
    if (duration.isEmpty())
        duration = kInvalidData;
    return clipRowItems(displayedFrameSize(frameSizeOf(lines.video), lines.rotation), duration);
}

AudioFacts parseAudioFacts(const ProbeLines &lines)
{
    AudioFacts facts;
    const QString &audio = lines.audio;
    // A stream line without "kb/s" (FLAC, some PCM) ends with the sample format ("s16"): no figure.
    QString figure = before(afterLast(audio, QLatin1Char(',')), QStringLiteral("kb")).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(figure).hasMatch())
        figure.clear();
    facts.audioBitrateText = figure + QLatin1Char('k');

    // The fallback is ten minutes here, against thirty in parseClipFacts.
    facts.audioDurationText = durationTextOf(lines.duration);
    if (facts.audioDurationText.isEmpty())
        facts.audioDurationText = QStringLiteral("00:10:00");
    facts.audioDurationSeconds = tryTimeSeconds(facts.audioDurationText).value_or(0);

    facts.audioFrequencyText = afterLast(before(audio, QStringLiteral("Hz,")), QLatin1Char(','));

    if (audio.contains(QLatin1String("stereo"), Qt::CaseInsensitive)) {
        facts.channelsText = QStringLiteral("2 (Stereo)");
    } else if (audio.contains(QLatin1String("mono"), Qt::CaseInsensitive)) {
        facts.channelsText = QStringLiteral("1 (Mono)");
    } else {
        // Reached only when the line has neither word: the count is then the text between the last
        // comma and "channel".
        QString c = afterLast(before(audio, QStringLiteral("channel")), QLatin1Char(','));
        if (c == QLatin1String("2"))
            c = QStringLiteral("2 (Stereo)");
        else if (c == QLatin1String("1"))
            c = QStringLiteral("1 (Mono)");
        facts.channelsText = c;
    }
    return facts;
}

// audioBitrateText already ends in "k", and the "b/s" here completes the unit.
QString audioInfoText(const AudioFacts &facts)
{
    return QStringLiteral("Duration: ") + facts.audioDurationText + QStringLiteral("; Frequency: ") +
           facts.audioFrequencyText + QStringLiteral("; Bitrate: ") + facts.audioBitrateText +
           QStringLiteral("b/s; Channels: ") + facts.channelsText;
}

PartialClipValues partialClipValues(const QString &startTime, const QString &encodeTime,
                                    const QString &clipRuntime)
{
    PartialClipValues values;
    bool ok = false;
    const qint64 seconds = encodeTime.trimmed().toLongLong(&ok);
    values.partialSeconds = ok ? seconds : 0;
    values.clipRuntimeText = clipRuntime;
    // The option takes both texts as they were given, whether or not the encode time read as a
    // number: "00:01:00" and "90" give " -ss 00:01:00 -t 90 ".
    values.partialClipOption =
        QStringLiteral(" -ss ") + startTime + QStringLiteral(" -t ") + encodeTime + QLatin1Char(' ');
    return values;
}

// Prints the audio options as they go into a command, such as " -ab 128k ", not the bare numbers;
// without audio they show as blanks behind the leading note.
QString clipInfoSummary(const ClipFacts &facts, const QString &doneIn)
{
    return facts.noAudioNote + (facts.interleaved ? QStringLiteral(" - Interleaved file ") : QString()) +
           QLatin1Char('\n') + QStringLiteral("Video bitrate=") + QString::number(facts.videoBitrate) +
           QStringLiteral(", fps=") + facts.frameRate + QStringLiteral(" frame size=") + facts.frameSize +
           QStringLiteral(", Audio bitrate=") + facts.audioBitrateOption + QStringLiteral(", Audio Freg=") +
           facts.audioFrequencyOption + QLatin1Char('\n') + QStringLiteral(", AspectRatio=") +
           facts.aspectOption + QStringLiteral(", Clip Duration=") + facts.durationText +
           QStringLiteral(" - Done in:") + doneIn;
}

} // namespace qm
