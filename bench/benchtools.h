#pragma once
// What the benchmarks ask of the plain tools: a tool's whole output, and a file's duration.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qmbench
{

// Runs the tool to its end; its standard output and error together.
inline QString run(const QString &program, const QStringList &args,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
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

} // namespace qmbench
