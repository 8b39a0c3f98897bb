#pragma once
// The probe results of listed files, kept between runs in the extra tool folder, so reopening a
// folder listed before fills its rows at once and probes only new or changed files. A damaged or
// unreadable cache file is ignored (and replaced at the next save); the cache is never needed for
// a correct list, only for a fast one.
//
// Main thread only.

#include "core/probecache.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class ProbeCacheFile {
public:
    // file: where the cache is kept; read at once.
    explicit ProbeCacheFile(QString file);

    // The remembered row items of a file, when the file is still the one that was probed (same
    // size and modification time).
    std::optional<QStringList> find(char kind, const QString &path) const;
    void store(char kind, const QString &path, const QStringList &items);
    // Writes the cache when it changed (atomically), without the files that are gone.
    void save();

private:
    QString m_file;
    ProbeCacheEntries m_entries;
    bool m_changed = false;
};

}  // namespace qm
