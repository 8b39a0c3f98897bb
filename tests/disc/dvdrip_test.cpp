// The disc rip on a real DVD folder: Get Info and Rip with both engines, the result lines, the
// segment files, Abort, and what happens on bad input.
#include "operations/dvdhost.h"
#include "operations/dvdrip.h"
#include "dvdfolder.h"
#include "mediacheck.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class TestHost : public DvdWindow
{
public:
    DvdInputs in;
    QStringList titleLines, ripInfo, messages, questions;
    QList<disc::TitleRow> titles;
    QString result;
    qint64 titleLength = -1;
    QString status[7];
    bool answer = true;
    int busyChanges = 0;

    DvdInputs inputs() const override { return in; }
    void titleLog(const QString &line) override { titleLines << line; }
    void clearTitleLog() override { titleLines.clear(); }
    void ripInfoLog(const QString &line) override { ripInfo << line; }
    int ripInfoLineCount() const override { return int(ripInfo.size()); }
    void clearRipInfo() override { ripInfo.clear(); }
    void setTitleLength(qint64 seconds) override { titleLength = seconds; }
    void clearTitles() override { titles.clear(); }
    void addTitle(const disc::TitleRow &row) override { titles << row; }
    void setStatus(int panel, const QString &text) override { status[panel] = text; }
    void setResult(const QString &text) override { result = text; }
    bool confirm(const QString &question) override
    {
        questions << question;
        return answer;
    }
    void showMessage(const QString &text) override { messages << text; }
    void busyChanged(bool) override { ++busyChanges; }
};

class DvdRipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const StartupState &state = initStartupState();
        ASSERT_FALSE(dvdtest::dvdFolder().isEmpty());
        extraFolder = qmtest::newDir(QStringLiteral("pxtemp"));
        rip = std::make_unique<DvdRip>(host, jobs, monitors, DvdRipFolders{state.systemFolder, extraFolder});
        rip->setKillGraceMs(1000);
        save = qmtest::newDir(QStringLiteral("rips 'a' b"));
        host.in.fromHardDrive = true;
        host.in.hardDriveFolder = dvdtest::videoTsFolder();
        host.in.saveFolder = save;
        host.in.bitrate = QStringLiteral("876");
        host.in.startText = QStringLiteral("00:00:02");
        host.in.endText = QStringLiteral("00:00:07");
        QObject::connect(rip.get(), &DvdRip::ripFinished, [this](bool, const QString &l) {
            ripEnded = true;
            ripLine = l;
        });
    }
    void TearDown() override
    {
        rip.reset();
        EXPECT_TRUE(qmtest::waitFor([&] { return !jobs.anyRunning(); }, 10s));
    }

    // Runs Get Info and waits for its end.
    void getInfo(bool mencoder)
    {
        host.in.mencoderEngine = mencoder;
        bool ended = false;
        auto c = QObject::connect(rip.get(), &DvdRip::infoFinished, [&] { ended = true; });
        rip->btnGetTitleClick();
        ASSERT_TRUE(qmtest::waitFor([&] { return ended || !host.messages.isEmpty(); }, 60s));
        QObject::disconnect(c);
    }
    // Presses Rip (the result is not in yet).
    void startRip()
    {
        ripEnded = false;
        ripLine.clear();
        rip->btnRipClick();
    }
    bool waitForRipEnd()
    {
        return qmtest::waitFor([&] { return ripEnded; }, 60s);
    }
    // Presses Rip and waits for the result; returns it.
    QString ripNow()
    {
        startRip();
        EXPECT_TRUE(qmtest::waitFor([&] { return ripEnded || !host.messages.isEmpty(); }, 120s));
        return ripLine;
    }
    QStringList piecesLeft() const
    {
        return QDir(extraFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    TestHost host;
    JobTable jobs;
    Monitors monitors;
    std::unique_ptr<DvdRip> rip;
    QString extraFolder, save;
    bool ripEnded = false;
    QString ripLine;
};

// A second ripper window (its own host, jobs and monitors) over the same extra tool folder.
struct SecondRipper {
    TestHost host;
    JobTable jobs;
    Monitors monitors;
    DvdRip rip;
    bool ended = false, ok = false;

    SecondRipper(const DvdInputs &in, const QString &extraFolder)
        : rip(host, jobs, monitors, DvdRipFolders{startupState().systemFolder, extraFolder})
    {
        host.in = in;
        QObject::connect(&rip, &DvdRip::ripFinished, [this](bool good, const QString &) {
            ended = true;
            ok = good;
        });
    }
    ~SecondRipper()
    {
        EXPECT_TRUE(qmtest::waitFor([&] { return !jobs.anyRunning(); }, 10s));
    }
};

} // namespace

