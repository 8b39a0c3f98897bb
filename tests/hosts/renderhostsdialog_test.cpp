// "Render Hosts..." Check against an sshd of the test's own: a new host key is shown with its
// fingerprint and stored only on "Trust Keys Shown", once for several accounts on the host.
#include "testenv.h"
#include "testsshd.h"
#include "window/renderhostsdialog.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(RenderHostsDialogKeys, ANewKeyIsShownAndStoredOnlyWhenTheUserTrustsIt)
{
    if (const QString why = qmtest::TestSshd::unavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    qmtest::TestSshd sshd;
    ASSERT_TRUE(sshd.start(qmtest::newDir("dialog-sshd"))) << sshd.error().toStdString();
    const QString data = qmtest::newDir("dialog-data");
    const QString known = data + QStringLiteral("known_hosts");
    // Two accounts on one host: the key is one.
    const QString line = sshd.hostLine(2);
    const QString other = QStringLiteral("nobody") + line.mid(line.indexOf(QLatin1Char('@')));
    qm::RenderHostsDialog dialog(line + QLatin1Char('\n') + other, sshd.clientKey(), known, data + "work/");
    const auto results = [&] { return dialog.resultsView()->toPlainText(); };

    dialog.checkButton()->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return dialog.trustButton()->isEnabled(); }, 60s))
        << results().toStdString();
    ASSERT_TRUE(qmtest::waitFor([&] { return results().contains(QLatin1String("Check done.")); }, 60s));
    EXPECT_EQ(results().count(sshd.fingerprint()), 1) << results().toStdString();
    EXPECT_TRUE(results().contains(QLatin1String("is not known yet"))) << results().toStdString();
    EXPECT_FALSE(QFile::exists(known));

    dialog.trustButton()->click();
    QFile file(known);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()), sshd.knownHostsLine());
    // The check runs again: the account with the key is in now.
    ASSERT_TRUE(qmtest::waitFor([&] { return results().contains(QLatin1String("Check done.")); }, 60s));
    EXPECT_TRUE(results().contains(line.section(' ', 0, 0) + QStringLiteral(": reachable")))
        << results().toStdString();
    EXPECT_FALSE(dialog.trustButton()->isEnabled());
}
