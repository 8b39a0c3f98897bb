/*
 * Runs the built program to its end or its time limit and hands back its exit code and both output
 * texts.
 */
#include "programrun.h"

#include "testenv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace qmtest
{

ProgramRun runQuillmoor(const QStringList &args, const QString &cwd, int timeoutMs, const QProcessEnvironment &env)
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    // Reading standard input gives end of file at once, so the program cannot hang waiting for it.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(binDir() + QStringLiteral("quillmoor"), args);
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "quillmoor " << args.join(' ').toStdString() << " did not end";
    }
    // The exit code means nothing after a crash, and a killed run counts as one, so both give -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace qmtest
