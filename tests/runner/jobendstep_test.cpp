// A job's end reaches the monitors that watch it when the child exits, not at their next tick.
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

TEST(JobEndStep, WatchingMonitorsStepWhenTheJobEndsOthersKeepTheirPace)
{
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    // Periods far longer than the test: a second step can only come from the job's end.
    int watcherSteps = 0, meterSteps = 0;
    monitors.define(monitor::ThreadAudioExtractMon, [&] { ++watcherSteps; }, 600000);
    monitors.define(monitor::ThreadCpuUsage, [&] { ++meterSteps; }, 600000);
    monitors.start(monitor::ThreadAudioExtractMon);
    monitors.start(monitor::ThreadCpuUsage);
    ASSERT_TRUE(qmtest::waitFor([&] { return watcherSteps == 1 && meterSteps == 1; }, 10s));

    const QString dir = qmtest::newDir("jobendstep");
    const QString tool = qmtest::writeScript(dir, QStringLiteral("short"), "exit 0\n");
    bool ended = false;
    int stepsAtEnd = -1;
    JobHandlers h;
    h.onComplete = [&](const JobEnd &) {
        ended = true;
        stepsAtEnd = watcherSteps;
    };
    ASSERT_TRUE(jobs.startJob(jobname::AudioExtract, Command(tool), h));
    ASSERT_TRUE(qmtest::waitFor([&] { return ended && watcherSteps == 2; }, 30s));
    EXPECT_EQ(stepsAtEnd, 1); // the step follows the completion handler
    EXPECT_EQ(meterSteps, 1);
    EXPECT_TRUE(monitors.isRunning(monitor::ThreadAudioExtractMon));
}
