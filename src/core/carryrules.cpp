/*
 * Decides which of a clip's subtitle tracks, attachments, chapters and creation time an output can
 * hold, and forms the ffmpeg options that take them there. planCarry weighs the clip against what
 * targetOf says of the output ending, and outputOptions turns the plan into maps and codecs. These
 * reach a command through withCarried for conversion options, cutCarry and then carryIntoCut for a
 * cut, and afterJoinCommand for a pass that puts subtitles and chapters back beside joined picture
 * and sound. parseOutputCarry and carryShortfall then compare a finished file with its plan.
 * Nothing here runs a tool or writes a file: commands and file texts are handed back.
 */
#include "core/carryrules.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qm::carry
{

namespace
{

// Chapters shorter than this are left out (a rounding remainder at a range's edge).
constexpr double kShortestChapter = 0.001;

QString lastExtensionOf(const QString &ending)
{
    const qsizetype dot = ending.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : ending.mid(dot).toLower();
}

QString number(int n)
{
    return QString::number(n);
}

// The kept tracks and the reason for those left behind.
void chooseSubtitles(const QStringList &codecs, const Target &t, bool deviceProfile, bool laterStart,
                     CarryPlan &plan)
{
    QStringList pictures, others;
    const bool converts = !t.textCodec.isEmpty() && t.textCodec != QLatin1String("copy");
    // Converted subtitles are given up as a whole when the range starts later than the clip.
    // Matroska copies and is not affected; device profiles and endings without a text codec go on,
    // so that the note gives their own reason.
    if (laterStart && converts && !deviceProfile) {
        if (!codecs.isEmpty())
            plan.lostNote = QStringLiteral("subtitles not kept: ffmpeg cannot time them in a part of the clip converted "
                                           "into ") + t.ending + QStringLiteral(" (a .mkv keeps them)");
        return;
    }
    for (int i = 0; i < codecs.size(); ++i) {
        const QString &codec = codecs.at(i);
        if (deviceProfile)
            continue;
        const SubtitleKind kind = subtitleKind(codec);
        const bool matroska = t.textCodec == QLatin1String("copy");
        if (kind == SubtitleKind::Text && !t.textCodec.isEmpty()) {
            // Matroska holds every text format but MP4's own.
            const bool movText = codec == QLatin1String("mov_text");
            // The index kept is the track's place among the clip's subtitle tracks, not among the
            // kept ones. From subrip, hdmv_pgs_subtitle and ass into .mp4, tracks 0 and 2 are kept
            // and track 1 is named in the note.
            plan.subtitles << KeptSubtitle{i, matroska ? (movText ? QStringLiteral("srt") : QStringLiteral("copy"))
                                                       : t.textCodec};
        } else if (kind != SubtitleKind::Text && matroska) {
            plan.subtitles << KeptSubtitle{i, QStringLiteral("copy")};
        } else if (kind == SubtitleKind::Picture && !t.textCodec.isEmpty()) {
            if (!pictures.contains(codec))
                pictures << codec;
        } else if (kind == SubtitleKind::Other && !t.textCodec.isEmpty()) {
            if (!others.contains(codec))
                others << codec;
        }
    }
    // Tracks are counted here, while the two lists name each codec once. The note is also set when
    // only some tracks are lost, so a plan can hold both kept subtitles and a note.
    const int lost = int(codecs.size() - plan.subtitles.size());
    if (lost == 0)
        return;
    const QString tracks = lost == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(lost);
    QString why;
    if (deviceProfile)
        why = QStringLiteral("device profiles hold picture and sound only (") + tracks + QLatin1Char(')');
    else if (t.textCodec.isEmpty())
        why = t.ending + QStringLiteral(" cannot hold subtitle tracks (") + tracks + QLatin1Char(')');
    else {
        // Reached only for an ending with a text codec. Matroska loses no track without a device
        // profile, and text is kept, so a lost track has put its codec into one of the two lists.
        QStringList parts;
        if (!pictures.isEmpty())
            parts << t.ending + QStringLiteral(" holds no picture subtitles (") + pictures.join(QStringLiteral(", ")) +
                         QLatin1Char(')');
        if (!others.isEmpty())
            parts << others.join(QStringLiteral(", ")) + QStringLiteral(" cannot be converted for ") + t.ending;
        why = parts.join(QStringLiteral("; ")) + QStringLiteral(", only .mkv keeps them");
    }
    plan.lostNote = QStringLiteral("subtitles not kept: ") + why;
}

bool mapsStreams(const QStringList &words)
{
    return words.contains(QStringLiteral("-map"));
}

// The number of inputs is also the number the next input added will get, since ffmpeg counts them
// from 0.
int inputCount(const QStringList &args)
{
    return int(std::count(args.begin(), args.end(), QStringLiteral("-i")));
}

// The input number of the last "-i <clip>" of a command, -1 when it does not read the clip.
int lastClipInput(const QStringList &args, const QString &clipPath)
{
    int input = -1, found = -1;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-i"))
            continue;
        ++input;
        if (args.at(i + 1) == clipPath)
            found = input;
    }
    return found;
}

bool isFfmpegStep(const Command &c)
{
    const QString name = c.program().mid(c.program().lastIndexOf(QLatin1Char('/')) + 1);
    return name.startsWith(QLatin1String("ffmpeg"));
}

// A piece of a joined cut: written as MPEG-TS, without subtitles.
bool writesPiece(const QStringList &args)
{
    const qsizetype f = args.indexOf(QStringLiteral("-f"));
    return f >= 0 && f + 1 < args.size() && args.at(f + 1) == QLatin1String("mpegts");
}

// The options without "-sn" and "-scodec copy": the carried maps choose the subtitles.
QString withoutSubtitleOptions(const QString &options)
{
    // The look-ahead leaves the space after a match in place, so an option right behind it still
    // has the leading space its own match needs. It also keeps longer options that merely begin
    // with "-sn".
    QString o = options;
    o.replace(QRegularExpression(QStringLiteral("(^|\\s)-scodec\\s+\\S+(?=\\s|$)")), QStringLiteral(" "));
    o.replace(QRegularExpression(QStringLiteral("(^|\\s)-sn(?=\\s|$)")), QStringLiteral(" "));
    return o;
}

// A creation time the muxers can write again: an ISO 8601 date and time. Anything else ffmpeg
// drops on writing, so no output could be asked to hold it.
bool isTimeOfDay(const QString &text)
{
    const QString t = text.trimmed();
    return QDateTime::fromString(t, Qt::ISODateWithMs).isValid() || QDateTime::fromString(t, Qt::ISODate).isValid() ||
           QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

QString millis(double seconds)
{
    return QString::number(std::llround(std::max(0.0, seconds) * 1000.0));
}

} // namespace

SubtitleKind subtitleKind(const QString &codec)
{
    static const QStringList text = {
        QStringLiteral("subrip"),   QStringLiteral("srt"),      QStringLiteral("ass"),
        QStringLiteral("ssa"),      QStringLiteral("webvtt"),   QStringLiteral("mov_text"),
        QStringLiteral("text"),     QStringLiteral("microdvd"), QStringLiteral("subviewer"),
        QStringLiteral("subviewer1"), QStringLiteral("sami"),   QStringLiteral("realtext"),
        QStringLiteral("mpl2"),     QStringLiteral("vplayer"),  QStringLiteral("pjs"),
        QStringLiteral("jacosub"),  QStringLiteral("stl"),      QStringLiteral("ttml")};
    static const QStringList pictures = {QStringLiteral("dvd_subtitle"), QStringLiteral("hdmv_pgs_subtitle"),
                                         QStringLiteral("dvb_subtitle"), QStringLiteral("xsub")};
    if (text.contains(codec))
        return SubtitleKind::Text;
    if (pictures.contains(codec))
        return SubtitleKind::Picture;
    // An unknown codec is neither converted nor taken for a picture: only Matroska keeps it, as a
    // copy.
    return SubtitleKind::Other;
}

// Only what follows the last dot counts, in lower case, so "_part.MP4" is treated as .mp4. An
// empty textCodec means the format takes no subtitles, and "copy" means the tracks go in as they
// are.
Target targetOf(const QString &outputEnding)
{
    Target t;
    t.ending = lastExtensionOf(outputEnding);
    if (t.ending == QLatin1String(".mkv")) {
        t.textCodec = QStringLiteral("copy");
        t.attachments = t.chapters = t.creationTime = true;
    } else if (t.ending == QLatin1String(".webm")) {
        t.textCodec = QStringLiteral("webvtt");
        t.chapters = t.creationTime = true;
    } else if (t.ending == QLatin1String(".mp4") || t.ending == QLatin1String(".m4v") ||
               t.ending == QLatin1String(".mov") || t.ending == QLatin1String(".3gp")) {
        t.textCodec = QStringLiteral("mov_text");
        t.chapters = t.creationTime = true;
    } else if (t.ending == QLatin1String(".flv")) {
        t.creationTime = true;
    }
    return t;
}

CarryPlan planCarry(const ClipCarry &clip, const QString &outputEnding, bool deviceProfile, bool laterStart)
{
    const Target t = targetOf(outputEnding);
    CarryPlan plan;
    chooseSubtitles(clip.subtitleCodecs, t, deviceProfile, laterStart, plan);
    // Attachments go along only with a kept subtitle track; a clip that loses all its subtitles
    // leaves them behind too.
    plan.attachments = clip.attachments > 0 && t.attachments && !plan.subtitles.isEmpty();
    plan.chapters = t.chapters && !clip.chapters.isEmpty();
    // A time the output could not hold must not enter the plan, or carryShortfall would report it
    // lost after each such conversion.
    plan.creationTime = t.creationTime && isTimeOfDay(clip.creationTime);
    return plan;
}

// The maps use the track's number in the input, the codecs its number in the output. Kept tracks 0
// and 2 for .mp4 from input 0 give "-map 0:s:0? -map 0:s:2? -c:s:0 mov_text -c:s:1 mov_text". The
// question marks let ffmpeg go on when a stream is not there.
QString outputOptions(const CarryPlan &plan, int input)
{
    const QString k = number(input);
    // ffmpeg copies the first input's facts by itself, all but the creation time.
    QString o = plan.creationTime || input != 0 ? QStringLiteral(" -map_metadata ") + k + QLatin1Char(' ')
                                                : QStringLiteral(" ");
    for (const KeptSubtitle &s : plan.subtitles)
        o += QStringLiteral("-map ") + k + QStringLiteral(":s:") + number(s.index) + QStringLiteral("? ");
    if (plan.attachments)
        o += QStringLiteral("-map ") + k + QStringLiteral(":t? ");
    for (int j = 0; j < plan.subtitles.size(); ++j)
        o += QStringLiteral("-c:s:") + number(j) + QLatin1Char(' ') + plan.subtitles.at(j).codec + QLatin1Char(' ');
    // With no subtitle map, ffmpeg could choose a subtitle track by itself, against the note that
    // says none was kept.
    if (plan.subtitles.isEmpty() && !plan.lostNote.isEmpty())
        o += QStringLiteral("-sn ");
    return o;
}

QString withCarried(const QString &conversionOptions, const ClipCarry &clip, const QString &outputEnding,
                    bool deviceProfile)
{
    const CarryPlan plan = planCarry(clip, outputEnding, deviceProfile);
    if (plan.subtitles.isEmpty() && plan.lostNote.isEmpty() && !plan.creationTime && !plan.chapters)
        return conversionOptions; // nothing ffmpeg would drop
    QString options = plan.subtitles.isEmpty() ? conversionOptions : withoutSubtitleOptions(conversionOptions);
    if (plan.chapters)
        options += QStringLiteral(" -map_chapters 0 "); // said, so a segment knows to leave them out
    const bool ownMaps = !plan.subtitles.isEmpty() || plan.attachments;
    // One -map turns off ffmpeg's own choice of streams, so subtitle maps alone would give an
    // output without picture and sound. Options that already map streams keep their own choice.
    if (ownMaps && !mapsStreams(conversionOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts)))
        options = QStringLiteral(" -map 0:v:0? -map 0:a:0? ") + options;
    return options + outputOptions(plan, 0);
}