TEST_F(DvdRipTest, MakemkvListsTheTitlesAndRipsTheChosenOne)
{
    getInfo(false);
    ASSERT_EQ(host.titles.size(), 2) << host.titleLines.join('\n').toStdString();
    EXPECT_EQ(host.titles[0].caption, QStringLiteral("Title 0"));
    EXPECT_EQ(host.titles[0].duration, QStringLiteral("0:00:08"));
    EXPECT_EQ(host.titles[1].caption, QStringLiteral("Title 1"));
    EXPECT_EQ(host.titles[1].duration, QStringLiteral("0:00:12"));
    EXPECT_EQ(host.titles[1].id, QStringLiteral("1"));
    EXPECT_TRUE(host.titleLines.contains(QStringLiteral("DosDVDCmd done.")));

    host.in.chosenTitle = QStringLiteral("1");
    const QString output = save + QStringLiteral("title01.mkv");
    const QString line = ripNow();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Output: ") + output + QStringLiteral(" [")))
        << line.toStdString();
    EXPECT_EQ(host.result, line);
    EXPECT_TRUE(host.titleLines.contains(QStringLiteral("Done: ") + output));
    const qmtest::Probe p = qmtest::probe(output);
    EXPECT_EQ(p.format, QStringLiteral("matroska,webm"));
    EXPECT_NEAR(p.duration, dvdtest::kTitle2Seconds, 1.0);

    // Ripping it again asks first; Cancel keeps the file and starts nothing.
    const qint64 before = QFileInfo(output).size();
    host.answer = false;
    rip->btnRipClick();
    ASSERT_EQ(host.questions, QStringList{output + QStringLiteral(" already exists! Replace now?")});
    EXPECT_FALSE(jobs.anyRunning());
    EXPECT_EQ(QFileInfo(output).size(), before);

    // After a rip, Get Info lists the titles again.
    getInfo(false);
    EXPECT_EQ(host.titles.size(), 2);
}

TEST_F(DvdRipTest, MencoderReadsTheLengthAndRipsAllInSegments)
{
    getInfo(true);
    EXPECT_EQ(host.titleLength, dvdtest::kTitle1Seconds);
    EXPECT_EQ(rip->titleTotalSeconds(), dvdtest::kTitle1Seconds);
    EXPECT_TRUE(host.titleLines.contains(QStringLiteral("Done. DosDvDMPlayerInfo")));
    EXPECT_FALSE(host.ripInfo.isEmpty());

    host.in.ripAll = true;
    // One encode and segments: the last (or only) piece runs to the title's end.
    const QStringList outputs = {"dvdrip.avi", "dvdrip01.avi", "dvdrip02.avi"};
    for (int cores : {1, 2, 3}) {
        SCOPED_TRACE(cores);
        host.in.coreUse = cores;
        const QString output = save + outputs.at(cores - 1);
        const QString line = ripNow();
        ASSERT_TRUE(line.startsWith(QStringLiteral("Output: ") + output))
            << line.toStdString() << "\n"
            << host.titleLines.join('\n').toStdString();
        if (cores > 1) {
            EXPECT_TRUE(host.titleLines.contains(
                QStringLiteral("ALL CoreRuns Completed [%1].  Joining started...").arg(cores)));
        }
        const qmtest::Probe p = qmtest::probe(output);
        EXPECT_EQ(p.format, QStringLiteral("avi"));
        EXPECT_EQ(p.videoCodec, QStringLiteral("mpeg4"));
        // The whole title, once: the last segment's extra 50 s stop at the title's end.
        EXPECT_NEAR(p.duration, dvdtest::kTitle1Seconds, 1.0);
        // What a viewer gets lasts the title too: every picture (25 a second) and the copied AC3
        // sound, none skipped or dropped to keep them in step.
        EXPECT_NEAR(qmtest::countPictures(output) / 25.0, dvdtest::kTitle1Seconds, 1.0);
        EXPECT_NEAR(qmtest::audioSeconds(output), dvdtest::kTitle1Seconds, 1.0);
        EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(' ').toStdString();
        EXPECT_TRUE(host.status[5].startsWith(QStringLiteral("Remain: ")));
        EXPECT_FALSE(host.status[1].isEmpty());
    }
}

TEST_F(DvdRipTest, MencoderRipsATimeWindow)
{
    host.in.mencoderEngine = true;
    host.in.coreUse = 2;
    const QString line = ripNow();
    ASSERT_TRUE(line.startsWith(QStringLiteral("Output: ") + save + QStringLiteral("dvdrip.avi")))
        << line.toStdString();
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("dvdrip.avi")).duration, 5.0, 1.0);
    // The commands as logged: 5 s in two, the half going to the even neighbour: segment 1 from the
    // start box's text for 2 s, segment 2 from 2 + 2 s for the remaining 3 s.
    EXPECT_EQ(host.titleLines.filter(QStringLiteral("-ss 00:00:02 -endpos 2 ")).size(), 1)
        << host.titleLines.join('\n').toStdString();
    EXPECT_EQ(host.titleLines.filter(QStringLiteral("-ss 4 -endpos 3 ")).size(), 1);

    // One core: one plain encode straight into the output, no pieces.
    host.in.coreUse = 1;
    const QString single = ripNow();
    ASSERT_TRUE(single.startsWith(QStringLiteral("Output: ") + save + QStringLiteral("dvdrip01.avi")))
        << single.toStdString();
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("dvdrip01.avi")).duration, 5.0, 1.0);
    EXPECT_TRUE(piecesLeft().isEmpty());
}

