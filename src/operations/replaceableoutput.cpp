/*
 * Checks kind, size and lock in turn; the first failure gives an empty claim and sets why, which
 * is otherwise left untouched.
 */
#include "operations/replaceableoutput.h"

#include <QFile>

#include <sys/stat.h>

namespace qm
{

ClaimedFile replaceableFile(const QString &path, QString *why)
{
    struct stat st {
    };
    // lstat does not follow links, so a symbolic link is refused too.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = path + QStringLiteral(" is not a plain file");
        return {};
    }
    if (st.st_size == 0) {
        *why = path + QStringLiteral(" is empty: another rip may be about to write it");
        return {};
    }
    if (fileLocked(path)) {
        *why = path + QStringLiteral(" is being written by another program");
        return {};
    }
    return ClaimedFile{path, quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace qm
