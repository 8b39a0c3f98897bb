/*
 * Turns the probe tool's report on one file into a FileFacts record, then writes that record as a
 * text block or a JSON object. fileFactsOf leaves the choice of stream lines and the clip and
 * sound figures to the core parsers, and reads codecs and bit rates from the chosen lines with the
 * small helpers. It walks the report itself for the container, the track count and the error.
 * factsBlock and factsJson work from the record alone, and both stop after the error when readable
 * is false, since no codec or stream figure is filled in then.
 */
#include "cli/clifacts.h"

#include "core/probereport.h"

#include <QRegularExpression>

namespace qm::cli
{

namespace
{

// The first word after a stream's kind ("Video: h264 (High), ..." gives "h264").
QString codecOf(const QString &line, const QString &kind)
{
    const int at = line.indexOf(kind);
    // A line without this kind gives an empty codec rather than some other word of the line.
    if (at < 0)
        return {};
    // The word ends at a blank, a comma or an opening bracket, so "Audio: mp3, 44100 Hz" gives
    // "mp3" without its comma.
    static const QRegularExpression word(QStringLiteral("^\\s*([^\\s,(]+)"));
    return word.match(line.mid(at + kind.size())).captured(1);
}

// The "N kb/s" figure of a stream line, 0 when it has none.
int streamKbps(const QString &line)
{
    static const QRegularExpression kbps(QStringLiteral("(\\d+) kb/s"));
    // Without a match captured(1) is empty and toInt() makes 0 of it, which the writers below take
    // as "not known". The first figure counts when a line has several.
    return kbps.match(line).captured(1).toInt();
}

int channelsOf(const QString &channelsText)
{
    static const QRegularExpression lead(QStringLiteral("^\\s*(\\d+)"));
    if (const QRegularExpressionMatch m = lead.match(channelsText); m.hasMatch())
        return m.captured(1).toInt();
    // ffmpeg names layouts: 5.1 and 7.1 add their low-frequency channel.
    static const QRegularExpression layout(QStringLiteral("(\\d)\\.(\\d)"));
    if (const QRegularExpressionMatch m = layout.match(channelsText); m.hasMatch())
        return m.captured(1).toInt() + m.captured(2).toInt();
    return 0;
}

} // namespace

FileFacts fileFactsOf(const QString &path, const QStringList &report)
{
    FileFacts f;
    f.path = path;
    const ProbeLines lines = selectProbeLines(report, DurationTest::Trimmed);
    f.clip = parseClipFacts(lines, ClipFacts());
    f.hasVideo = !lines.video.isEmpty();
    // The clip parse can overrule a sound line that was found: with noAudio set, the file counts
    // as silent and the sound fields keep their defaults.
    f.hasAudio = !lines.audio.isEmpty() && !f.clip.noAudio;
    // One stream is enough, but a container or a duration alone is not: such a report goes to the
    // error branch below.
    f.readable = f.hasVideo || f.hasAudio;
    for (const QString &line : report) {
        // The Matroska form of the probe copies the streams: its output lists them again.
        if (line.startsWith(QLatin1String("Output #")))
            break;
        if (line.startsWith(QLatin1String("Input #0, "))) {
            const int from = line.indexOf(QLatin1String(", from '"));
            // The 10 is the length of "Input #0, ". In "Input #0, avi, from 'a.avi':" the mark is
            // found at 13, so 3 characters are taken: "avi". Without the mark, -1 takes the rest
            // of the line.
            f.container = line.mid(10, from < 0 ? -1 : from - 10).trimmed();
        }
        // Counts the sound streams of the input only, because the loop ends at the output's
        // heading: two tracks that are copied give 2, not 4.
        if (line.contains(QLatin1String("Stream #")) && line.contains(QLatin1String("Audio: ")))
            ++f.audioTracks;
    }
    if (!f.readable) {
        // The tool's own words for it: its last line that is not the closing remark.
        for (auto it = report.crbegin(); it != report.crend() && f.error.isEmpty(); ++it) {
            const QString l = it->trimmed();
            if (!l.isEmpty() && !l.contains(QLatin1String("At least one output file")))
                f.error = l;
        }
        // Reached when the report is empty, or holds nothing but blank lines and the closing
        // remark, so an unreadable file still has a reason to show.
        if (f.error.isEmpty())
            f.error = QStringLiteral("no picture or sound stream found");
        return f;
    }
    if (f.hasVideo) {
        f.videoCodec = codecOf(lines.video, QStringLiteral("Video:"));
        f.videoBitrate = streamKbps(lines.video);
    }
    if (f.hasAudio) {
        f.audio = parseAudioFacts(lines);
        f.audioCodec = codecOf(lines.audio, QStringLiteral("Audio:"));
        f.audioBitrate = streamKbps(lines.audio);
        // toInt() gives 0 for text that is not a plain whole number.
        f.audioRate = f.audio.audioFrequencyText.trimmed().toInt();
        f.audioChannels = channelsOf(f.audio.channelsText);
    }
    return f;
}

QString factsBlock(const FileFacts &f)
{
    QString out = f.path + QLatin1Char('\n');
    const auto line = [&out](const char *name, const QString &value) {
        // Names are padded to 14 characters so the values line up. Both texts go into one arg()
        // call, so a "%1" or "%2" inside a value is not taken for a placeholder.
        out += QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(name).leftJustified(14), value);
    };
    if (!f.readable) {
        line("error:", f.error);
        return out + QLatin1Char('\n');
    }
    line("container:", f.container);
    line("duration:", f.clip.durationText);
    // Two bit rates appear in a block: this one from the clip parse, and f.videoBitrate, read from
    // the picture stream's own line and shown beside the codec.
    line("bit rate:", QStringLiteral("%1 kb/s").arg(f.clip.videoBitrate));
    if (f.hasVideo) {
        line("frame size:", f.clip.frameSize);
        line("frame rate:", f.clip.frameRate);
        line("video:",
             f.videoCodec + (f.videoBitrate ? QStringLiteral(", %1 kb/s").arg(f.videoBitrate) : QString()));
    } else {
        line("video:", QStringLiteral("none"));
    }
    if (f.hasAudio) {
        QString a = f.audioCodec;
        if (f.audioBitrate)
            a += QStringLiteral(", %1 kb/s").arg(f.audioBitrate);
        a += QStringLiteral(", %1 Hz, %2 channel%3")
                 .arg(f.audioRate)
                 .arg(f.audioChannels)
                 .arg(f.audioChannels == 1 ? "" : "s");
        line("audio:", a);
        if (f.audioTracks > 1)
            line("audio tracks:", QString::number(f.audioTracks));
    } else {
        line("audio:", QStringLiteral("none"));
    }
    // Each row already ends its line, so this extra line break makes the blank line between two
    // files.
    return out + QLatin1Char('\n');
}

