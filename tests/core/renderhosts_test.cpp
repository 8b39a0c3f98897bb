// Render hosts: the host list, the ssh settings and the parallel command, and the readers of what
// ssh and parallel print.
#include "core/renderhosts.h"
#include "core/segmentplan.h"
#include "core/toolcommands.h"
#include "core/workjournal.h"
#include "testenv.h"

#include <QFile>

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
    // A line is [user@]host[:port] and then the slot count; the port falls back to 22, the slots
    // to 1, and the user stays empty. An IPv6 address needs brackets, so that the colon before the
    // port can be told from its own; the stored host has none.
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
        // A refused line gives one error, and no host is kept from the part of it that could be
        // read.
        ASSERT_EQ(l.errors.size(), 1);
        EXPECT_TRUE(l.errors[0].startsWith(QStringLiteral("Line 3: "))) << l.errors[0].toStdString();
    }
}

TEST(RenderHosts, TheCoreChoiceCountsCoresAndSlotsUpTo32)
{
    const QList<RenderHost> hosts = parseRenderHosts(QStringLiteral("a@x 2\nb@y 8")).hosts;
    EXPECT_EQ(totalSlots(hosts), 10);
    // The local cores join the slots of all hosts: 2 + (2 + 8) = 12. In the next check 6 + 30 = 36
    // goes over the limit and is cut to kMaxRunSegments.
    EXPECT_EQ(renderHostSegments(2, hosts), 12);
    EXPECT_EQ(renderHostSegments(6, parseRenderHosts(QStringLiteral("a@x 30")).hosts), kMaxRunSegments);
    EXPECT_EQ(coreChoiceText(12), QStringLiteral("All cores + render hosts (12 slots)"));
    // The number is read back out of the text that coreChoiceText made, so the two must change
    // together. A choice that doesn't mention render hosts gives 0, even though it starts with a
    // number.
    EXPECT_EQ(coreChoiceSegments(coreChoiceText(12)), 12);
    EXPECT_EQ(coreChoiceSegments(QStringLiteral("2 (Experimental - Faster)")), 0);
    // A start is either plain seconds or hours:minutes:seconds, so 01:00:05 is 3600 + 5 = 3605.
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
    // Aliases are numbered from 1 in list order. Paths stand in double quotes because they may
    // hold spaces, and a quote inside one gets a backslash. The second host was given without a
    // port, and its block still names 22.
    for (const char *line :
         {"Host qmhost1\n", "  HostName desk\n", "  Port 2222\n", "  User me\n",
          "  IdentityFile \"/home/me/my keys/id \\\"x\\\"\"\n", "  BatchMode yes\n", "  ConnectTimeout 10\n",
          "  StrictHostKeyChecking yes\n", "  UserKnownHostsFile \"/d/known_hosts\"\n",
          "  UpdateHostKeys no\n", "Host qmhost2\n", "  HostName lab\n  Port 22\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // Only the first host has a user, so the second must get no User line; ssh then picks the name
    // itself. The blank after the word keeps UserKnownHostsFile out of the count.
    EXPECT_EQ(text.count(QStringLiteral("User ")), 1);
    // A key path that would start a setting of its own is left out.
    const QString injected =
        sshConfigText(hosts, QStringLiteral("/k\n  ProxyCommand touch /tmp/pwned"), "/k");
    // ssh reads its settings line by line, so a line break inside the key path would end the
    // IdentityFile line and make the rest a setting.
    EXPECT_FALSE(injected.contains(QLatin1String("ProxyCommand"))) << injected.toStdString();
    // No key set: ssh's agent and default keys, so no identity line at all.
    EXPECT_FALSE(sshConfigText(hosts, {}, QStringLiteral("/k")).contains(QLatin1String("IdentityFile")));
}

TEST(RenderHosts, TheParallelCommandSendsPiecesOfOursAndQuotesTheSshSettings)
{
    ParallelRun run;
    run.sshConfigFile = QStringLiteral("/data/it's here/ssh_config");
    run.jobLogFile = QStringLiteral("/data/joblog");
    run.remoteWorkDir = QStringLiteral(".quillmoor-work-1");
    // Slots are matched to hosts by position: the first entry becomes 2/qmhost1, the second
    // 1/qmhost2. The order must therefore be that of the host list given to sshConfigText, or a
    // job count lands on the wrong alias.
    run.hostSlots = {2, 1};
    run.ffmpegArgs = {QStringLiteral("-i"), QStringLiteral("{1}"), QStringLiteral("{2}")};
    run.segments = {{3, pieceName(3), outputName(3, ".mkv"), "60.000", "30"},
                    {4, pieceName(4), outputName(4, ".mkv"), "90.000", "80"}};
    const QStringList a = parallelCommand(run).arguments();
    const auto after = [&](const char *opt) { return a.value(a.indexOf(QLatin1String(opt)) + 1); };
    // The value of --ssh is a command line, so the settings path is quoted for a shell. Inside
    // single quotes a single quote can't be escaped; the quoting is closed, an escaped quote
    // follows, and the quoting opens again.
    EXPECT_EQ(after("--ssh"), QStringLiteral("ssh -F '/data/it'\\''s here/ssh_config'"));
    EXPECT_EQ(a.count(QStringLiteral("--sshlogin")), 2);
    EXPECT_TRUE(a.contains(QStringLiteral("2/qmhost1")));
    EXPECT_TRUE(a.contains(QStringLiteral("1/qmhost2")));
    EXPECT_EQ(after("--transferfile"), QStringLiteral("{1}"));
    EXPECT_EQ(after("--return"), QStringLiteral("{2}"));
    EXPECT_EQ(after("--retries"), QStringLiteral("2"));
    // parallel replaces {#} with the job's sequence number, which counts from 1 over the
    // arguments. It isn't the segment number: here segment 3 is job 1 and segment 4 is job 2.
    EXPECT_EQ(after("--tagstring"), QStringLiteral("{#}"));
    for (const char *flag : {"--will-cite", "--cleanup", "--line-buffer", "-q"})
        EXPECT_TRUE(a.contains(QLatin1String(flag))) << flag;
    // The linked lists: piece, output, seek and length of each segment.
    const qsizetype first = a.indexOf(QStringLiteral(":::"));
    // ":::+" links a list to the one before it, so job 1 takes the first entry of each and job 2
    // the second; a plain ":::" would run every combination. The order of the lists fixes the
    // placeholders: {1} piece, {2} output, {3} seek, {4} length.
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
        // The remote arguments are made from the finished local command, so both encode alike. The
        // clip's name starts with a dash and holds a blank, $(id), a semicolon and backquotes, all
        // of which would matter if it reached a command line on the host.
        const Command local = segmentCommand(tools, s, QString::fromUtf8(clip),
                                             QStringLiteral(" -vcodec libx264 -vpre superfast -ab 128k "),
                                             QStringLiteral("/tmp/-x.03.mkv"), 1);
        const QStringList r = remoteFfmpegArgs(local.arguments());
        // The clip and the output turn into {1} and {2}, and the local start of 62 gives way to
        // {3}, as each piece has its own seek. With -seek_timestamp 1 ffmpeg takes -ss as a
        // timestamp in the file, not as a distance from its beginning. Both kinds of clip must end
        // in the same words.
        EXPECT_EQ(r.join(' '),
                  QStringLiteral("-threads 2 -ss {3} -t {4} -async 1 -seek_timestamp 1 -i {1} -vcodec libx264 "
                                 "-vpre superfast -ab 128k -threads 1 -y {2}"));
        EXPECT_FALSE(r.join(' ').contains(QLatin1String("clips")));
    }
}

TEST(RenderHosts, ParallelsTaggedLinesAndJobLogAreRead)
{
    // The tag that --tagstring put in front ends at the first tab and must be a number. Lines
    // without one, such as parallel's own warnings, give nothing, so they can't be mistaken for a
    // job's output.
    const auto t = readTaggedLine(QStringLiteral("3\tout_time_us=1500000"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->sequence, 3);
    EXPECT_EQ(t->text, QStringLiteral("out_time_us=1500000"));
    EXPECT_FALSE(readTaggedLine(QStringLiteral("parallel: Warning: no tab")));
    EXPECT_FALSE(readTaggedLine(QStringLiteral("x\ty")));

    // The heading line makes no row, and the rows keep the order of the log: job 2 stands before
    // job 1. Look a job up by its sequence, not by its place in the list. The host is the alias
    // from the ssh settings, and 255 is the value ssh itself ends with when the connection fails.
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
    const HostCheckResult ok = readHostCheck(
        h, 2, {"QM_FFMPEG ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026", "QM_RSYNC", "QM_END"}, 0,
        "/k");
    EXPECT_TRUE(ok.reachable);
    EXPECT_EQ(ok.message, QStringLiteral("me@desk:2222: reachable, ffmpeg 5.1.9-0+deb12u1, 2 slots"));
    // An exit value of 0 is not enough: without a QM_FFMPEG line in the answer the host has no
    // ffmpeg.
    const HostCheckResult noFfmpeg = readHostCheck(h, 1, {"QM_RSYNC", "QM_END"}, 0, "/k");
    EXPECT_TRUE(noFfmpeg.message.contains(QLatin1String("ffmpeg not found")));
    EXPECT_EQ(noFfmpeg.problem, HostProblem::NoFfmpeg);

    struct Case {
        QStringList lines;
        const char *expected;
        HostProblem problem;
    };
    // ssh ends with 255 in all of these, so only its words tell them apart. "Host key verification
    // failed." closes both the changed and the unknown key; the line before it has to decide. An
    // error that fits none of the known refusals is passed on word for word.
    for (const Case &c :
         {Case{{"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@",
                "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @",
                "Host key verification failed."},
               "Refused: the host key of me@desk:2222 has changed",
               HostProblem::KeyChanged},
          Case{{"No ED25519 host key is known for [desk]:2222 and you have requested strict checking.",
                "Host key verification failed."},
               "Refused: the host key of me@desk:2222 is not known yet",
               HostProblem::KeyUnknown},
          Case{{"me@desk: Permission denied (publickey)."}, "does not accept the key", HostProblem::Refused},
          Case{{"ssh: connect to host desk port 2222: Connection refused"},
               "me@desk:2222: ssh: connect to host desk port 2222: Connection refused",
               HostProblem::Unreachable}}) {
        const HostCheckResult r = readHostCheck(h, 2, c.lines, 255, "/data/known_hosts");
        EXPECT_FALSE(r.reachable);
        EXPECT_TRUE(r.message.contains(QLatin1String(c.expected))) << r.message.toStdString();
        EXPECT_EQ(r.problem, c.problem) << c.expected;
    }
    EXPECT_EQ(
        missingToolMessage(false, true),
        QStringLiteral(
            "Render hosts need GNU parallel: install the package parallel (sudo apt install parallel)"));
    EXPECT_TRUE(missingToolMessage(true, true).isEmpty());
}

TEST(RenderHosts, TheFirstCallSaysWhetherAHostCanTakeItsSegments)
{
    // What the readiness script printed on a Debian 12 machine.
    QFile f(qmtest::fixturesDir() + QStringLiteral("renderhosts/preflight-debian12.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const Preflight p = readPreflight(lines);
    EXPECT_TRUE(p.answered);
    EXPECT_TRUE(p.hasFfmpeg);
    EXPECT_TRUE(p.hasRsync);
    EXPECT_EQ(p.ffmpegVersion, QStringLiteral("5.1.9-0+deb12u1"));
    // The free space is given in units of 1024 bytes; 79524404 of them are 81432989696 bytes. The
    // LL keeps the product from overflowing a 32-bit int.
    EXPECT_EQ(p.freeBytes, 79524404LL * 1024);
    for (const char *e : {"libx264", "ac3", "aac", "mpeg4"})
        EXPECT_TRUE(p.encoders.contains(QLatin1String(e))) << e;
    // ffmpeg's encoder list opens with a legend such as "V..... = Video", whose second word must
    // not be taken for an encoder.
    EXPECT_FALSE(p.encoders.contains(QStringLiteral("=")));

    // The encoders of the remote ffmpeg's words (today's names after the mapping), copy left out.
    EXPECT_EQ(encodersNeeded({"-i", "{1}", "-c:a", "ac3", "-vcodec", "libx264", "-c:s", "copy", "-acodec",
                              "copy", "-y", "{2}"}),
              (QStringList{"ac3", "libx264"}));

    Preflight noRoom = p;
    // 10 << 20 is 10 MB in bytes, below the 64 << 20 that readiness is asked for further down.
    noRoom.freeBytes = 10 << 20;
    Preflight cut = p;
    // All other fields stay filled in, so this shows that an unfinished answer counts as a timeout
    // whatever had arrived before.
    cut.answered = false; // the host hung in the middle
    Preflight bare;
    bare.answered = true;
    struct Case {
        const char *what;
        Preflight preflight;
        QStringList encoders;
        HostProblem problem;
        const char *detail;
    };
    // Each row differs from a ready host in what it lacks, and the detail must name it: the
    // missing encoder, the space found and needed, or the package to install.
    for (const Case &c :
         {Case{"ready", p, {"libx264", "ac3"}, HostProblem::None, ""},
          Case{"no encoder", p, {"libx264", "libfdk_aac"}, HostProblem::CannotEncode, "no libfdk_aac"},
          Case{"no room", noRoom, {"libx264"}, HostProblem::DiskFull, "10 MB free, 64 MB needed"},
          Case{"no answer", cut, {}, HostProblem::Timeout, "did not finish"},
          Case{"no ffmpeg", bare, {}, HostProblem::NoFfmpeg, "install the ffmpeg package"}}) {
        SCOPED_TRACE(c.what);
        QString detail;
        EXPECT_EQ(readiness(c.preflight, c.encoders, 64 << 20, &detail), c.problem);
        EXPECT_TRUE(detail.contains(QLatin1String(c.detail))) << detail.toStdString();
    }

    // A segment that failed during the run.
    EXPECT_EQ(segmentProblem(255, {}), HostProblem::Lost);
    // An exit value of 1 may come from the copying or from the encoding, so the output decides:
    // rsync's "No space left on device" means a full disk, an ffmpeg error a failed encode. The
    // 255 above is ssh's own and counts as a lost host without any text. Below, 15 is the signal,
    // SIGTERM.
    EXPECT_EQ(segmentProblem(1, {"rsync: write failed on \"seg03.in.mov\": No space left on device (28)"}),
              HostProblem::DiskFull);
    EXPECT_EQ(segmentProblem(1, {"Unknown encoder 'libx264'"}), HostProblem::EncodeFailed);
    EXPECT_EQ(segmentProblem(-1, {}, 15), HostProblem::Timeout); // parallel's --timeout
}

TEST(RenderHosts, HostEventsNameTheHostTheProblemAndWhatWasRedoneHere)
{
    HostEvent a{QStringLiteral("me@desk:22"), HostProblem::Unreachable, QStringLiteral("Connection refused"),
                2};
    HostEvent b{QStringLiteral("ann@lab:2200"), HostProblem::KeyUnknown, {}, 1};
    EXPECT_EQ(a.text(), QStringLiteral("render host me@desk:22 could not be reached (Connection refused): 2 "
                                       "segments were encoded here"));
    EXPECT_EQ(problemWord(b.problem), QStringLiteral("key-unknown"));
    // The 3 is the sum of the events' segments, 2 + 1, out of 4 sent to hosts. The note leaves out
    // the detail in brackets that text() shows, and with nothing redone it is empty.
    EXPECT_EQ(
        hostEventsNote(3, 4, {a, b}),
        QStringLiteral("3 of 4 render host segments were encoded here: me@desk:22 could not be reached; "
                       "ann@lab:2200 was refused: its host key is not trusted yet"));
    EXPECT_TRUE(hostEventsNote(0, 4, {}).isEmpty());
}

TEST(RenderHosts, OnlyWorkFoldersOfOursAreRemovedOnAHost)
{
    // The number is written as hex digits padded with zeros to sixteen, so 1234abcd gets eight
    // zeros in front. The fixed length lets isWorkFolderName turn down anything shorter or longer,
    // as the first name in the list below shows.
    const QString ours = workFolderName(0x1234abcdULL);
    EXPECT_EQ(ours, QStringLiteral(".quillmoor-work-000000001234abcd"));
    EXPECT_TRUE(isWorkFolderName(ours));
    for (const char *bad : {".quillmoor-work-1", "../.quillmoor-work-000000001234abcd", ".quillmoor-work-*",
                            ".quillmoor-work-000000001234abcd; rm -rf ~", "", "."})
        EXPECT_FALSE(isWorkFolderName(QLatin1String(bad))) << bad;
    // The name goes into the shell script without quotes, so it has to pass the name check first.
    // For any other name the script removes nothing and just prints its end mark.
    EXPECT_TRUE(cleanupScript(ours).startsWith(QStringLiteral("d=") + ours + QLatin1Char(';')));
    EXPECT_EQ(cleanupScript(QStringLiteral("~; rm -rf ~")), QStringLiteral("echo QM_CLEAN"));
    // The readiness script names only folders of ours.
    const QString sweep = preflightScript(true, {ours, QStringLiteral("x; touch pwned"), ours});
    // Our folder was passed twice and a foreign name once. The count equals that of a single
    // cleanup, so the repeat is dropped and the foreign name skipped.
    EXPECT_EQ(sweep.count(ours), cleanupScript(ours).count(ours));
    EXPECT_FALSE(sweep.contains(QLatin1String("pwned")));
    EXPECT_FALSE(preflightScript(false, {ours}).contains(QLatin1String("rm ")));

    // The journal keeps a host's folder so that a later start can remove it; a record that was
    // tampered with names nothing.
    const HostWork w{parseRenderHosts(QStringLiteral("me@[fe80::1]:2200")).hosts.first(),
                     QStringLiteral("/home/me/my key"), ours};
    // The bracketed IPv6 address, the port and the blank in the key path must all come back
    // unchanged through the record and the journal's encoding, as the comparison covers the whole
    // HostWork.
    journal::Entry e;
    e.hostWork << hostWorkRecord(w);
    const QList<journal::Entry> back = journal::decode(journal::encode({e}));
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0].hostWork.size(), 1);
    EXPECT_EQ(readHostWorkRecord(back[0].hostWork[0]), w);
    // A record is host, folder and key path with tabs between. Each part is checked again on
    // reading: a folder that isn't ours, a host starting with a dash, a line break in the key
    // path, or a blank where the tab belongs spoils the whole record.
    for (const char *bad : {"me@desk:22\t..\t", "-oProxyCommand=x\t.quillmoor-work-000000001234abcd\t",
                            "me@desk:22\t.quillmoor-work-000000001234abcd\t/k\n  ProxyCommand x",
                            "me@desk:22 .quillmoor-work-000000001234abcd"})
        EXPECT_FALSE(readHostWorkRecord(QString::fromLatin1(bad))) << bad;
}
