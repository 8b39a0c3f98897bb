#include "platform/endwithprogram.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace qm
{

void endWithProgram(QProcess &process)
{
    const pid_t program = ::getpid();
    // Runs in the child before the tool starts.
    process.setChildProcessModifier([program] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != program)
            ::_exit(127); // the program ended before the request took effect
    });
}

} // namespace qm
