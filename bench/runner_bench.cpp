// How long a job's end takes to reach its completion handler: short tools run one after another
// through the job table (reader and waiter threads, the queued hand-over to the main thread) and,
// side by side, started and reaped plainly with posix_spawn and waitpid. Prints the extra time per
// job (goal: under 50 ms; the 90th percentile is the figure, as single runs on a busy machine
// wait for the processor). Then the time from a job's end to the next step of a monitor watching
// it (its period 100 ms, as ThreadConvertALLMon's): a run's next step waits for that step (goal:
// under 20 ms at the 90th percentile, not half a period).
//
//   build/bench/bench_runner_bench [jobs]
#include "figure.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

using namespace qm;

namespace
{

const char *const kTool = "/bin/echo";

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double plainRun()
{
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    char name[] = "echo", arg[] = "done";
    char *argv[] = {name, arg, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    if (::posix_spawn(&pid, kTool, &actions, nullptr, argv, environ) == 0)
        ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return double(t.nsecsElapsed()) / 1e6;
}

double jobRun(JobTable &jobs)
{
    QEventLoop loop;
    bool done = false;
    JobHandlers h;
    h.onComplete = [&](const JobEnd &) {
        done = true;
        loop.quit();
    };
    QElapsedTimer t;
    t.start();
    if (!jobs.startJob(jobname::ShortClip, Command(QString::fromLatin1(kTool)).arg(QStringLiteral("done")),
                       h))
        return -1;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return double(t.nsecsElapsed()) / 1e6;
}

// From a job's completion handler to the next step of the monitor watching it, in ms.
double monitorSeesEnd(JobTable &jobs, Monitors &monitors)
{
    QEventLoop loop;
    QElapsedTimer sinceEnd;
    double seen = -1;
    monitors.define(monitor::ThreadConvertALLMon, [&] {
        if (sinceEnd.isValid() && seen < 0) {
            seen = double(sinceEnd.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    monitors.start(monitor::ThreadConvertALLMon);
    JobHandlers h;
    h.onComplete = [&](const JobEnd &) { sinceEnd.start(); };
    if (!jobs.startJob(jobname::coreCmd(1), Command(QString::fromLatin1(kTool)).arg(QStringLiteral("done")), h))
        return -1;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    monitors.stop(monitor::ThreadConvertALLMon);
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    JobTable jobs;
    std::vector<double> plain, job;
    for (int i = 0; i < count; ++i) {
        plain.push_back(plainRun());
        job.push_back(jobRun(jobs));
    }
    // Each job against the plain run beside it, so a busy moment weighs both alike.
    std::vector<double> extra;
    for (size_t i = 0; i < job.size(); ++i)
        extra.push_back(job[i] - plain[i]);
    std::sort(extra.begin(), extra.end());
    const double p90 = extra[extra.size() * 9 / 10];
    std::printf("%d jobs of %s: plain spawn and wait median %.2f ms; through the job table median %.2f ms; "
                "extra per job: median %.2f ms, 90th percentile %.2f ms, longest %.2f ms\n",
                count, kTool, median(plain), median(job), median(extra), p90, extra.back());
    qmbench::figure("B8 a job's end to its completion handler, 90th percentile extra", p90, 50, " ms");

    Monitors monitors;
    jobs.setMonitors(&monitors);
    std::vector<double> seen;
    for (int i = 0; i < std::min(count, 50); ++i)
        seen.push_back(monitorSeesEnd(jobs, monitors));
    std::sort(seen.begin(), seen.end());
    std::printf("a job's end to its monitor's next step: median %.2f ms, longest %.2f ms\n", median(seen), seen.back());
    qmbench::figure("A job's end to the step of the monitor watching it, 90th percentile", seen[seen.size() * 9 / 10],
                    20, " ms");
    return 0;
}
