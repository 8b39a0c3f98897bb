/*
 * Walks the report once, from its first "Input #" line to the next "Input #" or "Output #", and
 * gathers what it finds in one record. Stream and chapter header lines set the current section,
 * which decides whether a metadata line below them counts. A pointer to the last stored value lets
 * a continuation line extend it, so whatever starts something new has to clear that pointer first.
 */
#include "core/clipcarry.h"

#include <QRegularExpression>

namespace qm
{

namespace
{

// "    title           : Start" -> key "title", value "Start"; a continuation line has no key.
struct MetadataLine {
    bool isMetadata = false;
    QString key;
    QString value;
};

MetadataLine metadataLine(const QString &line)
{
    // The leading blanks are required, and the key may be empty: "    title  : A : B" gives
    // "title" and "A : B", while a line of blanks and ": more" gives an empty key.
    static const QRegularExpression re(QStringLiteral("^\\s+(\\S*)\\s*: (.*)$"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return {};
    return {true, m.captured(1), m.captured(2)};
}

// The codec word after "Subtitle: " ("subrip", "dvd_subtitle", "hdmv_pgs_subtitle").
QString subtitleCodecOf(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("Subtitle: ([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch m = re.match(line);
    // A placeholder still takes a place in the list, so positions keep matching the clip's
    // subtitle track numbers.
    return m.hasMatch() ? m.captured(1) : QStringLiteral("unknown");
}

} // namespace

ClipCarry parseClipCarry(const QStringList &report)
{
    static const QRegularExpression chapterLine(
        QStringLiteral("^Chapter #\\d+:\\d+: start (-?[0-9.]+), end (-?[0-9.]+)"));
    ClipCarry c;
    enum class Section { None, Format, Chapter, Stream } section = Section::None;
    QString *lastValue = nullptr; // where a continuation line goes
    bool inInput = false;
    for (const QString &line : report) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Output #")))
            break;
        if (t.startsWith(QLatin1String("Input #"))) {
            if (inInput)
                break; // the first input only
            inInput = true;
            section = Section::Format;
            lastValue = nullptr;
            continue;
        }
        if (!inInput)
            continue;
        if (t.startsWith(QLatin1String("Stream #"))) {
            section = Section::Stream;
            lastValue = nullptr;
            if (t.contains(QLatin1String(": Subtitle: ")))
                c.subtitleCodecs << subtitleCodecOf(t);
            else if (t.contains(QLatin1String(": Attachment:")))
                ++c.attachments;
            continue;
        }
        if (const QRegularExpressionMatch m = chapterLine.match(t); m.hasMatch()) {
            section = Section::Chapter;
            c.chapters << ChapterMark{m.captured(1).toDouble(), m.captured(2).toDouble(), {}};
            // The pointer aims into the chapter list, whose storage may move when a chapter is
            // appended.
            lastValue = nullptr;
            continue;
        }
        if (t.startsWith(QLatin1String("Duration:")) || t == QLatin1String("Chapters:") ||
            t == QLatin1String("Metadata:")) {
            lastValue = nullptr;
            continue;
        }
        const MetadataLine md = metadataLine(line);
        if (!md.isMetadata) {
            lastValue = nullptr;
            continue;
        }
        // Only chapter titles set lastValue, so the further lines of other values are dropped.
        if (md.key.isEmpty()) {
            if (lastValue)
                *lastValue += QLatin1Char('\n') + md.value;
            continue;
        }
        lastValue = nullptr;
        if (section == Section::Chapter && md.key == QLatin1String("title") && !c.chapters.isEmpty()) {
            c.chapters.last().title = md.value;
            lastValue = &c.chapters.last().title;
        } else if (section == Section::Format && md.key.compare(QLatin1String("creation_time"), Qt::CaseInsensitive) == 0) {
            // Taken from the file's own metadata only; a stream's creation_time comes under
            // Section::Stream and is passed over.
            c.creationTime = md.value.trimmed();
        }
    }
    return c;
}

} // namespace qm
