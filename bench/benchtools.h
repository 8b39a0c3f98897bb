#pragma once
// What the benchmarks ask of the plain tools: a tool's whole output, and a file's duration; and a
// wait on the event loop that leaves the cores to the work measured.

#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qmbench
{

// Runs the tool to its end; its standard output and error together.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromLocal8Bit(p.readAll());
}

// The container's duration in seconds, as ffprobe reads it (0 when it cannot).
inline double duration(const QString &path)
{
    return run(QStringLiteral("ffprobe"),
               {"-v", "quiet", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path})
        .trimmed()
        .toDouble();
}

// Runs the event loop until done() holds. The loop sleeps between events; done() is also checked
// every 10 ms. (processEvents(WaitForMoreEvents, ms) does not wait: with a time limit it polls, and
// that loop alone kept a core busy beside the tools being measured.)
inline void runEventsUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(10);
    loop.exec();
}

} // namespace qmbench
