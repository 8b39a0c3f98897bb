/*
 * Builds the ffprobe commands that examine a cut's output and judges the lines they print. The
 * report of pictureCountCommand is read by parseStreamPictures, whose count pictureShortfall
 * weighs against the expected one. The times listed by pictureOrderCommand go to picturesInOrder
 * instead.
 */
#include "core/cutpictures.h"

#include <cmath>
#include <limits>

namespace qm::cut
{

std::optional<double> reportNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QHash<QString, QString> compactFields(const QString &line)
{
    QHash<QString, QString> f;
    const QStringList parts = line.split(QLatin1Char('|'));
    for (int i = 1; i < parts.size(); ++i) {
        // Only the first "=" splits, so a value may hold more of them. A part with no key is
        // dropped.
        const int eq = parts.at(i).indexOf(QLatin1Char('='));
        if (eq > 0)
            f.insert(parts.at(i).left(eq), parts.at(i).mid(eq + 1).trimmed());
    }
    return f;
}

Command pictureCountCommand(const QString &ffprobe, const QString &path)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    c.options(
        QStringLiteral(" -v error -count_packets -show_entries stream=codec_type,start_time,nb_read_packets "
                       "-of compact "));
    return c.path(path);
}

Command pictureOrderCommand(const QString &ffprobe, const QString &path, int packets)
{
    Command c(ffprobe, QStringLiteral("ffprobe"));
    // With 250 packets this becomes "%+#250": read from the start and stop after that many.
    c.options(QStringLiteral(" -v error -select_streams v:0 -read_intervals "))
        .arg(QStringLiteral("%+#%1").arg(packets))
        .options(QStringLiteral(" -show_entries frame=pts_time -of csv=p=0 "));
    return c.path(path);
}

bool picturesInOrder(const QStringList &lines, int expected)
{
    double last = -std::numeric_limits<double>::infinity();
    int pictures = 0;
    for (const QString &line : lines) {
        const std::optional<double> t = reportNumber(line.trimmed().section(QLatin1Char(','), 0, 0));
        if (!t)
            continue;
        // Equal times fail too: 0.00, 0.04, 0.04 is out of order.
        if (*t <= last)
            return false;
        last = *t;
        ++pictures;
    }
    // A report without a single readable time fails even when expected is 0.
    return pictures > 0 && pictures >= expected;
}

StreamPictures parseStreamPictures(const QStringList &lines)
{
    StreamPictures s;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("stream|")))
            continue;
        // Set by any stream line, which tells an output without video from a report that listed no
        // streams.
        s.read = true;
        const QHash<QString, QString> v = compactFields(line);
        const QString type = v.value(QStringLiteral("codec_type"));
        const double start = reportNumber(v.value(QStringLiteral("start_time"))).value_or(0);
        if (type == QLatin1String("video") && s.pictures < 0) {
            bool ok = false;
            const int n = v.value(QStringLiteral("nb_read_packets")).toInt(&ok);
            // An unreadable count stays at -1, which pictureShortfall words as "could not be
            // counted".
            s.pictures = ok ? n : -1;
            s.videoStart = start;
        } else if (type == QLatin1String("audio") && s.audioStart < 0) {
            s.audioStart = start;
        }
    }
    return s;
}

QString pictureShortfall(int expected, int seams, int found)
{
    // A negative expected count means there is nothing to compare. With 100 expected and 2 seams,
    // 98 passes and 97 is reported.
    if (expected < 0 || found >= expected - seams)
        return {};
    if (found < 0)
        return QStringLiteral("The output's pictures could not be counted (%1 expected)").arg(expected);
    return QStringLiteral("The output holds %1 of the range's %2 pictures").arg(found).arg(expected);
}

} // namespace qm::cut
