// The console process runner against small shell scripts written at test time.
#include "runner/doscmdprocess.h"

#include "childwatch.h"
#include "platform/startupstate.h"
#include "testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using qm::Command;
using qm::TDosCmdProcess;
using qmtest::processGone;
using qmtest::readPidFile;
using qmtest::writeScript;

namespace
{

// Collects what a run reports, from the reader and waiter threads.
struct Recorder {
    // Guards chunks, which the callbacks append to on the runner's threads while text() copies it
    // on the test's thread.
    std::mutex m;
    QList<QByteArray> chunks;
    // Stays -1 until a completion arrives; a completed run that printed nothing gives 0.
    qsizetype bytesAtCompletion = -1;
    std::atomic<int> completions{0};

    void bind(TDosCmdProcess &p)
    {
        p.OnProcessText = [this](TDosCmdProcess &sender, const QByteArray &text) {
            sender.Lock();
            {
                std::lock_guard g(m);
                chunks << text;
            }
            sender.Unlock();
        };
        p.OnProcessComplete = [this](TDosCmdProcess &) {
            {
                std::lock_guard g(m);
                // Uses all() and not text(): m is held here, std::mutex is not recursive, and
                // text() would lock it a second time.
                bytesAtCompletion = all().size();
            }
            // Raised last, after bytesAtCompletion is stored, so a test that sees the count above
            // zero also finds the size.
            ++completions;
        };
    }
    // Joins the chunks without locking; while a run can still report, the caller must hold m.
    QByteArray all() const
    {
        QByteArray a;
        for (const QByteArray &c : chunks)
            a += c;
        return a;
    }
    QByteArray text()
    {
        std::lock_guard g(m);
        return all();
    }
};

// Looks at the count without lowering it: a test that runs the same recorder twice has to zero it
// in between, or the second wait ends at once.
bool completes(Recorder &r, std::chrono::milliseconds timeout = 20s)
{
    return qmtest::waitFor([&] { return r.completions.load() > 0; }, timeout);
}

// A script run with a pid file as its argument, into which it writes the pid of what it leaves behind.
struct ScriptCase {
    const char *name;
    QByteArray body;
};

class DosCmdProcess : public ::testing::Test
{
protected:
    void SetUp() override { dir = qmtest::newDir(QStringLiteral("runner")); }
    QString dir;
};

} // namespace

TEST_F(DosCmdProcess, ChildWithoutOutputCompletesOnceAndCanRunAgain)
{
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    p.CmdLine = Command(writeScript(dir, QStringLiteral("quiet"), "exit 3\n"));
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(p.Execute()) << "run " << run;
        ASSERT_TRUE(completes(r));
        // Stop(false) waits for the waiter thread, so no late second event can slip in.
        EXPECT_TRUE(p.Stop(false));
        // exchange() reads the count and zeroes it, so the second pass waits for its own
        // completion.
        EXPECT_EQ(r.completions.exchange(0), 1);
        EXPECT_TRUE(r.chunks.isEmpty());
        EXPECT_FALSE(p.Running());
    }
}

