#pragma once
// A tool started through QProcess that does not outlive the program: it gets SIGTERM when the
// program ends in any way, a crash included. The signal comes when the thread that started the
// process ends, so start it from the main thread, or wait for it on the thread that started it.
//
// Only the join's clip check still uses it. New code starts its tools through the runner
// (runner/childlauncher.h outside the job table), where each child also gets a process group of
// its own.
//
//   QProcess probe;
//   endWithProgram(probe);
//   probe.start(program, args);

class QProcess;

namespace qm
{

void endWithProgram(QProcess &process);

} // namespace qm