QJsonObject factsJson(const FileFacts &f)
{
    QJsonObject o;
    o[QStringLiteral("file")] = f.path;
    // A reader of the JSON can tell a failure by the "error" key: it is set here alone, and the
    // object then holds just that and "file".
    if (!f.readable) {
        o[QStringLiteral("error")] = f.error;
        return o;
    }
    o[QStringLiteral("container")] = f.container;
    o[QStringLiteral("duration")] = f.clip.durationText;
    o[QStringLiteral("durationSeconds")] = f.clip.durationSeconds;
    o[QStringLiteral("bitRate")] = f.clip.videoBitrate;
    if (f.hasVideo) {
        o[QStringLiteral("frameSize")] = f.clip.frameSize;
        // "1280x720" gives width 1280 and height 720. value() returns an empty string for a part
        // that is absent, so a size without an "x" gives height 0 instead of an index out of
        // range.
        const QStringList wh = f.clip.frameSize.split(QLatin1Char('x'));
        o[QStringLiteral("width")] = wh.value(0).toInt();
        o[QStringLiteral("height")] = wh.value(1).toInt();
        o[QStringLiteral("frameRate")] = f.clip.frameRate;
        o[QStringLiteral("videoCodec")] = f.videoCodec;
        // An unknown bit rate leaves its key out instead of writing 0. In the same way, a file
        // without picture or sound has none of that stream's keys, where the text block says
        // "none".
        if (f.videoBitrate)
            o[QStringLiteral("videoBitRate")] = f.videoBitrate;
    }
    if (f.hasAudio) {
        o[QStringLiteral("audioCodec")] = f.audioCodec;
        if (f.audioBitrate)
            o[QStringLiteral("audioBitRate")] = f.audioBitrate;
        o[QStringLiteral("audioRate")] = f.audioRate;
        o[QStringLiteral("audioChannels")] = f.audioChannels;
        o[QStringLiteral("audioTracks")] = f.audioTracks;
    }
    return o;
}

} // namespace qm::cli