// Takes the carried subtitles, attachments and chapters out of options made by withCarried, word
// by word. "-map 0:v:0? -map 0:s:0? -c:s:0 mov_text" becomes "-map 0:v:0? -sn": the picture map
// stays because only input:s and input:t maps match. Options with neither a carried map nor
// -map_chapters come back unchanged.
QString forSegment(const QString &conversionOptions)
{
    static const QRegularExpression carriedMap(QStringLiteral("^\\d+:[st]"));
    const QStringList words = conversionOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList kept;
    bool subtitles = false, chapters = false;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        // value() gives an empty string past the end, so an option standing last needs no check of
        // its own.
        const QString next = words.value(i + 1);
        if (w == QLatin1String("-map") && carriedMap.match(next).hasMatch()) {
            subtitles = true;
            ++i;
        } else if (w.startsWith(QLatin1String("-c:s")) || w == QLatin1String("-scodec")) {
            ++i;
        } else if (w == QLatin1String("-map_chapters")) {
            chapters = true;
            ++i;
        } else {
            kept << w;
        }
    }
    if (!subtitles && !chapters)
        return conversionOptions;
    // Dropping the words is not enough, since ffmpeg would go back to its own choice; -sn and
    // -map_chapters -1 forbid it.
    return QLatin1Char(' ') + kept.join(QLatin1Char(' ')) + (subtitles ? QStringLiteral(" -sn") : QString()) +
           (chapters ? QStringLiteral(" -map_chapters -1 ") : QStringLiteral(" "));
}

