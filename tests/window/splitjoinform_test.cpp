// Splitting and joining through the converter window as a user does: pick a clip, choose SPLIT and
// a part count, press Start; pick a join folder and a family, tick the clips, press Start.
#include "core/pathrules.h"
#include "formfixture.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"
#include "window/sourcelistview.h"
#include "window/splitjoinformhost.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class SplitJoinFormTest : public ConverterFormFixture
{
protected:
    QString log() const { return ui().MemoInfo->toPlainText(); }
    bool idle() const { return !form->converterBusy() && !form->jobs().anyRunning(); }

    void pickSplitClip(const QString &source, const QString &save, const QString &name)
    {
        chooseVideoFolders(source, save);
        ui().rgSelectProcessButtons->button(1)->click();
        const auto rows = ui().LvInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        ui().LvInput->setCurrentItem(rows.first());
        form->LvInputMouseUp();
        ASSERT_TRUE(qmtest::waitFor(
            [&] { return !form->jobs().isRunning(jobname::LvInputInfo) && list()->rowOfId(201) >= 0; }, 20s));
    }

    // Chooses the join folder and family, ticks every clip (Check ALL) and waits for the pending row.
    void prepareJoin(const QString &folder, const QString &save, int family)
    {
        ui().P1->setCurrentWidget(ui().InputJoinTab);
        form->chooseSaveJoinFolder(save);
        ui().rgJoinSelectionButtons->button(family)->click();
        form->chooseJoinFolder(folder);
        ASSERT_TRUE(qmtest::waitFor(
            [&] { return ui().LvInputJoin->topLevelItemCount() > 0 && !form->jobs().anyRunning(); }, 30s));
        ui().chkboxJoinAllCheck->setChecked(false);
        ui().chkboxJoinAllCheck->click();
    }
    // Start, then wait for the join's run row to end (and its re-mux).
    QString joinAndWait(int id)
    {
        ui().btnStart->click();
        qmtest::waitFor(
            [&] {
                const QString r = cell(id, ProgressModel::Remaining);
                return idle() && (r == QLatin1String("0") || r == QLatin1String("Failed!"));
            },
            60s);
        return cell(id, ProgressModel::Remaining);
    }
    int runId() const { return form->conversion().run().runId(); }
};

qmtest::ClipSpec spec(double seconds, const QStringList &codecs)
{
    qmtest::ClipSpec s;
    s.seconds = seconds;
    s.extraArgs = codecs;
    return s;
}

// The video frames of a file, counted by ffprobe.
int videoFrames(const QString &path)
{
    return qmtest::runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path})
        .trimmed()
        .toInt();
}

// Key frames on every whole second, so stream-copy cuts land on them.
const QStringList kSplitCodecs{"-c:v", "mpeg4", "-g", "25", "-c:a", "libmp3lame"};

} // namespace

TEST_F(SplitJoinFormTest, SplitsIntoPartsThatHoldTheWholeClip)
{
    const QString src = qmtest::newDir("split-src");
    const QString save = qmtest::newDir("split-save");
    ASSERT_TRUE(qmtest::makeClip(src + "hol iday.avi", spec(3.4, kSplitCodecs)));
    pickSplitClip(src, save, "hol iday.avi");

    // A new part count re-plans: rows 201 to 203 and nothing runs.
    ui().EditSplitby->setValue(3);
    EXPECT_FALSE(form->jobs().anyRunning());
    EXPECT_EQ(cell(101, ProgressModel::Caption), QStringLiteral("Out put split file names:"));
    EXPECT_EQ(cell(203, ProgressModel::Caption), QStringLiteral("hol iday.03.avi"));
    EXPECT_EQ(cell(202, ProgressModel::OutputInfo).left(15), QStringLiteral("Split file #2, "));
    EXPECT_EQ(cell(204, ProgressModel::Caption), QString());
    EXPECT_EQ(cell(201, ProgressModel::Remaining), QStringLiteral("-"));

    ui().btnStart->click();
    // The three parts run at once.
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(form->jobs().isRunning(jobname::splitCmd(k))) << k;
    EXPECT_TRUE(form->converterBusy());
    ASSERT_TRUE(qmtest::waitFor([&] { return idle(); }, 60s));
    EXPECT_TRUE(log().contains("DosSplitCmd3 running..."));
    double total = 0;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(cell(200 + k, ProgressModel::Remaining), QStringLiteral("Done"))
            << cell(200 + k, ProgressModel::OutputInfo).toStdString();
        total +=
            qmtest::probe(save + QStringLiteral("hol iday.%1.avi").arg(k, 2, 10, QLatin1Char('0'))).duration;
    }
    EXPECT_NEAR(total, qmtest::probe(src + "hol iday.avi").duration, 3 * 0.04 + 0.03);

    // A second split keeps the first parts: the new ones get a free name.
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return idle(); }, 60s));
    EXPECT_TRUE(QFileInfo::exists(save + "hol iday01.01.avi"));
    EXPECT_TRUE(QFileInfo::exists(save + "hol iday.01.avi"));
}

