// Files, folders, drives and processes as the jobs see them.
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/system.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace qm;

namespace
{

// Creates the file, or replaces its contents, with exactly n bytes. They are on disk by the time
// this returns, because f closes as it leaves scope. A failed ASSERT_TRUE leaves only this helper:
// the calling test is marked failed but runs on.
void writeBytes(const QString &path, qint64 n)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(n, 'x'));
}

// A child process that holds path open (for writing when append, else for reading) until killed.
struct Holder {
    QProcess process;
    // The redirection makes path the child's stdout or stdin, so the child itself holds it. Append
    // keeps the existing bytes, where truncating would empty the file.
    Holder(const QString &path, bool write)
    {
        if (write)
            process.setStandardOutputFile(path, QIODevice::Append);
        else
            process.setStandardInputFile(path);
        process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        // Without this wait a test could ask about the file before the child has it open.
        EXPECT_TRUE(process.waitForStarted(5000));
    }
    // Waiting after the kill matters: the file is released only once the child has ended, and the
    // check after a Holder's scope relies on that.
    ~Holder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

TEST(Files, SizesAndCleanUp)
{
    const QString dir = qmtest::newDir(QStringLiteral("a $b \"c\" ü"));
    writeBytes(dir + QStringLiteral("seg1.avi"), 100);
    writeBytes(dir + QStringLiteral("SEG2.AVI"), 200);
    writeBytes(dir + QStringLiteral("keep.mp4"), 300);
    QDir().mkpath(dir + QStringLiteral("seg3.avi"));
    QDir().mkpath(dir + QStringLiteral("sub"));
    QDir().mkpath(dir + QStringLiteral(".hidden"));
    writeBytes(dir + QStringLiteral("sub/x"), 1000);
    writeBytes(dir + QStringLiteral(".hidden/y"), 5000);

    EXPECT_EQ(fileSize(dir + QStringLiteral("keep.mp4")), 300);
    // A missing file and a folder both count as 0 bytes, so 0 does not prove that a file exists.
    EXPECT_EQ(fileSize(dir + QStringLiteral("missing")), 0);
    EXPECT_EQ(fileSize(dir + QStringLiteral("sub")), 0);
    EXPECT_EQ(fileSizeText(dir + QStringLiteral("keep.mp4")), QStringLiteral("300 bytes"));
    // Files directly in the folder: 100 + 200 + 300 = 600. With subfolders, sub/x adds 1000 for
    // 1600, while the 5000 bytes under .hidden stay out of both sums.
    EXPECT_EQ(folderSize(dir, false), 600);
    EXPECT_EQ(folderSize(dir, true), 1600);

    QString noSlash = dir;
    noSlash.chop(1);
    // The folder may come without its closing slash. The pattern ignores case, so seg1.avi and
    // SEG2.AVI make the 2; the folder seg3.avi matches by name but is neither deleted nor counted.
    EXPECT_EQ(deleteMatching(noSlash, QStringLiteral("seg*.avi")), 2);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("SEG2.AVI")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("keep.mp4")));
    EXPECT_TRUE(QDir(dir + QStringLiteral("seg3.avi")).exists());
}

TEST(Files, LockedWhileAnotherProcessWritesIt)
{
    const QString dir = qmtest::newDir(QStringLiteral("locked ü"));
    const QString path = dir + QStringLiteral("out put.avi");
    EXPECT_TRUE(fileLocked(path)); // missing
    writeBytes(path, 10);
    EXPECT_FALSE(fileLocked(path));
    {
        // A process that only reads the file does not lock it.
        Holder reader(path, false);
        EXPECT_FALSE(fileLocked(path));
    }
    {
        QFile own(path);
        ASSERT_TRUE(own.open(QIODevice::Append)); // our own handle does not count
        EXPECT_FALSE(fileLocked(path));
        // Our own handle is still open here, so the answer turns from false to true through the
        // child's handle alone.
        Holder writer(path, true);
        EXPECT_TRUE(fileLocked(path));
    }
    EXPECT_FALSE(fileLocked(path));
}