// The counterpart of the later-start rule in chooseSubtitles, for options already formed: the
// subtitle maps and codecs go and a single -sn takes their place. Clips without subtitles, and
// endings that copy them or hold none, are left as they were.
QString forLaterStart(const QString &conversionOptions, const ClipCarry &clip, const QString &outputEnding)
{
    const Target t = targetOf(outputEnding);
    if (clip.subtitleCodecs.isEmpty() || t.textCodec.isEmpty() || t.textCodec == QLatin1String("copy"))
        return conversionOptions;
    QStringList kept;
    const QStringList words = conversionOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        const QString next = words.value(i + 1);
        if ((w == QLatin1String("-map") && next.contains(QLatin1String(":s:"))) || w.startsWith(QLatin1String("-c:s")))
            ++i;
        else if (w != QLatin1String("-sn"))
            kept << w;
    }
    return QLatin1Char(' ') + kept.join(QLatin1Char(' ')) + QStringLiteral(" -sn ");
}

QString cutTrail(const QString &trailOptions, const ClipCarry &clip)
{
    return clip.subtitleCodecs.isEmpty() ? trailOptions : withoutSubtitleOptions(trailOptions);
}

QString lostNoteIn(const QString &rowInfo)
{
    const qsizetype at = rowInfo.indexOf(QLatin1String("subtitles not kept: "));
    if (at < 0)
        return {};
    // The note runs to the next " - " or, when it stands last, to the end, for which mid() takes
    // -1.
    const qsizetype end = rowInfo.indexOf(QLatin1String(" - "), at);
    return rowInfo.mid(at, end < 0 ? -1 : end - at);
}

