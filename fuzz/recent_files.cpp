// A recent-folder file as found on disk (written by an older version, edited, cut short): its lines
// read back as the list, and writing that list and reading it again gives the same list.

#include "fuzzsupport.h"

#include "core/folderrules.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qm::fuzz::privateFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qm;
    const QString folder = fuzz::privateFolder() + QStringLiteral("/recent/");
    QDir().mkpath(folder);
    const QString name = recentfile::JoinRead;
    {
        // Written under the other spelling of the Join list's name, as the old program did.
        QFile file(folder + recentfile::JoinWrite);
        QM_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QM_FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    const QStringList entries = readRecentFile(folder, name);
    for (const QString &entry : entries) {
        QM_FUZZ_CHECK(!entry.isEmpty());
        QM_FUZZ_CHECK(!entry.contains(QLatin1Char('\n')) && !entry.contains(QLatin1Char('\r')));
    }
    QM_FUZZ_CHECK(writeRecentFile(folder, name, entries));
    QM_FUZZ_CHECK(readRecentFile(folder, recentfile::JoinWrite) == entries);
    // One list, one file.
    QM_FUZZ_CHECK(QDir(folder).entryList(QDir::Files).size() == 1);
    return 0;
}
