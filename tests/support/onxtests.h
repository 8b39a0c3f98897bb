#pragma once
// The OnX tests of a test program run in a second run of that program, on an X server of the
// caller's: the caller starts the server, this runs the program again with only the OnX tests and
// says whether all of the expected number passed (with the program's output when not).
//
//   qmtest::Xvfb x(1366, 768);
//   EXPECT_TRUE(qmtest::runOnXTests(x.display(), {{"QM_FIT_SCREEN", "1366x768"}}, 1));

#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace qmtest
{

// extra: variables set (a value) or removed (an empty value) for the run, beside DISPLAY and
// QT_QPA_PLATFORM=xcb.
::testing::AssertionResult runOnXTests(const QString &display, const QList<QPair<QString, QString>> &extra,
                                       int expectedPassed);

} // namespace qmtest