TEST_F(SplitJoinFormTest, SplitsMatroskaWithSubtitles)
{
    const QString src = qmtest::newDir("split-mkv");
    const QString save = qmtest::newDir("split-mkv-save");
    const QString srt = src + "subs.srt";
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    f.close();
    ASSERT_TRUE(
        qmtest::makeClip(src + "plain.mkv", spec(2.0, {"-c:v", "libx264", "-g", "25", "-c:a", "libvorbis"})));
    int code = -1;
    qmtest::runTool("ffmpeg",
                    {"-v", "error", "-i", src + "plain.mkv", "-i", srt, "-map", "0", "-map", "1", "-c",
                     "copy", "-c:s", "srt", src + "movie.part.mkv"},
                    &code);
    ASSERT_EQ(code, 0);
    QFile::remove(srt);
    QFile::remove(src + "plain.mkv");
    pickSplitClip(src, save, "movie.part.mkv");
    ui().EditSplitby->setValue(2);
    // The plan waits for the clip's key frames; then the parts' commands are in the log.
    ASSERT_TRUE(qmtest::waitFor(
        [&] { return log().contains("-i \"" + src + "movie.part.mkv\"") && log().contains("-async 1"); },
        20s))
        << log().toStdString();
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return idle(); }, 60s));
    EXPECT_EQ(cell(202, ProgressModel::Remaining), QStringLiteral("Done"))
        << cell(202, ProgressModel::OutputInfo).toStdString();
    EXPECT_EQ(qmtest::probe(save + "movie.part.02.mkv").format.left(8), QStringLiteral("matroska"));
}

// After a split of the clip has run (its key frames are known by then), three parts of its 2 s are
// refused in the message row while planning and by Start.
TEST_F(SplitJoinFormTest, RefusesPartsShorterThanASecondAfterARun)
{
    const QString src = qmtest::newDir("split-short");
    const QString save = qmtest::newDir("split-short-save");
    ASSERT_TRUE(
        qmtest::makeClip(src + "short.mkv", spec(2.0, {"-c:v", "libx264", "-g", "25", "-c:a", "libvorbis"})));
    pickSplitClip(src, save, "short.mkv");
    ui().EditSplitby->setValue(2);
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return idle(); }, 60s));

    // Three parts of a 2 s clip would be shorter than a second: refused, nothing starts.
    ui().EditSplitby->setValue(3);
    EXPECT_TRUE(
        qmtest::waitFor([&] { return cell(101, ProgressModel::OutputInfo).contains("too short"); }, 20s))
        << cell(101, ProgressModel::OutputInfo).toStdString();
    messages.clear();
    ui().btnStart->click();
    EXPECT_FALSE(form->jobs().anyRunning());
    EXPECT_FALSE(form->converterBusy());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("too short to split into 3 parts"));
}

