// The launcher for tools outside the job table, against small shell scripts written at test time:
// exit codes and output in both forms, output as it comes, programs that cannot start, time limits
// and stops that end the whole group (also when the tool ignores SIGTERM), a leftover holding the
// output, and a child that does not outlive a killed program.
#include "runner/childlauncher.h"

#include "childwatch.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace std::chrono_literals;
using qm::ChildLauncher;
using qm::Command;
using qm::LaunchEnd;
using qm::LaunchOptions;
using qmtest::processGone;
using qmtest::readPidFile;
using qmtest::writeScript;

namespace
{

// Runs the command through a ChildLauncher on this (the main) thread and collects its events.
struct LaunchRecord {
    QByteArray streamed, streamedErrors;
    std::optional<LaunchEnd> end;
    int finishedCount = 0;
};

void recordLaunch(ChildLauncher &launcher, LaunchRecord &record)
{
    QObject::connect(&launcher, &ChildLauncher::output,
                     [&record](const QByteArray &c) { record.streamed += c; });
    QObject::connect(&launcher, &ChildLauncher::errorOutput,
                     [&record](const QByteArray &c) { record.streamedErrors += c; });
    QObject::connect(&launcher, &ChildLauncher::finished, [&record](const LaunchEnd &e) {
        record.end = e;
        ++record.finishedCount;
    });
}

bool launchEnds(const LaunchRecord &record, std::chrono::milliseconds limit = 30s)
{
    return qmtest::waitFor([&] { return record.end.has_value(); }, limit);
}

LaunchEnd launchAndWait(const Command &command, const LaunchOptions &options)
{
    ChildLauncher launcher;
    LaunchRecord record;
    recordLaunch(launcher, record);
    EXPECT_TRUE(launcher.start(command, options));
    EXPECT_TRUE(launcher.running());
    EXPECT_TRUE(launchEnds(record));
    EXPECT_FALSE(launcher.running());
    // What was streamed is what the end holds.
    EXPECT_EQ(record.streamed, record.end.value_or(LaunchEnd{}).output);
    EXPECT_EQ(record.streamedErrors, record.end.value_or(LaunchEnd{}).errors);
    return record.end.value_or(LaunchEnd{});
}

class ChildLaunch : public ::testing::Test
{
protected:
    void SetUp() override { dir = qmtest::newDir(QStringLiteral("launch")); }
    QString dir;
};

} // namespace

TEST_F(ChildLaunch, ExitCodeOutputAndArgumentsInBothForms)
{
    // It prints its arguments one a line, then whether its input is empty and whether it leads
    // a process group of its own, and a line on standard error.
    const QString script = writeScript(dir, QStringLiteral("talk"),
                                       "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                                       "read -r line && echo input || echo no-input\n"
                                       "[ \"$(ps -o pgid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo own-group\n"
                                       "echo oops >&2\n"
                                       "exit 3\n");
    const Command command =
        Command(script).path(QStringLiteral("my clip.avi")).arg(QStringLiteral("$HOME;`id`")).arg({});
    const QByteArray printed = "[my clip.avi]\n[$HOME;`id`]\n[]\nno-input\nown-group\n";
    struct Form {
        const char *name;
        bool blocking, separate;
    };
    for (const Form f : {Form{"launcher, merged", false, false}, Form{"launcher, apart", false, true},
                         Form{"blocking, merged", true, false}, Form{"blocking, apart", true, true}}) {
        SCOPED_TRACE(f.name);
        LaunchOptions options;
        options.separateErrors = f.separate;
        const LaunchEnd end = f.blocking ? qm::runToEnd(command, options) : launchAndWait(command, options);
        EXPECT_TRUE(end.started);
        EXPECT_EQ(end.exitCode, 3);
        EXPECT_EQ(end.signal, 0);
        EXPECT_FALSE(end.succeeded());
        EXPECT_FALSE(end.timedOut || end.stopped);
        EXPECT_EQ(end.output, f.separate ? printed : printed + "oops\n");
        EXPECT_EQ(end.errors, f.separate ? QByteArray("oops\n") : QByteArray());
    }
    EXPECT_TRUE(qm::runToEnd(Command(QStringLiteral("true"))).succeeded());
}

