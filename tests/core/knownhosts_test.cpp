// The render hosts' known-hosts file: fingerprints as ssh-keygen -lf prints them, plain and hashed
// names, lines that are not understood, and a key written once and replacing a changed one.
#include "core/knownhosts.h"

#include <gtest/gtest.h>

using namespace qm::hosts;

namespace
{
// Two keys made with ssh-keygen -t ed25519; their fingerprints as ssh-keygen -lf printed them.
const HostKey kFirst{QStringLiteral("ssh-ed25519"),
                     QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAIGrRSZvS8omhNBkIJq/HozEuqS9G0f5LR/Ekefa4Q/am")};
const HostKey kSecond{QStringLiteral("ssh-ed25519"),
                      QStringLiteral("AAAAC3NzaC1lZDI1NTE5AAAAIARLMHV3Df8z/zjLgQqsrjOzAfrXJ6PT44zIqHuuUHJ6")};
} // namespace

TEST(KnownHosts, FingerprintsAreThoseOfSshKeygen)
{
    EXPECT_EQ(kFirst.fingerprint(), QStringLiteral("SHA256:7AD/n+mTrBaSzwdZ62dZgs2T1ZRIkXrzd/3gLyY+Y5M"));
    EXPECT_EQ(kSecond.fingerprint(), QStringLiteral("SHA256:Ft1UnzfIY2UIRLnWl8yGAqrBqP8UicQ186StK7SAvoc"));
    EXPECT_EQ(kFirst.shown(),
              QStringLiteral("ED25519 key SHA256:7AD/n+mTrBaSzwdZ62dZgs2T1ZRIkXrzd/3gLyY+Y5M"));
    EXPECT_EQ(knownHostsName(QStringLiteral("desk"), 22), QStringLiteral("desk"));
    EXPECT_EQ(knownHostsName(QStringLiteral("127.0.0.1"), 2222), QStringLiteral("[127.0.0.1]:2222"));
}

TEST(KnownHosts, KeysAreFoundByPlainAndHashedNamesAndGarbageIsSkipped)
{
    const QString file = QStringLiteral(
        "garbage that is no key line\n"
        "[desk]:2222 ssh-ed25519 !!!not-base64!!!\n"
        "\x01\x02 binary\n"
        "# a comment\n"
        // ssh-keygen -H of "[desk]:2222 <first key>"
        "|1|nQAMD0hhV4WAu/i/kNJbD661ZLQ=|kKvEkZ47n0WNkJtgqC+klIGfosg= ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIGrRSZvS8omhNBkIJq/HozEuqS9G0f5LR/Ekefa4Q/am\n"
        "@revoked [lab]:2200 ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAIARLMHV3Df8z/zjLgQqsrjOzAfrXJ6PT44zIqHuuUHJ6\n"
        "lab,10.0.0.9 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIARLMHV3Df8z/zjLgQqsrjOzAfrXJ6PT44zIqHuuUHJ6\n");
    EXPECT_EQ(knownKeysFor(file, QStringLiteral("desk"), 2222), QList<HostKey>{kFirst});
    EXPECT_TRUE(knownKeysFor(file, QStringLiteral("desk"), 22).isEmpty());
    EXPECT_TRUE(knownKeysFor(file, QStringLiteral("lab"), 2200).isEmpty()); // revoked only
    EXPECT_EQ(knownKeysFor(file, QStringLiteral("10.0.0.9"), 22), QList<HostKey>{kSecond});

    struct Case {
        QList<HostKey> known, offered;
        KeyState state;
    };
    for (const Case &c :
         {Case{{}, {kFirst}, KeyState::Unknown}, Case{{kFirst}, {kSecond, kFirst}, KeyState::Known},
          Case{{kFirst}, {kSecond}, KeyState::Changed}})
        EXPECT_EQ(keyState(c.known, c.offered), c.state);
}

TEST(KnownHosts, TrustingWritesAKeyOnceAndReplacesAChangedOne)
{
    const QString others =
        QStringLiteral("garbage stays\nlab ssh-ed25519 ") + kSecond.data + QLatin1Char('\n');
    // Two accounts on one host, checked together: one line.
    QString text = withHostKeys(others, QStringLiteral("127.0.0.1"), 2222, {kFirst, kFirst});
    text = withHostKeys(text, QStringLiteral("127.0.0.1"), 2222, {kFirst});
    EXPECT_EQ(text,
              others + QStringLiteral("[127.0.0.1]:2222 ssh-ed25519 ") + kFirst.data + QLatin1Char('\n'));
    // A changed key the user accepted takes the old one's place; the other hosts' lines stay.
    const QString changed = withHostKeys(text, QStringLiteral("127.0.0.1"), 2222, {kSecond});
    EXPECT_EQ(knownKeysFor(changed, QStringLiteral("127.0.0.1"), 2222), QList<HostKey>{kSecond});
    EXPECT_TRUE(changed.startsWith(others));
    // ssh-keyscan's lines read the same way.
    EXPECT_EQ(
        readKeyScan(QStringLiteral("# 127.0.0.1:2222 SSH-2.0-OpenSSH_9.2p1\n[127.0.0.1]:2222 ssh-ed25519 ") +
                        kFirst.data + QLatin1Char('\n'),
                    QStringLiteral("127.0.0.1"), 2222),
        QList<HostKey>{kFirst});
}
