/*
 * Loads the whole cache into memory at construction and answers lookups from there, checking each
 * hit against the file on disk. New results stay in memory until save() is called, which writes
 * only when store() has changed something.
 */
#include "platform/probecachefile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qm {

namespace {

// A cache larger than this is not ours to read (a damaged or foreign file).
constexpr qint64 kLargestCache = 64 * 1024 * 1024;

bool sameFile(const QFileInfo &info, const ProbeCacheEntry &e)
{
    return info.isFile() && info.size() == e.size && info.lastModified().toMSecsSinceEpoch() == e.modifiedMs;
}

}  // namespace

ProbeCacheFile::ProbeCacheFile(QString file) : m_file(std::move(file))
{
    QFile f(m_file);
    // A missing file has size 0 and then fails to open, which leaves the cache empty.
    if (f.size() <= kLargestCache && f.open(QIODevice::ReadOnly))
        m_entries = readProbeCache(f.readAll());
}

std::optional<QStringList> ProbeCacheFile::find(char kind, const QString &path) const
{
    const auto it = m_entries.constFind(probeCacheKey(kind, path));
    if (it == m_entries.cend() || !sameFile(QFileInfo(path), *it))
        return std::nullopt;
    return it->items;
}

void ProbeCacheFile::store(char kind, const QString &path, const QStringList &items)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    ProbeCacheEntry e;
    e.size = info.size();
    e.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    e.items = items;
    // A new key gets an empty entry here. An equal entry returns before m_changed is set, so
    // relisting unchanged files causes no write.
    ProbeCacheEntry &slot = m_entries[probeCacheKey(kind, path)];
    if (slot == e)
        return;
    slot = e;
    m_changed = true;
}

void ProbeCacheFile::save()
{
    if (!m_changed || m_file.isEmpty())
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The path starts after the first two characters of the key.
        if (QFileInfo::exists(it.key().mid(2)))
            ++it;
        else
            it = m_entries.erase(it);
    }
    QSaveFile out(m_file);
    // The mark is cleared only after the commit, so a failed save is tried again at the next call.
    if (out.open(QIODevice::WriteOnly) && out.write(writeProbeCache(m_entries)) >= 0 && out.commit())
        m_changed = false;
}

}  // namespace qm
