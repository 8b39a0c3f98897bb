// The single-instance lock and the log-on entry.
#include "platform/autostart.h"
#include "platform/singleinstance.h"

#include "testenv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qm;

// Checks that one lock holder exists per program name and that the log-on entry quotes its command
// correctly. The tests use real files under XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so both must be
// set and no log-on entry may exist beforehand. A lock object refused once can acquire the name
// after the holder releases it.
TEST(SingleInstance, OneHolderPerExecutableName)
{
    EXPECT_EQ(SingleInstanceLock::lockFilePath(QStringLiteral("quillmoor")),
              qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillmoor.lock"));
    SingleInstanceLock first, second, other;
    ASSERT_TRUE(first.acquire(QStringLiteral("quillmoor")));
    EXPECT_FALSE(second.acquire(QStringLiteral("quillmoor")));
    EXPECT_TRUE(second.heldElsewhere());
    EXPECT_FALSE(second.error().isEmpty());
    EXPECT_TRUE(other.acquire(QStringLiteral("quillmoor copy $1"))); // another name is another program
    first.release();
    EXPECT_TRUE(second.acquire(QStringLiteral("quillmoor")));
}

// Without a runtime folder the file name carries the user id, so two users' locks do not collide:
// uid 1000 gives quillmoor-1000.lock.
TEST(SingleInstance, TempFolderLockIsPerUser)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString path = SingleInstanceLock::lockFilePath(QStringLiteral("quillmoor"));
    // Restored before the check, so a failure cannot leave later tests without the variable.
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/quillmoor-%1.lock").arg(getuid()))) << path.toStdString();
}

TEST(Autostart, EntryStartsTheRealExecutable)
{
    // Expected values are the text as stored in the entry, where escaping applies twice: one
    // backslash becomes four, a quote gains two backslashes, and % is doubled. Non-ASCII letters
    // alone need no quotes.
    struct Case {
        const char *argument, *exec;
    } cases[] = {
        {"/usr/bin/quillmoor", "/usr/bin/quillmoor"},
        {"/opt/my apps/quillmoor", "\"/opt/my apps/quillmoor\""},
        {"/home/ann/\"q\" $HOME `x`/100%/quillmoor",
         "\"/home/ann/\\\\\"q\\\\\" \\\\$HOME \\\\`x\\\\`/100%%/quillmoor\""},
        {"/home/ann/Ünï/quillmoor", "/home/ann/Ünï/quillmoor"},
        {"/a\\b/quillmoor", "\"/a\\\\\\\\b/quillmoor\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktopExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.exec))
            << c.argument;

    EXPECT_EQ(autostartEntryPath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/quillmoor.desktop"));
    EXPECT_FALSE(autostartEntryExists());
    // Removing an absent entry counts as success.
    EXPECT_TRUE(removeAutostartEntry());
    ASSERT_TRUE(writeAutostartEntry(QStringLiteral("/opt/my apps/quillmoor"),
                                    QStringLiteral("/opt/my apps/icons/q.png")));
    EXPECT_TRUE(autostartEntryExists());
    QFile f(autostartEntryPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The surrounding newlines make this match a whole line.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/my apps/quillmoor\"\n")));
    // Unlike Exec, the icon path stays unquoted despite its space.
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=/opt/my apps/icons/q.png\n")));
    EXPECT_TRUE(removeAutostartEntry());
    EXPECT_FALSE(autostartEntryExists());
}
