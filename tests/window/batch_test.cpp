// Several clips picked in the Video Source list and converted with one Start, as a user does it:
// pick with the keys, press Start once, watch one row per clip go from PENDING to its result.
#include "core/conversionresults.h"
#include "engine/jobqueue.h"
#include "formfixture.h"
#include "mediacheck.h"
#include "notifyservice.h"
#include "platform/desktopnotifier.h"
#include "runner/jobtable.h"
#include "testenv.h"
#include "window/conversionformhost.h"
#include "window/progressmodel.h"
#include "window/sourcelistview.h"
#include "window/windowbatch.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class BatchFormTest : public ConverterFormFixture
{
protected:
    WindowBatch &batch() const { return *form->batch(); }

    void openFolders(const QString &source, const QString &save)
    {
        chooseVideoFolders(source, save);
        ui().rbtnALL->click();
    }
    void chooseType(const QString &text)
    {
        const int i = ui().cBoxConvertType->findText(text);
        ASSERT_GE(i, 0);
        ui().cBoxConvertType->setCurrentIndex(i);
        emit ui().cBoxConvertType->activated(i);
    }
    // Clicks the clip's row (a plain click: it alone is picked) and waits for its pending row.
    void clickClip(const QString &name)
    {
        const auto rows = ui().LvInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        ui().LvInput->setCurrentItem(rows.first(), 0,
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        form->LvInputMouseUp();
        waitForPendingRowOf(name);
    }
    void waitForPendingRowOf(const QString &name)
    {
        const QString base = QFileInfo(name).completeBaseName() + "-";
        ASSERT_TRUE(qmtest::waitFor(
            [&] {
                const int id = form->conversion().run().runId() + 1;
                return !form->jobs().isRunning(jobname::LvInputInfo) && remaining(id) == "PENDING" &&
                       QFileInfo(cell(id, ProgressModel::FullPath)).fileName().startsWith(base);
            },
            20s))
            << dumpRows();
    }
    // The progress list as text, for a failure's message.
    std::string dumpRows() const
    {
        QStringList out;
        for (int r = 0; r < list()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ProgressModel::ColumnCount; ++c)
                cells << list()->cellText(r, c);
            out << cells.join(" | ");
        }
        return QString("runId %1 picked %2\n")
                   .arg(form->conversion().run().runId())
                   .arg(form->selectedClip().fileName)
                   .toStdString() +
               out.join("\n").toStdString();
    }
    QString remaining(int id) const { return cell(id, ProgressModel::Remaining); }
    // Watches the progress list: which rows ever said PENDING, and whether Start was ever enabled
    // while the batch ran.
    void watchRows()
    {
        QObject::connect(list()->progressModel(), &QAbstractItemModel::dataChanged, form.get(), [this] {
            for (int r = 0; r < list()->rowCount(); ++r)
                if (list()->cellText(r, ProgressModel::Remaining) == QLatin1String("PENDING"))
                    pendingSeen << list()->cellText(r, ProgressModel::Id).toInt();
            if (watchStart && batch().active() && ui().btnStart->isEnabled())
                startEnabledInBatch = true;
        });
    }

    QSet<int> pendingSeen;
    bool startEnabledInBatch = false;
    bool watchStart = true; // Cancel frees Start at once
};

} // namespace

