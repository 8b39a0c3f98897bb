// No output is reported done unless it is whole: two command lines racing for one name, a disk that
// fills during an encode, a damaged clip, a long batch, and a command line killed while it writes
// outside the program's folders. The built program runs as a script runs it.
#include "mediacheck.h"
#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

namespace
{

QString quillmoorProgram()
{
    return qmtest::binDir() + QStringLiteral("quillmoor");
}

// A run of the program: its exit status and JSON events.
struct WholeRun {
    int exitCode = -1;
    QString err;
    QList<QJsonObject> events;
    QList<QJsonObject> of(const char *event) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &e : events)
            if (e.value("event").toString() == QLatin1String(event))
                list << e;
        return list;
    }
};

void startQuillmoor(QProcess &p, const QStringList &args, const QString &cwd)
{
    p.setWorkingDirectory(cwd);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(quillmoorProgram(), args);
}

WholeRun endOf(QProcess &p, int timeoutMs = 240000)
{
    WholeRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "quillmoor did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            r.events << QJsonDocument::fromJson(line).object();
    return r;
}

WholeRun runWhole(const QStringList &args, const QString &cwd)
{
    const qmtest::ProgramRun run = qmtest::runQuillmoor(args, cwd, 240000);
    WholeRun r;
    r.exitCode = run.exitCode;
    r.err = run.err;
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r.events << QJsonDocument::fromJson(line.toUtf8()).object();
    return r;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Pictures of a file that may be cut short (ffprobe's complaint about the end is left out).
int picturesHeld(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "quiet", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_packets", "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

QString smallClip(const QString &path, double seconds)
{
    qmtest::CameraClip spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("160x120");
    spec.keySeconds = 1;
    EXPECT_TRUE(qmtest::makeCameraClip(path, spec));
    return path;
}

} // namespace

TEST(WholeOutputs, TwoRunsRacingForOneNameNeverShareIt)
{
    // Two different clips of one name, converted into one folder at the same moment.
    const QString a = smallClip(qmtest::newDir("race-a") + QStringLiteral("same.mkv"), 2);
    const QString b = smallClip(qmtest::newDir("race-b") + QStringLiteral("same.mkv"), 3);
    const int picturesA = qmtest::countPictures(a), picturesB = qmtest::countPictures(b);
    const QString save = qmtest::newDir("race-save");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QProcess first, second;
        startQuillmoor(first, {"convert", a, "--to", "mp4", "--save", save}, save);
        startQuillmoor(second, {"convert", b, "--to", "mp4", "--save", save}, save);
        const WholeRun ra = endOf(first), rb = endOf(second);
        ASSERT_EQ(ra.exitCode, 0) << ra.err.toStdString();
        ASSERT_EQ(rb.exitCode, 0) << rb.err.toStdString();
        const QString outA = ra.of("done").value(0).value("output").toString();
        const QString outB = rb.of("done").value(0).value("output").toString();
        ASSERT_NE(outA, outB);
        EXPECT_EQ(namesIn(save), (QStringList{"same-Convert.mp4", "same-Convert01.mp4"}));
        // Each file holds its own clip.
        EXPECT_NEAR(qmtest::countPictures(outA), picturesA, 1);
        EXPECT_NEAR(qmtest::countPictures(outB), picturesB, 1);
        QFile::remove(outA);
        QFile::remove(outB);
    }
}

TEST(WholeOutputs, ADiskThatFillsDuringTheEncodeFailsTheJobAndKeepsNothing)
{
    // A file system of 20 MB of which 18 MB are taken: the clip (well under 2 MB) passes the
    // check at Start, its upscaled output does not fit.
    const QString disk = qmtest::newDir("full-disk");
    int rc = -1;
    const QString said = qmtest::runTool(QStringLiteral("mount"),
                                         {"-t", "tmpfs", "-o", "size=20m", "tmpfs", disk}, &rc);
    if (rc != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (the test needs root): " << said.toStdString();
    const auto unmount = qScopeGuard([&] { qmtest::runTool(QStringLiteral("umount"), {disk}); });
    ASSERT_EQ((qmtest::runTool(QStringLiteral("fallocate"), {"-l", "18M", disk + "filler"}, &rc), rc), 0);
    const QString clip = smallClip(qmtest::newDir("full-src") + QStringLiteral("long.mkv"), 20);
    const QString mp4 = smallClip(qmtest::newDir("full-mp4") + QStringLiteral("long.mp4"), 20);
    const QLatin1String diskFull("the disk is full"), noRoom("The output needs about ");

    // An encode (ffmpeg, at a quality: its size is not known before) fills the disk as it writes;
    // the clip's sound as WAV (3.5 MB at its samples' rate), six copies of the clip joined
    // (mkvmerge), and two copies joined into MP4 (Matroska first, then the MP4 beside it: twice the
    // clips) cannot fit, which is known before they start.
    struct Case {
        QStringList args;
        QLatin1String reason;
    };
    const Case cases[] = {
        {{"convert", clip, "--to", "mp4", "--size", "1920x1080", "--quality", "high", "--save", disk}, diskFull},
        {{"join", mp4, mp4, "--out", disk + "joined.mp4"}, noRoom},
        {{"audio", clip, "--to", "wav", "--save", disk}, noRoom},
        {{"join", clip, clip, clip, clip, clip, clip, "--out", disk + "joined.mkv"}, noRoom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const WholeRun r = runWhole(c.args + QStringList{"--json"}, disk);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        ASSERT_EQ(r.of("failed").size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.of("done").isEmpty());
        EXPECT_TRUE(r.of("failed").first().value("reason").toString().startsWith(c.reason))
            << r.err.toStdString();
        EXPECT_EQ(namesIn(disk), QStringList{"filler"});
    }
    // Two copies of the clip joined into Matroska need no second file: they fit.
    const WholeRun mkv = runWhole({"join", clip, clip, "--out", disk + "joined.mkv", "--json"}, disk);
    EXPECT_EQ(mkv.exitCode, 0) << mkv.err.toStdString();
    EXPECT_EQ(mkv.of("done").size(), 1) << QJsonDocument(mkv.of("failed").value(0)).toJson().toStdString();
}

TEST(WholeOutputs, ADamagedClipIsConvertedAsFarAsItGoesWithANote)
{
    // The first 40 % of a 10 s Matroska clip: its header still says 10 s.
    const QString dir = qmtest::newDir("damaged");
    const QString whole = smallClip(dir + QStringLiteral("whole.mkv"), 10);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir + QStringLiteral("cut.mkv"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 4 / 10));
    cut.close();
    QFile::remove(whole);
    const int held = picturesHeld(cut.fileName());
    ASSERT_GT(held, 50);
    ASSERT_LT(held, 150);

    const WholeRun r = runWhole({"convert", cut.fileName(), "--to", "mp4", "--json"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject done = r.of("done").value(0);
    const QString output = done.value("output").toString();
    const QJsonArray notes = done.value("notes").toArray();
    ASSERT_EQ(notes.size(), 1) << QJsonDocument(done).toJson().toStdString();
    EXPECT_TRUE(notes.at(0).toString().startsWith(QLatin1String("the clip ends at "))) << notes.at(0).toString().toStdString();
    EXPECT_TRUE(notes.at(0).toString().endsWith(QLatin1String(" s of 10.0")));
    EXPECT_NEAR(qmtest::countPictures(output), held, 1);
}

TEST(WholeOutputs, EveryClipOfALongBatchIsReportedAsItEnded)
{
    // 120 clips in one run: the run counter passes the message row's ID (101) and the split rows'.
    const QString dir = qmtest::newDir("batch");
    qmtest::ClipSpec spec;
    spec.video = false;
    spec.seconds = 0.3;
    ASSERT_TRUE(qmtest::makeClip(dir + QStringLiteral("t000.wav"), spec));
    QStringList args{"audio", "--to", "mp3", "--json"};
    for (int i = 0; i < 120; ++i) {
        const QString name = dir + QStringLiteral("t%1.wav").arg(i, 3, 10, QLatin1Char('0'));
        if (i > 0) {
            ASSERT_TRUE(QFile::copy(dir + QStringLiteral("t000.wav"), name));
        }
        args << name;
    }
    const WholeRun r = runWhole(args, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.of("failed").isEmpty()) << QJsonDocument(r.of("failed").value(0)).toJson().toStdString();
    const QList<QJsonObject> done = r.of("done");
    ASSERT_EQ(done.size(), 120);
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(done.at(i).value("output").toString(),
                  dir + QStringLiteral("t%1-Convert.mp3").arg(i, 3, 10, QLatin1Char('0')));
}

TEST(WholeOutputs, AKilledRunsOutputOutsideTheProgramsFoldersGoesAtTheNextStart)
{
    const QString src = qmtest::newDir("killed-src");
    const QString clip = smallClip(src + QStringLiteral("slow.mkv"), 30);
    // A save folder that no setting names: only the journal knows the output is ours.
    const QString save = qmtest::newDir("killed-elsewhere");
    QProcess p;
    startQuillmoor(p, {"convert", clip, "--to", "avi", "--size", "1920x1080", "--quality", "high", "--save", save},
                   src);
    ASSERT_TRUE(p.waitForStarted());
    const QString output = save + QStringLiteral("slow-Convert.avi");
    QByteArray out;
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
            return (out.contains("\"progress\"") && QFileInfo(output).size() > 0) || p.state() == QProcess::NotRunning;
        },
        60s));
    ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(output));

    // Any next start clears it first, and says so.
    const WholeRun next = runWhole({"probe", clip}, src);
    EXPECT_TRUE(next.err.contains(
        QLatin1String("The last session ended during the conversion of slow.mkv; its unfinished output was removed.")))
        << next.err.toStdString();
    EXPECT_FALSE(next.err.contains(QLatin1String("Left alone"))) << next.err.toStdString();
    EXPECT_TRUE(qmtest::waitFor([&] { return namesIn(save).isEmpty(); }, 10s)) << namesIn(save).join(' ').toStdString();
    EXPECT_EQ(namesIn(src), QStringList{"slow.mkv"});
}
