#pragma once
// The settings store: the program's registry. Two hives, "current user" (the launcher, recorder,
// slideshow and ripper values) and "local machine" (the converter window's values), each kept in one
// INI file under $XDG_CONFIG_HOME/quillmoor/ ("current-user.ini", "local-machine.ini"). Keys are
// paths such as "SOFTWARE\plumex\Quillmoor" (sections of the file, compared without regard to case,
// as the registry does); values are named, typed integers (DWORD) and texts (REG_SZ). A flag is an
// integer 0 or 1 and reads as true when non-zero.
//
//   RegistryKey key;
//   if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey))) {
//       if (key.valueExists(QStringLiteral("RunConvert")))
//           runConvert = key.readFlag(QStringLiteral("RunConvert"));
//   }
//   ...
//   if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true))
//       key.writeFlag(QStringLiteral("RunConvert"), runConvert);
//
// Files on disk:
//   [SOFTWARE\plumex\Quillmoor]
//   "RunConvert"=dword:00000001
//   "ConvertFolder"="/home/ann/My Clips/"
// Texts are written in double quotes with \\, \", \n, \r and \t escaped; anything else stands as is
// (UTF-8).
//
// Robustness:
// - A missing file, key or value reads as absent: callers keep their defaults.
// - A corrupt file: every line that can be read counts, the rest is ignored; before the first write
//   replaces such a file, the original is kept beside it as "<file>.corrupt".
// - An unreadable file reads as empty and is never overwritten (writes return false), so values that
//   could not be read are not lost. An unwritable file or folder makes writes return false.
// - Each write reads the file again, applies the one change and replaces the file atomically (a
//   temporary file in the same folder, then a rename), so values other windows wrote meanwhile stay.
// - Reading an integer from a text value (or the other way round) gives the fallback.
//
// Safe to call from any thread (one lock guards the files); the windows call it on the main thread.

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

namespace qm
{

enum class Hive { CurrentUser, LocalMachine };

// Key paths and value names the program uses.
inline constexpr char kQuillmoorKey[] = "SOFTWARE\\plumex\\Quillmoor";
inline constexpr char kQuillmoorDvdKey[] = "SOFTWARE\\plumex\\Quillmoor\\DVD";
inline constexpr char kXvidKey[] = "Software\\GNU\\Xvid";

inline QString quillmoorKey()
{
    return QString::fromLatin1(kQuillmoorKey);
}

// The file that holds a hive: $XDG_CONFIG_HOME/quillmoor/current-user.ini or local-machine.ini
// ($XDG_CONFIG_HOME defaults to ~/.config). Read again at every call, so tests may move it.
QString hiveFilePath(Hive hive);

// True when the key exists in the hive (it was created, or holds at least one value).
bool keyExists(Hive hive, const QString &keyPath);
// Creates the key (an empty section) when it is missing. False when the file cannot be written.
bool createKey(Hive hive, const QString &keyPath);

// One open key: the registry access routines (open for reading or full access, close, value exists,
// read and write integer, flag and text, delete value).
class RegistryKey
{
public:
    enum class Access { Read, Full };
    using Value = std::variant<qint32, QString>;

    RegistryKey() = default;
    // Opens hive\keyPath. With Access::Read the key must exist. With Access::Full the key may be
    // written; when create is true a missing key is created (false when that fails), otherwise a
    // missing key makes open() fail. Reopening an open key closes it first.
    bool open(Hive hive, const QString &keyPath, Access access = Access::Read, bool create = false);
    void close();
    bool isOpen() const { return m_open; }
    Hive hive() const { return m_hive; }
    const QString &keyPath() const { return m_keyPath; }

    // Reads see the values as they were when the key was opened, plus this key's own writes.
    bool valueExists(const QString &name) const;
    // Value names in file order.
    QStringList valueNames() const;
    // The integer value, or fallback when it is missing or not an integer.
    qint32 readInteger(const QString &name, qint32 fallback = 0) const;
    // True when the integer value is non-zero; fallback when missing or not an integer.
    bool readFlag(const QString &name, bool fallback = false) const;
    // The text value, or fallback when it is missing or not a text.
    QString readText(const QString &name, const QString &fallback = {}) const;
    std::optional<Value> value(const QString &name) const;

    // Writes need Access::Full; each is stored on disk at once. False when the key is not open for
    // writing or the file could not be written (the value is then still seen by this key's reads).
    bool writeInteger(const QString &name, qint32 value);
    bool writeFlag(const QString &name, bool value);
    bool writeText(const QString &name, const QString &value);
    // Removes the value; true when it is gone afterwards (also when it was never there).
    bool deleteValue(const QString &name);

private:
    bool store(const QString &name, const std::optional<Value> &value);

    bool m_open = false;
    Access m_access = Access::Read;
    Hive m_hive = Hive::CurrentUser;
    QString m_keyPath;
    // Value names in their stored spelling, keyed by their lower-case form.
    std::map<QString, std::pair<QString, Value>> m_values;
    QStringList m_order; // lower-case names in file order
};

} // namespace qm
