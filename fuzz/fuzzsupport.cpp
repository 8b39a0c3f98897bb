#include "fuzzsupport.h"

#include <QByteArray>
#include <QFile>

#include <stdlib.h>
#include <unistd.h>

namespace qm::fuzz
{

QString privateFolder()
{
    // Kept for the whole run (never destroyed), so the clean-up at exit can still read it.
    static const QString &folder = *new QString([] {
        QByteArray base = qgetenv("TMPDIR");
        if (base.isEmpty())
            base = "/tmp";
        QByteArray pattern = base + "/quillmoor-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            fail("no temporary folder", __FILE__, __LINE__);
        const QString root = QFile::decodeName(pattern);
        for (const char *name : {"root", "config/quillmoor", "data", "runtime"})
            QDir(root).mkpath(QString::fromLatin1(name));
        qputenv("QUILLMOOR_ROOT", QFile::encodeName(root + QStringLiteral("/root/")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
        // Removed again when the run ends normally; a crashed run leaves it for a look.
        std::atexit([] { QDir(privateFolder()).removeRecursively(); });
        return root;
    }());
    return folder;
}

} // namespace qm::fuzz
