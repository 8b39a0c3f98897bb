#pragma once
// Keeps a handle on a file that another part of the program is writing, so that its contents survive
// when someone deletes it (or its folder) before the writer has finished: on Linux the data stay
// reachable through any open handle. restore() writes them back under the same path.
//
// Main thread only.

#include <QFile>
#include <QString>

namespace qm
{

class FileKeeper
{
public:
    // Opens the file for reading; false when it does not exist.
    bool keep(const QString &path);
    void release();
    // When the file is gone from its path: makes its folder again and copies the kept contents back.
    // True when the file is in place afterwards (also when it never went away). Call it after the
    // writer has closed the file.
    bool restore(QString *error);
    // True when the file was gone and restore() brought it back.
    bool restored() const { return m_restored; }
    const QString &path() const { return m_path; }

private:
    QFile m_file;
    QString m_path;
    bool m_restored = false;
};

} // namespace qm
