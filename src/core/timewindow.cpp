/*
 * Reads time windows from option texts and turns them into ffmpeg seek and length options around
 * an input. windowSeconds() parses the start text, and windowSeeks() splits the mark into a coarse
 * seek and the rest to cut. addWindowedInput() and windowCutAfterInput() both take that split from
 * the same helper, so other inputs of a command can be cut at the same point as the clip.
 */
#include "core/timewindow.h"

#include "core/timerules.h"

#include <QStringList>

#include <cmath>

namespace qm
{

std::optional<double> windowSeconds(const QString &text)
{
    const QString t = text.trimmed();
    if (t.contains(QLatin1Char(':'))) {
        const std::optional<qint64> s = tryTimeSeconds(t);
        if (!s || *s < 0)
            return std::nullopt;
        return double(*s);
    }
    bool ok = false;
    const double s = t.toDouble(&ok);
    if (!ok || !std::isfinite(s) || s < 0)
        return std::nullopt;
    return s;
}

std::optional<TimeWindow> windowOfPartialOption(const QString &partialClipOption)
{
    const QStringList words = partialClipOption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype ss = words.indexOf(QStringLiteral("-ss"));
    if (ss < 0 || ss + 1 >= words.size())
        return std::nullopt;
    const std::optional<double> start = windowSeconds(words.at(ss + 1));
    if (!start)
        return std::nullopt;
    TimeWindow w;
    w.start = *start;
    const qsizetype t = words.indexOf(QStringLiteral("-t"));
    // A missing, unreadable or zero length keeps the default of -1, the rest of the clip.
    if (t >= 0 && t + 1 < words.size())
        if (const std::optional<double> length = windowSeconds(words.at(t + 1)); length && *length > 0)
            w.length = *length;
    return w;
}

QString windowSecondsText(double seconds)
{
    const qint64 ms = std::llround(std::max(0.0, seconds) * 1000.0);
    QString text = QString::number(ms / 1000);
    if (const qint64 rest = ms % 1000; rest != 0) {
        text += QStringLiteral(".%1").arg(rest, 3, 10, QLatin1Char('0'));
        // 28.02 becomes 28020 ms, then "28.020", then "28.02". The remainder is not zero here, so
        // another digit stops the loop before the point.
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

bool seeksByTimestamps(const QString &clipPath)
{
    static const QStringList endings = {QStringLiteral(".ts"),  QStringLiteral(".mts"),  QStringLiteral(".m2ts"),
                                        QStringLiteral(".m2t"), QStringLiteral(".tod"),  QStringLiteral(".mod"),
                                        QStringLiteral(".trp"), QStringLiteral(".mpg"),  QStringLiteral(".mpeg"),
                                        QStringLiteral(".vob"), QStringLiteral(".m2v"), QStringLiteral(".m2p")};
    for (const QString &e : endings)
        if (clipPath.endsWith(e, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace
{

// Whole milliseconds on both sides, so the two seeks add up to the mark exactly.
struct WindowSeeks {
    qint64 markMs = 0;
    qint64 seekMs = 0; // before the input
};

WindowSeeks windowSeeks(const TimeWindow &w)
{
    WindowSeeks s;
    s.markMs = std::llround(std::max(0.0, w.start) * 1000.0);
    const qint64 preRollMs = qint64(kWindowPreRoll * 1000.0);
    // A mark of 28.02 s gives a seek of 18020 ms and leaves 10000 ms to cut; a mark of 4 s gives
    // no seek and leaves all 4000 ms.
    s.seekMs = s.markMs > preRollMs ? s.markMs - preRollMs : 0;
    return s;
}

} // namespace

double windowCutAfterInput(const TimeWindow &w)
{
    const WindowSeeks s = windowSeeks(w);
    return double(s.markMs - s.seekMs) / 1000.0;
}

void addWindowedInput(Command &c, const TimeWindow &w, const QString &inputOptions, const QString &clipPath)
{
    const WindowSeeks s = windowSeeks(w);
    const qint64 markMs = s.markMs, seekMs = s.seekMs;
    if (seekMs > 0)
        c.arg(QStringLiteral("-ss")).arg(windowSecondsText(double(seekMs) / 1000.0));
    c.options(inputOptions).arg(QStringLiteral("-i")).path(clipPath);
    // ffmpeg applies an option to the next file named, so this -ss cuts the output, while the one
    // before -i seeks in the input. Only a mark of 0 skips it.
    if (markMs > seekMs)
        c.arg(QStringLiteral("-ss")).arg(windowSecondsText(double(markMs - seekMs) / 1000.0));
    if (w.length > 0)
        c.arg(QStringLiteral("-t")).arg(windowSecondsText(w.length));
}

} // namespace qm
