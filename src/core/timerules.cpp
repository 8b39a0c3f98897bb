/*
 * Writes seconds and time spans as clock texts, reads clock texts back into seconds and builds
 * compact date stamps. Writing takes the sign off first and works on the absolute value; reading
 * accepts no sign, so a negative text from timeText is not read back. tryTimeSeconds does the
 * parsing and answers nullopt on bad input, while timeSeconds turns that into an exception.
 */
#include "core/timerules.h"

#include <QStringList>

namespace qm
{

namespace
{

// Sunday comes first because Qt numbers Monday 1 to Sunday 7, and stamp takes that modulo 7.
const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString twoDigits(qint64 n)
{
    // Two is the least width, not a limit: 100 hours stay "100".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString sign(qint64 n)
{
    return n < 0 ? QStringLiteral("-") : QString();
}

// Digits only (no sign, no blanks), as a non-negative number.
std::optional<qint64> readDigits(const QString &text)
{
    // Fifteen digits fit a qint64 and still fit after hours are multiplied by 3600.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    // toLongLong would also take a sign or surrounding blanks; this check refuses them.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

QString monthAndDay(const QDateTime &now)
{
    // The month serves as an array index, so now must be a valid date.
    return QLatin1String(kMonthNames[now.date().month() - 1]) + twoDigits(now.date().day());
}

} // namespace

QString timeText(qint64 seconds)
{
    // Division and remainder of a negative number would put a minus into each field; this way -75
    // gives "-00:01:15".
    const qint64 s = seconds < 0 ? -seconds : seconds;
    return sign(seconds) + twoDigits(s / 3600) + QLatin1Char(':') + twoDigits(s / 60 % 60) +
           QLatin1Char(':') + twoDigits(s % 60);
}

QString timeTextHrsMinsSecs(qint64 seconds)
{
    const qint64 s = seconds < 0 ? -seconds : seconds;
    return sign(seconds) + twoDigits(s / 3600) + QStringLiteral(" Hrs ") + twoDigits(s / 60 % 60) +
           QStringLiteral(" Mins ") + twoDigits(s % 60) + QStringLiteral(" Secs");
}

TimeTextError::TimeTextError(const QString &text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid time").arg(text).toStdString()), m_text(text)
{
}

std::optional<qint64> tryTimeSeconds(const QString &text)
{
    QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // Two fields are read as hours and minutes: "1:30" is 5400 seconds.
    if (parts.size() == 2)
        parts << QStringLiteral("0");
    if (parts.size() != 3)
        return std::nullopt;
    QString secondsPart = parts[2];
    const qsizetype dot = secondsPart.indexOf(QLatin1Char('.'));
    // A fraction must be digits or empty, but it is then cut off without rounding: "00:01:02.9"
    // gives 62.
    if (dot >= 0) {
        const QString fraction = secondsPart.mid(dot + 1);
        if (!fraction.isEmpty() && !readDigits(fraction))
            return std::nullopt;
        secondsPart.truncate(dot);
    }
    const auto h = readDigits(parts[0]);
    const auto m = readDigits(parts[1]);
    const auto s = readDigits(secondsPart);
    // Hours have no upper limit besides their digit count. The empty checks come before the values
    // are read.
    if (!h || !m || !s || *m > 59 || *s > 59)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

qint64 timeSeconds(const QString &text)
{
    const auto seconds = tryTimeSeconds(text);
    if (!seconds)
        throw TimeTextError(text);
    return *seconds;
}

QString elapsedText(const QDateTime &later, const QDateTime &earlier, bool withMilliseconds)
{
    const qint64 span = earlier.msecsTo(later);
    const qint64 ms = span < 0 ? -span : span;
    // The sign is added here, since a span under one second reaches timeText as 0 and would lose
    // it: half a second backwards gives "-00:00:00".
    QString text = sign(span) + timeText(ms / 1000);
    if (withMilliseconds)
        text += QStringLiteral(":%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

QString stamp(const QDateTime &now)
{
    // A Monday 5 January at 14:30:07 gives "Jan05Mon143007"; the year is not part of it.
    return monthAndDay(now) + QLatin1String(kDayNames[now.date().dayOfWeek() % 7]) +
           now.time().toString(QStringLiteral("hhmmss"));
}

QString shortStamp(const QDateTime &now)
{
    return monthAndDay(now) + QLatin1Char('c');
}

} // namespace qm
