// Render hosts: the host list, the ssh settings and the parallel command, and the readers of what
// ssh and parallel print.
#include "core/renderhosts.h"
#include "core/segmentplan.h"
#include "core/toolcommands.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::hosts;

TEST(RenderHosts, HostLinesAreReadOrRefusedWithTheirLine)
{
    struct Case {
        const char *line;
        const char *user, *host;
        int port, slotCount;
    };
    for (const Case &c :
         {Case{"me@desktop", "me", "desktop", 22, 1}, Case{"me@10.0.0.7:2222 4", "me", "10.0.0.7", 2222, 4},
          Case{"  build-box.lan   3  ", "", "build-box.lan", 22, 3},
          Case{"ann@[fe80::1]:2200 2", "ann", "fe80::1", 2200, 2}}) {
        SCOPED_TRACE(c.line);
        const HostList l = parseRenderHosts(QString::fromLatin1(c.line));
        ASSERT_TRUE(l.errors.isEmpty()) << l.errors.join(' ').toStdString();
        ASSERT_EQ(l.hosts.size(), 1);
        EXPECT_EQ(l.hosts[0].user, QLatin1String(c.user));
        EXPECT_EQ(l.hosts[0].host, QLatin1String(c.host));
        EXPECT_EQ(l.hosts[0].port, c.port);
        EXPECT_EQ(l.hosts[0].slotCount, c.slotCount);
    }
    // Words that ssh or its settings file would read as something else never become a host.
    for (const char *bad : {"-oProxyCommand=touch@x", "me@-oProxyCommand=x", "a;b@host", "me@ho$t",
                            "me@host:0", "me@host:70000", "me@host x", "me@host 0", "me@host 2 3",
                            "`id`@host", "me@[::1", "me@host\tProxyCommand"}) {
        SCOPED_TRACE(bad);
        const HostList l = parseRenderHosts(QStringLiteral("# comment\n\n") + QString::fromLatin1(bad));
        EXPECT_TRUE(l.hosts.isEmpty());
        ASSERT_EQ(l.errors.size(), 1);
        EXPECT_TRUE(l.errors[0].startsWith(QStringLiteral("Line 3: "))) << l.errors[0].toStdString();
    }
}

TEST(RenderHosts, TheCoreChoiceCountsCoresAndSlotsUpTo32)
{
    const QList<RenderHost> hosts = parseRenderHosts(QStringLiteral("a@x 2\nb@y 8")).hosts;
    EXPECT_EQ(totalSlots(hosts), 10);
    EXPECT_EQ(renderHostSegments(2, hosts), 12);
    EXPECT_EQ(renderHostSegments(6, parseRenderHosts(QStringLiteral("a@x 30")).hosts), kMaxRunSegments);
    EXPECT_EQ(coreChoiceText(12), QStringLiteral("All cores + render hosts (12 slots)"));
    EXPECT_EQ(coreChoiceSegments(coreChoiceText(12)), 12);
    EXPECT_EQ(coreChoiceSegments(QStringLiteral("2 (Experimental - Faster)")), 0);
    for (const auto &[text, seconds] : {std::pair{"0", 0}, {"62", 62}, {"00:01:00", 60}, {"01:00:05", 3605}})
        EXPECT_EQ(segmentStartSeconds(QString::fromLatin1(text)), seconds) << text;
    EXPECT_EQ(segmentSplitText(12, 2, 10, 3),
              QStringLiteral("Encoding 12 segments: 2 here, 10 on 3 render hosts"));
}

