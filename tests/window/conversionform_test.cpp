// Converting through the converter window as a user does: pick a folder and a clip, see the
// pending row, choose options, press Start and watch the row end; Cancel in the middle.
#include "core/conversionrules.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "formfixture.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"
#include "window/progressmodel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace {

QString clipIn(const QString &folder, const QString &name, double seconds, const QString &size,
               const QStringList &extra)
{
    qmtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.size = size;
    spec.extraArgs = extra;
    qmtest::makeClip(folder + name, spec);
    return folder + name;
}

class ConversionFormTest : public ConverterFormFixture {
protected:
    // The pending row's ID: the one row that shows "PENDING".
    int pendingId() const
    {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (list()->cellText(r, ProgressModel::Remaining) == QLatin1String("PENDING"))
                return list()->cellText(r, ProgressModel::Id).toInt();
        return -1;
    }
    // Clicks the clip's row and waits for its probe to write the pending row.
    void pickClip(const QString &name)
    {
        const auto rows = ui().LvInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        ui().LvInput->setCurrentItem(rows.first());
        form->LvInputMouseUp();
        ASSERT_TRUE(qmtest::waitFor([&] { return !form->jobs().isRunning(jobname::LvInputInfo) && pendingId() > 0; }, 20s));
    }
    void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        // The option handlers run on activation, as a user's choice does.
        emit box->activated(i);
    }
    // A 30 s clip converted whole to .mkv, long enough to be stopped while it runs: the pending
    // row's ID, before Start.
    int longMkvRun(const QString &src, const QString &save)
    {
        clipIn(src, "big.avi", 30, "640x480", {"-c:v", "mpeg4", "-q:v", "2", "-c:a", "libmp3lame"});
        chooseVideoFolders(src, save);
        ui().rbtnALL->click();
        pickClip("big.avi");
        choose(ui().cBoxConvertType, ".mkv");
        return pendingId();
    }
    // Start, then wait for the run row's result.
    QString startAndWait(int id, std::chrono::milliseconds timeout = 60s)
    {
        ui().btnStart->click();
        qmtest::waitFor([&] {
            const QString r = cell(id, ProgressModel::Remaining);
            return !form->converterBusy() && (r == QLatin1String("Done") || r == QLatin1String("Failed!"));
        },
                        timeout);
        return cell(id, ProgressModel::Remaining);
    }
};

}  // namespace

