/*
 * Runs adapters for the tests in two ways. runThroughRunner drives a command through
 * TDosCmdProcess, collects its text and progress lines in callbacks and waits for the completion
 * callback; expectTexts builds on it for a list of commands. mappedRuns starts the adapter with
 * QProcess in dry-run mode instead and turns the printed lines back into argument lists.
 */
#include "adaptertest.h"

#include "platform/startupstate.h"
#include "runner/doscmdprocess.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace adaptertest
{

QString tool(const QString &name)
{
    return qm::startupState().systemFolder + name;
}

QStringList linesOf(const QByteArray &text)
{
    static const QRegularExpression ends(QStringLiteral("\r\n|\r|\n"));
    return QString::fromUtf8(text).split(ends, Qt::SkipEmptyParts);
}

RunResult runThroughRunner(const qm::Command &command, std::chrono::milliseconds timeout)
{
    static const QRegularExpression progressLine(QStringLiteral("^\\d+ time=\\d+$"));
    RunResult r;
    std::mutex m;
    // Holds the tail of a line until its line feed arrives: "4096 ti" followed by "me=1\n" must
    // count as one progress line.
    QByteArray pending;
    QList<qint64> arrivals; // ms since start of each progress line
    QElapsedTimer clock;
    std::atomic<bool> done{false};
    qint64 completedAt = 0;
    // Declared after everything its callbacks capture, so it is destroyed before them.
    qm::TDosCmdProcess p;
    p.CmdLine = command;
    p.OnProcessText = [&](qm::TDosCmdProcess &sender, const QByteArray &chunk) {
        sender.Lock();
        std::lock_guard g(m);
        r.text += chunk;
        pending += chunk;
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (progressLine.match(line).hasMatch()) {
                r.progress << line;
                arrivals << clock.elapsed();
            }
        }
        sender.Unlock();
    };
    p.OnProcessComplete = [&](qm::TDosCmdProcess &) {
        std::lock_guard g(m);
        completedAt = clock.elapsed();
        done = true;
    };
    clock.start();
    r.started = p.Execute();
    if (!r.started)
        return r;
    r.completed = qmtest::waitFor([&] { return done.load(); }, timeout);
    if (!r.completed) {
        p.Stop(true);
        return r;
    }
    p.Stop(false);
    // The end time is known only now, hence the stored arrivals: with completion at 2000 ms, a
    // line at 1500 ms counts and one at 1501 ms doesn't.
    for (qint64 t : arrivals)
        r.progressBeforeEnd += completedAt - t >= 500 ? 1 : 0;
    return r;
}

void expectTexts(const QList<ExpectedText> &cases)
{
    for (const ExpectedText &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runThroughRunner(c.command);
        // Leaves the function, so the remaining cases don't run; a missing text below only marks
        // its own case as failed.
        ASSERT_TRUE(r.completed);
        EXPECT_TRUE(r.text.contains(c.text)) << r.text.toStdString();
    }
}

QList<QStringList> mappedRuns(const QString &adapter, const QStringList &args)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_ADAPTER_DRYRUN"), QStringLiteral("1"));
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(tool(adapter), args);
    proc.waitForFinished(20000);
    QList<QStringList> runs;
    // An "exec " line opens a run and each "arg " line adds to the latest one: "exec ffmpeg", "arg
    // -nostdin" gives {"ffmpeg", "-nostdin"}.
    for (const QString &line : QString::fromUtf8(proc.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("exec ")))
            runs << QStringList{line.mid(5)};
        else if (line.startsWith(QLatin1String("arg ")) && !runs.isEmpty())
            runs.last() << line.mid(4);
    }
    return runs;
}

} // namespace adaptertest
