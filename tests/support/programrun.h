#pragma once
// The built program run from a test as a script runs it: no standard input, standard output and
// standard error read apart.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace qmtest
{

struct ProgramRun {
    int exitCode = -1; // -1: it crashed, or did not end in time and was killed
    QString out, err;
};

// Runs build/bin/quillmoor with args in folder cwd (empty: this one) and env, and waits for it. A
// run that does not end within timeoutMs is killed and fails the test.
ProgramRun runQuillmoor(const QStringList &args, const QString &cwd = {}, int timeoutMs = 300000,
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

} // namespace qmtest
