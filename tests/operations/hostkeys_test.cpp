// The render hosts' known-hosts file on disk: a key is added beside lines that are not understood,
// and a file that cannot be read is never written over.
#include "operations/hostkeys.h"
#include "testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace
{
const qm::hosts::HostKey kHostKeysKey{
    QStringLiteral("ssh-ed25519"),
    QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAIGrRSZvS8omhNBkIJq/HozEuqS9G0f5LR/Ekefa4Q/am")};
}

TEST(HostKeysFile, AKeyIsAddedBesideGarbageAndAnUnreadableFileIsLeftAlone)
{
    const QString dir = qmtest::newDir("known-hosts");
    const QString path = dir + QStringLiteral("known_hosts");
    const QByteArray garbage = QByteArrayLiteral("\x00\xff garbage \x01\n|1|broken|\nlab ssh-rsa AAAA\n");
    ASSERT_EQ(garbage.size(), 41);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    QString why;
    ASSERT_TRUE(qm::trustHostKeys(path, QStringLiteral("127.0.0.1"), 2222, {kHostKeysKey}, &why))
        << why.toStdString();
    const qm::KnownHostsText back = qm::readKnownHostsFile(path);
    EXPECT_TRUE(back.error.isEmpty());
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().startsWith(garbage));
    EXPECT_EQ(qm::hosts::knownKeysFor(back.text, QStringLiteral("127.0.0.1"), 2222),
              QList<qm::hosts::HostKey>{kHostKeysKey});
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // Something at the path that cannot be read as a file (a folder): nothing is written.
    const QString folder = dir + QStringLiteral("not_a_file");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    EXPECT_FALSE(qm::trustHostKeys(folder, QStringLiteral("127.0.0.1"), 2222, {kHostKeysKey}, &why));
    EXPECT_TRUE(why.contains(QLatin1String("cannot read"))) << why.toStdString();
    EXPECT_TRUE(QDir(folder + QStringLiteral("/inside")).exists());
}