TEST_F(ChildLaunch, OutputArrivesAsItComesAndAllOfItBeforeTheEnd)
{
    // The second half waits until the test has seen the first: it only comes if the first was
    // handed on while the child still ran.
    const QString go = dir + QStringLiteral("go");
    const QString script = writeScript(dir, QStringLiteral("halves"),
                                       "echo first\n"
                                       "while [ ! -e \"$1\" ]; do sleep 0.05; done\n"
                                       "head -c 200000 /dev/zero | tr '\\0' x\n"
                                       "echo LAST\n");
    ChildLauncher launcher;
    LaunchRecord record;
    recordLaunch(launcher, record);
    ASSERT_TRUE(launcher.start(Command(script).path(go)));
    ASSERT_TRUE(qmtest::waitFor([&] { return record.streamed == "first\n"; }, 20s));
    EXPECT_FALSE(record.end);
    EXPECT_FALSE(launcher.start(Command(QStringLiteral("true")))) << "a second start while one runs";
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(launchEnds(record));
    EXPECT_EQ(record.end->output.size(), 6 + 200000 + 5);
    EXPECT_TRUE(record.end->output.endsWith("xxLAST\n"));
    EXPECT_EQ(record.streamed, record.end->output);
    EXPECT_TRUE(record.end->succeeded());
    // The launcher can run again from its own end.
    ASSERT_TRUE(launcher.start(Command(QStringLiteral("true"))));
    ASSERT_TRUE(qmtest::waitFor([&] { return record.finishedCount == 2; }, 20s));
}

TEST_F(ChildLaunch, AWritableInputTakesMoreThanAPipeHoldsAndAGoneReaderRaisesNoSignal)
{
    // 1 MB written at once: far more than the socket holds, so the rest waits for the child.
    ChildLauncher launcher;
    LaunchRecord record;
    recordLaunch(launcher, record);
    LaunchOptions withInput;
    withInput.writableInput = true;
    ASSERT_TRUE(launcher.start(Command(QStringLiteral("cat")), withInput));
    const QByteArray big(1 << 20, 'q');
    EXPECT_TRUE(launcher.write(big));
    EXPECT_TRUE(launcher.write("\nend\n"));
    launcher.closeInput();
    EXPECT_FALSE(launcher.write("late")) << "nothing is taken after closeInput";
    ASSERT_TRUE(launchEnds(record));
    EXPECT_TRUE(record.end->succeeded()) << "cat ends at the end of its input";
    EXPECT_EQ(record.end->output, big + "\nend\n");

    // A child that stops reading and goes: later writes fail quietly (no SIGPIPE ends the test).
    record = {};
    ASSERT_TRUE(launcher.start(Command(QStringLiteral("head")).arg(QStringLiteral("-c")).arg(QStringLiteral("3")),
                               withInput));
    EXPECT_GT(launcher.processId(), 0);
    launcher.write("abcdef");
    ASSERT_TRUE(launchEnds(record));
    EXPECT_EQ(record.end->output, "abc");
    EXPECT_FALSE(launcher.write(big)) << "the input closed with the child";
    EXPECT_EQ(launcher.processId(), 0);
    // Without the option the child reads nothing.
    EXPECT_EQ(launchAndWait(Command(QStringLiteral("cat")), {}).output, QByteArray());
}