// Sorts the chapters and mends their ends. An end that is missing or runs past the next start
// becomes that start, and a last chapter without an end runs to clipEnd. Starts 0 and 10 with no
// ends in a 30 s clip give 0-10 and 10-30. With clipEnd 0 (not known) such a last chapter has no
// length and is dropped.
QList<ChapterMark> tidyChapters(QList<ChapterMark> chapters, double clipEnd)
{
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterMark &a, const ChapterMark &b) { return a.start < b.start; });
    QList<ChapterMark> out;
    for (int i = 0; i < chapters.size(); ++i) {
        ChapterMark c = chapters.at(i);
        if (!std::isfinite(c.start) || !std::isfinite(c.end))
            continue;
        c.start = std::max(0.0, c.start);
        if (i + 1 < chapters.size() && (c.end > chapters.at(i + 1).start || c.end <= c.start))
            c.end = chapters.at(i + 1).start;
        if (clipEnd > 0) {
            if (c.end <= c.start)
                c.end = clipEnd;
            c.end = std::min(c.end, clipEnd);
        }
        if (c.end - c.start >= kShortestChapter)
            out << c;
    }
    return out;
}

// Cuts the chapters to the range and counts their times from its start; a negative end means up to
// the clip's end. A chapter from 10 to 30 in the range 15 to 40 becomes 0 to 15.
QList<ChapterMark> chaptersInRange(const QList<ChapterMark> &chapters, double start, double end, double clipEnd)
{
    QList<ChapterMark> out;
    for (const ChapterMark &c : tidyChapters(chapters, clipEnd)) {
        const double from = std::max(c.start, start);
        const double to = end < 0 ? c.end : std::min(c.end, end);
        if (to - from < kShortestChapter)
            continue;
        out << ChapterMark{from - start, to - start, c.title};
    }
    return out;
}