TEST_F(SplitJoinFormTest, JoinsEveryFamilyIntoItsContainer)
{
    // slack: how far the duration may move. One frame (0.04 s) per seam, except where the sound is
    // re-encoded or carries an encoder delay per clip: MEncoder re-encodes it to MP3, and every AAC
    // clip brings its own priming samples (about 0.045 s each with two clips). frameSlack: the
    // MEncoder ASF join (-idx) loses one video frame at the seam.
    struct Family {
        int index;
        const char *ext;
        QStringList codecs;
        const char *format;
        double slack;
        int frameSlack;
    };
    const Family families[] = {
        {0, ".avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "avi", 0.04, 0},
        {1, ".flv", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}, "flv", 0.04, 0},
        {2, ".mkv", {"-c:v", "libx264", "-c:a", "libvorbis"}, "matroska,webm", 0.04, 0},
        {3, ".mp4", {"-c:v", "libx264", "-c:a", "aac"}, "mov,mp4,m4a,3gp,3g2,mj2", 0.1, 0},
        {4, ".mpg", {"-c:v", "mpeg1video", "-c:a", "mp2"}, "mpeg", 0.15, 0},
        {5, ".wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, "asf", 0.15, 1},
        {6, ".3gp", {"-c:v", "libx264", "-c:a", "aac"}, "mov,mp4,m4a,3gp,3g2,mj2", 0.1, 0},
    };
    for (const Family &f : families) {
        SCOPED_TRACE(f.ext);
        const QString folder = qmtest::newDir(QStringLiteral("Rome") + f.ext);
        const QString save = qmtest::newDir(QStringLiteral("joined") + f.ext);
        double sum = 0;
        int frames = 0;
        for (const char *name : {"a", "b"}) {
            const QString clip = folder + name + f.ext;
            ASSERT_TRUE(qmtest::makeClip(clip, spec(name[0] == 'a' ? 1.0 : 2.0, f.codecs)));
            sum += qmtest::probe(clip).duration;
            frames += videoFrames(clip);
        }
        prepareJoin(folder, save, f.index);
        const int id = runId() + 1;
        const QString joined = save + lastFolderName(folder) + QStringLiteral("-Joined") + f.ext;
        ASSERT_EQ(cell(id, ProgressModel::Remaining), QStringLiteral("PENDING"));
        EXPECT_EQ(cell(id, ProgressModel::FullPath), joined);
        EXPECT_EQ(joinAndWait(id), QStringLiteral("0"))
            << cell(id, ProgressModel::OutputInfo).toStdString() << "\n"
            << log().toStdString();
        const qmtest::Probe p = qmtest::probe(joined);
        EXPECT_EQ(p.format, QString::fromLatin1(f.format));
        EXPECT_NEAR(videoFrames(joined), frames, f.frameSlack);
        EXPECT_NEAR(p.duration, sum, f.slack);
        if (f.index == 4 || f.index == 5) {
            EXPECT_TRUE(log().contains("DosMakeSeekable done. Replacing: [" + joined + "]"))
                << log().toStdString();
            EXPECT_FALSE(QFileInfo::exists(save + lastFolderName(folder) + "-JoinSeekable" + f.ext));
        }
        EXPECT_EQ(ui().LvInputJoin->topLevelItem(0)->checkState(0), Qt::Unchecked);
    }
}

TEST_F(SplitJoinFormTest, SecondJoinNextFreeNameAndFailures)
{
    const QString folder = qmtest::newDir("Trip");
    const QString save = qmtest::newDir("trip-save");
    ASSERT_TRUE(qmtest::makeClip(folder + "a.mkv", spec(1.0, {"-c:v", "libx264", "-c:a", "libvorbis"})));
    qmtest::ClipSpec big = spec(1.0, {"-c:v", "libx264", "-c:a", "libvorbis"});
    big.size = QStringLiteral("320x240");
    ASSERT_TRUE(qmtest::makeClip(folder + "b.mkv", big));
    prepareJoin(folder, save, 2);
    // The clips differ: the message row and the log say which and how.
    const QString note = QStringLiteral("b.mkv: 320x240 h264 differs from a.mkv: 160x120 h264");
    ASSERT_TRUE(qmtest::waitFor([&] { return cell(101, ProgressModel::OutputInfo) == note; }, 20s))
        << cell(101, ProgressModel::OutputInfo).toStdString();
    EXPECT_TRUE(log().contains(note));
    // Joined anyway, the file does not play through: no Done, no file.
    const int mixed = runId() + 1;
    EXPECT_EQ(joinAndWait(mixed), QStringLiteral("Failed!"));
    EXPECT_TRUE(cell(mixed, ProgressModel::OutputInfo).contains(QLatin1String("does not play cleanly")))
        << cell(mixed, ProgressModel::OutputInfo).toStdString();
    EXPECT_TRUE(QDir(save).isEmpty());

    // Clips that agree: a second join of them gets the next free name.
    QFile::remove(folder + "b.mkv");
    ASSERT_TRUE(qmtest::makeClip(folder + "b.mkv", spec(1.0, {"-c:v", "libx264", "-c:a", "libvorbis"})));
    prepareJoin(folder, save, 2);
    EXPECT_EQ(joinAndWait(runId() + 1), QStringLiteral("0"));
    ui().chkboxJoinAllCheck->click();
    EXPECT_EQ(joinAndWait(runId() + 1), QStringLiteral("0"));
    const QString base = save + lastFolderName(folder);
    EXPECT_TRUE(QFileInfo::exists(base + "-Joined01.mkv"));

    // A zero-byte clip: the join fails with the tool's reason and leaves no file behind.
    QFile empty(folder + "c.mkv");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    prepareJoin(folder, save, 2);
    const int id = runId() + 1;
    EXPECT_EQ(joinAndWait(id), QStringLiteral("Failed!"));
    EXPECT_FALSE(cell(id, ProgressModel::OutputInfo).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(base + "-Joined02.mkv"));

    // One ticked clip: the message, nothing starts, the window is not busy.
    ui().chkboxJoinAllCheck->setChecked(false);
    ui().chkboxJoinAllCheck->click();
    ui().chkboxJoinAllCheck->click();
    ui().LvInputJoin->topLevelItem(0)->setCheckState(0, Qt::Checked);
    messages.clear();
    ui().btnStart->click();
    EXPECT_EQ(messages, QStringList{"Please select atleast 2 files in list to join !"});
    EXPECT_FALSE(form->converterBusy());
}
