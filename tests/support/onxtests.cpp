/*
 * Starts the running test program a second time with a changed environment and a filter for the
 * OnX tests, then judges that run by its exit code and by GoogleTest's summary line.
 */
#include "onxtests.h"

#include <QCoreApplication>
#include <QProcess>

namespace qmtest
{

::testing::AssertionResult runOnXTests(const QString &display, const QList<QPair<QString, QString>> &extra,
                                       int expectedPassed)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const auto &[name, value] : extra) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    QProcess child;
    child.setProcessEnvironment(env);
    // Both output streams go into one text, so a failure shows messages and test results together.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OnX.*")});
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        return ::testing::AssertionFailure() << "the OnX tests did not end within 4 minutes";
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    // The exit code is also 0 when the filter matches no test or tests are skipped, so the count
    // is checked too: 1 looks for "1 test", 3 for "3 tests".
    const QString passed =
        QStringLiteral("[  PASSED  ] %1 test%2").arg(expectedPassed).arg(expectedPassed == 1 ? "" : "s");
    if (child.exitCode() != 0 || !out.contains(passed))
        return ::testing::AssertionFailure() << "exit " << child.exitCode() << "\n" << out.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace qmtest