// Two rips into one folder at once (two windows, two programs): the second is given the next name
// while the first still encodes, and each file holds its own rip.
TEST_F(DvdRipTest, TwoRipsAtOnceNeverShareAFile)
{
    host.in.mencoderEngine = true;
    host.in.coreUse = 1;
    SecondRipper other(host.in, extraFolder);
    startRip();
    other.rip.btnRipClick();
    ASSERT_TRUE(host.messages.isEmpty() && other.host.messages.isEmpty())
        << (host.messages + other.host.messages).join('\n').toStdString();
    EXPECT_EQ(rip->ripOutput(), save + QStringLiteral("dvdrip.avi"));
    EXPECT_EQ(other.rip.ripOutput(), save + QStringLiteral("dvdrip01.avi"));
    ASSERT_TRUE(waitForRipEnd());
    ASSERT_TRUE(qmtest::waitFor([&] { return other.ended; }, 120s));
    EXPECT_TRUE(ripLine.startsWith(QStringLiteral("Output: "))) << ripLine.toStdString();
    EXPECT_TRUE(other.ok);
    for (const QString &file : {rip->ripOutput(), other.rip.ripOutput()})
        EXPECT_NEAR(qmtest::probe(file).duration, 5.0, 1.0) << file.toStdString();
}

TEST_F(DvdRipTest, AbortEndsTheRipAndLeavesNothing)
{
    const QString dvd = dvdtest::copyOfDvd(QStringLiteral("abort dvd"));
    host.in.hardDriveFolder = dvd + QStringLiteral("VIDEO_TS");
    host.in.mencoderEngine = true;
    host.in.ripAll = true;
    host.in.coreUse = 2;
    host.in.bitrate = QStringLiteral("5576");
    getInfo(true);
    ASSERT_EQ(rip->titleTotalSeconds(), dvdtest::kTitle1Seconds);

    startRip();
    ASSERT_TRUE(jobs.isRunning(jobname::coreDvd(1)));
    ASSERT_TRUE(qmtest::waitFor([&] { return !piecesLeft().isEmpty(); }, 10s));
    EXPECT_TRUE(rip->busy());
    rip->btnCancelClick();
    ASSERT_TRUE(waitForRipEnd());
    EXPECT_EQ(ripLine, QStringLiteral("Failed! the rip was aborted"));
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("dvdrip.avi")));
    EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(' ').toStdString();
    EXPECT_TRUE(qmtest::waitFor([&] { return dvdtest::noProcessMentions(dvd); }, 5s));

    // A makemkv rip aborted leaves no title file either.
    host.in.mencoderEngine = false;
    host.in.chosenTitle = QStringLiteral("1");
    startRip();
    ASSERT_TRUE(jobs.isRunning(jobname::DosDVD));
    rip->btnCancelClick();
    ASSERT_TRUE(waitForRipEnd());
    EXPECT_TRUE(ripLine.startsWith(QStringLiteral("Failed! "))) << ripLine.toStdString();
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("title01.mkv")));
    EXPECT_TRUE(qmtest::waitFor([&] { return dvdtest::noProcessMentions(dvd); }, 5s));
}

