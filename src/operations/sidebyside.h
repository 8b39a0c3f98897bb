#pragma once
// Short blocking pieces of work (probe and check runs of a finished output, each its own process)
// run at the same time on at most a given number of threads, and waited for together. Each piece
// writes its own result: the caller reads them once runSideBySide has returned, in the order it
// chose, so what it makes of them does not depend on which piece ended first.
//
//   QList<Facts> each(clips.size());
//   std::vector<std::function<void()>> work;
//   for (qsizetype i = 0; i < clips.size(); ++i)
//       work.push_back([&each, &clips, i] { each[i] = probe(clips[i]); });
//   runSideBySide(work, usableCoreCount());
//
// Blocking: call it off the main thread. The pieces run on threads of their own (the calling
// thread takes one share), so each must be safe to run beside the others.

#include <functional>
#include <vector>

namespace qm
{

// Runs every piece once, at most limit (at least 1) at a time, and returns when all have ended.
// Pieces start in their order: one may wait for the end of a piece before it, never of one after.
void runSideBySide(const std::vector<std::function<void()>> &work, int limit);

} // namespace qm
