/*
 * Keeps named values in one text file per hive, parsed whole and written whole.
 * RegistryKey::open() takes a snapshot of one section and reads are answered from it. A write
 * changes the snapshot, then reads the file again, applies the one change to a copy and replaces
 * the file. The state as first read goes along to writeHive(), because its marks decide whether
 * the file may be replaced and whether a backup is made first. One lock is held from that reading
 * to the replacement.
 */
#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>

#include <vector>

namespace qm
{

namespace
{

// Not recursive: code that holds it must not call keyExists() or createKey(), which take it
// themselves.
QMutex g_fileLock;

struct Entry {
    QString name;
    RegistryKey::Value value;
};

struct Section {
    QString path; // as written
    std::vector<Entry> entries;
};

// One hive file as read from disk.
struct HiveFile {
    bool exists = false;
    // Stays true for a missing file, so that a first write may create it.
    bool readable = true;
    bool corrupt = false; // some lines could not be read
    std::vector<Section> sections;
};

// Paths from callers and from the file both pass through here, so they can be compared:
// "/SOFTWARE/plumex/" becomes "SOFTWARE\plumex". A path of separators alone becomes empty, which
// the callers refuse.
QString normalisedKey(QString path)
{
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    return path;
}

bool sameKeyName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The counterpart of readQuoted(); a new escape must be added to both. Line breaks have to be
// escaped because parseHive() splits the file at them, and backslashes because the text C:\new
// would otherwise read back with a line break in place of "\n".
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
std::optional<QString> readQuoted(const QString &text, qsizetype &pos)
{
    if (pos >= text.size() || text.at(pos) != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= text.size())
            return std::nullopt;
        switch (text.at(pos).unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            break;
        case '"':
            out += QLatin1Char('"');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        default:
            // An escape that escaped() does not write makes the whole line unreadable, and
            // parseHive() then marks the file corrupt.
            return std::nullopt;
        }
    }
    return std::nullopt; // no closing quote
}

// One `"name"=dword:0000002a` or `"name"="text"` line.
std::optional<Entry> parseValueLine(const QString &line)
{
    qsizetype pos = 0;
    const auto name = readQuoted(line, pos);
    if (!name || pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return std::nullopt;
    ++pos;
    const QString rest = line.mid(pos);
    if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = rest.mid(6).trimmed();
        bool ok = false;
        // Read as unsigned, since negative numbers are stored as their bit pattern: ffffffff is
        // 4294967295 here and becomes -1 in the cast below.
        const uint number = digits.toUInt(&ok, 16);
        // More than eight digits are refused even when the number would fit, as in 000000002a.
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        return Entry{*name, static_cast<qint32>(number)};
    }
    const auto text = readQuoted(line, pos);
    // Anything but blanks after the closing quote fails the line instead of being dropped
    // unnoticed.
    if (!text || !line.mid(pos).trimmed().isEmpty())
        return std::nullopt;
    return Entry{*name, *text};
}

HiveFile parseHive(const QString &content)
{
    HiveFile hive;
    hive.exists = true;
    // Points into hive.sections, whose elements may move when one is added; it is therefore set
    // anew after each push_back.
    Section *current = nullptr;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A line holding a NUL character is not one we wrote (names, texts and keys with one are
        // never stored): damage, kept only in the ".corrupt" copy and never written back, so the
        // rewritten file reads clean and a later write cannot replace that copy. The values under a
        // damaged key line are dropped with it.
        if (line.contains(QChar(0))) {
            hive.corrupt = true;
            if (line.startsWith(QLatin1Char('[')))
                current = nullptr;
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = normalisedKey(line.mid(1, line.size() - 2).trimmed());
            if (path.isEmpty()) {
                hive.corrupt = true;
                current = nullptr;
                continue;
            }
            current = nullptr;
            // A key that appears twice, in whatever case, is merged into its first section, so
            // findSection() can stop at the first match.
            for (Section &s : hive.sections)
                if (sameKeyName(s.path, path))
                    current = &s;
            if (!current) {
                hive.sections.push_back({path, {}});
                current = &hive.sections.back();
            }
            continue;
        }
        const auto entry = parseValueLine(line);
        // A value without a key above it has nowhere to go. It is dropped like an unreadable line,
        // and the mark makes writeHive() keep the original first.
        if (!entry || !current) {
            hive.corrupt = true;
            continue;
        }
        // Names are matched without regard to case and the first spelling stays: "a" set to 1 and
        // then "A" set to 2 leaves "a" with 2.
        auto it = std::find_if(current->entries.begin(), current->entries.end(),
                               [&](const Entry &e) { return sameKeyName(e.name, entry->name); });
        if (it != current->entries.end())
            it->value = entry->value; // the later line wins, as when it was written last
        else
            current->entries.push_back(*entry);
    }
    return hive;
}

// The caller must hold g_fileLock. A missing file gives an empty hive that may be written.
HiveFile readHive(Hive which)
{
    const QString path = hiveFilePath(which);
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        // Looks empty to readers, but the two marks together make writeHive() refuse to replace
        // the file.
        HiveFile hive;
        hive.exists = true;
        hive.readable = false;
        return hive;
    }
    const QByteArray bytes = file.readAll();
    HiveFile hive = parseHive(QString::fromUtf8(bytes));
    // parseHive() skips comment lines before it looks for a NUL, so one inside a comment is
    // noticed only here.
    if (bytes.contains('\0'))
        hive.corrupt = true;
    return hive;
}

