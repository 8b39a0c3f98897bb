// A multi-core conversion with "All cores + render hosts" against an sshd of the test's own on
// 127.0.0.1 with a worker account: the host's segments come back and join into the whole clip, a
// host that is gone leaves its segments to this machine, Cancel leaves nothing on the host, a
// hostile clip name runs nothing, and every codec's segments join as seamlessly as this machine's.
#include "codecseams.h"
#include "core/pathrules.h"
#include "core/renderhosts.h"
#include "core/timerules.h"
#include "core/videocodecs.h"
#include "mediacheck.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"
#include "testsshd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// The run's window: inputs as a record, the run row's last texts, the log.
class HostWindow : public ConversionWindow
{
public:
    conv::ConversionInputs in;
    ConversionBuilderState state;
    // Window lines, shown messages and the job table's memo lines, which Rig's sink adds, all land
    // here, so a count of matching lines covers the three together.
    QStringList log;
    QString lastInfo;
    conv::ConversionInputs inputs() const override { return in; }
    ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &, int, bool) override {}
    void updateRow(const RowUpdate &u) override
    {
        if (!u.outputInfo.isEmpty())
            lastInfo = u.outputInfo;
    }
    void setRowInfo(int, const QString &) override {}
    void logInfo(const QString &line) override { log << line; }
    void clearLog() override { log.clear(); }
    void setStatus(int, const QString &) override {}
    void setConvertString(const QString &) override {}
    void busyOn() override {}
    void busyOff() override {}
    void showMessage(const QString &text) override { log << text; }
};

// The order of the members matters: run and cancel are built from w, jobs and monitors, so those
// three must be declared first and are destroyed last. The callbacks hold the Rig's address, so it
// must stay where it was built.
struct Rig {
    HostWindow w;
    JobTable jobs;
    Monitors monitors;
    ConversionRun run;
    ConverterCancel cancel;
    QString lastResult;
    int finished = 0;

    explicit Rig(const QString &extra)
        : run(w, jobs, monitors, {qmtest::binDir() + QStringLiteral("tools/"), extra}), cancel(jobs, monitors)
    {
        JobSinks sinks;
        sinks.memoInfo = [this](const QString &l) { w.log << l; };
        sinks.updateRow = [this](const RowUpdate &u) { w.updateRow(u); };
        jobs.setSinks(sinks);
        jobs.setMonitors(&monitors);
        cancel.setHooks(run.cancelHooks());
        cancel.setKillGraceMs(1000);
        QObject::connect(&run, &ConversionRun::runFinished, [this](const QString &r, const QString &) {
            lastResult = r;
            ++finished;
        });
    }

    // The clip picked, ".mkv" out, 2 cores here and the host's slots.
    void pick(const QString &clip, const QString &save, const qmtest::TestSshd &sshd)
    {
        const qmtest::Probe p = qmtest::probe(clip);
        conv::ConversionInputs &in = w.in;
        in.startupDone = true;
        in.hasSelectedClip = true;
        in.clipPath = clip;
        in.clipFileName = namePart(clip);
        in.clipSize = QFileInfo(clip).size();
        in.saveFolder = save;
        in.controls.startupDone = true;
        in.controls.selectedClip = in.clipFileName;
        in.controls.convertType = QStringLiteral(".mkv");
        // The cast drops the fraction: a probed 90.04 s goes in as 90. The text is made from the
        // same whole seconds, so the two agree.
        in.clip.durationSeconds = qint64(p.duration);
        in.clip.durationText = timeText(qint64(p.duration));
        in.clip.frameSize = QStringLiteral("%1x%2").arg(p.width).arg(p.height);
        in.clip.noAudio = p.audioCodec.isEmpty();
        in.volumeText = QStringLiteral("1 (No gain)");
        in.sharpnessText = QStringLiteral("N/A");
        in.soundText = QStringLiteral("Included");
        in.partial = false;
        in.coreCount = 2;
        in.renderHosts = hosts::parseRenderHosts(sshd.hostLine(2)).hosts;
        in.renderHostsKey = sshd.clientKey();
        // With 2 cores here and the host's 2 slots this comes to 4 segments. It reads coreCount
        // and renderHosts, so both must be set before it.
        in.chosenCoreCount = hosts::renderHostSegments(in.coreCount, in.renderHosts);
        in.testMode = true;
    }
    void start()
    {
        run.pendingRowStep();
        run.btnStartClick();
    }
    bool startAndWait(std::chrono::milliseconds timeout)
    {
        // The count is taken before the start, so a run that ends inside start() is noticed too:
        // before is 0, finished is already 1, and the wait succeeds at once. On a timeout the
        // method returns false.
        const int before = finished;
        start();
        return qmtest::waitFor([&] { return finished > before; }, timeout);
    }
    QString info() const { return w.lastInfo; }
};

class RenderHostsRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = qmtest::TestSshd::unavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(sshd.start(qmtest::newDir("sshd"))) << sshd.error().toStdString();
        homeBefore = qmtest::treeBelow(sshd.home());
    }
    // The host's key as the user trusted it, in the known-hosts file of the runs of extra.
    void trustHost(const QString &extra)
    {
        QFile known(QDir::cleanPath(extra + QStringLiteral("..")) + QStringLiteral("/known_hosts"));
        ASSERT_TRUE(known.open(QIODevice::WriteOnly));
        known.write(sshd.knownHostsLine().toUtf8());
    }
    qmtest::TestSshd sshd;
    QStringList homeBefore;
};

} // namespace

TEST_F(RenderHostsRun, HostSegmentsJoinToTheWholeClipAndAGoneHostLeavesThemHere)
{
    const QString src = qmtest::newDir("hosts-src");
    const QString extra = qmtest::newDir("hosts-extra");
    trustHost(extra);
    const QString clip = src + QStringLiteral("long walk.mp4");
    qmtest::CameraClip spec;
    spec.seconds = 90;
    spec.size = QStringLiteral("96x64");
    spec.rate = 10;
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    const qmtest::Probe source = qmtest::probe(clip);
    const int pictures = qmtest::countPictures(clip);

    enum class Host { Up, Hangs, Gone };
    struct Case {
        Host host;
        const char *says; // a log line that tells where the host's segments ran
        int lines;
    };
    for (const Case &c : {Case{Host::Up, "on render host", 2}, Case{Host::Hangs, "did not answer in time", 2},
                          Case{Host::Gone, "could not be reached", 2}}) {
        SCOPED_TRACE(int(c.host));
        if (c.host == Host::Hangs) {
            // It logs in, then never answers: its first call is given up after the limit.
            sshd.setForceCommand(QStringLiteral("sleep 600"));
            ASSERT_TRUE(sshd.restart());
        }
        if (c.host == Host::Gone)
            sshd.dropEverything();
        // What this program left on the host more than a day ago goes; a fresh folder (another
        // run's, still at work) stays.
        const QString old = sshd.home() + QStringLiteral(".quillmoor-work-00000000000000aa");
        const QString fresh = sshd.home() + QStringLiteral(".quillmoor-work-00000000000000bb");
        if (c.host == Host::Up) {
            for (const QString &d : {old, fresh}) {
                ASSERT_TRUE(QDir().mkpath(d));
                ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {sshd.user() + QLatin1Char(':'), d}), 0);
            }
            ASSERT_EQ(QProcess::execute(QStringLiteral("touch"),
                                        {QStringLiteral("-d"), QStringLiteral("2 days ago"), old}),
                      0);
        }
        const QString save = qmtest::newDir("hosts-save");
        Rig rig(extra);
        rig.pick(clip, save, sshd);
        rig.w.in.renderHostsAnswerMs = 3000;
        ASSERT_TRUE(rig.startAndWait(300s));
        ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString() << "\n"
                                                          << rig.w.log.join('\n').toStdString();
        EXPECT_EQ(rig.run.plan().remoteSegments, (QList<int>{3, 4}));
        EXPECT_TRUE(rig.w.log.contains(QStringLiteral("Encoding 4 segments: 2 here, 2 on 1 render host")));
        const QStringList says = rig.w.log.filter(QLatin1String(c.says));
        EXPECT_EQ(says.size(), c.lines) << rig.w.log.join('\n').toStdString();
        // The result row says what the host left here, and why.
        EXPECT_EQ(rig.info().contains(QStringLiteral("2 of 2 render host segments were encoded here: %1 %2")
                                          .arg(rig.w.in.renderHosts.first().label(), QLatin1String(c.says))),
                  c.host != Host::Up)
            << rig.info().toStdString();
        const QString out = save + QStringLiteral("long walk-Convert.mkv");
        // The same file as a run here: the clip's length within one frame, every picture present.
        EXPECT_NEAR(qmtest::probe(out).duration, source.duration, 0.1 + 1e-6);
        EXPECT_EQ(qmtest::countPictures(out), pictures);
        if (c.host == Host::Up) {
            EXPECT_FALSE(QFileInfo::exists(old));
            EXPECT_TRUE(QFileInfo::exists(fresh));
            QDir().rmdir(fresh);
            QFile log(extra + QStringLiteral("renderhosts/joblog"));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QList<hosts::JobLogRow> rows = hosts::readJobLog(QString::fromUtf8(log.readAll()));
            ASSERT_EQ(rows.size(), 2);
            for (const hosts::JobLogRow &r : rows) {
                EXPECT_EQ(r.host, QStringLiteral("qmhost1"));
                EXPECT_EQ(r.exitValue, 0);
            }
        }
        // Nothing of ours stays on the host or among the segment files here.
        EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 10s))
            << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
        EXPECT_TRUE(QDir(extra).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(RenderHostsRun, CancelLeavesNoEncodeAndNoPieceOnTheHost)
{
    const QString src = qmtest::newDir("cancel-src");
    const QString extra = qmtest::newDir("cancel-extra");
    trustHost(extra);
    // A name that a shell would run: it never reaches the host, and nothing runs.
    const QString clip = src + QStringLiteral("-x $(touch qm-pwned) ;`touch qm-pwned`'\".mp4");
    qmtest::CameraClip spec;
    spec.seconds = 120;
    spec.size = QStringLiteral("320x240");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    Rig rig(extra);
    rig.pick(clip, qmtest::newDir("cancel-save"), sshd);
    rig.start();
    ASSERT_TRUE(qmtest::waitFor([&] { return sshd.encoding(); }, 120s)) << rig.w.log.join('\n').toStdString();
    rig.cancel.btnCancelClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > 0; }, 60s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::processesOf(sshd.uid(), "ffmpeg") == 0; }, 20s));
    EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 20s))
        << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
    for (const QString &folder : {sshd.home(), extra, qmtest::binDir()})
        EXPECT_FALSE(qmtest::treeBelow(folder).join('\n').contains(QLatin1String("qm-pwned")))
            << folder.toStdString();
}

