#pragma once
// Waiting on the event loop for something to be done, without keeping a core busy: the loop sleeps
// between events, and done() is checked each time the events in hand have been handled (so a job's
// end is seen as it is handled, not at a tick) and every 20 ms besides, for what no event announces.
// (QCoreApplication::processEvents with a time limit never sleeps; a loop around it polls at full
// speed.)
//
//   runEventsUntil([&] { return !run.running(); }, 10000);

#include <functional>

namespace qm
{

// Main thread (or a thread with an event loop). Returns done(): true at once when it already holds,
// false when limitMs passed first (a negative limit waits as long as it takes).
bool runEventsUntil(const std::function<bool()> &done, int limitMs = -1);

} // namespace qm