TEST_F(BatchFormTest, ThreePickedClipsConvertOneAfterAnotherWithOneStart)
{
    const QString src = qmtest::newDir("batch-src");
    const QString save = qmtest::newDir("batch-save");
    qmtest::CameraClip a;
    a.seconds = 4;
    ASSERT_TRUE(qmtest::makeCameraClip(src + "a.mp4", a));
    qmtest::CameraClip b;
    b.seconds = 3;
    b.audioTracks = 2;
    ASSERT_TRUE(qmtest::makeCameraClip(src + "b.mkv", b));
    qmtest::CameraClip c;
    c.seconds = 3;
    c.rotation = 90;
    ASSERT_TRUE(qmtest::makeCameraClip(src + "c.mov", c));
    openFolders(src, save);
    chooseType(".mp4");
    clickClip("b.mkv");

    // Ctrl+A picks every clip; the clip the window follows stays the clicked one.
    ui().LvInput->setFocus();
    QTest::keyClick(ui().LvInput, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(ui().LvInput->pickedRows().size(), 3);
    EXPECT_EQ(form->selectedClip().fileName, QStringLiteral("b.mkv"));

    // The window is hidden (never shown here): the end is told to the desktop, once for the batch.
    qmtest::NotifyService desktop;
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    form->runNotifier().setBusAddress(desktop.address());
    form->runNotifier().setLimitMs(-1); // every run, however short
    watchRows();
    const int firstId = form->conversion().run().runId() + 1;
    ui().btnStart->click();
    ASSERT_TRUE(batch().active());
    EXPECT_FALSE(ui().btnStart->isEnabled());
    ASSERT_TRUE(qmtest::waitFor([&] { return !batch().active(); }, 180s));

    // One row per clip in list order, each the pending row its run then carried to the end.
    const QList<int> ids = batch().rowIds();
    ASSERT_EQ(ids, (QList<int>{firstId, firstId + 1, firstId + 2}));
    const QStringList names{"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        const int id = ids.at(k);
        const QString out = save + names.at(k) + "-Convert.mp4";
        SCOPED_TRACE(out.toStdString());
        EXPECT_TRUE(pendingSeen.contains(id));
        EXPECT_EQ(remaining(id), conv::kDoneWord) << cell(id, ProgressModel::OutputInfo).toStdString();
        EXPECT_EQ(cell(id, ProgressModel::Progress), QStringLiteral("100%"));
        EXPECT_EQ(cell(id, ProgressModel::FullPath), out);
        EXPECT_EQ(list()->cellText(list()->rowOfId(id), ProgressModel::Caption),
                  names.at(k) + "-Convert.mp4");
        EXPECT_TRUE(cell(id, ProgressModel::OutputInfo).startsWith(QStringLiteral("Completed [00:00:0")))
            << cell(id, ProgressModel::OutputInfo).toStdString();
    }
    // What a viewer gets: every picture of each clip, and its sound starting with its pictures.
    EXPECT_EQ(qmtest::countPictures(save + "a-Convert.mp4"), qmtest::countPictures(src + "a.mp4"));
    EXPECT_EQ(qmtest::countPictures(save + "b-Convert.mp4"), qmtest::countPictures(src + "b.mkv"));
    EXPECT_EQ(qmtest::countPictures(save + "c-Convert.mp4"), qmtest::countPictures(src + "c.mov"));
    for (const QString &out : QStringList{"a-Convert.mp4", "b-Convert.mp4", "c-Convert.mp4"})
        EXPECT_NEAR(qmtest::audioStart(save + out), qmtest::videoStart(save + out), 0.1) << out.toStdString();
    EXPECT_EQ(list()->rowCount(), 4); // the message row and the three clips
    EXPECT_FALSE(startEnabledInBatch);
    EXPECT_TRUE(ui().btnStart->isEnabled());
    EXPECT_FALSE(form->converterBusy());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    for (const job::Job &j : batch().queue().jobs())
        EXPECT_EQ(j.state, job::State::Done) << j.subject.toStdString();

    // One clip picked again: Start is the single run, with the next run ID, as before.
    clickClip("a.mp4");
    ASSERT_EQ(ui().LvInput->pickedRows().size(), 1);
    const int jobsBefore = int(batch().queue().jobs().size());
    const int single = form->conversion().run().runId() + 1;
    EXPECT_EQ(remaining(single), QStringLiteral("PENDING"));
    ui().btnStart->click();
    EXPECT_FALSE(batch().active());
    ASSERT_TRUE(
        qmtest::waitFor([&] { return !form->converterBusy() && remaining(single) == conv::kDoneWord; }, 60s));
    EXPECT_EQ(cell(single, ProgressModel::FullPath), save + "a-Convert01.mp4");
    EXPECT_EQ(int(batch().queue().jobs().size()), jobsBefore);
    ASSERT_TRUE(qmtest::waitFor([&] { return desktop.received().size() >= 2; }, 10s));
    ASSERT_EQ(desktop.received().size(), 2);
    EXPECT_EQ(desktop.received()[0].summary, conv::kDoneWord);
    EXPECT_EQ(desktop.received()[0].body,
              QStringLiteral("3 clips: a-Convert.mp4, b-Convert.mp4, c-Convert.mp4"));
    EXPECT_EQ(desktop.received()[1].body, QStringLiteral("a-Convert01.mp4"));
}

TEST_F(BatchFormTest, CancelDuringTheSecondClipClearsTheThird)
{
    const QString src = qmtest::newDir("batch-cancel-src");
    const QString save = qmtest::newDir("batch-cancel-save");
    qmtest::CameraClip shortClip;
    shortClip.seconds = 2;
    ASSERT_TRUE(qmtest::makeCameraClip(src + "1.mp4", shortClip));
    qmtest::CameraClip longClip;
    longClip.seconds = 40;
    longClip.size = "640x480";
    ASSERT_TRUE(qmtest::makeCameraClip(src + "2.mp4", longClip));
    ASSERT_TRUE(qmtest::makeCameraClip(src + "3.mp4", shortClip));
    openFolders(src, save);
    chooseType(".mkv");
    clickClip("1.mp4");

    // Shift+Down twice picks the three; the window follows the row the keys moved to.
    ui().LvInput->setFocus();
    QTest::keyClick(ui().LvInput, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(ui().LvInput, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(ui().LvInput->pickedRows().size(), 3);
    waitForPendingRowOf("3.mp4");
    EXPECT_EQ(form->selectedClip().fileName, QStringLiteral("3.mp4"));

    watchRows();
    ui().btnStart->click();
    const QList<int> ids = batch().rowIds();
    ASSERT_EQ(ids.size(), 3);
    ASSERT_TRUE(qmtest::waitFor([&] { return remaining(ids.at(0)) == conv::kDoneWord; }, 60s));
    ASSERT_TRUE(qmtest::waitFor([&] { return form->jobs().isRunning(jobname::ShortClip); }, 30s));
    watchStart = false;
    ui().btnCancel->click();
    // As a single run's Cancel: the window is free again at once, and a Start pressed at once (the
    // first and the last clip picked) is not lost while the canceled clip still ends.
    EXPECT_FALSE(form->converterBusy());
    EXPECT_TRUE(ui().btnStart->isEnabled());
    ui().LvInput->clearSelection();
    ui().LvInput->topLevelItem(0)->setSelected(true);
    ui().LvInput->topLevelItem(2)->setSelected(true);
    ASSERT_TRUE(batch().active()); // the canceled clip is still ending
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return !batch().active() && batch().rowIds() != ids; }, 30s));
    ASSERT_TRUE(qmtest::waitFor([&] { return !batch().active(); }, 60s));
    const QList<int> again = batch().rowIds();
    ASSERT_EQ(again.size(), 2);
    EXPECT_GT(again.first(), ids.last()); // the canceled rows keep their IDs
    EXPECT_EQ(cell(again.at(0), ProgressModel::FullPath), save + "1-Convert01.mkv");
    EXPECT_EQ(remaining(again.at(0)), conv::kDoneWord);
    EXPECT_EQ(remaining(again.at(1)), conv::kDoneWord);

    EXPECT_EQ(remaining(ids.at(1)), conv::kFailedWord);
    EXPECT_EQ(remaining(ids.at(2)), kBatchCanceledWord);
    EXPECT_EQ(cell(ids.at(2), ProgressModel::OutputInfo), kBatchCanceledInfo);
    EXPECT_TRUE(cell(ids.at(2), ProgressModel::FullPath).isEmpty());
    EXPECT_TRUE(pendingSeen.contains(ids.at(2)));
    EXPECT_FALSE(startEnabledInBatch);
    // The first clip's output stays; nothing of the canceled second is left.
    EXPECT_EQ(QDir(save).entryList(QDir::Files),
              (QStringList{"1-Convert.mkv", "1-Convert01.mkv", "3-Convert.mkv"}));
    EXPECT_EQ(qmtest::countPictures(save + "1-Convert.mkv"), qmtest::countPictures(src + "1.mp4"));
    QList<job::State> states;
    for (const job::Job &j : batch().queue().jobs())
        states << j.state;
    EXPECT_EQ(states, (QList<job::State>{job::State::Done, job::State::Canceled, job::State::Canceled,
                                         job::State::Done, job::State::Done}));
}
