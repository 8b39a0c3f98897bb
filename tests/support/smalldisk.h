#pragma once
// A small file system of the test's own (a tmpfs), partly filled, to see what runs do when the drive
// of their save folder is nearly full. Mounting needs root: without it, ok() is false and says why.
//
//   qmtest::SmallDisk disk(20, 18);                  // 20 MB, 18 MB taken by "filler"
//   if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();

#include <QString>
#include <QStringList>

namespace qmtest
{

class SmallDisk
{
public:
    // A tmpfs of totalMb mebibytes at a new folder, with takenMb of it taken by the file "filler".
    SmallDisk(int totalMb, int takenMb);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool ok() const { return m_mounted && m_why.isEmpty(); }
    const QString &why() const { return m_why; }
    // The mount point, ending with '/'.
    const QString &folder() const { return m_folder; }
    // The files there (hidden ones too) other than the filler, by name.
    QStringList leftovers() const;

private:
    QString m_folder, m_why;
    bool m_mounted = false;
};

} // namespace qmtest