TEST_F(DosCmdProcess, TwoLinesOfOneWriteArriveAsOneChunk)
{
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    // dash's printf buffers its output and writes it once, at the end.
    p.CmdLine = Command(writeScript(dir, QStringLiteral("twolines"), "printf 'one\\r\\ntwo\\r\\n'\n"));
    ASSERT_TRUE(p.Execute());
    ASSERT_TRUE(completes(r));
    ASSERT_EQ(r.chunks.size(), 1);
    EXPECT_EQ(r.chunks.first(), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(DosCmdProcess, LargeOutputComesInChunksOfAtMostBufferSizeAndAllBeforeCompletion)
{
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    // A slow handler: the child has long exited while most of its output still sits in the pipe.
    auto record = p.OnProcessText;
    std::atomic<bool> first{true};
    p.OnProcessText = [&](TDosCmdProcess &s, const QByteArray &t) {
        // Yields true once, so only the first chunk sleeps and the rest pass straight to the
        // recorder.
        if (first.exchange(false))
            std::this_thread::sleep_for(300ms);
        record(s, t);
    };
    p.CmdLine = Command(writeScript(dir, QStringLiteral("big"),
                                    "head -c 300000 /dev/zero | tr '\\0' x\n"
                                    "printf 'LAST\\n'\n"));
    ASSERT_TRUE(p.Execute());
    ASSERT_TRUE(completes(r));
    EXPECT_TRUE(p.Stop(false));
    EXPECT_GT(r.chunks.size(), 1);
    for (const QByteArray &c : r.chunks)
        EXPECT_LE(c.size(), 2048);
    const QByteArray all = r.text();
    EXPECT_EQ(all.size(), 300005);
    EXPECT_TRUE(all.endsWith("xxLAST\n"));
    // The size was taken inside the completion handler, so equality proves the order; the full
    // text read afterwards would not show a chunk that came late.
    EXPECT_EQ(r.bytesAtCompletion, 300005) << "the completion came before the last chunks";
}

TEST_F(DosCmdProcess, SecondExecuteIsRefusedAndLeavesTheFirstChildAlone)
{
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    // exec replaces the shell, so the process id stays that of the sleep and no second process is
    // involved.
    p.CmdLine = Command(writeScript(dir, QStringLiteral("long"), "echo started\nexec sleep 30\n"));
    ASSERT_TRUE(p.Execute());
    const pid_t first = p.ProcessId();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(qmtest::waitFor([&] { return r.text().contains("started"); }, 10s));
    EXPECT_FALSE(p.Execute());
    // Without force, Stop reports false while the child runs and must not end it, as the checks
    // below confirm.
    EXPECT_FALSE(p.Stop(false));
    EXPECT_EQ(p.ProcessId(), first);
    // Signal 0 delivers nothing; it only tests that the process exists.
    EXPECT_EQ(::kill(first, 0), 0);
    EXPECT_TRUE(p.Running());
    EXPECT_TRUE(p.Stop(true));
    EXPECT_TRUE(processGone(first));
}

TEST_F(DosCmdProcess, ForcedStopKillsTheWholeGroupAndRaisesNothing)
{
    const ScriptCase cases[] = {
        {"plain", "sleep 30 &\necho $! > \"$1\"\nsleep 30\n"},
        // SIGTERM ignored by the script and, inherited, by its children: SIGKILL follows.
        {"deaf", "trap '' TERM\nsleep 30 &\necho $! > \"$1\"\nsleep 30\n"},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        TDosCmdProcess p;
        Recorder r;
        r.bind(p);
        const QString pidFile = dir + QLatin1String(c.name) + QStringLiteral(".pid");
        p.CmdLine = Command(writeScript(dir, QLatin1String(c.name), c.body)).path(pidFile);
        ASSERT_TRUE(p.Execute());
        const pid_t child = p.ProcessId();
        // In both scripts the pid is written after the background sleep starts and, in the deaf
        // one, after the trap is set, so Stop meets the full group.
        const pid_t grandchild = readPidFile(pidFile);
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(p.Stop(true));
        EXPECT_FALSE(p.Running());
        EXPECT_TRUE(processGone(child));
        // Ending only ProcessId() would leave this sleep alive for up to 30 seconds; its end shows
        // that the signal went to the group.
        EXPECT_TRUE(processGone(grandchild));
        EXPECT_EQ(r.completions.load(), 0);
    }
}

TEST_F(DosCmdProcess, ProgramsThatCannotStartAreRefused)
{
    const QString notExecutable = dir + QStringLiteral("plain.txt");
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("echo hi\n");
    f.close();
    // An absolute path without a file, a bare name for the search path, a file without execute
    // permission, and a folder.
    const QString programs[] = {QStringLiteral("/nonexistent/folder/tool"),
                                QStringLiteral("qm-no-such-tool-4711"), notExecutable, dir};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        TDosCmdProcess p;
        Recorder r;
        r.bind(p);
        p.CmdLine = Command(program);
        EXPECT_FALSE(p.Execute());
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.ProcessId(), 0);
        EXPECT_TRUE(p.Stop(false));
        EXPECT_EQ(r.completions.load(), 0);
    }
    // A working folder that does not exist also keeps the child from starting.
    TDosCmdProcess p;
    p.CmdLine = Command(QStringLiteral("/bin/true"));
    p.WorkingFolder = dir + QStringLiteral("missing/");
    EXPECT_FALSE(p.Execute());
}

