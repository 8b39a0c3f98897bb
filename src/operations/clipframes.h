#pragma once
// The video packets of a clip (key frames, presentation times, codec facts), read once per clip
// by ffprobe on a worker thread and kept while the file stays unchanged (same size and
// modification time), so planning a split again or trimming the same clip reads nothing.
//
//   readClipFrames(this, toolFolder, clip, [this](const cut::ClipFrames &f) { plan(f); });
//
// Main thread only; done() runs on the main thread, skipped when context is gone by then.

#include "core/keyframecut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qm
{

// The packets known for the clip as it is now, if it was read before.
std::optional<cut::ClipFrames> cachedClipFrames(const QString &clip);
// Reads them (or takes the kept ones) and hands them to done; read is false when ffprobe could
// not read the clip.
void readClipFrames(QObject *context, const QString &toolFolder, const QString &clip,
                    std::function<void(const cut::ClipFrames &)> done);

} // namespace qm
