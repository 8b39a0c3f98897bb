// `quillmoor convert --hosts` and `quillmoor hosts` through the built program, against an sshd of
// the test's own: the render hosts and the ssh key are the ones the converter window keeps, read
// and never written; a host key is trusted only by `hosts --trust`; a host that goes mid-run and a
// SIGTERM leave the output whole or gone and nothing on the host.
#include "mediacheck.h"
#include "platform/settingsstore.h"
#include "programrun.h"
#include "testenv.h"
#include "testsshd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;

using Outcome = qmtest::ProgramRun;

Outcome quillmoor(const QStringList &args)
{
    return qmtest::runQuillmoor(args);
}

// Every file below a folder with its bytes, to see that nothing was written there.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), f.readAll());
    }
    return files;
}

// The JSON events of a run's standard output.
QList<QJsonObject> eventsOf(const QString &out, const QString &kind)
{
    QList<QJsonObject> events;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(QStringLiteral("event")).toString() == kind)
            events << o;
    }
    return events;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The host of the test's sshd as "Render Hosts..." stores it, a long clip, and the program's own
// known-hosts file (empty at first).
class CommandLineHosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = qmtest::TestSshd::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(sshd.start(qmtest::newDir("cli-sshd"))) << sshd.error().toStdString();
        homeBefore = qmtest::treeBelow(sshd.home());
        qm::RegistryKey key;
        ASSERT_TRUE(key.open(qm::Hive::LocalMachine, QString::fromLatin1(qm::kQuillmoorKey),
                             qm::RegistryKey::Access::Full, true));
        ASSERT_TRUE(key.writeText(QStringLiteral("RenderHosts"), sshd.hostLine(2)));
        ASSERT_TRUE(key.writeText(QStringLiteral("RenderHostsKey"), sshd.clientKey()));
        knownHosts = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quillmoor/known_hosts");
        QFile::remove(knownHosts);
        dir = qmtest::newDir("cli-hosts");
    }
    QString makeClip(const QString &name, double seconds, const QString &size)
    {
        const QString clip = dir + name;
        qmtest::CameraClip spec;
        spec.seconds = seconds;
        spec.size = size;
        spec.rate = 10;
        EXPECT_TRUE(qmtest::makeCameraClip(clip, spec));
        return clip;
    }
    void trust()
    {
        QFile known(knownHosts);
        QDir().mkpath(QFileInfo(knownHosts).path());
        ASSERT_TRUE(known.open(QIODevice::WriteOnly));
        known.write(sshd.knownHostsLine().toUtf8());
    }
    // convert --hosts --json, left running.
    static void startConvert(QProcess &p, const QString &clip, const QString &save)
    {
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qmtest::binDir() + QStringLiteral("quillmoor"),
                {"convert", clip, "--to", "mkv", "--hosts", "--json", "--save", save});
    }
    QString label() const { return sshd.hostLine(1).section(QLatin1Char(' '), 0, 0); }
    // The journals of unfinished work that ended runs left (what the next start takes over).
    static QByteArray unfinishedJournals()
    {
        const QString extra = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quillmoor/pxtemp/");
        QByteArray journals;
        for (const QString &name : QDir(extra).entryList({QStringLiteral("unfinished-*.json")}, QDir::Files))
            journals += readAll(extra + name);
        return journals;
    }

    qmtest::TestSshd sshd;
    QStringList homeBefore;
    QString knownHosts, dir;
};

} // namespace

