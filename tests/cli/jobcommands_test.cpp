// The commands as jobs of the queue, run as a script runs them: the states and phases a segmented
// conversion goes through, a clip's sound replaced, a disc title ripped with either engine, and each
// command's own help. Outputs are judged by what a viewer gets (pictures counted, the tone heard).
#include "dvdfolder.h"
#include "mediacheck.h"
#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace
{

struct JobRun : qmtest::ProgramRun {
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            list << QJsonDocument::fromJson(line.toUtf8()).object();
        return list;
    }
    std::string said() const { return (out + err).toStdString(); }
};

JobRun runJob(const QStringList &args, const QString &cwd = {})
{
    return {qmtest::runQuillmoor(args, cwd, 240000)};
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(JobCommands, ASegmentedConvertSaysItsStatesAndPhasesAndItsPercentNeverFalls)
{
    const QString dir = qmtest::newDir("jobs-phases");
    qmtest::CameraClip spec;
    spec.seconds = 70;
    spec.size = QStringLiteral("160x120");
    ASSERT_TRUE(qmtest::makeCameraClip(dir + QStringLiteral("long.mkv"), spec));
    // VP9 keeps about one core busy per job, so two cores give it two segments on any machine that
    // has two (x264 fills a few cores alone and is split only from four usable cores on).
    const JobRun r = runJob({"convert", dir + "long.mkv", "--to", "webm", "--cores", "2", "--quality", "low"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.said();

    QStringList states, phases;
    int percent = 0;
    for (const QJsonObject &e : r.events()) {
        SCOPED_TRACE(QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString());
        ASSERT_EQ(e.value("job").toInt(), 1);
        ASSERT_TRUE(e.value("state").isString() && e.value("phase").isString());
        if (states.isEmpty() || states.last() != e.value("state").toString())
            states << e.value("state").toString();
        if (phases.isEmpty() || phases.last() != e.value("phase").toString())
            phases << e.value("phase").toString();
        const int now = e.value("percent").toInt(-1);
        if (now >= 0) {
            EXPECT_GE(now, percent);
            percent = now;
        }
    }
    EXPECT_EQ(states, QStringList({"pending", "running", "done"})) << r.said();
    // The segments, then their join, then the output's check; never back to an earlier phase.
    const QStringList order = {"waiting", "probe", "segment", "join", "verify"};
    for (const char *phase : {"segment", "join", "verify"})
        EXPECT_TRUE(phases.contains(QLatin1String(phase))) << phase << ": " << r.said();
    for (qsizetype i = 1; i < phases.size(); ++i)
        EXPECT_LT(order.indexOf(phases.at(i - 1)), order.indexOf(phases.at(i))) << r.said();
    const QJsonObject last = r.events().last();
    EXPECT_EQ(last.value("event").toString(), QStringLiteral("done"));
    EXPECT_EQ(last.value("percent").toInt(), 100);
    EXPECT_EQ(last.value("output").toString(), dir + QStringLiteral("long-Convert.webm"));
    EXPECT_GE(qmtest::countPictures(dir + QStringLiteral("long-Convert.webm")),
              qmtest::countPictures(dir + QStringLiteral("long.mkv")));
}

TEST(JobCommands, AddSoundReplacesTheClipsSoundAndKeepsItsPictures)
{
    const QString dir = qmtest::newDir("jobs-addsound");
    qmtest::CameraClip spec; // its sound is a 330 Hz tone
    spec.seconds = 6;
    spec.size = QStringLiteral("160x120");
    const QString clip = dir + QStringLiteral("holiday.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    qmtest::ClipSpec music; // a 440 Hz tone
    music.video = false;
    music.seconds = 6;
    ASSERT_TRUE(qmtest::makeClip(dir + QStringLiteral("music.mp3"), music));
    QFile junk(dir + QStringLiteral("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no sound in here");
    junk.close();

    const QString save = qmtest::newDir("jobs-addsound-save");
    const JobRun r = runJob({"addsound", clip, "--sound", dir + "music.mp3", "--save", save});
    ASSERT_EQ(r.exitCode, 0) << r.said();
    const QJsonObject done = r.events().last();
    ASSERT_EQ(done.value("event").toString(), QStringLiteral("done")) << r.said();
    const QString out = done.value("output").toString();
    EXPECT_TRUE(out.startsWith(save)) << out.toStdString();
    EXPECT_EQ(namesIn(save), QStringList({QFileInfo(out).fileName()}));
    EXPECT_NEAR(qmtest::countPictures(out), qmtest::countPictures(clip), 1);
    // The result says what the check counted in the file.
    EXPECT_EQ(done.value("outputs").toArray().first().toObject().value("pictures").toInt(), qmtest::countPictures(out));
    EXPECT_EQ(qmtest::audioTrackCount(out), 1);
    EXPECT_NEAR(qmtest::toneFrequency(out), 440, 15) << "the sound is the music's";
    EXPECT_NEAR(qmtest::toneFrequency(clip), 330, 15) << "the clip itself is left as it was";
    EXPECT_LT(std::abs(qmtest::videoStart(out) - qmtest::audioStart(out)), 0.1);

    // A sound file that is missing or holds no sound is refused before anything runs.
    struct Bad {
        const char *sound, *reason;
    };
    for (const Bad &b : {Bad{"missing.mp3", "no such file"}, Bad{"junk.mp3", "not a sound file the tools can read"}}) {
        SCOPED_TRACE(b.sound);
        const QString empty = qmtest::newDir("jobs-addsound-refused");
        const JobRun refused = runJob({"addsound", clip, "--sound", dir + b.sound, "--save", empty});
        EXPECT_EQ(refused.exitCode, 1) << refused.said();
        const QJsonObject failed = refused.events().value(refused.events().size() - 1);
        EXPECT_EQ(failed.value("event").toString(), QStringLiteral("failed"));
        EXPECT_TRUE(failed.value("reason").toString().contains(QLatin1String(b.reason))) << refused.said();
        EXPECT_TRUE(namesIn(empty).isEmpty());
    }
}

TEST(JobCommands, EachCommandShowsItsOwnHelp)
{
    for (const char *command : {"addsound", "rip", "split"}) {
        SCOPED_TRACE(command);
        const JobRun r = runJob({QString::fromLatin1(command), "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: quillmoor %1 ").arg(QLatin1String(command)))) << r.said();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Example:\n  quillmoor %1 ").arg(QLatin1String(command))));
    }
    // A usage error points at its command's own help.
    const JobRun wrong = runJob({"split", "a.mp4", "--parts", "1"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains(QLatin1String("Try 'quillmoor split --help'."))) << wrong.said();
    // Without a command: the whole help, every command in it.
    const JobRun all = runJob({"--help"});
    EXPECT_TRUE(all.out.contains(QLatin1String("  addsound CLIP --sound FILE"))) << all.said();
    EXPECT_TRUE(all.out.contains(QLatin1String("  rip DISC [--title N]")));
}

TEST(JobCommands, RipSavesTheChosenTitleWithEitherEngine)
{
    const QString dvd = dvdtest::dvdFolder();
    ASSERT_FALSE(dvd.isEmpty());
    struct Case {
        const char *engine;
        int title;
        const char *output;
        int seconds;
    };
    // MEncoder re-encodes title 1 into dvdrip.avi; makemkv copies the chosen title's streams into a
    // file named as it counts titles, from 0.
    const Case cases[] = {
        {"mencoder", 1, "dvdrip.avi", dvdtest::kTitle1Seconds},
        {"makemkv", 2, "title01.mkv", dvdtest::kTitle2Seconds},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.engine);
        const QString save = qmtest::newDir(QStringLiteral("jobs-rip-%1").arg(QLatin1String(c.engine)));
        const JobRun r = runJob({"rip", dvd, "--title", QString::number(c.title), "--engine", c.engine, "--save", save});
        ASSERT_EQ(r.exitCode, 0) << r.said();
        const QJsonObject done = r.events().last();
        EXPECT_EQ(done.value("event").toString(), QStringLiteral("done")) << r.said();
        EXPECT_EQ(done.value("output").toString(), save + QLatin1String(c.output));
        EXPECT_EQ(namesIn(save), QStringList({QLatin1String(c.output)})) << "no segment or work file is left";
        // The title's pictures at 25 a second, and its sound beside them.
        EXPECT_NEAR(qmtest::countPictures(save + QLatin1String(c.output)) / 25.0, c.seconds, 1.0);
        EXPECT_EQ(qmtest::audioTrackCount(save + QLatin1String(c.output)), 1);
    }

    // A disc that is not there, a disc image not mounted, a title the disc does not have, a title
    // other than 1 through MEncoder: a failure with its reason and nothing in the save folder.
    const QString save = qmtest::newDir("jobs-rip-bad");
    const QString image = qmtest::newDir("jobs-rip-image") + QStringLiteral("disc.iso");
    ASSERT_TRUE(QFile::copy(dvd + QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"), image));
    for (const QStringList &args : {QStringList{"rip", dvd + "missing", "--save", save},
                                    QStringList{"rip", image, "--save", save},
                                    QStringList{"rip", dvd, "--title", "7", "--engine", "makemkv", "--save", save},
                                    QStringList{"rip", dvd, "--title", "2", "--save", save}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const JobRun r = runJob(args);
        EXPECT_EQ(r.exitCode, 1) << r.said();
        const QJsonObject failed = r.events().value(r.events().size() - 1);
        EXPECT_EQ(failed.value("event").toString(), QStringLiteral("failed")) << r.said();
        EXPECT_FALSE(failed.value("reason").toString().isEmpty());
        EXPECT_TRUE(namesIn(save).isEmpty());
    }
}