// Each clip's chapters move on by the durations of the clips before it: after a 60 s clip, a
// chapter at 5 s starts at 65 s. A clip missing from durations counts as 0 and its chapters are
// not cut at an end.
QList<ChapterMark> joinedChapters(const QList<QList<ChapterMark>> &perClip, const QList<double> &durations)
{
    QList<ChapterMark> out;
    double offset = 0;
    for (int i = 0; i < perClip.size(); ++i) {
        const double duration = durations.value(i, 0);
        for (const ChapterMark &c : chaptersInRange(perClip.at(i), 0, duration > 0 ? duration : -1, duration))
            out << ChapterMark{c.start + offset, c.end + offset, c.title};
        offset += std::max(0.0, duration);
    }
    return out;
}

QString ffmetadataEscaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        // The newline has to be caught here, ahead of the test that drops control characters,
        // because the format can hold it when escaped. "a=b;c" becomes "a\=b\;c".
        if (ch == QLatin1Char('=') || ch == QLatin1Char(';') || ch == QLatin1Char('#') ||
            ch == QLatin1Char('\\') || ch == QLatin1Char('\n')) {
            out += QLatin1Char('\\');
            out += ch;
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
        } else if (ch.unicode() >= 0x20 && ch.unicode() != 0x7f) {
            out += ch;
        }
    }
    return out;
}

QString subtitleEndFilters(const CarryPlan &plan, double length)
{
    // Seconds divided by the stream's time base give ticks, the unit of PTS and DURATION. With a
    // length of 10 and a base of 1/1000 the end is 10000, so a line at 9000 lasting 3000 is
    // shortened to 1000.
    const QString end = QString::number(std::max(0.0, length), 'f', 3) + QStringLiteral("/TB");
    // A copy sought before its input keeps the lines read before the range's start, with times
    // before 0; Matroska then moves every stream later by them (a 2 s lead of nothing).
    QString filters = plan.subtitles.isEmpty() ? QString() : QStringLiteral(" -copypriorss:s 0 ");
    // Only copied tracks get the filter. The commas inside the expression are escaped because a
    // plain comma would separate two bitstream filters; j is the track's number in the output, as
    // in outputOptions.
    for (int j = 0; j < plan.subtitles.size(); ++j)
        if (plan.subtitles.at(j).codec == QLatin1String("copy"))
            filters += QStringLiteral(" -bsf:s:%1 setts=duration=if(gt(PTS+DURATION\\,%2)\\,max(1\\,%2-PTS)\\,DURATION) ")
                           .arg(j)
                           .arg(end);
    return filters;
}

