#include "core/timeleft.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm;

namespace
{

// One report: fraction done at a time in milliseconds.
struct Report {
    double fraction;
    qint64 ms;
};

struct TimeLeftCase {
    const char *name;
    std::vector<Report> reports;
    std::optional<qint64> expected; // seconds left after the last report
    qint64 slack = 0;               // the figure may be off by this much
};

// Reports every 250 ms of a job that runs at a steady speed: fraction per second, from startMs.
std::vector<Report> steady(double perSecond, qint64 startMs, qint64 untilMs, double startFraction = 0)
{
    std::vector<Report> out;
    for (qint64 t = startMs; t <= untilMs; t += 250)
        out.push_back({startFraction + perSecond * double(t - startMs) / 1000.0, t});
    return out;
}

std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(TimeLeft, Table)
{
    const TimeLeftCase cases[] = {
        // The command line's own case: 31 % after about 5.2 s, 11.6 s really left.
        {"steady encode", steady(0.06, 0, 5250), 12, 1},
        {"a slow tool start does not count", std::vector<Report>{{0.0, 0}} + steady(0.1, 4000, 8000, 0.01), 6,
         1},
        {"nothing before three seconds", steady(0.2, 0, 2750), std::nullopt},
        {"nothing before two percent", steady(0.004, 0, 4000), std::nullopt},
        {"whole work: nothing left", steady(0.2, 0, 4000) + std::vector<Report>{{1.0, 4250}}, 0},
        {"a fraction past the end counts as whole", {{0.5, 0}, {1.7, 100}}, 0},
        {"a step back starts again", steady(0.1, 0, 5000) + std::vector<Report>{{0.1, 5250}}, std::nullopt},
        {"a clock that goes back starts again", steady(0.1, 0, 5000) + std::vector<Report>{{0.6, 100}},
         std::nullopt},
        // Twice as fast from 10 s on: 15 s later the figure follows the new speed (0.8 done, 5 s
        // left; the average since the start would say 6.25 s).
        {"speed change is followed", steady(0.02, 0, 10000) + steady(0.04, 10250, 25000, 0.205), 5, 1},
        {"no report at all", {}, std::nullopt},
    };
    for (const TimeLeftCase &c : cases) {
        TimeLeft left;
        for (const Report &r : c.reports)
            left.update(r.fraction, r.ms);
        const std::optional<qint64> got = left.secondsLeft();
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(double(*got), double(*c.expected), double(c.slack)) << c.name << " got " << *got;
        }
    }
}

// A stall: the figure grows while nothing moves, and a one-second hiccup does not double it.
TEST(TimeLeft, StallRaisesTheFigureSmoothly)
{
    TimeLeft left;
    for (const Report &r : steady(0.05, 0, 6000))
        left.update(r.fraction, r.ms);
    const qint64 before = left.secondsLeft().value();
    EXPECT_NEAR(double(before), 14, 1);
    left.update(0.30, 7000); // one second with no progress
    const qint64 hiccup = left.secondsLeft().value();
    EXPECT_GT(hiccup, before);
    EXPECT_LT(hiccup, before * 2);
    for (qint64 t = 8000; t <= 30000; t += 1000)
        left.update(0.30, t);
    EXPECT_GT(left.secondsLeft().value(), 4 * before);
}

TEST(TimeLeft, Text)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "almost done"},           {-3, "almost done"},
        {1, "about 0:01 left"},       {28, "about 0:28 left"},
        {600, "about 10:00 left"},    {3599, "about 59:59 left"},
        {3600, "about 1:00:00 left"}, {90061, "about 25:01:01 left"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(timeLeftText(seconds), QString::fromLatin1(text)) << seconds;
}