TEST_F(DvdRipTest, BadInputGetsAClearAnswer)
{
    // A folder that is no DVD.
    const QString notDvd = qmtest::newDir(QStringLiteral("no dvd"));
    host.in.hardDriveFolder = notDvd + QStringLiteral("VIDEO_TS");
    getInfo(false);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("does not exist")))
        << host.messages[0].toStdString();
    host.messages.clear();
    host.in.hardDriveFolder = notDvd;
    getInfo(true);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].contains(QStringLiteral("holds no VIDEO_TS.IFO")));
    host.messages.clear();

    // A damaged IFO: Get Info says it found nothing, with the tool's reason.
    const QString damaged = dvdtest::copyOfDvd(QStringLiteral("damaged"));
    for (const QString &name : {QStringLiteral("VIDEO_TS.IFO"), QStringLiteral("VIDEO_TS.BUP")}) {
        QFile f(damaged + QStringLiteral("VIDEO_TS/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(2048, 'x'));
    }
    host.in.hardDriveFolder = damaged + QStringLiteral("VIDEO_TS");
    getInfo(false);
    EXPECT_TRUE(host.titles.isEmpty());
    EXPECT_TRUE(host.result.startsWith(QStringLiteral("Failed! No titles found in ")))
        << host.result.toStdString();
    getInfo(true);
    EXPECT_TRUE(host.result.startsWith(QStringLiteral("Failed! No title length found in ")))
        << host.result.toStdString();
    EXPECT_TRUE(host.messages.isEmpty());

    // A title beyond the last: Failed! with the tool's reason, no file.
    host.in.hardDriveFolder = dvdtest::videoTsFolder();
    host.in.mencoderEngine = false;
    host.in.chosenTitle = QStringLiteral("7");
    ripNow();
    EXPECT_TRUE(ripLine.startsWith(QStringLiteral("Failed! ")) &&
                ripLine.contains(QStringLiteral("not found")))
        << ripLine.toStdString();
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("title07.mkv")));

    // No title chosen.
    host.in.chosenTitle.clear();
    rip->btnRipClick();
    EXPECT_EQ(host.messages, QStringList{"Please select a title in list to rip!"});
    host.messages.clear();

    // A read-only save folder and a nearly full one are refused before anything runs.
    host.in.mencoderEngine = true;
    const QString readOnly = qmtest::newDir(QStringLiteral("read only"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    host.in.saveFolder = readOnly;
    if (!QFileInfo(readOnly).isWritable()) { // root may write anywhere
        rip->btnRipClick();
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("The save folder cannot be written: ")));
        host.messages.clear();
    }
    host.in.saveFolder = save;
    rip->freeSpace = [](const QString &) { return qint64(100000); };
    rip->btnRipClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("Not enough free space in ")))
        << host.messages[0].toStdString();
    EXPECT_FALSE(jobs.anyRunning());
    host.messages.clear();
    rip->freeSpace = [](const QString &) { return qint64(-1); };

    // Range texts that are no times, and ALL before Get Info.
    host.in.startText = QStringLiteral("2 min");
    rip->btnRipClick();
    EXPECT_EQ(host.messages, QStringList{"\"2 min\" is not a time: write it as HH:MM:SS"});
    host.messages.clear();
    host.in.ripAll = true;
    rip->btnRipClick();
    EXPECT_EQ(host.messages, QStringList{"The length of title 1 is not known yet: press Get Info first."});
    host.messages.clear();

    // Get Info twice at once.
    host.in.mencoderEngine = false;
    rip->btnGetTitleClick();
    rip->btnGetTitleClick();
    EXPECT_EQ(host.messages, QStringList{"Get Info is still running: wait for it to end or press Abort."});
    ASSERT_TRUE(qmtest::waitFor([&] { return !rip->busy(); }, 30s));
    EXPECT_EQ(host.titles.size(), 2);
    EXPECT_FALSE(jobs.anyRunning());
}