// A finished piece moves into a claimed name only while the name still holds the claimed file:
// whatever another process put there meanwhile is never replaced.
TEST(Files, MoveIntoAClaimOnlyOverTheClaimedFile)
{
    const QString dir = qmtest::newDir(QStringLiteral("moveclaim"));
    const ClaimedFile claim = claimFreeName(dir + QStringLiteral("rip.avi"));
    ASSERT_TRUE(claim.claimed());
    writeBytes(dir + QStringLiteral("piece.avi"), 300);
    EXPECT_TRUE(moveIntoClaim(dir + QStringLiteral("piece.avi"), claim));
    EXPECT_EQ(fileSize(claim.path), 300);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("piece.avi")));

    // The claimed file went and another took the name: nothing moves, nothing is lost.
    const ClaimedFile second = claimFreeName(dir + QStringLiteral("other.avi"));
    writeBytes(dir + QStringLiteral("theirs.avi"), 7);
    // rename() replaces the target in one step, so the name exists throughout but now stands for a
    // different file. A check that the name merely exists would miss the swap.
    ASSERT_EQ(std::rename(QFile::encodeName(dir + QStringLiteral("theirs.avi")).constData(),
                          QFile::encodeName(second.path).constData()),
              0);
    writeBytes(dir + QStringLiteral("late.avi"), 50);
    EXPECT_FALSE(moveIntoClaim(dir + QStringLiteral("late.avi"), second));
    // The sizes tell the files apart: 7 bytes is the other process's file, 50 the piece that
    // stayed behind.
    EXPECT_EQ(fileSize(second.path), 7);
    EXPECT_EQ(fileSize(dir + QStringLiteral("late.avi")), 50);
}

TEST(System, ProcessRunningTest)
{
    // The space and the "$1" would break a lookup that passed the name through a shell unquoted.
    // The unusual name also keeps other sleep processes from matching.
    const QString name = QStringLiteral("qm sleeper $1");
    const QString copy = qmtest::newDir(QStringLiteral("bin")) + name;
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), copy));
    EXPECT_FALSE(processRunningTest(name));
    QProcess p;
    p.start(copy, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted(5000));
    EXPECT_TRUE(processRunningTest(name));
    // Case is ignored and a full path is accepted, but the name must match whole: "qm sleeper"
    // alone finds nothing.
    EXPECT_TRUE(processRunningTest(name.toUpper()));
    EXPECT_TRUE(processRunningTest(copy));
    EXPECT_FALSE(processRunningTest(QStringLiteral("qm sleeper")));
    p.kill();
    // This also reaps the child, which could otherwise linger in the process table as a zombie.
    p.waitForFinished(5000);
    EXPECT_FALSE(processRunningTest(name));
}

TEST(System, CpuFacts)
{
    // The count comes as text; toInt() gives 0 for anything unreadable, which the lower bound then
    // catches.
    const int count = cpuCount().toInt();
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 6);
    // In turn: repeated spaces shrink to one; a capitalised "Processor" line is preferred to
    // "Hardware"; a lower-case "processor" holding just an index is passed over for "Hardware"; an
    // empty model name gives an empty result.
    struct Case {
        const char *info, *name;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM)  i5-8250U CPU @ "
         "1.60GHz\n",
         "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"},
        {"Processor\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n", "ARMv7 Processor rev 4 (v7l)"},
        {"processor\t: 0\nHardware\t: BCM2835\n", "BCM2835"},
        {"processor\t: 0\nmodel name\t:\n", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpuNameFromInfo(QString::fromLatin1(c.info)), QString::fromLatin1(c.name));
}

TEST(Drives, FreeSpaceAndVolumeLabel)
{
    const QString dir = qmtest::newDir(QStringLiteral("disc ü"));
    const qint64 free = driveFreeSpace(dir);
    EXPECT_GT(free, 0);
    // A path that does not exist yet is asked through its nearest folder (other writers may change
    // the figure meanwhile).
    EXPECT_NEAR(double(driveFreeSpace(dir + QStringLiteral("not/yet/there.avi"))), double(free), 256e6);
    // An empty path means the current folder.
    EXPECT_NEAR(double(driveFreeSpace(QString())), double(driveFreeSpace(QDir::currentPath())), 256e6);

    QDir().mkpath(dir + QStringLiteral("content"));
    writeBytes(dir + QStringLiteral("content/a.txt"), 10);
    // Starts as a failure, so a code that was never set cannot pass for success.
    int rc = -1;
    const QString out = qmtest::runTool(QStringLiteral("genisoimage"),
                                        {QStringLiteral("-quiet"), QStringLiteral("-V"),
                                         QStringLiteral("HOLIDAY 2024"), QStringLiteral("-o"),
                                         dir + QStringLiteral("disc.iso"), dir + QStringLiteral("content")},
                                        &rc);
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_EQ(volumeLabel(dir + QStringLiteral("disc.iso")), QStringLiteral("HOLIDAY 2024"));
    // An ISO 9660 volume descriptor starts at byte 32768, far beyond this 10-byte file. Having no
    // label is reported as this fixed text, not as an empty string.
    EXPECT_EQ(volumeLabel(dir + QStringLiteral("content/a.txt")), QStringLiteral("No CD Present"));
    EXPECT_EQ(volumeLabel(dir + QStringLiteral("content")),
              QStringLiteral("No CD Present")); // not a mount point
    EXPECT_EQ(volumeLabel(QStringLiteral("/dev/sr99")), QStringLiteral("No CD Present"));
}
