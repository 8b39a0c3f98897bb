/*
 * Turns a termination signal into ordinary code run by the event loop. The handler just writes a
 * byte to one end of a socket pair; a notifier on the other end reads it and runs the callback.
 * catchTerminationSignals() has to come first, since onTerminationSignals() does nothing without
 * the pair. A byte written between the two calls waits in the socket until the notifier exists.
 */
#include "app/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm
{

namespace
{

int g_signalPipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs in the signal handler: only async-signal-safe calls.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void catchTerminationSignals()
{
    // A repeated call keeps the pair it has and just installs the handlers again.
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return; // the signals keep their default action
    }
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

void releaseTerminationSignals()
{
    for (int sig : kSignals)
        std::signal(sig, SIG_DFL);
}

void quitOnTerminationSignals()
{
    onTerminationSignals([] { QCoreApplication::quit(); });
}

void onTerminationSignals(std::function<void()> onSignal)
{
    if (g_signalPipe[1] < 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &byte, 1);
        notifier->setEnabled(false);  // a second signal during the clean exit changes nothing
        onSignal();
    });
}

} // namespace qm
