/*
 * Answers requests for a clip's packet data from a process-wide table and runs ffprobe when the
 * table has no current entry. A lookup compares the file's size and modification time now with
 * those stored beside the frames. A fresh read takes that stamp first, probes and parses on a
 * worker thread, then stores and delivers the result on the main thread.
 */
#include "operations/clipframes.h"

#include "operations/backgroundwork.h"
#include "operations/outputprobe.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

namespace qm
{

namespace
{

constexpr int kFrameProbeTimeoutMs = 10 * 60 * 1000;
// At this many clips the next insert empties the whole table instead of dropping the oldest entry.
constexpr int kKeptClips = 32;

struct Kept {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    cut::ClipFrames frames;
};

// Shared by every run of the program; written on the main thread, read there too.
QHash<QString, Kept> &kept()
{
    static QHash<QString, Kept> k;
    return k;
}

std::pair<qint64, qint64> stamp(const QString &clip)
{
    const QFileInfo fi(clip);
    // Size -1 stands for a missing file, which no existing file can match.
    return {fi.exists() ? fi.size() : -1, fi.lastModified().toMSecsSinceEpoch()};
}

} // namespace

std::optional<cut::ClipFrames> cachedClipFrames(const QString &clip)
{
    const auto it = kept().constFind(clip);
    if (it == kept().constEnd())
        return std::nullopt;
    const auto [size, modified] = stamp(clip);
    if (size != it->size || modified != it->modifiedMs)
        return std::nullopt;
    return it->frames;
}

void readClipFrames(QObject *context, const QString &toolFolder, const QString &clip,
                    std::function<void(const cut::ClipFrames &)> done)
{
    if (const std::optional<cut::ClipFrames> f = cachedClipFrames(clip)) {
        // A kept answer also goes through the event loop, so done does not run inside this call on
        // either path.
        QTimer::singleShot(0, context, [done, frames = *f] { done(frames); });
        return;
    }
    // Stamped before the probe: if the clip changes while ffprobe reads it, the stored stamp no
    // longer matches and the next call reads again.
    const auto [size, modified] = stamp(clip);
    const Command probe = cut::frameProbeCommand(ffprobeProgram(toolFolder), clip);
    runInBackground<cut::ClipFrames>(
        context, [probe] { return cut::parseFrameProbe(runProbeTool(probe, kFrameProbeTimeoutMs)); },
        [clip, size, modified, done](cut::ClipFrames frames) {
            // A clip ffprobe cannot read is kept too: it is not read again until it changes.
            if (kept().size() >= kKeptClips)
                kept().clear();
            kept().insert(clip, Kept{size, modified, frames});
            done(frames);
        });
}

} // namespace qm
