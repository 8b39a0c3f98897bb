// The settings store: values survive a round trip through the files, missing and damaged files give
// the defaults without losing what can still be read, and writes never clobber other values.
#include "platform/settingsstore.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// Exercises a registry-like store that keeps each hive in its own text file under the user's
// configuration folder. Tests write through one key object and usually read through a newly opened
// one, so the values have to pass through the file. Others plant damaged or unreachable files
// directly and check what is still readable, what is kept aside and what is refused. All of them
// depend on the fixture pointing the configuration folder at a fresh directory before the first
// store call.
const QString kKey = QString::fromLatin1(kQuillmoorKey);

// The environment variable belongs to the whole process, so it is saved before each test and put
// back after it. Without this the tests would work on the real settings of whoever runs them.
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
        m_config = qmtest::newDir(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
    }
    // A variable that was not set before comes back as empty, which the XDG rules treat the same
    // way.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig.toLocal8Bit()); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so comparing with known content also proves
    // that the file exists.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_config;
    QString m_oldConfig;
};

TEST_F(SettingsStoreTest, ValuesSurviveARoundTripInTheirOwnHive)
{
    EXPECT_EQ(hiveFilePath(Hive::CurrentUser), m_config + QStringLiteral("quillmoor/current-user.ini"));
    EXPECT_EQ(hiveFilePath(Hive::LocalMachine), m_config + QStringLiteral("quillmoor/local-machine.ini"));

    // Each text strains the file format in its own way: an empty value, quotes and backslashes
    // that need escaping, letters beyond ASCII, line breaks inside a format made of lines, and
    // blanks at both ends.
    const QStringList texts = {QString(),
                               QStringLiteral("/home/ann/My \"Clips\" $HOME; `x`/"),
                               QStringLiteral("C:\\Windows\\system32\\"),
                               QStringLiteral("Ünïcødé 動画/"),
                               QStringLiteral("two\nlines\tand\r tab"),
                               QStringLiteral("  blanks kept  ")};
    {
        // The block ends this key's life before the values are read, so the reading key below
        // starts from the file.
        RegistryKey key;
        ASSERT_TRUE(key.open(Hive::LocalMachine, kKey, RegistryKey::Access::Full, true));
        for (int i = 0; i < texts.size(); ++i)
            ASSERT_TRUE(key.writeText(QStringLiteral("Text%1").arg(i), texts[i]));
        ASSERT_TRUE(key.writeInteger(QStringLiteral("Negative"), -1));
        // The largest 32-bit signed number; together with -1 it shows that range and sign are
        // kept.
        ASSERT_TRUE(key.writeInteger(QStringLiteral("Big"), 2147483647));
        ASSERT_TRUE(key.writeFlag(QStringLiteral("ConvertOpt"), true));
        ASSERT_TRUE(key.writeFlag(QStringLiteral("RunConvert"), false));
    }
    RegistryKey key;
    // Key paths ignore case and a trailing backslash, so this opens the key written above.
    ASSERT_TRUE(key.open(Hive::LocalMachine, QStringLiteral("software\\PLUMEX\\quillmoor\\")));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(key.readText(QStringLiteral("Text%1").arg(i)), texts[i]) << i;
    EXPECT_EQ(key.readInteger(QStringLiteral("negative")), -1);
    EXPECT_EQ(key.readInteger(QStringLiteral("Big")), 2147483647);
    EXPECT_TRUE(key.readFlag(QStringLiteral("ConvertOpt")));
    EXPECT_TRUE(key.valueExists(QStringLiteral("RunConvert")));
    // The fallback is true, so false can only come from the stored value.
    EXPECT_FALSE(key.readFlag(QStringLiteral("RunConvert"), true));
    // The other hive is another file.
    EXPECT_FALSE(keyExists(Hive::CurrentUser, kKey));
    // A parent counts as existing when only a key below it was created.
    EXPECT_TRUE(keyExists(Hive::LocalMachine, QStringLiteral("SOFTWARE\\plumex")));
}