QString hiveTitle(Hive which)
{
    return which == Hive::CurrentUser ? QStringLiteral("current user") : QStringLiteral("local machine");
}

// Writes what HiveFile holds and nothing else: comments and unreadable lines of the old file are
// not carried over. A section without entries is still written, because its key line is what makes
// a created key exist.
QByteArray renderHive(Hive which, const HiveFile &hive)
{
    QString out =
        QStringLiteral("; Quillmoor settings (%1). Texts in double quotes, integers as dword:hex.\n")
            .arg(hiveTitle(which));
    for (const Section &s : hive.sections) {
        out += QLatin1String("\n[") + s.path + QLatin1String("]\n");
        for (const Entry &e : s.entries) {
            out += QLatin1Char('"') + escaped(e.name) + QLatin1String("\"=");
            // The cast keeps the bit pattern: 42 is written as 0000002a and -1 as ffffffff, always
            // within the eight digits parseValueLine() accepts.
            if (const auto *number = std::get_if<qint32>(&e.value))
                out += QStringLiteral("dword:%1").arg(static_cast<quint32>(*number), 8, 16, QLatin1Char('0'));
            else
                out += QLatin1Char('"') + escaped(std::get<QString>(e.value)) + QLatin1Char('"');
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// Replaces the hive file atomically. A corrupt original is kept as "<file>.corrupt" first.
bool writeHive(Hive which, const HiveFile &before, const HiveFile &after)
{
    const QString path = hiveFilePath(which);
    if (before.exists && !before.readable)
        return false; // never overwrite values we could not read
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (before.corrupt) {
        const QString backup = path + QStringLiteral(".corrupt");
        // QFile::copy() does not overwrite, so an older backup has to go first. When the copy
        // fails the write is given up and the damaged file stays in place.
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = renderHive(which, after);
    // A short write is cancelled, so the old file stays as it was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The pointer leads into hive.sections and holds only until a section is added or removed.
Section *findSection(HiveFile &hive, const QString &key)
{
    for (Section &s : hive.sections)
        if (sameKeyName(s.path, key))
            return &s;
    return nullptr;
}

bool sectionOrChildExists(const HiveFile &hive, const QString &key)
{
    // The trailing backslash keeps "SOFTWARE\plumexOther" from counting as a child of
    // "SOFTWARE\plumex". A parent needs no section of its own: "SOFTWARE" exists as soon as a key
    // below it does.
    const QString prefix = key + QLatin1Char('\\');
    for (const Section &s : hive.sections)
        if (sameKeyName(s.path, key) || s.path.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QString hiveFilePath(Hive hive)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString name =
        hive == Hive::CurrentUser ? QStringLiteral("current-user.ini") : QStringLiteral("local-machine.ini");
    return QDir::cleanPath(config) + QStringLiteral("/quillmoor/") + name;
}

bool keyExists(Hive hive, const QString &keyPath)
{
    const QString key = normalisedKey(keyPath);
    if (key.isEmpty())
        return false;
    QMutexLocker lock(&g_fileLock);
    return sectionOrChildExists(readHive(hive), key);
}

bool createKey(Hive hive, const QString &keyPath)
{
    const QString key = normalisedKey(keyPath);
    if (key.isEmpty())
        return false;
    QMutexLocker lock(&g_fileLock);
    const HiveFile before = readHive(hive);
    HiveFile after = before;
    // Looks for the section itself, not for children, so a key known only through its children
    // still gets its own line. One that is already there succeeds without a write.
    if (findSection(after, key))
        return true;
    after.sections.push_back({key, {}});
    return writeHive(hive, before, after);
}

bool RegistryKey::open(Hive hive, const QString &keyPath, Access access, bool create)
{
    // Comes before the checks, so a failed open() leaves the key closed rather than on its former
    // path.
    close();
    const QString key = normalisedKey(keyPath);
    if (key.isEmpty())
        return false;
    // Both calls lock for themselves, so the lock must not be held yet. Read access fails on a
    // missing key whatever create says.
    if (!keyExists(hive, key)) {
        if (access != Access::Full || !create || !createKey(hive, key))
            return false;
    }
    HiveFile file;
    {
        // Read afresh, as createKey() may just have changed the file. The lock ends with the
        // block; the snapshot is filled from the local copy.
        QMutexLocker lock(&g_fileLock);
        file = readHive(hive);
    }
    m_hive = hive;
    m_keyPath = key;
    m_access = access;
    m_open = true;
    // A key that exists only through its children has no section and opens without values.
    if (const Section *s = findSection(file, key)) {
        for (const Entry &e : s->entries) {
            m_values[e.name.toLower()] = {e.name, e.value};
            m_order << e.name.toLower();
        }
    }
    return true;
}

void RegistryKey::close()
{
    m_open = false;
    m_keyPath.clear();
    m_values.clear();
    m_order.clear();
}

bool RegistryKey::valueExists(const QString &name) const
{
    return m_open && m_values.count(name.toLower()) > 0;
}

QStringList RegistryKey::valueNames() const
{
    QStringList names;
    // at() throws on an unknown name, so m_order and m_values must hold the same names; open(),
    // close() and store() change them together.
    for (const QString &lower : m_order)
        names << m_values.at(lower).first;
    return names;
}

std::optional<RegistryKey::Value> RegistryKey::value(const QString &name) const
{
    if (!m_open)
        return std::nullopt;
    const auto it = m_values.find(name.toLower());
    if (it == m_values.end())
        return std::nullopt;
    return it->second.second;
}

qint32 RegistryKey::readInteger(const QString &name, qint32 fallback) const
{
    const auto v = value(name);
    if (!v)
        return fallback;
    // get_if gives null for the other type instead of throwing. Nothing is converted: the text "5"
    // yields the fallback.
    const auto *number = std::get_if<qint32>(&*v);
    return number ? *number : fallback;
}

bool RegistryKey::readFlag(const QString &name, bool fallback) const
{
    const auto v = value(name);
    if (!v)
        return fallback;
    const auto *number = std::get_if<qint32>(&*v);
    return number ? *number != 0 : fallback;
}

QString RegistryKey::readText(const QString &name, const QString &fallback) const
{
    const auto v = value(name);
    if (!v)
        return fallback;
    const auto *text = std::get_if<QString>(&*v);
    return text ? *text : fallback;
}

bool RegistryKey::writeInteger(const QString &name, qint32 value)
{
    return store(name, Value(value));
}

bool RegistryKey::writeFlag(const QString &name, bool value)
{
    return store(name, Value(qint32(value ? 1 : 0)));
}

bool RegistryKey::writeText(const QString &name, const QString &value)
{
    return store(name, Value(value));
}

bool RegistryKey::deleteValue(const QString &name)
{
    return store(name, std::nullopt);
}

// Sets the value, or deletes it when value is nullopt. The snapshot is changed before the file, so
// this key's reads see the change even when the write fails.
bool RegistryKey::store(const QString &name, const std::optional<Value> &value)
{
    if (!m_open || m_access != Access::Full || name.isEmpty())
        return false;
    // A NUL cannot be read back from the file (see parseHive).
    if (name.contains(QChar(0)) || (value && std::holds_alternative<QString>(*value) &&
                                    std::get<QString>(*value).contains(QChar(0))))
        return false;
    const QString lower = name.toLower();
    if (value) {
        // Must be asked before the assignment below, which inserts the name; otherwise a new name
        // would never enter m_order.
        if (!m_values.count(lower))
            m_order << lower;
        m_values[lower] = {name, *value};
    } else {
        m_values.erase(lower);
        m_order.removeAll(lower);
    }

    // Held until the write is done, so another thread's change cannot fall between reading and
    // replacing and be lost.
    QMutexLocker lock(&g_fileLock);
    const HiveFile before = readHive(m_hive);
    HiveFile after = before;
    Section *section = findSection(after, m_keyPath);
    if (!section) {
        // The value is already absent, so no write is needed. An unreadable file gives false,
        // because it may still hold the value.
        if (!value)
            return before.readable; // nothing to delete
        // The section can be missing although the key is open: it had only children, or the file
        // has changed since.
        after.sections.push_back({m_keyPath, {}});
        section = &after.sections.back();
    }
    auto &entries = section->entries;
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return sameKeyName(e.name, name); });
    if (!value) {
        if (it == entries.end())
            return before.readable;
        entries.erase(it);
    } else if (it != entries.end()) {
        // The spelling already in the file stays; only the value is replaced.
        it->value = *value;
    } else {
        entries.push_back({name, *value});
    }
    return writeHive(m_hive, before, after);
}

} // namespace qm
