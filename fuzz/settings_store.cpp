// The settings store reading a hive file it did not write (edited by hand, cut short, damaged):
// every value it can read stays, a write of one value keeps all the others (in its own key and in
// another), a damaged original is kept beside the file before it is replaced, and the recorder's
// stored list positions always pick an entry of their lists.

#include "fuzzsupport.h"

#include "core/recorderrules.h"
#include "platform/settingsstore.h"

#include <QFile>

#include <map>

namespace
{

using Values = std::map<QString, qm::RegistryKey::Value>;

// The values of a key, by lower-case name; nothing when the key does not exist.
Values valuesOf(const QString &keyPath)
{
    qm::RegistryKey key;
    Values values;
    if (!key.open(qm::Hive::CurrentUser, keyPath))
        return values;
    for (const QString &name : key.valueNames())
        values[name.toLower()] = *key.value(name);
    return values;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QM_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QM_FUZZ_CHECK(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qm::fuzz::privateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString file = hiveFilePath(Hive::CurrentUser);
    const QString backup = file + QStringLiteral(".corrupt");
    QFile::remove(backup);
    writeFile(file, bytes);

    const QString mainKey = QString::fromLatin1(kQuillmoorKey);
    const QString dvdKey = QString::fromLatin1(kQuillmoorDvdKey);
    const Values before = valuesOf(mainKey);
    const Values dvdBefore = valuesOf(dvdKey);
    for (const auto &[name, value] : before) {
        if (const auto *number = std::get_if<qint32>(&value)) {
            const int fps = validFpsIndex(*number);
            const int quality = validQualityIndex(*number);
            QM_FUZZ_CHECK(!fpsEntryText(fps).isEmpty());
            QM_FUZZ_CHECK(!qualityEntryText(quality).isEmpty());
        }
    }

    // One write: the file is rewritten with every value it held.
    RegistryKey key;
    QM_FUZZ_CHECK(key.open(Hive::CurrentUser, mainKey, RegistryKey::Access::Full, true));
    const QString probe = QStringLiteral("FuzzCheck");
    const QString text = QStringLiteral("kept \"quoted\" \\ tab\t line\nend");
    QM_FUZZ_CHECK(key.writeText(probe, text));
    key.close();

    Values after = valuesOf(mainKey);
    QM_FUZZ_CHECK(after.count(probe.toLower()) == 1);
    QM_FUZZ_CHECK(std::get<QString>(after[probe.toLower()]) == text);
    after.erase(probe.toLower());
    Values expected = before;
    expected.erase(probe.toLower());
    QM_FUZZ_CHECK(after == expected);
    QM_FUZZ_CHECK(valuesOf(dvdKey) == dvdBefore);

    // When the original was replaced by something else than a faithful copy, it was kept.
    if (QFile::exists(backup)) {
        QFile kept(backup);
        QM_FUZZ_CHECK(kept.open(QIODevice::ReadOnly));
        QM_FUZZ_CHECK(kept.readAll() == bytes);
    }
    return 0;
}
