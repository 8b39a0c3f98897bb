// Pieces of work run side by side: every one once, never more at once than asked, in their order.
#include "operations/sidebyside.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace
{

// Counts the pieces running at once; each piece holds on until `wanted` of them run together or
// every piece has started (or a generous limit passes), so the peak shows whether the limit was
// kept.
struct SideBySideMeter {
    explicit SideBySideMeter(int pieces) : total(pieces) {}
    std::mutex m;
    std::condition_variable changed;
    int total = 0, started = 0, now = 0, peak = 0;

    void hold(int wanted)
    {
        std::unique_lock lock(m);
        ++started;
        peak = std::max(peak, ++now);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return now >= wanted || started == total; });
        --now;
    }
};

} // namespace

TEST(SideBySide, EveryPieceRunsOnceAndNoMoreRunAtOnceThanTheLimit)
{
    struct Case {
        int pieces, limit, peak;
    };
    for (const Case c : {Case{7, 3, 3}, Case{2, 8, 2}, Case{5, 1, 1}, Case{4, 0, 1}, Case{0, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.pieces << " pieces, limit " << c.limit);
        SideBySideMeter meter(c.pieces);
        std::vector<std::atomic<int>> runs(size_t(c.pieces));
        std::vector<std::function<void()>> work;
        for (int i = 0; i < c.pieces; ++i)
            work.push_back([&, i] {
                ++runs[size_t(i)];
                meter.hold(std::min(c.pieces, std::max(1, c.limit)));
            });
        qm::runSideBySide(work, c.limit);
        for (int i = 0; i < c.pieces; ++i)
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "piece " << i;
        EXPECT_EQ(meter.peak, c.peak);
    }
}

TEST(SideBySide, APieceMayWaitForAnEarlierOneWhateverTheLimit)
{
    // The output check's last-second decode waits for the output's count, which comes before it.
    for (const int limit : {1, 2, 5}) {
        SCOPED_TRACE(limit);
        std::promise<int> counted;
        std::shared_future<int> count = counted.get_future().share();
        int seen = -1;
        std::vector<std::function<void()>> work{[&] { counted.set_value(42); },
                                                [&seen, count] { seen = count.get(); }, [] {}, [] {}};
        QElapsedTimer clock;
        clock.start();
        qm::runSideBySide(work, limit);
        EXPECT_EQ(seen, 42);
        EXPECT_LT(clock.elapsed(), 10000);
    }
}
