/*
 * Turns CPU limits into a whole core count, and that count into a number of parallel encode jobs.
 * Quotas read by cpuMaxCores suit usableCoreCount, and its result, with the encoder name
 * videoEncoderOf finds, suits chooseSegments. That function sorts the name through
 * encoderThreading and returns both the segment count and a log line giving the reason. No call
 * leaves state behind: the shared data are constants.
 */
#include "core/coreuse.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qm
{

namespace
{

// The well threaded encoders, and those that keep about one core busy whatever they are given.
const QStringList kGoodThreading = {QStringLiteral("libx264"), QStringLiteral("libx264rgb"),
                                    QStringLiteral("libx265"), QStringLiteral("libsvtav1")};
// Names match whole and case-sensitively. One in neither list, such as the "mpeg1video" that
// videoEncoderOf can return, is Unknown.
const QStringList kPoorThreading = {
    QStringLiteral("libvpx"),   QStringLiteral("libvpx-vp9"), QStringLiteral("mpeg4"),
    QStringLiteral("libxvid"),  QStringLiteral("msmpeg4"),    QStringLiteral("msmpeg4v2"),
    QStringLiteral("msmpeg4v3"), QStringLiteral("wmv1"),      QStringLiteral("wmv2"),
    QStringLiteral("flv"),      QStringLiteral("flv1"),       QStringLiteral("h263"),
    QStringLiteral("h263p")};

// From this many usable cores on, segments beat one job of a well threaded encoder.
constexpr int kGoodThreadingSplitFrom = 4;

} // namespace

std::optional<double> cpuMaxCores(const QString &cpuMaxText)
{
    // simplified() also strips the line break at the end of the text. "max 100000" still gives two
    // words, and fails below because "max" is not a number.
    const QStringList words = cpuMaxText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 2)
        return std::nullopt;
    bool quotaOk = false;
    const double quota = words.at(0).toDouble(&quotaOk);
    bool periodOk = words.size() == 1;
    double period = 100000.0; // the kernel's default period
    if (words.size() == 2)
        period = words.at(1).toDouble(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0 || !std::isfinite(quota / period))
        return std::nullopt;
    return quota / period;
}

int usableCoreCount(int affinityCores, const QList<std::optional<double>> &quotas)
{
    // Kept as a double so that fractions survive until the final rounding: affinity 8 with quotas
    // 2.5 and 3.9 gives 2. An empty quota sets no limit.
    double cores = std::max(1, affinityCores);
    for (const std::optional<double> &q : quotas)
        if (q)
            cores = std::min(cores, *q);
    // A hair under a whole number (a quota of 199999 over 100000) still counts as that number.
    return std::max(1, int(std::floor(cores + 1e-9)));
}

int offeredCoreCount(int usableCores)
{
    return std::clamp(usableCores, 1, 6);
}

QString videoEncoderOf(const QString &conversionOptions, const QString &outputExtension)
{
    const QStringList words = conversionOptions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : {QStringLiteral("-vcodec"), QStringLiteral("-c:v"), QStringLiteral("-codec:v")}) {
        // The last occurrence counts, so "-vcodec mpeg4 -vcodec libx264" gives libx264. An option
        // that ends the text has no value and is passed over.
        const qsizetype at = words.lastIndexOf(option);
        if (at >= 0 && at + 1 < words.size())
            return words.at(at + 1);
    }
    // ffmpeg's default encoder of each container (its build has libx264).
    const QString ext = outputExtension.toLower();
    // The extension is compared with its dot, in lower case; "mp4" without the dot would match
    // nothing.
    if (ext == QLatin1String(".mp4") || ext == QLatin1String(".m4v") || ext == QLatin1String(".mov") ||
        ext == QLatin1String(".mkv"))
        return QStringLiteral("libx264");
    if (ext == QLatin1String(".avi"))
        return QStringLiteral("mpeg4");
    if (ext == QLatin1String(".flv"))
        return QStringLiteral("flv");
    if (ext == QLatin1String(".wmv") || ext == QLatin1String(".asf"))
        return QStringLiteral("msmpeg4");
    if (ext == QLatin1String(".3gp") || ext == QLatin1String(".3g2"))
        return QStringLiteral("h263");
    if (ext == QLatin1String(".webm"))
        return QStringLiteral("libvpx-vp9");
    if (ext == QLatin1String(".mpg") || ext == QLatin1String(".mpeg"))
        return QStringLiteral("mpeg1video");
    // An empty name is classed as Unknown, so chooseSegments then keeps the user's choice.
    return {};
}

EncoderThreading encoderThreading(const QString &encoder)
{
    if (kGoodThreading.contains(encoder))
        return EncoderThreading::Good;
    if (kPoorThreading.contains(encoder))
        return EncoderThreading::Poor;
    return EncoderThreading::Unknown;
}

SegmentChoice chooseSegments(int chosen, int usableCores, const QString &encoder)
{
    const int usable = std::max(1, usableCores);
    // Only the log uses this wording; the classification below works on the encoder name as given.
    const QString name = encoder.isEmpty() ? QStringLiteral("the default encoder") : encoder;
    SegmentChoice c;
    switch (encoderThreading(encoder)) {
    case EncoderThreading::Unknown:
        c.segments = std::max(1, chosen);
        c.log = QStringLiteral("Segments: %1 as chosen (%2 cores may be used, %3)").arg(c.segments).arg(usable).arg(name);
        return c;
    case EncoderThreading::Poor:
        // std::clamp needs its upper bound to be no lower than its lower one, hence the max: a
        // choice of 0 would otherwise break it. A choice of 4 gives 4 segments on 6 cores and 2 on
        // 2 cores.
        c.segments = std::clamp(usable, 1, std::max(1, chosen));
        if (c.segments > 1)
            c.log = QStringLiteral("Segments: %1 (%2 keeps about one core busy; %3 cores may be used)")
                        .arg(c.segments)
                        .arg(name)
                        .arg(usable);
        else
            c.log = QStringLiteral("One job: only 1 core may be used");
        return c;
    case EncoderThreading::Good:
        break;
    }
    // With a choice of 6, four usable cores give 4 segments while three give one job. A choice of
    // 1 stays one job on any machine.
    if (usable >= kGoodThreadingSplitFrom && chosen > 1) {
        c.segments = std::min(chosen, usable);
        c.log = QStringLiteral("Segments: %1 (%2 cores may be used, more than one %3 job fills)")
                    .arg(c.segments)
                    .arg(usable)
                    .arg(name);
    } else {
        c.segments = 1;
        c.log = QStringLiteral("One job: %1 fills the %2 cores that may be used by itself").arg(name).arg(usable);
    }
    return c;
}

int headDecoderThreads(int usableCores)
{
    // 0 or 1 usable cores give one thread, 8 give two.
    return std::clamp(usableCores, 1, 2);
}

} // namespace qm