QByteArray ffmetadataText(const QList<ChapterMark> &chapters)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (const ChapterMark &c : chapters) {
        // The time base makes START and END whole milliseconds, so 1.5 s is written as 1500.
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=") + millis(c.start) + QStringLiteral("\nEND=") +
                millis(c.end) + QLatin1Char('\n');
        if (!c.title.isEmpty())
            text += QStringLiteral("title=") + ffmetadataEscaped(c.title) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

CutCarry cutCarry(const ClipCarry &clip, double clipEnd, const QString &outputEnding, double start,
                  double end, const QString &workStem)
{
    CutCarry c;
    c.plan = planCarry(clip, outputEnding);
    // Remembered before the range is applied. When the range holds no chapter, plan.chapters turns
    // false, yet carryIntoCut must still keep ffmpeg from copying the clip's chapters with their
    // old times.
    c.sourceChapters = c.plan.chapters;
    if (c.plan.chapters) {
        c.chapters = chaptersInRange(clip.chapters, start, end, clipEnd);
        c.plan.chapters = !c.chapters.isEmpty();
    }
    c.chapterFile = workStem + QStringLiteral("chapters.txt");
    c.length = end < 0 ? -1 : end - start;
    return c;
}

// Adds the carried parts to the steps that run ffmpeg and read the clip; the others stay as they
// are. The plan returned is the one to compare the output with, as it can promise less than the
// one passed in. Each command must end with its output path, since the options are put before the
// last argument.
CarryPlan carryIntoCut(cut::CutJob &job, const QString &clipPath, CutCarry carry)
{
    if (job.steps.isEmpty())
        return carry.plan;
    // A step has room for one file to write. If the first step already uses it, the chapter file
    // is left out and the loop turns chapters off instead.
    const bool writeChapters = carry.plan.chapters && job.steps.first().writeFile.isEmpty();
    for (cut::CutStep &step : job.steps) {
        const QStringList args = step.command.arguments();
        const int clip = lastClipInput(args, clipPath);
        if (!isFfmpegStep(step.command) || clip < 0)
            continue;
        if (writesPiece(args)) {
            // A piece holds pictures only: the clip's facts would only burden it (MPEG-TS refuses
            // a title over 255 bytes, and the piece with it).
            step.command.insertBeforeLast(Command().options(QStringLiteral(" -map_metadata -1 ")));
            continue;
        }
        Command tail;
        if (!mapsStreams(args) && (!carry.plan.subtitles.isEmpty() || carry.plan.attachments))
            tail.options(QStringLiteral(" -map 0:v:0? -map 0:a? "));
        tail.options(outputOptions(carry.plan, clip));
        if (carry.length >= 0)
            tail.options(subtitleEndFilters(carry.plan, carry.length));
        if (writeChapters) {
            Command input;
            input.options(QStringLiteral(" -f ffmetadata -i ")).path(carry.chapterFile);
            step.command.insertAfterLastInput(input);
            // args was read before the chapter file was added, so its count is that file's input
            // number: with one -i before, the chapters are input 1. Adding it after the last input
            // leaves the numbers used in outputOptions valid.
            tail.options(QStringLiteral(" -map_chapters ") + number(inputCount(args)) + QLatin1Char(' '));
        } else if (carry.sourceChapters) {
            tail.options(QStringLiteral(" -map_chapters -1 "));
        }
        step.command.insertBeforeLast(tail);
    }
    if (writeChapters) {
        job.steps.first().writeFile = carry.chapterFile;
        job.steps.first().fileText = ffmetadataText(carry.chapters);
        job.tempFiles << carry.chapterFile;
    }
    // When another program writes the final output, the time given to an earlier ffmpeg step is
    // not counted on, so carryShortfall will not ask for it.
    if (!isFfmpegStep(job.steps.last().command))
        carry.plan.creationTime = false;
    return carry.plan;
}

// Fits an existing command to a range: the range's chapters come from a file, and copied subtitle
// lines end with the range. It adds no stream maps, so those must already be in the command.
// length has to be a real length, not the negative "to the end" of afterJoinCommand. The returned
// file is for the caller to write before the command runs; it stays empty when there are no
// chapters to write.
ChapterFile carryIntoRange(Command &command, const ClipFacts &clip, const QString &outputEnding, double start,
                           double length, const QString &chapterFile)
{
    ChapterFile file;
    const CarryPlan plan = planCarry(clip.carried, outputEnding);
    Command tail;
    if (plan.chapters) {
        const QList<ChapterMark> chapters =
            chaptersInRange(clip.carried.chapters, start, start + length, double(clip.durationSeconds));
        if (chapters.isEmpty()) {
            // Without this ffmpeg would take the chapters of the whole clip. It stands behind an
            // earlier -map_chapters 0, and the last one given counts.
            tail.options(QStringLiteral(" -map_chapters -1 "));
        } else {
            file = {chapterFile, ffmetadataText(chapters)};
            Command input;
            input.options(QStringLiteral(" -f ffmetadata -i ")).path(chapterFile);
            command.insertAfterLastInput(input);
            // Here the count is taken after the chapter file was added, hence the minus one.
            tail.options(QStringLiteral(" -map_chapters ") +
                         number(inputCount(command.arguments()) - 1) + QLatin1Char(' '));
        }
    }
    tail.options(subtitleEndFilters(planCarry(clip.carried, outputEnding, false, start > 0), length));
    if (!tail.arguments().isEmpty())
        command.insertBeforeLast(tail);
    return file;
}

// Forms the pass that joins the finished picture and sound (input 0) with the subtitles and facts
// of the source clip (input 1) and the chapters (input 2, if there are some). A negative length
// means to the clip's end. The result stays empty when there is neither a subtitle nor a chapter
// to bring; a creation time alone does not call for the pass.
AfterJoin afterJoinCommand(const ToolPaths &tools, const ClipFacts &clip, const QString &clipPath,
                           const QString &outputEnding, const QString &joinedPath, const QString &outputPath, double start, double length,
                           const QString &workStem)
{
    AfterJoin a;
    const CarryPlan plan = planCarry(clip.carried, outputEnding, false, start > 0);
    const bool partial = start > 0 || length >= 0;
    const QList<ChapterMark> chapters =
        plan.chapters ? chaptersInRange(clip.carried.chapters, start, length >= 0 ? start + length : -1,
                                        double(clip.durationSeconds))
                      : QList<ChapterMark>{};
    if (plan.subtitles.isEmpty() && chapters.isEmpty())
        return a;
    Command c = tools.ffmpeg24503Head();
    c.options(QStringLiteral(" -i ")).path(joinedPath);
    // Placed before the clip's -i, the seek and length apply to that input only. The joined file
    // already starts at the range's beginning and must not be cut again.
    if (partial) {
        c.arg(QStringLiteral("-ss")).arg(QString::number(start, 'f', 3));
        if (length >= 0)
            c.arg(QStringLiteral("-t")).arg(QString::number(length, 'f', 3));
    }
    c.options(QStringLiteral(" -i ")).path(clipPath);
    if (!chapters.isEmpty()) {
        a.chapters = {workStem + QStringLiteral("chapters.txt"), ffmetadataText(chapters)};
        c.options(QStringLiteral(" -f ffmetadata -i ")).path(a.chapters.path);
    }
    c.options(QStringLiteral(" -map 0:v? -map 0:a? "));
    c.options(outputOptions(plan, 1));
    if (length >= 0)
        c.options(subtitleEndFilters(plan, length));
    c.options(QStringLiteral(" -map_chapters ") + (chapters.isEmpty() ? QStringLiteral("-1") : QStringLiteral("2")));
    c.options(QStringLiteral(" -c:v copy -c:a copy -y ")).path(outputPath);
    a.command = c;
    return a;
}

Command carriedProbeCommand(const QString &ffprobe, const QString &path)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    // The compact format gives one line per section, beginning with "stream|" or "format|", which
    // parseOutputCarry relies on.
    c.options(QStringLiteral(" -v error -show_entries format_tags=creation_time:stream=codec_type -of compact "));
    return c.path(path);
}