TEST_F(DvdRipTest, AVanishingSourceEndsWithAResult)
{
    const QString dvd = dvdtest::copyOfDvd(QStringLiteral("ejected"));
    host.in.hardDriveFolder = dvd + QStringLiteral("VIDEO_TS");
    host.in.mencoderEngine = true;
    host.in.coreUse = 2;
    host.in.startText = QStringLiteral("00:00:01");
    host.in.endText = QStringLiteral("00:00:11");
    host.in.bitrate = QStringLiteral("5576");
    startRip();
    ASSERT_TRUE(jobs.isRunning(jobname::coreDvd(1)));
    QDir(dvd).removeRecursively();
    ASSERT_TRUE(waitForRipEnd());
    // Either the tools had the title open and finished it, or the rip failed and says so; a file
    // named as a result is a real one.
    if (ripLine.startsWith(QStringLiteral("Output: ")))
        EXPECT_GT(qmtest::probe(save + QStringLiteral("dvdrip.avi")).duration, 1.0);
    else
        EXPECT_TRUE(ripLine.startsWith(QStringLiteral("Failed! "))) << ripLine.toStdString();
    EXPECT_TRUE(piecesLeft().isEmpty() || ripLine.contains(QStringLiteral("kept in")));
}

TEST_F(DvdRipTest, AFailedJoinKeepsTheSegmentsAndSaysWhere)
{
    getInfo(true);
    host.in.ripAll = true;
    host.in.coreUse = 2;
    const QString gone = qmtest::newDir(QStringLiteral("save folder that goes"));
    host.in.saveFolder = gone;
    startRip();
    ASSERT_TRUE(jobs.isRunning(jobname::coreDvd(2)));
    QDir(gone).removeRecursively();
    ASSERT_TRUE(waitForRipEnd());
    // MEncoder's own words ("Failed to open <output>").
    EXPECT_TRUE(ripLine.startsWith(QStringLiteral("Failed! ")) &&
                ripLine.contains(gone + QStringLiteral("dvdrip.avi")))
        << ripLine.toStdString();
    EXPECT_TRUE(
        ripLine.endsWith(QStringLiteral(" The encoded segments are kept in ") + rip->segmentFolder()));
    ASSERT_EQ(rip->segmentFiles().size(), 2);
    for (const QString &segment : rip->segmentFiles())
        EXPECT_GT(qmtest::probe(segment).duration, 1.0) << segment.toStdString();
    QDir(rip->segmentFolder()).removeRecursively();
}

TEST_F(DvdRipTest, AWindowPastTheTitlesEndEndsWithTheTitle)
{
    host.in.mencoderEngine = true;
    host.in.coreUse = 3;
    host.in.startText = QStringLiteral("00:00:02");
    host.in.endText = QStringLiteral("0:0:32");
    // Without Get Info the length is not known: the segments past the end are left out.
    const QString unknown = ripNow();
    ASSERT_TRUE(unknown.startsWith(QStringLiteral("Output: ") + save + QStringLiteral("dvdrip.avi")))
        << unknown.toStdString() << host.titleLines.join('\n').toStdString();
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("dvdrip.avi")).duration, dvdtest::kTitle1Seconds - 2,
                1.0);
    EXPECT_EQ(host.titleLines.filter(QStringLiteral("lie past the end of title 1")).size(), 1);

    // With it, the window is cut to the title's end before the segments are planned.
    getInfo(true);
    const QString known = ripNow();
    ASSERT_TRUE(known.startsWith(QStringLiteral("Output: ") + save + QStringLiteral("dvdrip01.avi")))
        << known.toStdString();
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("dvdrip01.avi")).duration, dvdtest::kTitle1Seconds - 2,
                1.0);
    EXPECT_EQ(host.titleLines.filter(QStringLiteral("Title 1 ends at 00:00:08: the rip ends there.")).size(),
              1);
    EXPECT_TRUE(piecesLeft().isEmpty());
}

