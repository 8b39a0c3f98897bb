#pragma once
// Clock texts: whole seconds <-> "HH:MM:SS", spans between two date-times, and the date stamps that
// name output files. Day and month names are the program's own English tables, never the locale's.

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qm
{

// Seconds as "HH:MM:SS", each field at least two digits; hours keep counting past 24 (90000 gives
// "25:00:00"). 64-bit: nothing wraps. A negative count is written with a leading "-".
QString timeText(qint64 seconds);
// The same as "HH Hrs MM Mins SS Secs".
QString timeTextHrsMinsSecs(qint64 seconds);

// Raised by timeSeconds() for a text that is not a clock time. what() is "'<text>' is not a valid
// time".
class TimeTextError : public std::runtime_error
{
public:
    explicit TimeTextError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// "H:M:S" (or "H:M") -> whole seconds. Hours may be 24 or more and have any number of digits;
// minutes and seconds are 0 to 59; blanks around the text are ignored; a fraction of the seconds
// (".5") is dropped. Anything else gives std::nullopt.
std::optional<qint64> tryTimeSeconds(const QString &text);
// As tryTimeSeconds(), but a text that is not a time raises TimeTextError. Callers pass texts they
// composed or validated.
qint64 timeSeconds(const QString &text);

// The span later - earlier as "HH:MM:SS", or "HH:MM:SS:mmm" with milliseconds; whole days are added
// to the hours. A negative span is written with a leading "-".
QString elapsedText(const QDateTime &later, const QDateTime &earlier, bool withMilliseconds);

// Month abbreviation + two-digit day + day name + "hhmmss", e.g. "Dec14Mon131455".
QString stamp(const QDateTime &now = QDateTime::currentDateTime());
// Month abbreviation + two-digit day + "c", e.g. "Dec14c".
QString shortStamp(const QDateTime &now = QDateTime::currentDateTime());

} // namespace qm