OutputCarry parseOutputCarry(const QStringList &lines)
{
    OutputCarry o;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("stream|"))) {
            o.read = true;
            if (line.contains(QLatin1String("codec_type=subtitle")))
                ++o.subtitles;
        } else if (line.startsWith(QLatin1String("format|"))) {
            o.read = true;
            const qsizetype at = line.indexOf(QLatin1String("tag:creation_time="));
            // 18 is the length of "tag:creation_time="; the value ends at the next bar.
            if (at >= 0)
                o.creationTime = line.mid(at + 18).section(QLatin1Char('|'), 0, 0).trimmed();
        }
    }
    return o;
}

QString carryShortfall(const CarryPlan &plan, const OutputCarry &found)
{
    // An output that could not be probed gives no message, as nothing is known about what it lost.
    if (!found.read)
        return {};
    QStringList missing;
    const int expected = int(plan.subtitles.size());
    // More tracks than planned are no loss. Three planned and one found gives "2 of the clip's 3
    // subtitle tracks".
    if (found.subtitles < expected)
        missing << QStringLiteral("%1 of the clip's %2 subtitle tracks").arg(expected - found.subtitles).arg(expected);
    if (plan.creationTime && found.creationTime.isEmpty())
        missing << QStringLiteral("the clip's creation time");
    if (missing.isEmpty())
        return {};
    return QStringLiteral("The output lost ") + missing.join(QStringLiteral(" and "));
}

} // namespace qm::carry
