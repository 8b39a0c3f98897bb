#pragma once
// The remembered probe results of listed files, so a folder listed before fills its rows at once.
// A file is known by its path, size and modification time: a file that changed is probed again.
//
// Stored as text, one file a line: kind, size, modification time (ms since the epoch), path and
// the row's sub-items, tab-separated, each text percent-encoded (names may hold tabs and line
// breaks). A damaged line is skipped; a file without the header line is ignored as a whole.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace qm {

struct ProbeCacheEntry {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    QStringList items;  // what the row shows (frame size and duration; the audio info)

    bool operator==(const ProbeCacheEntry &) const = default;
};

// Keyed by kind ('V' video rows, 'A' audio rows) and path.
using ProbeCacheEntries = QHash<QString, ProbeCacheEntry>;

QString probeCacheKey(char kind, const QString &path);
QByteArray writeProbeCache(const ProbeCacheEntries &entries);
ProbeCacheEntries readProbeCache(const QByteArray &text);

}  // namespace qm
