#pragma once
// Helpers of the adapter tests: running an adapter through the console process runner as the
// program does, asking an adapter for its mapped command, and small media checks.

#include "core/command.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace adaptertest
{

// The adapter installed under this name in the build's system folder.
QString tool(const QString &name);

struct RunResult {
    bool started = false;
    bool completed = false;
    QByteArray text;           // everything the tool printed, as it arrived
    QStringList progress;      // lines of the form "<bytes> time=<seconds>", in order
    int progressBeforeEnd = 0; // progress lines that arrived at least 0.5 s before completion
};

// Runs the command through TDosCmdProcess and waits for its completion.
RunResult runThroughRunner(const qm::Command &command,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(120000));

// The real tool runs an adapter would make for these arguments, each as its program name
// followed by its arguments (QM_ADAPTER_DRYRUN).
QList<QStringList> mappedRuns(const QString &adapter, const QStringList &args);

// A command and a text it must print (an error, usually).
struct ExpectedText {
    const char *name;
    qm::Command command;
    QByteArray text;
};
// Runs each command through the runner: each must complete and print its text.
void expectTexts(const QList<ExpectedText> &cases);

// Lines of a text (LF, CR LF or CR ended).
QStringList linesOf(const QByteArray &text);

} // namespace adaptertest
