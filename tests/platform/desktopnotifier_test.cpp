// Desktop notifications at the end of long runs, against a stand-in notification service on a
// private bus: what is sent, when, and that a desktop without the service costs nothing.
#include "core/runnotice.h"
#include "platform/desktopnotifier.h"

#include "notifyservice.h"
#include "testenv.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

TEST(RunNotice, OnlyLongRunsEndingUnseen)
{
    const struct {
        qint64 ms;
        bool hidden;
        bool notify;
    } cases[] = {{9000, true, false}, {10000, true, false}, {10001, true, true}, {60000, false, false}};
    for (const auto &c : cases)
        EXPECT_EQ(shouldNotify(c.ms, c.hidden), c.notify) << c.ms << " hidden " << c.hidden;
    EXPECT_EQ(runNotice(true, QStringLiteral("/v/Trip.avi")).summary, QStringLiteral("Done"));
    EXPECT_EQ(runNotice(false, QStringLiteral("/v/Trip.avi")).summary, QStringLiteral("Failed!"));
    EXPECT_EQ(runNotice(false, QStringLiteral("/v/Trip.avi")).body, QStringLiteral("/v/Trip.avi"));
}

TEST(DesktopNotifier, RunEndsReachTheNotificationService)
{
    qmtest::NotifyService desktop;
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    RunEndNotifier notifier;
    notifier.setBusAddress(desktop.address());
    notifier.setLimitMs(-1); // every run, however short

    // Seen windows and runs never started say nothing.
    EXPECT_FALSE(notifier.runEnded(true, true, QStringLiteral("/v/unstarted.avi")));
    notifier.runStarted();
    EXPECT_FALSE(notifier.runEnded(false, true, QStringLiteral("/v/seen.avi")));

    notifier.runStarted();
    EXPECT_TRUE(notifier.runEnded(true, true, QStringLiteral("/v/Party & Co <1>.avi")));
    notifier.runStarted();
    EXPECT_TRUE(notifier.runEnded(true, false, QStringLiteral("/v/Trip.mp4")));
    ASSERT_TRUE(qmtest::waitFor([&] { return desktop.received().size() == 2; }, 10s))
        << desktop.received().size();
    const qmtest::ReceivedNotice &done = desktop.received()[0];
    EXPECT_EQ(done.appName, QStringLiteral("Quillmoor"));
    EXPECT_EQ(done.icon, QStringLiteral("quillmoor"));
    EXPECT_EQ(done.summary, QStringLiteral("Done"));
    // The body may be read as markup: a name with "&" or "<" arrives escaped.
    EXPECT_EQ(done.body, QStringLiteral("/v/Party &amp; Co &lt;1&gt;.avi"));
    EXPECT_EQ(done.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quillmoor"));
    EXPECT_EQ(desktop.received()[1].summary, QStringLiteral("Failed!"));
    EXPECT_EQ(desktop.received()[1].body, QStringLiteral("/v/Trip.mp4"));
}

TEST(DesktopNotifier, NoBusNoNotificationAndNoWait)
{
    RunEndNotifier notifier;
    notifier.setBusAddress(QStringLiteral("unix:path=/nonexistent/quillmoor-test/bus"));
    notifier.setLimitMs(-1); // every run, however short
    notifier.runStarted();
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(notifier.runEnded(true, true, QStringLiteral("/v/Trip.avi")));
    EXPECT_LT(t.elapsed(), 2000);
}
