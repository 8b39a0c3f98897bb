/*
 * Turns slider values, player positions and job output into the numbers, texts and commands of the
 * preview player. Times pass through ClockReading: clockReading() splits seconds, readingSeconds()
 * puts them together again, and the labels and time marks build on both. The functions hold no
 * player state, so the caller passes in the position and duration each time.
 */
#include "core/playerrules.h"

#include "core/pathrules.h"
#include "core/sizetext.h"
#include "core/textrules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qm
{

namespace
{

constexpr qint64 kLastClockSecond = 23 * 3600 + 59 * 60 + 59;

// The extension as the window reads it: "." + the text after the last ".", empty without one.
QString clipExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

} // namespace

double playbackRate(int sliderValue)
{
    // Holding the value at 1 or more avoids a division by zero and keeps the rate at 2 or below.
    // At 250 the quotient 0.008 is raised to 0.01.
    const double rate = 2.0 / double(std::max(1, sliderValue));
    return std::clamp(rate, kPlayerMinSpeed, kPlayerMaxSpeed);
}

QString speedLabel(double rate)
{
    return QStringLiteral("Speed: ") + QString::asprintf("%.3f", rate);
}

double playerVolume(int sliderValue)
{
    const double share = std::clamp(sliderValue, 0, 10000) / 10000.0;
    // The cube root cancels the player's cubic curve: 5000 gives a share of 0.5 and a volume of
    // about 79.4, and 0.794 cubed is 0.5 again.
    return 100.0 * std::cbrt(share);
}

// Negative input reads as 0:00:00. Hours are not wrapped at a day, so 90000 seconds give 25:00:00;
// callers that need a time of day clamp first.
ClockReading clockReading(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    ClockReading r;
    r.hours = int(seconds / 3600);
    r.minutes = int(seconds % 3600 / 60);
    r.seconds = int(seconds % 60);
    return r;
}

qint64 readingSeconds(const ClockReading &r)
{
    return qint64(r.hours) * 3600 + r.minutes * 60 + r.seconds;
}

QString positionText(const ClockReading &r)
{
    return QString::asprintf("%d:%2.2d:%2.2d  ", r.hours, r.minutes, r.seconds);
}

QString lengthText(const ClockReading &r)
{
    return QStringLiteral("of ") + positionText(r);
}

QString positionLabel(double positionSeconds, double durationSeconds, const QString &frameSize,
                      const QStringList &rowSubItems)
{
    // An unknown duration (0 or less) shows 0.0 percent instead of dividing by it. The percentage
    // uses fractions of a second while the clock drops them: 30.9 of 60 seconds reads 51.5% and
    // 0:00:30.
    const double percent =
        durationSeconds > 0 ? std::clamp(positionSeconds / durationSeconds * 100.0, 0.0, 100.0) : 0.0;
    return QStringLiteral("Playing ") + QString::asprintf("%.1f", percent) + QStringLiteral("% - ") +
           positionText(clockReading(qint64(positionSeconds))) +
           lengthText(clockReading(qint64(durationSeconds))) + QStringLiteral(" WxH: ") + frameSize +
           QStringLiteral(" Size: ") + rowSubItems.join(QLatin1Char('\n'));
}

TimeMarks startMarks(qint64 positionSeconds, qint64 durationSeconds)
{
    TimeMarks marks;
    marks.start = clockReading(std::clamp<qint64>(positionSeconds, 0, kLastClockSecond));
    // Only the minutes field of the start counts, not its hours: 1:10:00 is 4200 seconds, plus 11
    // * 60 + 10 gives 4870, or 1:21:10. With a start of 0:05:30 in a clip of 600 seconds, the end
    // of 700 is cut to 0:10:00.
    qint64 end = readingSeconds(marks.start) + (marks.start.minutes + 1) * 60 + 10;
    if (durationSeconds > 0)
        end = std::min(end, durationSeconds);
    marks.end = clockReading(std::min(end, kLastClockSecond));
    return marks;
}

ClockReading endMark(qint64 positionSeconds)
{
    return clockReading(std::clamp<qint64>(positionSeconds, 0, kLastClockSecond));
}

QString snapshotBaseName(const QString &saveFolder, const QString &clipFileName)
{
    // The folder is removed before the dot is searched, so a dot in a folder name cannot cut the
    // text. Only the last extension goes: "clip.part1.mp4" gives "clip.part1.jpg". saveFolder is
    // joined as it stands and must end with "/".
    const QString name = namePart(clipFileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return saveFolder + (dot < 0 ? name : name.left(dot)) + QStringLiteral(".jpg");
}

bool snapshotFromPlayer(const QString &clipFileName)
{
    const QString extension = clipExtension(namePart(clipFileName));
    return !extension.isEmpty() && patternMatch(QStringLiteral("(?i).avi|.mpg|.mpeg|.wmv"), extension);
}

QString rotationFilter(int degreesClockwise)
{
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270, and 450 becomes 90.
    switch (((degreesClockwise % 360) + 360) % 360) {
    case 90:
        return QStringLiteral("lavfi=[transpose=clock]");
    case 180:
        return QStringLiteral("lavfi=[hflip,vflip]");
    case 270:
        return QStringLiteral("lavfi=[transpose=cclock]");
    default:
        return {};
    }
}

QString snapshotPositionText(double positionSeconds)
{
    // The small addition, a millionth of a millisecond, keeps a product that lands a hair below a
    // whole millisecond from being floored to the one before. A position of 3.92 gives 3920 and
    // thus "0:00:03.920"; negative positions give zero.
    const qint64 ms = std::max<qint64>(0, qint64(std::floor(positionSeconds * 1000.0 + 1e-6)));
    const ClockReading r = clockReading(ms / 1000);
    return QString::asprintf("%d:%2.2d:%2.2d.%3.3d", r.hours, r.minutes, r.seconds, int(ms % 1000));
}

Command captureImageCommand(const Command &ffmpegHead, const QString &positionText, const QString &clip,
                            const QString &output)
{
    Command c = ffmpegHead;
    // The order matters to ffmpeg: -ss before -i seeks in the input, whereas after it the pictures
    // up to that point would be decoded and thrown away. The options after the clip apply to the
    // output.
    c.options(QStringLiteral(" -ss ") + positionText + QStringLiteral(" -i "))
        .path(clip)
        .options(QStringLiteral(" -vframes 1 -an -qscale 2 -vcodec mjpeg -f rawvideo "))
        .path(output);
    return c;
}

QString savedAsText(const QString &path, qint64 bytes)
{
    return QStringLiteral("Saved as ") + shortPath(path, 10) + QStringLiteral(" [") + sizeText(bytes) +
           QStringLiteral("]");
}

QString failedToSaveText(const QString &path, const QString &reason)
{
    return QStringLiteral("Failed to save ") + shortPath(path, 10) + QStringLiteral(": ") + reason;
}

QString captureFailureReason(const QStringList &jobText)
{
    static const QRegularExpression errorLine(
        QStringLiteral("error|invalid|could not|cannot|no such|not found|does not contain|failed|"
                       "matches no streams"),
        QRegularExpression::CaseInsensitiveOption);
    // Searches from the end, so the latest error wins and progress lines printed after it are
    // passed over. The words match anywhere in a line and in any case; empty output falls through
    // to the fixed text.
    for (auto it = jobText.crbegin(); it != jobText.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty() && errorLine.match(line).hasMatch())
            return line;
    }
    return QStringLiteral("the tool wrote no picture (the clip may have no video at this position)");
}

} // namespace qm