TEST_F(DosCmdProcess, ArgumentsAndProgramPathReachTheChildUnchanged)
{
    // Folder, script name and arguments carry characters that a shell would expand or split on;
    // they survive only if none parses the command line.
    const QString odd = qmtest::newDir(QStringLiteral("a b \"q\" $HOME `id` ; ä ü 名"));
    const QString script = writeScript(odd, QStringLiteral("echo args $x;"),
                                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    const QStringList args{QStringLiteral("my clip.avi"),
                           QStringLiteral("say \"hi\""),
                           QStringLiteral("$HOME"),
                           QStringLiteral("`touch pwned`"),
                           QStringLiteral("a;rm -rf x"),
                           QStringLiteral("Ärger über Öl – 音"),
                           QStringLiteral("*"),
                           QString(),
                           QStringLiteral("back\\slash 'single'")};
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    // A shell that ran the touch argument would leave its file here, where the last check looks
    // for it.
    p.WorkingFolder = odd;
    p.CmdLine = Command(script);
    for (const QString &a : args)
        p.CmdLine.path(a);
    ASSERT_TRUE(p.Execute());
    ASSERT_TRUE(completes(r));
    // One bracketed line for each argument; the empty one must show up as [] and not vanish.
    QString expected;
    for (const QString &a : args)
        expected += QLatin1Char('[') + a + QStringLiteral("]\n");
    EXPECT_EQ(QString::fromUtf8(r.text()), expected);
    EXPECT_FALSE(QFile::exists(odd + QStringLiteral("pwned")));
}

TEST_F(DosCmdProcess, ChildRunsInTheProgramFolderWithoutInputInAGroupOfItsOwn)
{
    TDosCmdProcess p;
    Recorder r;
    r.bind(p);
    // cat returns at once on /dev/null; field 5 of /proc/<pid>/stat is the process group.
    p.CmdLine = Command(
        writeScript(dir, QStringLiteral("env"), "pwd\ncat\necho \"$$ $(cut -d' ' -f5 /proc/$$/stat)\"\n"));
    ASSERT_TRUE(p.Execute());
    const pid_t pid = p.ProcessId();
    ASSERT_TRUE(completes(r));
    const QList<QByteArray> lines = r.text().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(QDir(QString::fromUtf8(lines[0])).canonicalPath(),
              QDir(qm::startupState().programFolder).canonicalPath());
    EXPECT_EQ(lines[1], QByteArray::number(pid) + ' ' + QByteArray::number(pid));
}

TEST_F(DosCmdProcess, ALeftoverProcessHoldingTheOutputDoesNotHoldBackTheCompletion)
{
    // The background sleep inherits the output pipe and keeps it open for 30 seconds, so end of
    // file cannot be the sign of completion. setsid also takes it out of the child's process
    // group.
    const ScriptCase cases[] = {
        {"same group", "echo before\nsleep 30 &\necho $! > \"$1\"\necho after\n"},
        {"own session", "echo before\nsetsid sleep 30 &\necho $! > \"$1\"\necho after\n"},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        TDosCmdProcess p;
        Recorder r;
        r.bind(p);
        const QString pidFile = dir + QStringLiteral("leftover.pid");
        p.CmdLine = Command(writeScript(dir, QStringLiteral("leftover"), c.body)).path(pidFile);
        ASSERT_TRUE(p.Execute());
        // The 10 second limit is well below the sleep's 30, so waiting for the pipe to close would
        // fail here.
        EXPECT_TRUE(completes(r, 10s));
        EXPECT_EQ(r.text(), QByteArray("before\nafter\n"));
        EXPECT_TRUE(p.Stop(false));
        const pid_t leftover = readPidFile(pidFile);
        // A pid of 0 or below would make kill() address a process group, or more, instead of the
        // leftover.
        ASSERT_GT(leftover, 0);
        ::kill(leftover, SIGKILL);
    }
}
