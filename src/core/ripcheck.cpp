/*
 * Measures how long a rip's pictures run from their packet times, then judges that span against
 * the title's length and the picture count against the stated rate. The checks run in order and
 * the first that fails supplies the message.
 */
#include "core/ripcheck.h"

#include <algorithm>
#include <cmath>

namespace qm
{

double shownSeconds(const cut::ClipFrames &frames, double single)
{
    if (frames.packets.isEmpty())
        return 0;
    // Packets need not come in display order, so both ends are searched for.
    double first = frames.packets.first().pts, last = first;
    for (const cut::VideoPacket &p : frames.packets) {
        first = std::min(first, p.pts);
        last = std::max(last, p.pts);
    }
    const qsizetype n = frames.packets.size();
    return last - first + (n > 1 ? (last - first) / double(n - 1) : single);
}

namespace disc
{

QString judgeRip(double seconds, const cut::ClipFrames &rip)
{
    if (!rip.read || !rip.hasVideo())
        return QStringLiteral("the rip holds no pictures that can be read");
    const double shown = shownSeconds(rip, rip.frameDuration);
    // A 600 s title may fall 12 s short; below 50 s the one-second floor applies.
    if (seconds > 0 && shown < seconds - std::max(1.0, seconds / 50))
        return QStringLiteral("the rip holds %1 s of the title's %2 s")
            .arg(QString::number(shown, 'f', 1), QString::number(seconds, 'f', 1));
    const int pictures = int(rip.packets.size());
    if (rip.frameDuration > 0) {
        const int stated = int(std::floor(shown / rip.frameDuration));
        // With 250 pictures stated, 225 pass and 224 fail.
        if (pictures < stated * 9 / 10)
            return QStringLiteral("the rip holds %1 of the %2 pictures its %3 s need")
                .arg(pictures)
                .arg(stated)
                .arg(QString::number(shown, 'f', 1));
    }
    return {};
}

} // namespace disc

} // namespace qm
