#pragma once
// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, a closed terminal) end the program as "Exit" does:
// the event loop quits, so the windows write their settings on the way out.

namespace qm
{

// Installs the handlers. Call once, after the QApplication exists. Main thread only.
void quitOnTerminationSignals();

} // namespace qm