TEST_F(ChildLaunch, ProgramsThatCannotStartEndWithTheReason)
{
    const QString notExecutable = dir + QStringLiteral("plain.txt");
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("echo hi\n");
    f.close();
    struct Case {
        QString program, folder;
    };
    const Case cases[] = {{QStringLiteral("/nonexistent/folder/tool"), {}},
                          {QStringLiteral("qm-no-such-tool-4711"), {}},
                          {notExecutable, {}},
                          {QStringLiteral("/bin/true"), dir + QStringLiteral("missing/")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        LaunchOptions options;
        options.workingFolder = c.folder;
        for (const LaunchEnd &end :
             {qm::runToEnd(Command(c.program), options), launchAndWait(Command(c.program), options)}) {
            EXPECT_FALSE(end.started);
            EXPECT_FALSE(end.startError.isEmpty());
            EXPECT_EQ(end.exitCode, -1);
            EXPECT_FALSE(end.succeeded());
        }
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(ChildLauncher::startUnwatched(Command(c.program)));
        }
    }
    // One that starts runs on its own.
    const QString mark = dir + QStringLiteral("unwatched");
    ASSERT_TRUE(ChildLauncher::startUnwatched(
        Command(writeScript(dir, QStringLiteral("mark"), "echo x > \"$1\"\n")).path(mark)));
    EXPECT_TRUE(qmtest::waitFor([&] { return QFile::exists(mark); }, 20s));
}

TEST_F(ChildLaunch, TimeLimitStopAndGoingEndTheWholeGroup)
{
    // A script that leaves a grandchild in its group; the deaf one ignores SIGTERM, and so does what
    // it starts.
    const QByteArray bodies[] = {"sleep 30 &\necho $! > \"$1\"\necho started\nsleep 30\n",
                                 "trap '' TERM\nsleep 30 &\necho $! > \"$1\"\necho started\nsleep 30\n"};
    enum class Ending { TimeLimit, Stop, Abandon, OwnerGoes };
    for (int deaf = 0; deaf < 2; ++deaf) {
        for (Ending ending : {Ending::TimeLimit, Ending::Stop, Ending::Abandon, Ending::OwnerGoes}) {
            SCOPED_TRACE(testing::Message() << (deaf ? "deaf" : "plain") << " ending " << int(ending));
            const QString pidFile = dir + QStringLiteral("grandchild.pid");
            QFile::remove(pidFile);
            const Command command =
                Command(writeScript(dir, QStringLiteral("stay"), bodies[deaf])).path(pidFile);
            LaunchOptions options;
            options.timeoutMs = ending == Ending::TimeLimit ? 500 : 0;
            auto launcher = std::make_unique<ChildLauncher>();
            LaunchRecord record;
            recordLaunch(*launcher, record);
            ASSERT_TRUE(launcher->start(command, options));
            const pid_t grandchild = readPidFile(pidFile);
            ASSERT_GT(grandchild, 0);
            ASSERT_TRUE(qmtest::waitFor([&] { return record.streamed.contains("started"); }, 20s));
            if (ending == Ending::Stop)
                launcher->stop();
            if (ending == Ending::OwnerGoes) {
                launcher.reset(); // waits for the group to go
                EXPECT_TRUE(processGone(grandchild, 0ms));
                QCoreApplication::processEvents();
                EXPECT_EQ(record.finishedCount, 0);
                continue;
            }
            if (ending == Ending::Abandon) {
                // Only the next run ends, however late the abandoned one's events were.
                launcher->abandon();
                EXPECT_TRUE(processGone(grandchild, 0ms));
                EXPECT_FALSE(launcher->running());
                ASSERT_TRUE(launcher->start(Command(QStringLiteral("true"))));
                ASSERT_TRUE(launchEnds(record));
                EXPECT_TRUE(record.end->succeeded());
                EXPECT_EQ(record.finishedCount, 1);
                continue;
            }
            ASSERT_TRUE(launchEnds(record));
            EXPECT_TRUE(processGone(grandchild));
            EXPECT_EQ(record.end->timedOut, ending == Ending::TimeLimit);
            EXPECT_EQ(record.end->stopped, ending == Ending::Stop);
            EXPECT_EQ(record.end->signal, deaf ? SIGKILL : SIGTERM);
            EXPECT_FALSE(record.end->succeeded());
        }
    }
    // The blocking form keeps its limit too.
    const QString pidFile = dir + QStringLiteral("blocking.pid");
    LaunchOptions options;
    options.timeoutMs = 300;
    const LaunchEnd end =
        qm::runToEnd(Command(writeScript(dir, QStringLiteral("stay"), bodies[1])).path(pidFile), options);
    EXPECT_TRUE(end.timedOut);
    EXPECT_EQ(end.signal, SIGKILL);
    EXPECT_TRUE(processGone(readPidFile(pidFile)));
}