TEST_F(SettingsStoreTest, MissingFileKeyOrValueGivesTheFallbacks)
{
    RegistryKey key;
    EXPECT_FALSE(key.open(Hive::CurrentUser, kKey));
    // Write access alone does not create a key; the last argument has to ask for it.
    EXPECT_FALSE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, false));
    EXPECT_FALSE(key.valueExists(QStringLiteral("RunConvert")));
    // A key that failed to open can still be read and answers with the fallback.
    EXPECT_EQ(key.readInteger(QStringLiteral("FormTop"), 7), 7);
    EXPECT_FALSE(key.writeFlag(QStringLiteral("RunConvert"), true)); // not open
    // None of the failed attempts above may leave a file behind.
    EXPECT_FALSE(QFile::exists(hiveFilePath(Hive::CurrentUser)));

    ASSERT_TRUE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    // The key exists as soon as it is created, before it has a value.
    EXPECT_TRUE(keyExists(Hive::CurrentUser, kKey));
    EXPECT_EQ(key.readText(QStringLiteral("ConvertFolder"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // A read-only key refuses writes.
    RegistryKey reader;
    // Without an access argument a key opens for reading only.
    ASSERT_TRUE(reader.open(Hive::CurrentUser, kKey));
    EXPECT_FALSE(reader.writeInteger(QStringLiteral("Tab"), 1));
}

TEST_F(SettingsStoreTest, WrongTypeDeleteAndCaseInsensitiveNames)
{
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    ASSERT_TRUE(key.writeText(QStringLiteral("RunAtStart"), QStringLiteral("1")));
    // The text "1" is not converted to a number: a value of another type counts as missing and
    // gives the fallback, here 5.
    EXPECT_EQ(key.readInteger(QStringLiteral("RUNATSTART"), 5), 5);
    EXPECT_FALSE(key.readFlag(QStringLiteral("runatstart"), false));
    ASSERT_TRUE(key.writeInteger(QStringLiteral("runatstart"), 1)); // replaces, one value only
    EXPECT_EQ(key.valueNames().size(), 1);
    // The integer took the place of the text, so reading it as text now gives the fallback.
    EXPECT_EQ(key.readText(QStringLiteral("RunAtStart"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(key.deleteValue(QStringLiteral("RUNatStart")));
    // Deleting a value that is not there counts as success.
    EXPECT_TRUE(key.deleteValue(QStringLiteral("NeverWritten")));
    RegistryKey again;
    ASSERT_TRUE(again.open(Hive::CurrentUser, kKey));
    EXPECT_FALSE(again.valueExists(QStringLiteral("RunAtStart")));
}

TEST_F(SettingsStoreTest, WritesKeepValuesOthersWroteMeanwhile)
{
    // All three are open before anything is written, so each write meets a file that has changed
    // since its key was opened. Writing back an old view would lose the others' values.
    RegistryKey launcher, recorder, dvd;
    ASSERT_TRUE(launcher.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    ASSERT_TRUE(recorder.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    ASSERT_TRUE(
        dvd.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorDvdKey), RegistryKey::Access::Full, true));
    ASSERT_TRUE(recorder.writeInteger(QStringLiteral("FrameRate"), 15));
    ASSERT_TRUE(dvd.writeText(QStringLiteral("LastDir"), QStringLiteral("/media/dvd/")));
    ASSERT_TRUE(launcher.writeFlag(QStringLiteral("RunConvert"), true)); // opened before the others wrote

    RegistryKey check;
    ASSERT_TRUE(check.open(Hive::CurrentUser, kKey));
    EXPECT_EQ(check.readInteger(QStringLiteral("FrameRate")), 15);
    EXPECT_TRUE(check.readFlag(QStringLiteral("RunConvert")));
    // Opening again moves the same object to another key of the hive.
    ASSERT_TRUE(check.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorDvdKey)));
    EXPECT_EQ(check.readText(QStringLiteral("LastDir")), QStringLiteral("/media/dvd/"));
    // No temporary file is left beside the hive.
    EXPECT_EQ(QDir(m_config + QStringLiteral("quillmoor")).entryList(QDir::Files),
              QStringList{QStringLiteral("current-user.ini")});
}

TEST_F(SettingsStoreTest, CorruptFileKeepsWhatCanBeReadAndTheOriginal)
{
    const QString path = hiveFilePath(Hive::LocalMachine);
    // The explicit length keeps the leading NUL byte. Below the garbage come two good values, one
    // without its closing quote, one with letters that are not hex digits, and a last line with
    // seven digits and no line break.
    const QByteArray damaged =
        QByteArray("\x00\xff\xfe", 3) + QByteArray(" garbage\n[SOFTWARE\\plumex\\Quillmoor]\n"
                                                   "\"VideoQual\"=dword:00000005\n"
                                                   "\"ConvertFolder\"=\"/clips/ok/\"\n"
                                                   "\"Broken\"=\"no closing quote\n"
                                                   "\"Tab\"=dword:zz\n"
                                                   "\"SizeFavor\"=dword:0000000");
    writeFile(path, damaged);

    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::LocalMachine, kKey, RegistryKey::Access::Full));
    EXPECT_EQ(key.readInteger(QStringLiteral("VideoQual")), 5);
    EXPECT_EQ(key.readText(QStringLiteral("ConvertFolder")), QStringLiteral("/clips/ok/"));
    EXPECT_FALSE(key.valueExists(QStringLiteral("Broken")));
    EXPECT_FALSE(key.valueExists(QStringLiteral("Tab")));
    // The short number still reads as 0; the fallback of 9 would mean that it had been dropped.
    EXPECT_EQ(key.readInteger(QStringLiteral("SizeFavor"), 9), 0);

    ASSERT_TRUE(key.writeInteger(QStringLiteral("Tab"), 2));
    // Rewriting the file drops the lines that could not be read, so the original is first kept
    // byte for byte beside it.
    EXPECT_EQ(readFile(path + QStringLiteral(".corrupt")), damaged);
    RegistryKey again;
    ASSERT_TRUE(again.open(Hive::LocalMachine, kKey));
    // Values rescued from the damaged file must also survive the rewrite.
    EXPECT_EQ(again.readInteger(QStringLiteral("VideoQual")), 5);
    EXPECT_EQ(again.readText(QStringLiteral("ConvertFolder")), QStringLiteral("/clips/ok/"));
    EXPECT_EQ(again.readInteger(QStringLiteral("Tab")), 2);
}

// Found by fuzzing: a value line with a NUL inside its quotes was read, written back as it was, and
// made the rewritten file count as damaged again, so the next write replaced the kept original.
TEST_F(SettingsStoreTest, ADamagedOriginalStaysKeptOverLaterWrites)
{
    const QString path = hiveFilePath(Hive::CurrentUser);
    static const char raw[] = "[SOFTWARE\\plumex\\Quillmoor]\n\"RunConvert\"=dword:00000001\n"
                              "\"Na\0me\"=\"x\"\n\"Fol\"=\"a\0b\"\n[Other\0Key]\n\"Lost\"=dword:1\n";
    // sizeof counts the NUL bytes inside the text, where a string length would stop at the first;
    // the 1 taken off is the closing terminator.
    const QByteArray damaged(raw, sizeof(raw) - 1);
    writeFile(path, damaged);

    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full));
    // The NUL spoils the name of one value and the text of another, so both are dropped and one
    // value remains.
    EXPECT_EQ(key.valueNames(), QStringList{QStringLiteral("RunConvert")});
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Second"), 2));
    // The second write is the one that matters: if the rewritten file still counted as damaged, it
    // would now replace the kept original.
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Third"), 3));
    EXPECT_EQ(readFile(path + QStringLiteral(".corrupt")), damaged);
    EXPECT_FALSE(readFile(path).contains('\0'));
    // A text that could not be read back is refused, not stored.
    EXPECT_FALSE(key.writeText(QStringLiteral("Folder"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")));

    RegistryKey again;
    ASSERT_TRUE(again.open(Hive::CurrentUser, kKey));
    EXPECT_EQ(again.valueNames(),
              (QStringList{QStringLiteral("RunConvert"), QStringLiteral("Second"), QStringLiteral("Third")}));
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverOverwritten)
{
    // A folder where the file should be cannot be read, even by root.
    const QString path = hiveFilePath(Hive::CurrentUser);
    ASSERT_TRUE(QDir().mkpath(path));
    RegistryKey key;
    EXPECT_FALSE(key.open(Hive::CurrentUser, kKey));
    // Being allowed to create a key must not turn an unreadable file into a new empty one.
    EXPECT_FALSE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    EXPECT_FALSE(createKey(Hive::CurrentUser, kKey));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(SettingsStoreTest, UnwritableFolderMakesWritesFailAndKeepsTheFile)
{
    const QString path = hiveFilePath(Hive::LocalMachine);
    const QByteArray original("[SOFTWARE\\plumex\\Quillmoor]\n\"VideoQual\"=dword:00000002\n");
    writeFile(path, original);
    RegistryKey key;
    // The key is opened while the folder is still in place, so the failure below comes from the
    // write and not from opening.
    ASSERT_TRUE(key.open(Hive::LocalMachine, kKey, RegistryKey::Access::Full));
    // Swap the folder for a plain file: nothing can be created there any more.
    const QString folder = m_config + QStringLiteral("quillmoor");
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    writeFile(m_config + QStringLiteral("quillmoor"), "not a folder");
    // The call reports the failure although the new value stays in memory, so callers must not
    // take a later read as proof that it was saved.
    EXPECT_FALSE(key.writeInteger(QStringLiteral("VideoQual"), 4));
    EXPECT_EQ(key.readInteger(QStringLiteral("VideoQual")), 4); // this session still sees it
    // The plain file has to go first, or the real folder could not get its name back.
    QFile::remove(folder);
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    // On disk the value is still 2: the failed write of 4 changed nothing.
    EXPECT_EQ(readFile(path), original);
}

} // namespace