TEST(RenderHosts, SshSettingsNameEveryHostByAnAliasOfOurs)
{
    const QList<RenderHost> hosts = parseRenderHosts(QStringLiteral("me@desk:2222 2\nlab")).hosts;
    const QString text =
        sshConfigText(hosts, QStringLiteral("/home/me/my keys/id \"x\""), QStringLiteral("/d/known_hosts"));
    for (const char *line :
         {"Host qmhost1\n", "  HostName desk\n", "  Port 2222\n", "  User me\n",
          "  IdentityFile \"/home/me/my keys/id \\\"x\\\"\"\n", "  BatchMode yes\n", "  ConnectTimeout 10\n",
          "  StrictHostKeyChecking accept-new\n", "  UserKnownHostsFile \"/d/known_hosts\"\n",
          "Host qmhost2\n", "  HostName lab\n  Port 22\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    EXPECT_EQ(text.count(QStringLiteral("User ")), 1);
    // No key set: ssh's agent and default keys, so no identity line at all.
    EXPECT_FALSE(sshConfigText(hosts, {}, QStringLiteral("/k")).contains(QLatin1String("IdentityFile")));
}

TEST(RenderHosts, TheParallelCommandSendsPiecesOfOursAndQuotesTheSshSettings)
{
    ParallelRun run;
    run.sshConfigFile = QStringLiteral("/data/it's here/ssh_config");
    run.jobLogFile = QStringLiteral("/data/joblog");
    run.remoteWorkDir = QStringLiteral(".quillmoor-work-1");
    run.hostSlots = {2, 1};
    run.ffmpegArgs = {QStringLiteral("-i"), QStringLiteral("{1}"), QStringLiteral("{2}")};
    run.segments = {{3, pieceName(3), outputName(3, ".mkv"), "60.000", "30"},
                    {4, pieceName(4), outputName(4, ".mkv"), "90.000", "80"}};
    const QStringList a = parallelCommand(run).arguments();
    const auto after = [&](const char *opt) { return a.value(a.indexOf(QLatin1String(opt)) + 1); };
    EXPECT_EQ(after("--ssh"), QStringLiteral("ssh -F '/data/it'\\''s here/ssh_config'"));
    EXPECT_EQ(a.count(QStringLiteral("--sshlogin")), 2);
    EXPECT_TRUE(a.contains(QStringLiteral("2/qmhost1")));
    EXPECT_TRUE(a.contains(QStringLiteral("1/qmhost2")));
    EXPECT_EQ(after("--transferfile"), QStringLiteral("{1}"));
    EXPECT_EQ(after("--return"), QStringLiteral("{2}"));
    EXPECT_EQ(after("--retries"), QStringLiteral("2"));
    EXPECT_EQ(after("--tagstring"), QStringLiteral("{#}"));
    for (const char *flag : {"--will-cite", "--cleanup", "--line-buffer", "-q"})
        EXPECT_TRUE(a.contains(QLatin1String(flag))) << flag;
    // The linked lists: piece, output, seek and length of each segment.
    const qsizetype first = a.indexOf(QStringLiteral(":::"));
    EXPECT_EQ(a.mid(first), (QStringList{":::", "seg03.in.mov", "seg04.in.mov", ":::+", "seg03.out.mkv",
                                         "seg04.out.mkv", ":::+", "60.000", "90.000", ":::+", "30", "80"}));
}

TEST(RenderHosts, TheRemoteEncodeIsTheLocalSegmentOnThePiece)
{
    const ToolPaths tools{QStringLiteral("/tools/")};
    Segment s{QStringLiteral("62"), 62};
    // A camera's .ts is cut at its mark after the input here; the piece is sought like any other.
    for (const char *clip : {"/clips/-x $(id) ;`q`.mp4", "/clips/-x $(id) ;`q`.ts"}) {
        SCOPED_TRACE(clip);
        const Command local = segmentCommand(tools, s, QString::fromUtf8(clip),
                                             QStringLiteral(" -vcodec libx264 -vpre superfast -ab 128k "),
                                             QStringLiteral("/tmp/-x.03.mkv"), 1);
        const QStringList r = remoteFfmpegArgs(local.arguments());
        EXPECT_EQ(r.join(' '),
                  QStringLiteral("-threads 2 -ss {3} -t {4} -async 1 -seek_timestamp 1 -i {1} -vcodec libx264 "
                                 "-vpre superfast -ab 128k -threads 1 -y {2}"));
        EXPECT_FALSE(r.join(' ').contains(QLatin1String("clips")));
    }
}

TEST(RenderHosts, ParallelsTaggedLinesAndJobLogAreRead)
{
    const auto t = readTaggedLine(QStringLiteral("3\tout_time_us=1500000"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sequence, 3);
    EXPECT_EQ(t->text, QStringLiteral("out_time_us=1500000"));
    EXPECT_FALSE(readTaggedLine(QStringLiteral("parallel: Warning: no tab")));
    EXPECT_FALSE(readTaggedLine(QStringLiteral("x\ty")));

    const QList<JobLogRow> rows = readJobLog(
        QStringLiteral("Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"
                       "2\tqmhost1\t1797364328.802\t     8.708\t76754\t513\t0\t0\tffmpeg -i seg04.in.mkv\n"
                       "1\tqmhost2\t1797364328.741\t     0.108\t0\t0\t255\t0\tffmpeg -i seg03.in.mkv\n"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].sequence, 2);
    EXPECT_EQ(rows[0].host, QStringLiteral("qmhost1"));
    EXPECT_EQ(rows[1].exitValue, 255);
}

TEST(RenderHosts, TheCheckSaysWhatEachHostAnswered)
{
    const RenderHost h = parseRenderHosts(QStringLiteral("me@desk:2222 2")).hosts.first();
    const HostCheckResult ok = readHostCheck(h, 2,
                                             {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026",
                                              "rsync  version 3.2.7  protocol version 31"},
                                             0, "/k");
    EXPECT_TRUE(ok.reachable);
    EXPECT_EQ(ok.message, QStringLiteral("me@desk:2222: reachable, ffmpeg 5.1.9-0+deb12u1, 2 slots"));
    const HostCheckResult noFfmpeg =
        readHostCheck(h, 1, {"sh: 1: ffmpeg: not found", "rsync  version 3.2.7"}, 0, "/k");
    EXPECT_TRUE(noFfmpeg.message.contains(QLatin1String("ffmpeg not found")));

    struct Case {
        QStringList lines;
        const char *expected;
    };
    for (const Case &c : {Case{{"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@",
                                "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @",
                                "Host key verification failed."},
                               "Refused: the host key of me@desk:2222 has changed"},
                          Case{{"me@desk: Permission denied (publickey)."}, "does not accept the key"},
                          Case{{"ssh: connect to host desk port 2222: Connection refused"},
                               "me@desk:2222: ssh: connect to host desk port 2222: Connection refused"}}) {
        const HostCheckResult r = readHostCheck(h, 2, c.lines, 255, "/data/known_hosts");
        EXPECT_FALSE(r.reachable);
        EXPECT_TRUE(r.message.contains(QLatin1String(c.expected))) << r.message.toStdString();
    }
    EXPECT_EQ(
        missingToolMessage(false, true),
        QStringLiteral(
            "Render hosts need GNU parallel: install the package parallel (sudo apt install parallel)"));
    EXPECT_TRUE(missingToolMessage(true, true).isEmpty());
}