TEST_F(ChildLaunch, AStoppedGroupGetsItsGraceThenGoes)
{
    // The script ends on SIGTERM at once and leaves in its group a process that no longer holds
    // the output: one that takes a moment to finish its file (as a tool under an adapter does) and
    // one that ignores SIGTERM.
    struct Case {
        const char *name;
        QByteArray leftover;
        bool writesFile;
    };
    const Case cases[] = {
        {"tidy", "trap 'sleep 0.3; echo tidy > \"$2\"; exit 0' TERM; while :; do sleep 0.05; done", true},
        {"deaf", "trap '' TERM; exec sleep 30", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = dir + QLatin1String(c.name) + QStringLiteral(".pid");
        const QString done = dir + QLatin1String(c.name) + QStringLiteral(".done");
        const Command command = Command(writeScript(dir, QLatin1String(c.name),
                                                    "(" + c.leftover +
                                                        ") >/dev/null 2>&1 &\n"
                                                        "echo $! > \"$1\"\necho started\nwait\n"))
                                    .path(pidFile)
                                    .path(done);
        ChildLauncher launcher;
        LaunchRecord record;
        recordLaunch(launcher, record);
        ASSERT_TRUE(launcher.start(command));
        const pid_t leftover = readPidFile(pidFile);
        ASSERT_GT(leftover, 0);
        ASSERT_TRUE(qmtest::waitFor([&] { return record.streamed.contains("started"); }, 20s));
        launcher.stop();
        ASSERT_TRUE(launchEnds(record));
        EXPECT_TRUE(record.end->stopped);
        EXPECT_EQ(QFile::exists(done), c.writesFile) << "the group was killed before its grace was over";
        EXPECT_TRUE(processGone(leftover, 0ms)) << "the group outlived the stop";
    }
}

TEST_F(ChildLaunch, ALeftoverHoldingTheOutputDoesNotHoldBackTheEnd)
{
    // The leftover sits in a session of its own, out of reach of the group, with the output open.
    const QString pidFile = dir + QStringLiteral("leftover.pid");
    const Command command =
        Command(writeScript(dir, QStringLiteral("leftover"),
                            "echo before\nsetsid sleep 30 &\necho $! > \"$1\"\necho after\n"))
            .path(pidFile);
    const LaunchEnd end = launchAndWait(command, {});
    EXPECT_EQ(end.output, QByteArray("before\nafter\n"));
    EXPECT_TRUE(end.succeeded());
    const pid_t leftover = readPidFile(pidFile);
    ASSERT_GT(leftover, 0);
    ::kill(leftover, SIGKILL);
}

TEST_F(ChildLaunch, AChildDoesNotOutliveAKilledProgram)
{
    const QString hostPidFile = dir + QStringLiteral("host.pid"),
                  childPidFile = dir + QStringLiteral("child.pid");
    const QString child = writeScript(dir, QStringLiteral("child"), "echo $$ > \"$1\"\nexec sleep 60\n");
    ChildLauncher host;
    LaunchRecord record;
    recordLaunch(host, record);
    ASSERT_TRUE(host.start(Command(QCoreApplication::applicationDirPath() + QStringLiteral("/qm-launch-host"))
                               .path(hostPidFile)
                               .path(child)
                               .path(childPidFile)));
    const pid_t hostPid = readPidFile(hostPidFile), childPid = readPidFile(childPidFile);
    ASSERT_GT(hostPid, 0);
    ASSERT_GT(childPid, 0);
    ASSERT_EQ(::kill(hostPid, SIGKILL), 0);
    ASSERT_TRUE(launchEnds(record));
    EXPECT_EQ(record.end->signal, SIGKILL);
    EXPECT_TRUE(processGone(childPid)) << "the host's child outlived it";
}
