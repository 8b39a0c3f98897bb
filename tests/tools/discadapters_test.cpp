// The disc adapters (makemkvcon, mplayer31950, mencoder31950 on a DVD) on a tiny VIDEO_TS folder
// built with dvdauthor.
#include "adaptertest.h"

#include "testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using adaptertest::runThroughRunner;
using adaptertest::tool;
using qm::Command;

namespace
{

// The tests share one DVD through s_dvd, made once for the suite because building it is slow work.
// They must only read it and put what they write into folders of their own.
class DiscAdapters : public ::testing::Test
{
protected:
    // Two titles of 1 s and 2 s in a folder whose name needs quoting; returns the DVD folder
    // (holding VIDEO_TS/).
    static void SetUpTestSuite()
    {
        s_dvd = qmtest::newDir(QStringLiteral("my dvd 'x' $y"));
        qmtest::makeDvd(s_dvd, {1, 2}, QStringLiteral("720x576"), QStringLiteral("500k"));
    }
    static QString videoTs() { return s_dvd + QStringLiteral("VIDEO_TS/"); }
    static Command makemkvcon() { return Command(tool(QStringLiteral("makemkvcon"))); }
    // Adds the source as file:<folder>, along with a second form that has double quotes around the
    // folder. The command comes in by value, so the caller's own stays as it was, and the title
    // and save folder can be chained onto the result.
    static Command withSource(Command c, const QString &folder)
    {
        return c.argShownAs(QStringLiteral("file:") + folder,
                            QStringLiteral("file:\"") + folder + QLatin1Char('"'));
    }
    static QString s_dvd;
};

QString DiscAdapters::s_dvd;

} // namespace

TEST_F(DiscAdapters, MakemkvconInfoListsTheTitlesWithTheirDurations)
{
    // The adapter has to take both the VIDEO_TS folder itself and the folder above it, with the
    // same list of titles.
    for (const QString &source : {videoTs(), s_dvd}) {
        SCOPED_TRACE(source.toStdString());
        const auto r = runThroughRunner(withSource(makemkvcon().arg(QStringLiteral("info")), source));
        ASSERT_TRUE(r.completed);
        QStringList durations;
        for (const QString &line : adaptertest::linesOf(r.text)) {
            if (!line.contains(QLatin1String("cell(s)"), Qt::CaseInsensitive))
                continue;
            // The ripper reads the text after the first comma, up to the ")".
            const QString after = line.mid(line.indexOf(QLatin1Char(',')) + 1);
            // For a line holding "(1 cell(s), 0:00:01)" the comma cut leaves " 0:00:01)", and the
            // cut at ")" with the trim leaves "0:00:01". The comma has to come first, since
            // "cell(s)" has a ")" of its own.
            durations << after.left(after.indexOf(QLatin1Char(')'))).trimmed();
        }
        EXPECT_EQ(durations, (QStringList{"0:00:01", "0:00:02"})) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains("css")) << r.text.toStdString();
    }
}

TEST_F(DiscAdapters, MakemkvconMkvSavesTheChosenTitle)
{
    const QString save = qmtest::newDir(QStringLiteral("rips 'a' b"));
    Command cmd =
        withSource(makemkvcon().options(QStringLiteral(" --noscan -r --progress=-same mkv ")), s_dvd);
    // Titles count from 00 here, so 01 is the second entry of the {1, 2} the DVD was made with:
    // the file is title01.mkv and lasts 2 s.
    cmd.arg(QStringLiteral("01")).path(save);
    const auto r = runThroughRunner(cmd);
    ASSERT_TRUE(r.completed);
    const qmtest::Probe p = qmtest::probe(save + QStringLiteral("title01.mkv"));
    EXPECT_EQ(p.format, QStringLiteral("matroska,webm")) << r.text.toStdString();
    EXPECT_EQ(p.videoCodec, QStringLiteral("mpeg2video"));
    EXPECT_NEAR(p.duration, 2.0, 0.3);
    // Hidden files are listed too, so a temporary file left beside the title fails the test. This
    // has to run before the second rip, which adds title00.mkv to the same folder.
    EXPECT_EQ(QDir(save).entryList(QDir::Files | QDir::Hidden), QStringList{"title01.mkv"});

    // From a drive the source is its VIDEO_TS folder and there is no --noscan.
    Command fromDisc = withSource(makemkvcon().options(QStringLiteral(" -r mkv ")), videoTs());
    // 00 is the first title, the one of 1 s.
    fromDisc.arg(QStringLiteral("00")).path(save);
    ASSERT_TRUE(runThroughRunner(fromDisc).completed);
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("title00.mkv")).duration, 1.0, 0.3);
}

TEST_F(DiscAdapters, MakemkvconRefusesWhatItCannotRip)
{
    const QString save = qmtest::newDir(QStringLiteral("rips"));
    const QString empty = qmtest::newDir(QStringLiteral("not a dvd"));
    // The DVD has two titles, so 07 doesn't exist. Both refusals must still reach the completion
    // callback, with the reason in the text.
    adaptertest::expectTexts({
        {"no such title",
         withSource(makemkvcon().arg(QStringLiteral("mkv")), s_dvd).arg(QStringLiteral("07")).path(save),
         "title 07 not found"},
        {"not a DVD", withSource(makemkvcon().arg(QStringLiteral("info")), empty), "no DVD titles found"},
    });
    // A refused rip must leave nothing in the save folder, not even a hidden or empty file.
    EXPECT_TRUE(QDir(save).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DiscAdapters, MplayerIdentifyAndMencoderSegmentsReadTheDisc)
{
    const auto identify = runThroughRunner(Command(tool(QStringLiteral("mplayer31950")))
                                               .options(QStringLiteral(" dvd://1 -dvd-device "))
                                               .path(s_dvd)
                                               .options(QStringLiteral(" -identify -frames 0")));
    ASSERT_TRUE(identify.completed);
    // The text stops after "1." because the fraction depends on how the DVD was encoded.
    EXPECT_TRUE(identify.text.contains("ID_DVD_TITLE_1_LENGTH=1.")) << identify.text.toStdString();

    const QString segment = qmtest::newDir(QStringLiteral("segments")) + QStringLiteral("dvdrip01.avi");
    // Takes one second from the start of the title, re-encodes the picture to MPEG-4 and copies
    // the sound unchanged. The -lavcopts value is one argument, written over two source lines.
    const auto r =
        runThroughRunner(Command(tool(QStringLiteral("mencoder31950")))
                             .options(QStringLiteral(" dvd://1 -dvd-device "))
                             .path(s_dvd)
                             .options(QStringLiteral(" -ss 0 -endpos 1 -ovc lavc -lavcopts "
                                                     "vcodec=mpeg4:mbd=2:trell:vhq:vbitrate=800 -oac copy "))
                             .arg(QStringLiteral("-o"))
                             .path(segment));
    ASSERT_TRUE(r.completed);
    // "Pos:" is part of mencoder's status line, so this shows that its progress comes through the
    // adapter.
    EXPECT_TRUE(r.text.contains("Pos:")) << r.text.toStdString();
    const qmtest::Probe p = qmtest::probe(segment);
    EXPECT_EQ(p.format, QStringLiteral("avi"));
    EXPECT_EQ(p.videoCodec, QStringLiteral("mpeg4"));
    EXPECT_NEAR(p.duration, 1.0, 0.3);
}
