#include "core/discrules.h"

#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/textrules.h"
#include "core/timerules.h"

#include <algorithm>
#include <limits>

namespace qm::disc
{

// ---------------------------------------------------------------------------------------------
// The rip range

std::optional<qint64> ripSpan(const QString &startText, const QString &endText)
{
    const std::optional<qint64> start = tryTimeSeconds(startText);
    const std::optional<qint64> end = tryTimeSeconds(endText);
    if (!start || !end)
        return std::nullopt;
    return *end >= *start + 2 ? *end - *start : 0;
}

std::optional<QString> endAfterStart(const QString &startText)
{
    const std::optional<qint64> start = tryTimeSeconds(startText);
    if (!start)
        return std::nullopt;
    const qint64 end = *start + 30;
    return QStringLiteral("%1:%2:%3").arg(end / 3600).arg(end / 60 % 60).arg(end % 60);
}

QString rangeBoxMessage(const QString &text)
{
    if (tryTimeSeconds(text))
        return {};
    return QStringLiteral("\"%1\" is not a time: write it as HH:MM:SS").arg(text.trimmed());
}

// ---------------------------------------------------------------------------------------------
// Folders and choices

QString videoTsFolder(const QString &folder, bool holdsIfo)
{
    QString f = folder.trimmed();
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (holdsIfo)
        return f;
    return f == QLatin1String("/") ? QStringLiteral("/VIDEO_TS") : f + QStringLiteral("/VIDEO_TS");
}

QStringList coreUseItems(int coreCount)
{
    QStringList items{QStringLiteral("1 (Default)")};
    for (int n = 2; n <= coreCount; ++n)
        items << QStringLiteral("%1 (Faster)").arg(n);
    return items;
}

int coreUseOf(const QString &entry)
{
    bool ok = false;
    const int n = textBeforeMarker(entry, QStringLiteral("("), false, entry).toInt(&ok);
    return ok && n >= 1 ? n : 1;
}

QStringList bitrateItems()
{
    return {QStringLiteral("752"),  QStringLiteral("876"),  QStringLiteral("958"),  QStringLiteral("1250"),
            QStringLiteral("2500"), QStringLiteral("3397"), QStringLiteral("4850"), QStringLiteral("5576")};
}

QStringList chapterItems()
{
    QStringList items;
    for (int n = 0; n <= 25; ++n)
        items << QString::number(n);
    return items;
}

QString twoDigitTitle(const QString &id)
{
    const QString t = id.trimmed();
    return t.size() == 1 ? QLatin1Char('0') + t : t;
}

// ---------------------------------------------------------------------------------------------
// The drive box

DriveView driveView(const QList<DriveFacts> &drives)
{
    DriveView view;
    for (const DriveFacts &d : drives)
        view.items << (d.mountPoint.isEmpty() ? d.device
                                              : d.device + QStringLiteral(" [") + d.mountPoint + ']');
    view.listText = view.items.join(QLatin1Char('\n'));
    for (int i = 0; i < drives.size(); ++i) {
        const DriveFacts &d = drives.at(i);
        view.discRoot = d.mountPoint.isEmpty() ? d.device : d.mountPoint;
        view.discPresent = d.label != kNoCdPresent;
        if (view.discPresent) {
            view.current = int(i);
            view.shownText = view.items.at(i) + QStringLiteral(" - ") + d.label;
            view.discVideoFolder =
                d.mountPoint.isEmpty() ? d.device : d.mountPoint + QStringLiteral("VIDEO_TS");
        } else {
            view.current = 0;
            view.shownText = view.items.first() + QLatin1Char(' ') + kNoCdPresent;
            view.discVideoFolder = view.discRoot;
        }
    }
    return view;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace
{

Command &source(Command &c, const QString &folder)
{
    return c.argShownAs(QStringLiteral("file:") + folder,
                        QStringLiteral("file:\"") + folder + QLatin1Char('"'));
}

} // namespace

Command makemkvInfoCommand(const ToolPaths &tools, const QString &folder)
{
    Command c = tools.makemkvcon();
    c.options(QStringLiteral(" info "));
    return source(c, folder);
}

Command makemkvRipCommand(const ToolPaths &tools, bool fromHardDrive, const QString &folder,
                          const QString &title, const QString &saveFolder)
{
    Command c = tools.makemkvcon();
    c.options(fromHardDrive ? QStringLiteral(" --noscan -r --progress=-same mkv ")
                            : QStringLiteral(" -r mkv "));
    source(c, folder).arg(title).path(saveFolder);
    return c;
}

QString makemkvOutput(const QString &saveFolder, const QString &title)
{
    return withTrailingSlash(saveFolder) + QStringLiteral("title") + title + QStringLiteral(".mkv");
}

Command identifyCommand(const ToolPaths &tools, const QString &folder)
{
    Command c = tools.mplayer31950();
    c.options(QStringLiteral(" dvd://1 -dvd-device ")).path(folder);
    c.options(QStringLiteral(" -identify -frames 0"));
    return c;
}

QList<Segment> ripSegments(qint64 length, int count, bool all, const QString &startText)
{
    const qint64 startSeconds = all ? 0 : tryTimeSeconds(startText).value_or(0);
    return planSegments(length, count, !all, startText.trimmed(), startSeconds);
}

Command segmentRipCommand(const ToolPaths &tools, const QString &folder, const Segment &segment,
                          const QString &bitrate, const QString &outputFile)
{
    Command c = tools.mencoder31950();
    c.options(QStringLiteral(" dvd://1 -dvd-device ")).path(folder);
    c.options(QStringLiteral(" -ss ")).arg(segment.startText);
    c.options(QStringLiteral(" -endpos ")).arg(QString::number(segment.length));
    c.options(QStringLiteral(" -ovc lavc -lavcopts "))
        .arg(QStringLiteral("vcodec=mpeg4:mbd=2:trell:vhq:vbitrate=") + bitrate.trimmed());
    c.options(QStringLiteral(" -oac copy -o ")).path(outputFile);
    return c;
}

Command segmentJoinCommand(const ToolPaths &tools, const QStringList &segments, const QString &output)
{
    Command c = tools.mencoder31950();
    c.options(QStringLiteral(" -oac copy -ovc copy -forceidx "));
    for (const QString &s : segments)
        c.path(s);
    c.options(QStringLiteral(" -o ")).path(output);
    return c;
}

// ---------------------------------------------------------------------------------------------
// Reading the tools' text

QList<TitleRow> titleRows(const QStringList &lines)
{
    QList<TitleRow> rows;
    for (const QString &line : lines) {
        if (!line.contains(QLatin1String("cell(s)"), Qt::CaseInsensitive))
            continue;
        const QString n = QString::number(rows.size());
        const QString afterComma = textAfterMarker(line, QStringLiteral(","), false);
        rows.append({QStringLiteral("Title ") + n,
                     textBeforeMarker(afterComma, QStringLiteral(")"), false, afterComma), n});
    }
    return rows;
}

std::optional<qint64> titleOneLength(const QString &text)
{
    static const QString marker = QStringLiteral("ID_DVD_TITLE_1_LENGTH=");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + marker.size();
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 seconds = text.mid(at + marker.size(), end - at - marker.size()).toLongLong(&ok);
    return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

std::optional<qint64> readPosition(const QString &line)
{
    if (!line.contains(QLatin1String("Pos:"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString beforeDot = textBeforeMarker(line, QStringLiteral("."), false, line);
    const QString value = textAfterMarker(beforeDot, QStringLiteral(":"), false);
    if (value.isEmpty() || value.size() >= 9)
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(seconds) : std::nullopt;
}

bool isRipErrorLine(const QString &line)
{
    static const char *const markers[] = {"Cannot open file/device",
                                          "Cannot open demuxer",
                                          "Cannot open output file",
                                          "Can't open VMG info",
                                          "Invalid DVD title",
                                          "No stream found",
                                          "Error:",
                                          "makemkvcon: ",
                                          "mencoder31950: ",
                                          "mplayer31950: ",
                                          "No space left",
                                          "Permission denied",
                                          "Read-only file system",
                                          "Couldn't open",
                                          "Failed to open"};
    for (const char *m : markers)
        if (line.contains(QLatin1String(m)))
            return !line.contains(QLatin1String("LIRC")); // MPlayer's remote-control notice is harmless
    return false;
}

QString firstRipError(const QStringList &lines)
{
    for (const QString &line : lines)
        if (isRipErrorLine(line))
            return line.trimmed();
    return {};
}

// ---------------------------------------------------------------------------------------------
// Progress and results

QString remainText(qint64 ripLength, qint64 done)
{
    const qint64 percent = ripLength > 0 ? qRound64(double(done) * 100.0 / double(ripLength)) : 0;
    return QStringLiteral("Remain: %1 [%2%]").arg(ripLength - done).arg(percent);
}

RipResult ripResult(const QString &outputPath, qint64 outputSize, const QString &errorLine, bool aborted)
{
    RipResult r;
    if (aborted)
        r.reason = QStringLiteral("the rip was aborted");
    else if (!errorLine.isEmpty())
        r.reason = errorLine;
    else if (outputSize < 2)
        r.reason = outputSize <= 0 ? QStringLiteral("no output was written to ") + outputPath
                                   : QStringLiteral("the output is empty: ") + outputPath;
    r.ok = r.reason.isEmpty();
    r.line = r.ok
                 ? QStringLiteral("Output: ") + outputPath + QStringLiteral(" [") + sizeText(outputSize) + ']'
                 : QStringLiteral("Failed! ") + r.reason;
    return r;
}

qint64 mencoderRipBytes(qint64 seconds, int bitrateKbits)
{
    // A length read from a damaged disc (or a bitrate typed far too large) must not wrap around to
    // a small figure: such a rip needs more room than any folder has.
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    if (seconds <= 0)
        return 0;
    const qint64 bitsPerSecond = (qint64(std::max(bitrateKbits, 0)) + 448) * 1000;
    if (seconds > most / bitsPerSecond)
        return most;
    const qint64 bytes = seconds * bitsPerSecond / 8;
    return bytes > most / 11 ? most : bytes * 11 / 10;
}

} // namespace qm::disc