namespace
{

// A copy of the DVD whose title file is cut at the given share of its bytes (a scratched disc read
// as far as it goes); its title list still states the whole lengths.
QString damagedDvd(const QString &name, double share)
{
    const QString dvd = dvdtest::copyOfDvd(name);
    QFile vob(dvd + QStringLiteral("VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_TRUE(vob.resize(qint64(double(vob.size()) * share)));
    return dvd + QStringLiteral("VIDEO_TS");
}

QStringList ripWorkFolders(const QString &save)
{
    return QDir(save).entryList({QStringLiteral(".rip-*")}, QDir::Dirs | QDir::Hidden);
}

} // namespace

// The tools end well on a damaged disc and write what they could read: a rip short of its title is
// no result, with either engine, and nothing is left of it.
TEST_F(DvdRipTest, ARipShortOfItsTitleIsFailed)
{
    struct Case {
        bool mencoder;
        double share;
        const char *name;
    };
    for (const Case &c : {Case{false, 0.73, "title01.mkv"}, Case{true, 0.3, "dvdrip.avi"}}) {
        SCOPED_TRACE(c.name);
        host.in.hardDriveFolder = damagedDvd(QStringLiteral("damaged %1").arg(c.name), c.share);
        getInfo(c.mencoder);
        host.in.chosenTitle = QStringLiteral("1");
        host.in.ripAll = true;
        host.in.coreUse = 1;
        const QString line = ripNow();
        EXPECT_TRUE(line.startsWith(QStringLiteral("Failed! the rip holds "))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" s of the title's %1.0 s")
                                      .arg(c.mencoder ? dvdtest::kTitle1Seconds : dvdtest::kTitle2Seconds)))
            << line.toStdString();
        EXPECT_FALSE(QFileInfo::exists(save + QString::fromLatin1(c.name)));
        EXPECT_TRUE(piecesLeft().isEmpty());
    }
}

// "Replace now?" answered yes: the old file stays until a whole rip takes its place, so a failed rip
// loses nothing; and a title another rip is writing is never removed.
TEST_F(DvdRipTest, ReplacingKeepsTheOldFileUntilAWholeRipTakesItsPlace)
{
    const QString output = save + QStringLiteral("title01.mkv");
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own title01.mkv");
    old.close();
    host.answer = true;
    host.in.chosenTitle = QStringLiteral("1");

    host.in.hardDriveFolder = damagedDvd(QStringLiteral("damaged replace"), 0.73);
    getInfo(false);
    EXPECT_TRUE(ripNow().startsWith(QStringLiteral("Failed! "))) << ripLine.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the user's own title01.mkv"));
    old.close();
    EXPECT_TRUE(ripWorkFolders(save).isEmpty());

    host.in.hardDriveFolder = dvdtest::videoTsFolder();
    getInfo(false);
    const QString line = ripNow();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Output: ") + output + QStringLiteral(" [")))
        << line.toStdString();
    EXPECT_EQ(rip->ripOutput(), output);
    EXPECT_NEAR(qmtest::probe(output).duration, dvdtest::kTitle2Seconds, 1.0);
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_TRUE(ripWorkFolders(save).isEmpty());

    // Another window rips the title into a folder; this one is asked to replace it meanwhile.
    const QString shared = qmtest::newDir(QStringLiteral("shared rips"));
    DvdInputs elsewhere = host.in;
    elsewhere.saveFolder = shared;
    SecondRipper other(elsewhere, extraFolder);
    other.rip.btnRipClick();
    ASSERT_TRUE(other.jobs.anyRunning());
    host.in.saveFolder = shared;
    host.messages.clear();
    rip->btnRipClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.first().endsWith(QStringLiteral(": the rip was not started.")))
        << host.messages.first().toStdString();
    EXPECT_FALSE(jobs.anyRunning());
    ASSERT_TRUE(qmtest::waitFor([&] { return other.ended; }, 120s));
    EXPECT_TRUE(other.ok);
    EXPECT_NEAR(qmtest::probe(shared + QStringLiteral("title01.mkv")).duration, dvdtest::kTitle2Seconds, 1.0);
}
