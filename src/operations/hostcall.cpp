/*
 * Runs one external program under a time limit through a child launcher and hands its trimmed,
 * non-empty output lines and exit code to a single callback.
 */
#include "operations/hostcall.h"

namespace qm
{

namespace
{
QStringList linesOf(const QByteArray &bytes)
{
    QStringList out;
    for (const QString &l : QString::fromLocal8Bit(bytes).split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}
} // namespace

HostCall::HostCall(QObject *parent) : QObject(parent)
{
    connect(&m_launcher, &ChildLauncher::finished, this, &HostCall::ended);
}

HostCall::~HostCall()
{
    // Cleared before abandon(), so the owner's going never calls back into it.
    m_done = nullptr;
    m_launcher.abandon();
}

void HostCall::start(const QString &program, const QStringList &args, int limitMs,
                     std::function<void(const HostCallEnd &)> done)
{
    // A call still under way is dropped without its done().
    m_launcher.abandon();
    m_done = std::move(done);
    m_running = true;
    LaunchOptions options;
    options.timeoutMs = limitMs;
    options.separateErrors = true;
    m_launcher.start(commandOf(program, args), options);
}

void HostCall::stop()
{
    m_launcher.stop();
}

void HostCall::ended(const LaunchEnd &end)
{
    if (!m_running)
        return;
    m_running = false;
    HostCallEnd e;
    // A program killed by a signal reports 255, whatever exitCode holds.
    e.exitCode = end.started && end.signal == 0 ? end.exitCode : 255;
    e.timedOut = end.timedOut;
    e.outLines = linesOf(end.output);
    e.lines = e.outLines + linesOf(end.errors + end.startError.toLocal8Bit());
    // m_done is emptied and m_running is false before the call, so done() may start the next call
    // on this object.
    if (auto done = std::exchange(m_done, nullptr))
        done(e);
}

} // namespace qm