// Each codec the containers hold besides H.264, with two segments here and two on the host: the
// host encodes them with the same settings, and the joined file is seamless (codecseams.h).
namespace
{
class RenderHostsCodecRun : public RenderHostsRun, public ::testing::WithParamInterface<qmtest::CodecCase>
{
};
} // namespace

TEST_P(RenderHostsCodecRun, HostSegmentsJoinWithoutASeam)
{
    const qmtest::CodecCase c = GetParam();
    const QString extra = qmtest::newDir("codec-hosts-extra");
    trustHost(extra);
    const QString clip = qmtest::newDir("codec-hosts-src") + QStringLiteral("marked.mp4");
    ASSERT_TRUE(qmtest::makeCodecSeamClip(clip));
    Rig rig(extra);
    rig.pick(clip, qmtest::newDir("codec-hosts-save"), sshd);
    rig.w.in.controls.convertType = QString::fromLatin1(c.type);
    rig.w.in.controls.videoCodec = c.codec;
    rig.w.in.controls.sizeFavor = QString::fromLatin1(qmtest::kCodecSeamQuality);
    ASSERT_TRUE(rig.startAndWait(280s));
    ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString() << "\n"
                                                      << rig.w.log.join('\n').toStdString();
    const conv::ConversionPlan &plan = rig.run.plan();
    EXPECT_EQ(plan.remoteSegments, (QList<int>{3, 4}));
    EXPECT_EQ(rig.w.log.filter(QStringLiteral("on render host")).size(), 2)
        << rig.w.log.join('\n').toStdString();
    EXPECT_FALSE(rig.info().contains(QLatin1String("encoded here"))) << rig.info().toStdString();
    ASSERT_EQ(plan.segmentCommands.size(), 4);
    for (const Command &segment : plan.segmentCommands)
        EXPECT_EQ(qmtest::encodingOf(segment.arguments()),
                  qmtest::encodingOf(plan.segmentCommands.first().arguments()));
    EXPECT_EQ(qmtest::probe(plan.outputPath).videoCodec, QLatin1String(c.codecName));
    qmtest::expectSeamless(plan.outputPath, clip);
    EXPECT_TRUE(qmtest::waitFor([&] { return qmtest::treeBelow(sshd.home()) == homeBefore; }, 10s))
        << qmtest::treeBelow(sshd.home()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, RenderHostsCodecRun, ::testing::ValuesIn(qmtest::codecSeamCases()),
                         qmtest::codecCaseName);
