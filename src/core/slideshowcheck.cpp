/*
 * Judges a finished slideshow by its probed frames and estimates the room it needs beforehand. The
 * judge tests readability, picture count, music and then length, and returns the first failure as
 * text. Neither function keeps state, so they can be called independently.
 */
#include "core/slideshowcheck.h"

#include "core/ripcheck.h"

#include <algorithm>
#include <cmath>

namespace qm::slideshow
{

namespace
{

QString slideSecondsText(double s)
{
    return QString::number(std::round(s * 10) / 10, 'f', 1);
}

} // namespace

QString judgeSlideshow(const SlideshowPromise &promise, const cut::ClipFrames &output)
{
    if (!output.read || !output.hasVideo())
        return QStringLiteral("the video holds no pictures that can be read");
    const int frames = int(output.packets.size());
    if (frames < promise.pictures)
        return QStringLiteral("the video holds %1 of the %2 pictures").arg(frames).arg(promise.pictures);
    if (promise.music && output.soundPackets.isEmpty())
        return QStringLiteral("the music is missing from the video");
    // A rate of 0 would divide by zero below, so the length then goes unjudged.
    if (promise.rate <= 0 || promise.pictures <= 0)
        return {};
    // Every frame is shown until the next: the last one for the frames' average spacing.
    const double shown = shownSeconds(output, 1.0 / promise.rate);
    const double promised = promise.pictures / promise.rate;
    // Three pictures at 0.2 a second promise 15 s with 2.5 s of tolerance: 13 s passes, 12 s does
    // not.
    if (std::abs(shown - promised) <= 0.5 / promise.rate)
        return {};
    return QStringLiteral("the video lasts %1 s where its %2 pictures at %3 a second last %4 s")
        .arg(slideSecondsText(shown))
        .arg(promise.pictures)
        .arg(promise.rate)
        .arg(slideSecondsText(promised));
}

conv::OutputEstimate slideshowEstimate(const QList<qint64> &pictureBytes, qint64 musicBytes)
{
    // Negative sizes count as 0, so they cannot shrink the total.
    qint64 bytes = std::max<qint64>(0, musicBytes);
    for (const qint64 b : pictureBytes)
        bytes += std::max<qint64>(0, b);
    if (bytes <= 0)
        return {};
    return {bytes + bytes / 10, conv::OutputEstimate::From::SourceSize};
}

} // namespace qm::slideshow
