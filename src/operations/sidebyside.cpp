/*
 * Worker threads draw the next index from one shared counter until the list is used up.
 */
#include "operations/sidebyside.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace qm
{

void runSideBySide(const std::vector<std::function<void()>> &work, int limit)
{
    std::atomic<size_t> next{0};
    const auto share = [&work, &next] {
        for (size_t i = next++; i < work.size(); i = next++)
            work[i]();
    };
    const size_t threads = std::min(work.size(), size_t(std::max(1, limit)));
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread works too; a limit of 1 starts no helper.
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(share);
    share();
    for (std::thread &t : helpers)
        t.join();
}

} // namespace qm
