#pragma once
// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, a closed terminal) end the program as "Exit" does:
// the event loop quits, so the windows write their settings on the way out.

#include <functional>

namespace qm
{

// Catches the signals from now on; one that arrives before the event loop runs ends the loop as soon
// as it starts. Call first thing in main(). Main thread only.
void catchTerminationSignals();
// Gives the signals their default action again (a process that ends without an event loop).
void releaseTerminationSignals();
// Connects the caught signals to QCoreApplication::quit(). Call once the QApplication exists.
void quitOnTerminationSignals();
// The same, calling onSignal instead (which must end the event loop itself).
void onTerminationSignals(std::function<void()> onSignal);

} // namespace qm