TEST_F(CommandLineHosts, AHostKeyIsTrustedOnlyByTrustAndAChangedOneIsRefusedWithBothFingerprints)
{
    const QString clip = makeClip(QStringLiteral("long walk.mp4"), 90, QStringLiteral("96x64"));
    const int pictures = qmtest::countPictures(clip);
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmoor/");
    const QMap<QString, QByteArray> settingsBefore = filesBelow(config);
    const QString firstKey = sshd.fingerprint();
    ASSERT_TRUE(firstKey.startsWith(QLatin1String("SHA256:"))) << firstKey.toStdString();

    // Unknown: the host is left out and named with its key; the run is whole from this machine, and
    // nothing was written into the known-hosts file.
    struct Run {
        const char *what;
        const char *problem; // the host event's problem; empty: the host took its segments
    };
    for (const Run &step :
         {Run{"unknown key", "key-unknown"}, Run{"trusted", ""}, Run{"changed key", "key-changed"}}) {
        SCOPED_TRACE(step.what);
        if (QLatin1String(step.what) == QLatin1String("trusted")) {
            const Outcome check = quillmoor({"hosts", "--check"});
            EXPECT_EQ(check.exitCode, 1) << check.err.toStdString();
            EXPECT_TRUE(check.out.contains(QLatin1String("NOT trusted")) && check.out.contains(firstKey))
                << check.out.toStdString();
            EXPECT_FALSE(QFileInfo::exists(knownHosts));
            const Outcome t = quillmoor({"hosts", "--trust", label()});
            ASSERT_EQ(t.exitCode, 0) << t.err.toStdString() << t.out.toStdString();
            EXPECT_TRUE(t.out.contains(firstKey)) << t.out.toStdString();
            EXPECT_EQ(QString::fromUtf8(readAll(knownHosts)), sshd.knownHostsLine());
            const Outcome again = quillmoor({"hosts", "--check"});
            EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
            EXPECT_TRUE(again.out.contains(firstKey + QStringLiteral(": trusted")))
                << again.out.toStdString();
        }
        if (QLatin1String(step.what) == QLatin1String("changed key")) {
            ASSERT_TRUE(sshd.newHostKey()) << sshd.error().toStdString();
        }
        const QByteArray knownBefore = readAll(knownHosts);
        const QString save = qmtest::newDir("cli-hosts-save");
        const Outcome r = quillmoor({"convert", clip, "--to", "mkv", "--hosts", "--json", "--save", save});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
        const QString out = save + QStringLiteral("long walk-Convert.mkv");
        EXPECT_EQ(eventsOf(r.out, QStringLiteral("done")).size(), 1) << r.out.toStdString();
        EXPECT_EQ(qmtest::countPictures(out), pictures);
        EXPECT_NEAR(qmtest::probe(out).duration, qmtest::probe(clip).duration, 0.1 + 1e-6);
        // A run never writes a key.
        EXPECT_EQ(readAll(knownHosts), knownBefore);
        const QList<QJsonObject> events = eventsOf(r.out, QStringLiteral("host"));
        if (!*step.problem) {
            EXPECT_TRUE(events.isEmpty()) << r.out.toStdString();
            continue;
        }
        ASSERT_EQ(events.size(), 1) << r.out.toStdString();
        EXPECT_EQ(events[0].value("host").toString(), label());
        EXPECT_EQ(events[0].value("problem").toString(), QLatin1String(step.problem));
        EXPECT_EQ(events[0].value("segments_redone_here").toInt(), 2);
        // One line on standard error names the host, the fingerprints and how to trust a key.
        const QStringList said = r.err.split('\n').filter(QStringLiteral("render host ") + label());
        ASSERT_EQ(said.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(said[0].contains(sshd.fingerprint())) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QStringLiteral("quillmoor hosts --trust ") + label()))
            << said[0].toStdString();
        if (QLatin1String(step.problem) == QLatin1String("key-changed")) {
            EXPECT_NE(sshd.fingerprint(), firstKey);
            EXPECT_TRUE(said[0].contains(firstKey)) << said[0].toStdString();
        }
    }
    // The window's settings stayed as they were.
    EXPECT_EQ(filesBelow(config), settingsBefore);
    EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 10s))
        << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
}

