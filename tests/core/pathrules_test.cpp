// Path parts and `next free name`: outputs are numbered so that nothing existing is overwritten.
#include "core/pathrules.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace qm;

// The folder part keeps its closing slash and the name part begins right after it, so the two put
// together give the whole path back. The last folder's name is found with or without that slash.
TEST(PathRules, PartsOfAPath)
{
    const QString path = QStringLiteral("/home/ann/My \"Clips\" $x/Ünï/clip 1.avi");
    EXPECT_EQ(folderPart(path), QStringLiteral("/home/ann/My \"Clips\" $x/Ünï/"));
    EXPECT_EQ(namePart(path), QStringLiteral("clip 1.avi"));
    EXPECT_EQ(lastFolderName(folderPart(path)), QStringLiteral("Ünï"));
    EXPECT_EQ(lastFolderName(QStringLiteral("/a/b")), QStringLiteral("b"));
    EXPECT_EQ(folderPart(QStringLiteral("clip.avi")), QString());
    EXPECT_EQ(withTrailingSlash(QStringLiteral("/a b")), QStringLiteral("/a b/"));
    EXPECT_EQ(withTrailingSlash(QStringLiteral("/a b/")), QStringLiteral("/a b/"));
    EXPECT_EQ(shortPath(path, 100), path);
    // The limit only decides whether to shorten. The result here has 18 characters although the
    // limit is 10, because the last folder and the file name are kept whole.
    EXPECT_EQ(shortPath(path, 10), QStringLiteral("/../Ünï/clip 1.avi"));
}

TEST(PathRules, ExtensionIcons)
{
    // Case does not matter and only the last extension counts, so a.avi.txt gets 0, the same as
    // the unlisted webm.
    struct Case {
        const char *name;
        int icon;
    } cases[] = {{"a.MP4", 1},  {"a.mov", 1}, {"a.flv", 2}, {"a.mkv", 3}, {"a.rmvb", 4}, {"a.rm", 4},
                 {"a.mpeg", 5}, {"a.avi", 6}, {"a.Mp3", 7}, {"a.aac", 7}, {"a.webm", 0}, {"a.avi.txt", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(extensionIconIndex(QString::fromUtf8(c.name)), c.icon) << c.name;
}

TEST(PathRules, NextFreeNameTable)
{
    // The flags set the least number of digits: two by default, four or three when asked, and
    // three wins if both are set. Digits at the end of the base are dropped before counting, so a
    // taken clip07 first tries plain clip and then clip01.
    struct Case {
        const char *path;
        QStringList existing;
        bool three, four;
        const char *expected;
    } cases[] = {
        {"/out/clip.avi", {}, false, false, "/out/clip.avi"},
        {"/out/clip.avi", {"/out/clip.avi"}, false, false, "/out/clip01.avi"},
        {"/out/clip07.avi", {"/out/clip07.avi"}, false, false, "/out/clip.avi"},
        {"/out/clip07.avi", {"/out/clip07.avi", "/out/clip.avi"}, false, false, "/out/clip01.avi"},
        // any padding of a number counts as taken
        {"/out/clip.avi",
         {"/out/clip.avi", "/out/clip1.avi", "/out/clip002.avi"},
         false,
         false,
         "/out/clip03.avi"},
        {"/out/clip.avi", {"/out/clip.avi", "/out/clip0001.avi"}, false, false, "/out/clip02.avi"},
        {"/out/clip.mp4", {"/out/clip.mp4"}, false, true, "/out/clip0001.mp4"},
        {"/out/clip.mp4", {"/out/clip.mp4"}, true, false, "/out/clip001.mp4"},
        {"/out/clip.mp4", {"/out/clip.mp4"}, true, true, "/out/clip001.mp4"},
        {"/out/v.mpeg", {"/out/v.mpeg"}, false, false, "/out/v01.mpeg"},
        // 3-character extension stays part of the name, and is not written twice
        {"/out/a.ts", {"/out/a.ts"}, false, false, "/out/a.ts01"},
        // no base left: numbers only
        {"/out/123.avi", {"/out/123.avi"}, false, false, "/out/01.avi"},
        {"/My Clips $x/Ünï 2.mkv", {"/My Clips $x/Ünï 2.mkv"}, false, false, "/My Clips $x/Ünï .mkv"},
    };
    for (const Case &c : cases) {
        // The set matches exact paths only. For clip002 to block number 2, nextFreeName itself has
        // to ask about the other paddings.
        const QSet<QString> taken(c.existing.begin(), c.existing.end());
        EXPECT_EQ(nextFreeName(QString::fromUtf8(c.path), c.three, c.four,
                               [&](const QString &p) { return taken.contains(p); }),
                  QString::fromUtf8(c.expected))
            << c.path;
    }
    // With c.avi and c01 to c99 taken, the number grows to three digits: the width is a minimum,
    // not a cap.
    QSet<QString> many{QStringLiteral("/o/c.avi")};
    for (int i = 1; i <= 99; ++i)
        many << QStringLiteral("/o/c%1.avi").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(nextFreeName(QStringLiteral("/o/c.avi"), false, false,
                           [&](const QString &p) { return many.contains(p); }),
              QStringLiteral("/o/c100.avi"));
}

TEST(PathRules, NextFreeNameOnDiskNeverNamesSomethingThatExists)
{
    // File names are appended straight to dir, so it has to end in a slash.
    const QString dir = qmtest::newDir(QStringLiteral("My \"Clips\" $HOME Ünï"));
    const auto touch = [](const QString &p) {
        QFile f(p);
        // ASSERT_TRUE returns from the function around it, so this lambda must return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(dir + QStringLiteral("clip.avi"));
    QDir().mkdir(dir + QStringLiteral("clip01.avi"));                              // a folder of that name
    // The target is never created. QFile::exists follows links and answers false here, so the
    // default check must also look at the link itself.
    QFile::link(dir + QStringLiteral("gone"), dir + QStringLiteral("clip02.avi")); // a dangling link
    EXPECT_EQ(nextFreeName(dir + QStringLiteral("clip.avi")), dir + QStringLiteral("clip03.avi"));
    EXPECT_EQ(nextFreeName(dir + QStringLiteral("new.avi")), dir + QStringLiteral("new.avi"));
}