TEST_F(ConversionFormTest, ConvertsThePickedClipAndThePendingRowBecomesTheRunRow)
{
    const QString src = qmtest::newDir("form-src");
    const QString save = qmtest::newDir("form-save");
    clipIn(src, "clip.avi", 2, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    chooseVideoFolders(src, save);
    pickClip("clip.avi");
    // The window starts with "Partial" ticked and the marks 00:00:08 to 00:00:23: past this clip's end.
    const int partialId = pendingId();
    EXPECT_EQ(startAndWait(partialId), QStringLiteral("Failed!"));
    EXPECT_TRUE(cell(partialId, ProgressModel::OutputInfo).contains(QStringLiteral("past the end of the clip")));
    EXPECT_TRUE(ui().btnStart->isEnabled());
    ui().rbtnALL->click();
    choose(ui().cBoxConvertType, ".mp4");

    const int id = pendingId();
    EXPECT_EQ(cell(id, ProgressModel::FullPath), save + "clip-Convert.mp4");
    EXPECT_EQ(cell(id, ProgressModel::Progress), QStringLiteral("-"));
    const int rows = list()->rowCount();
    EXPECT_EQ(startAndWait(id), QStringLiteral("Done")) << cell(id, ProgressModel::OutputInfo).toStdString();
    EXPECT_EQ(list()->rowCount(), rows);  // the same row carried the run
    EXPECT_EQ(cell(id, ProgressModel::Progress), QStringLiteral("100%"));
    EXPECT_NEAR(qmtest::probe(save + "clip-Convert.mp4").duration, 2.0, 0.2);

    // A device preset; then the same conversion again gets the next free name.
    choose(ui().cBoxConvertType, "(Device) iPhone");
    int next = pendingId();
    EXPECT_EQ(startAndWait(next), QStringLiteral("Done"));
    const qmtest::Probe phone = qmtest::probe(save + "clip-Convert_iPhone.m4v");
    EXPECT_EQ(phone.width, 480);
    choose(ui().cBoxConvertType, ".mp4");
    next = pendingId();
    EXPECT_EQ(cell(next, ProgressModel::FullPath), save + "clip-Convert01.mp4");
    EXPECT_EQ(startAndWait(next), QStringLiteral("Done"));
    EXPECT_TRUE(QFile::exists(save + "clip-Convert01.mp4"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(ConversionFormTest, TwoCoresTrimAnAviAndSegmentALongClip)
{
    if (ui().ComboCpuCore->count() < 2)
        GTEST_SKIP() << "one processor core: no multi-core choice";
    const QString src = qmtest::newDir("form-cores-src");
    const QString save = qmtest::newDir("form-cores-save");
    clipIn(src, "film.avi", 2, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    const QString longClip = clipIn(src, "long.avi", 70, "64x48", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    chooseVideoFolders(src, save);
    ui().rbtnALL->click();
    ui().ComboCpuCore->setCurrentIndex(1);
    emit ui().ComboCpuCore->activated(1);

    pickClip("film.avi");
    // Under the multi-core threshold the clip runs as one job, and the pending row says so.
    choose(ui().cBoxConvertType, ".mp4");
    EXPECT_TRUE(cell(pendingId(), ProgressModel::OutputInfo).contains(QStringLiteral("Too short to split")))
        << cell(pendingId(), ProgressModel::OutputInfo).toStdString();
    // The clip's own type is cut without re-encoding: both rows say the video options are not
    // applied, and the result names the copy's real frame size, not the one asked for.
    choose(ui().cBoxConvertType, ".avi");
    int id = pendingId();
    EXPECT_TRUE(cell(id, ProgressModel::OutputInfo).contains(conv::kTrimNote));
    EXPECT_EQ(startAndWait(id), QStringLiteral("Done"));
    EXPECT_EQ(qmtest::probe(save + "film-Convert.avi").videoCodec, QStringLiteral("mpeg4"));  // copied
    const QString info = cell(id, ProgressModel::OutputInfo);
    EXPECT_TRUE(info.startsWith(QStringLiteral("Completed [00:00:02] - Frame size: 160x120"))) << info.toStdString();
    EXPECT_TRUE(info.contains(conv::kTrimNote)) << info.toStdString();

    pickClip("long.avi");
    choose(ui().cBoxConvertType, ".mp4");
    id = pendingId();
    EXPECT_EQ(startAndWait(id, 120s), QStringLiteral("Done")) << cell(id, ProgressModel::OutputInfo).toStdString();
    EXPECT_NEAR(qmtest::probe(save + "long-Convert.mp4").duration, qmtest::probe(longClip).duration, 0.045);
    EXPECT_TRUE(QDir(startupState().extraToolFolder).entryList({"long.0*"}, QDir::Files).isEmpty());
}

TEST_F(ConversionFormTest, ARangePastTheClipsEndRunsToItsEndAndTheRowTellsTheRealRuntime)
{
    const QString src = qmtest::newDir("form-range-src");
    const QString save = qmtest::newDir("form-range-save");
    clipIn(src, "ten.avi", 10, "160x120", {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    chooseVideoFolders(src, save);
    pickClip("ten.avi");  // the marks stay at 00:00:08 to 00:00:23
    choose(ui().cBoxConvertType, ".mp4");
    const int id = pendingId();
    EXPECT_EQ(startAndWait(id), QStringLiteral("Done"));
    EXPECT_TRUE(ui().statusPanels[1]->text().contains(QStringLiteral("past the end of the clip")))
        << ui().statusPanels[1]->text().toStdString();
    // The status bar shows only in test mode: the message line says it too.
    EXPECT_EQ(ui().lblConvertString->text(), ui().statusPanels[1]->text());
    const QString info = cell(id, ProgressModel::OutputInfo);
    EXPECT_TRUE(info.startsWith(QStringLiteral("Completed [00:00:02] - Frame size: 160x120"))) << info.toStdString();
    EXPECT_NEAR(qmtest::probe(save + "ten-Partial.mp4").duration, 2.0, 0.2);

    // A save folder that vanished is refused at Start, before any work.
    QDir(save).removeRecursively();
    messages.clear();
    ui().btnStart->click();
    EXPECT_EQ(messages.value(0), conv::saveFolderMissingMessage(save));
    EXPECT_FALSE(form->converterBusy());
}

TEST_F(ConversionFormTest, ExitDuringARunStopsItAndLeavesNothingHalfWritten)
{
    const QString src = qmtest::newDir("form-exit-src");
    const QString save = qmtest::newDir("form-exit-save");
    const int id = longMkvRun(src, save);
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return QFileInfo(save + "big-Convert.mkv").size() > 0; }, 20s));
    EXPECT_TRUE(form->workRunning());
    EXPECT_TRUE(form->stopWorkForExit());
    EXPECT_FALSE(form->workRunning());
    EXPECT_EQ(cell(id, ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());
}

TEST_F(ConversionFormTest, CancelEndsTheRunWithAFailedRow)
{
    const QString src = qmtest::newDir("form-cancel-src");
    const QString save = qmtest::newDir("form-cancel-save");
    const int id = longMkvRun(src, save);
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return form->jobs().isRunning(jobname::ShortClip); }, 10s));
    ui().btnCancel->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return cell(id, ProgressModel::Remaining) == QLatin1String("Failed!"); }, 15s));
    EXPECT_FALSE(form->converterBusy());
    EXPECT_TRUE(ui().btnStart->isEnabled());
    EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());
}