TEST_F(CommandLineHosts, AHostLostMidRunIsNamedAndTheOutputIsWhole)
{
    trust();
    const QString clip = makeClip(QStringLiteral("walk.mp4"), 120, QStringLiteral("320x240"));
    const QString save = qmtest::newDir("cli-lost-save");
    QProcess p;
    startConvert(p, clip, save);
    ASSERT_TRUE(qmtest::waitFor([&] { return sshd.encoding(); }, 120s));
    sshd.dropEverything();
    ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(300000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString() << out.toStdString();
    const QList<QJsonObject> events = eventsOf(out, QStringLiteral("host"));
    ASSERT_EQ(events.size(), 1) << out.toStdString();
    EXPECT_EQ(events[0].value("host").toString(), label());
    EXPECT_EQ(events[0].value("problem").toString(), QStringLiteral("lost"));
    EXPECT_EQ(events[0].value("segments_redone_here").toInt(), 2);
    EXPECT_EQ(err.split('\n').filter(QStringLiteral("render host ") + label()).size(), 1)
        << err.toStdString();
    const QString output = save + QStringLiteral("walk-Convert.mkv");
    EXPECT_EQ(qmtest::countPictures(output), qmtest::countPictures(clip));
    EXPECT_NEAR(qmtest::probe(output).duration, qmtest::probe(clip).duration, 0.1 + 1e-6);
}

// The program ends a host's encodes and removes its folder before it exits, within the bound it
// gives the clean-up after a cancel. A host that does not answer in that time (one that hangs, or
// one too slow to log in on a loaded machine) keeps its folder in the journal, and the next run that
// uses the host ends what still works there and removes it.
TEST_F(CommandLineHosts, SigtermDuringAHostSegmentLeavesNoEncodeAndNoFolderOnTheHost)
{
    trust();
    const QString clip = makeClip(QStringLiteral("walk.mp4"), 120, QStringLiteral("320x240"));
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "the host hangs" : "the host answers");
        const QString save = qmtest::newDir("cli-term-save");
        QProcess p;
        startConvert(p, clip, save);
        ASSERT_TRUE(qmtest::waitFor([&] { return sshd.encoding(); }, 120s));
        ASSERT_NE(qmtest::treeBelow(sshd.home()), homeBefore);
        if (hangs)
            sshd.freeze(true);
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
        if (hangs)
            sshd.freeze(false);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("Destroyed while process"))) << err.toStdString();
        EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());
        // The host confirmed the clean-up before the program ended (the journal no longer names its
        // folder): nothing of ours runs there or stays there. The encodes it ended may take a moment
        // to go on a loaded machine.
        if (!hangs && !unfinishedJournals().contains(".quillmoor-work-")) {
            EXPECT_TRUE(qmtest::waitFor(
                [&] {
                    return qmtest::processesOf(sshd.uid(), "ffmpeg") == 0 &&
                           qmtest::treeBelow(sshd.home()) == homeBefore;
                },
                10s))
                << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
            continue;
        }
        // Or the clean-up did not get its answer in time: the journal keeps the host's folder...
        EXPECT_TRUE(unfinishedJournals().contains(".quillmoor-work-")) << unfinishedJournals().toStdString();
        // ...and the next run there ends what still works in it and removes it.
        const Outcome next = quillmoor(
            {"convert", clip, "--to", "mkv", "--hosts", "--json", "--save", qmtest::newDir("cli-term-next")});
        ASSERT_EQ(next.exitCode, 0) << next.err.toStdString() << next.out.toStdString();
        EXPECT_TRUE(next.err.contains(QStringLiteral("Render host %1 may still hold work").arg(label())))
            << next.err.toStdString();
        EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 10s))
            << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
        EXPECT_EQ(qmtest::processesOf(sshd.uid(), "ffmpeg"), 0);
        EXPECT_FALSE(unfinishedJournals().contains(".quillmoor-work-"));
    }
}

TEST_F(CommandLineHosts, AKilledRunLeavesItsHostFolderInTheJournalAndTheNextRunRemovesIt)
{
    trust();
    const QString clip = makeClip(QStringLiteral("walk.mp4"), 120, QStringLiteral("320x240"));
    QProcess p;
    startConvert(p, clip, qmtest::newDir("cli-kill-save"));
    ASSERT_TRUE(qmtest::waitFor([&] { return sshd.encoding(); }, 120s));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
    // The journal of the killed run names the host's folder.
    EXPECT_TRUE(unfinishedJournals().contains(".quillmoor-work-")) << unfinishedJournals().toStdString();

    const Outcome r = quillmoor(
        {"convert", clip, "--to", "mkv", "--hosts", "--json", "--save", qmtest::newDir("cli-kill-again")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Render host %1 may still hold work").arg(label())))
        << r.err.toStdString();
    EXPECT_TRUE(eventsOf(r.out, QStringLiteral("host")).isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 10s))
        << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
    EXPECT_EQ(qmtest::processesOf(sshd.uid(), "ffmpeg"), 0);
}
