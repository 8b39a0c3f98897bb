// The ripper window as a user meets it: defaults and saved settings, the range boxes, the folders
// and their recent lists, the drive box and its watch, the logs, and a rip through the buttons.
#include "accessnames.h"
#include "core/pathrules.h"
#include "disc/dvdform.h"
#include "operations/dvdrip.h"
#include "dvdfolder.h"
#include "platform/devicewatch.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "testenv.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// Fixture that drives the window through its own controls and takes the place of its dialogs:
// messages the form would show and files it would open land in messages and opened, so a test
// checks those lists instead of a screen.
class DvdFormTest : public ::testing::Test
{
protected:
    // The startup state comes first because the paths of the files removed here are built from it.
    // The settings file and both folder logs must be gone before open(), since the form reads them
    // while it is built and the tests expect defaults and empty recent lists.
    void SetUp() override
    {
        initStartupState();
        QFile::remove(hiveFilePath(Hive::CurrentUser));
        QFile::remove(startupState().extraToolFolder + QStringLiteral("dvddirs.log"));
        QFile::remove(startupState().extraToolFolder + QStringLiteral("dvdsavedirs.log"));
        open();
    }
    // Builds a form from whatever settings are on disk, so form.reset() followed by open() acts as
    // a restart. The sinks belong to the form and are set anew each time. Each confirmation is
    // answered yes, and the browse sink reads browseAnswer at the moment of the click, so a test
    // sets it beforehand.
    void open()
    {
        form = std::make_unique<TDvdForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        form->setConfirmSink([](const QString &) { return true; });
        form->setBrowseSink([this](const QString &) { return browseAnswer; });
        form->setOpenSink([this](const QString &p) { opened << p; });
    }
    // Goes through the current form, so it must not be used between form.reset() and open().
    const DvdFormUi &ui() const { return form->ui(); }
    QString log() const { return ui().MemoDvDTitle->toPlainText(); }

    std::unique_ptr<TDvdForm> form;
    QStringList messages, opened;
    QString browseAnswer;
};

} // namespace

TEST_F(DvdFormTest, DefaultsAndSettingsSurviveARestart)
{
    const QString root = startupState().systemRoot;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("DVD Rip"));
    EXPECT_TRUE(ui().rbMakemkv->isChecked());
    EXPECT_TRUE(ui().rbPartial->isChecked());
    EXPECT_EQ(ui().comboBitrate->currentText(), QStringLiteral("876"));
    EXPECT_EQ(ui().comboChapter->currentText(), QStringLiteral("3"));
    EXPECT_EQ(ui().ComboCpuDvDCore->itemText(0), QStringLiteral("1 (Default)"));
    // The list has one entry per core of this machine, so the count is compared with the startup
    // state and not with a fixed number.
    EXPECT_EQ(ui().ComboCpuDvDCore->count(), startupState().coreCount);
    EXPECT_EQ(form->saveFolder(), withTrailingSlash(root));
    EXPECT_EQ(form->hardDriveFolder(), withTrailingSlash(root) + QStringLiteral("VIDEO_TS"));
    EXPECT_EQ(ui().EditDvDEncodeTime->text(), QStringLiteral("25"));
    EXPECT_EQ(ui().EditDvDRunTime->text(), QStringLiteral("00:00:25"));
    EXPECT_TRUE(log().contains(QStringLiteral("CPU Info: ")));
    EXPECT_TRUE(log().contains(QStringLiteral("SystemCoreDvDUse: 1")));
    EXPECT_EQ(ui().lblDvdStatus->text(), QStringLiteral("lblDvdStatus"));
    EXPECT_EQ(ui().statusPanels.size(), 6);

    const QString save = qmtest::newDir(QStringLiteral("saved rips"));
    ui().rbMencoder->setChecked(true);
    ui().rbAll->setChecked(true);
    EXPECT_FALSE(ui().EditRipStart->isEnabled());
    ui().chkboxFromHarddrive->setChecked(true);
    ui().ComboSaveDVDFolder->setEditText(save);
    ui().comboDvDLocal->setEditText(dvdtest::videoTsFolder());
    // The old form has to be destroyed first: open() builds the new form before the assignment
    // would release the old one, and the new form would then read the settings while the old one
    // still lives.
    form.reset();
    open();
    EXPECT_TRUE(ui().rbMencoder->isChecked());
    EXPECT_TRUE(ui().rbAll->isChecked());
    EXPECT_FALSE(ui().EditRipEnd->isEnabled());
    EXPECT_TRUE(ui().chkboxFromHarddrive->isChecked());
    EXPECT_EQ(form->saveFolder(), save);
    EXPECT_EQ(form->hardDriveFolder(), dvdtest::videoTsFolder());

    // Values out of range and folders that are not full paths read as the defaults.
    form.reset();
    RegistryKey key;
    ASSERT_TRUE(
        key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorDvdKey), RegistryKey::Access::Full));
    // Written while no form exists, so no form can store its own values over these before the next
    // one reads them.
    key.writeInteger(QStringLiteral("RipEngine"), -3);
    key.writeInteger(QStringLiteral("DVDCoreUse"), 99);
    key.writeText(QStringLiteral("DVDSaveFolder"), QStringLiteral("relative/rips"));
    key.close();
    open();
    EXPECT_TRUE(ui().rbMakemkv->isChecked());
    EXPECT_EQ(ui().ComboCpuDvDCore->currentIndex(), 0);
    EXPECT_EQ(form->saveFolder(), withTrailingSlash(root));
}

TEST_F(DvdFormTest, RangeBoxesFollowTheStartAndSayWhatIsWrong)
{
    // Setting the start moves the end 30 seconds past it: 120 + 30 = 150 seconds, written without
    // padding as 0:2:30, while the run time box pads its digits.
    ui().EditRipStart->setText(QStringLiteral("00:02:00"));
    EXPECT_EQ(ui().EditRipEnd->text(), QStringLiteral("0:2:30"));
    EXPECT_EQ(ui().EditDvDEncodeTime->text(), QStringLiteral("30"));
    EXPECT_EQ(ui().EditDvDRunTime->text(), QStringLiteral("00:00:30"));
    EXPECT_EQ(form->partialRipLength(), 30);

    // One second after the start (121 - 120) is too short to count as a range, so the length is
    // reported as 0, not 1.
    ui().EditRipEnd->setText(QStringLiteral("00:02:01"));
    EXPECT_EQ(form->partialRipLength(), 0);

    // A text that is not a time: a message beside the box, nothing else changes.
    ui().EditRipStart->setText(QStringLiteral("2 min"));
    // isHidden() is used because the window is never shown: isVisible() would be false for the
    // label even when the form had revealed it.
    EXPECT_FALSE(ui().lblRipStartError->isHidden());
    EXPECT_EQ(ui().lblRipStartError->text(), QStringLiteral("\"2 min\" is not a time: write it as HH:MM:SS"));
    EXPECT_EQ(ui().EditRipEnd->text(), QStringLiteral("00:02:01"));
    ui().EditRipStart->setText(QStringLiteral("00:00:10"));
    EXPECT_TRUE(ui().lblRipStartError->isHidden());
    // A valid time clears the message and moves the end again: 10 + 30 = 40 seconds.
    EXPECT_EQ(ui().EditRipEnd->text(), QStringLiteral("0:0:40"));
}

TEST_F(DvdFormTest, FoldersUseTheDvdRuleAndAreRemembered)
{
    browseAnswer = dvdtest::dvdFolder();
    // The chosen folder is the parent of VIDEO_TS; the form steps down to the folder that holds
    // the IFO.
    ui().LbSpeedButton1->click();
    EXPECT_EQ(form->hardDriveFolder(), dvdtest::videoTsFolder());
    EXPECT_EQ(ui().comboDvDLocal->currentText(), dvdtest::videoTsFolder());
    // The VIDEO_TS folder itself holds the IFO: it stays as chosen.
    browseAnswer = dvdtest::videoTsFolder();
    ui().btnDVDdrive->click();
    EXPECT_EQ(form->hardDriveFolder(), dvdtest::videoTsFolder());
    // The same folder was chosen twice, through two buttons, and is listed once.
    EXPECT_EQ(ui().comboDvDLocal->count(), 1);

    const QString save = qmtest::newDir(QStringLiteral("my rips"));
    browseAnswer = save;
    ui().btnSaveDVDFolder->click();
    EXPECT_EQ(form->saveFolder(), save);

    form.reset();
    open();
    EXPECT_EQ(ui().comboDvDLocal->findText(dvdtest::videoTsFolder()), 0);
    // findText() gives -1 for a missing entry, so this asks only that the folder is listed, at
    // whatever position.
    EXPECT_GE(ui().ComboSaveDVDFolder->findText(save), 0);
}

TEST_F(DvdFormTest, TheDriveBoxFollowsTheDeviceWatch)
{
    QList<disc::DriveFacts> drives = {{"/dev/sr0", "", disc::kNoCdPresent}};
    // The source captures drives by reference: changing the list and emitting changed() by hand
    // makes the form read it again, with no real drive and no wait for the watch.
    form->setDriveSource([&] { return drives; });
    emit form->deviceWatch()->changed();
    EXPECT_EQ(ui().ComboDVDdrive->currentText(), QStringLiteral("/dev/sr0 No CD Present"));
    // With no mount folder, the device path itself serves as the disc root.
    EXPECT_EQ(form->discRoot(), QStringLiteral("/dev/sr0"));

    // Ripping from the drive without a disc says so.
    ui().btnGetTitle->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("There is no disc in /dev/sr0")))
        << messages[0].toStdString();

    drives = {{"/dev/sr0", dvdtest::dvdFolder(), "MY_FILM"}};
    emit form->deviceWatch()->changed();
    EXPECT_EQ(ui().ComboDVDdrive->currentText(),
              QStringLiteral("/dev/sr0 [") + dvdtest::dvdFolder() + QStringLiteral("] - MY_FILM"));
    EXPECT_EQ(form->discVideoFolder(), dvdtest::videoTsFolder());
    ui().btnDvDRefresh->click();
    EXPECT_TRUE(log().endsWith(QStringLiteral("MY_FILM")));
}

TEST_F(DvdFormTest, TheRightLogEmptiesPastThreeHundredLines)
{
    // 320 refreshes go past the limit of 300 lines, as each one writes to the log.
    for (int i = 0; i < 320; ++i)
        ui().btnDvDRefresh->click();
    EXPECT_LE(ui().MemoDvDTitle->blockCount(), 300);
    EXPECT_GT(ui().MemoDvDTitle->blockCount(), 0);

    ui().btnPlayRip->click();
    // Nothing has been ripped yet, so Play answers with a message and opens nothing.
    EXPECT_EQ(messages, QStringList{"The requested file: \n either not exist or still being processed!"});
}

TEST_F(DvdFormTest, GetInfoRipAndPlayThroughTheButtons)
{
    const QString save = qmtest::newDir(QStringLiteral("window rips"));
    browseAnswer = dvdtest::dvdFolder();
    ui().LbSpeedButton1->click();
    browseAnswer = save;
    ui().btnSaveDVDFolder->click();
    ui().chkboxFromHarddrive->setChecked(true);

    // The spy is in place before the click so that the signal can't be missed. It also counts the
    // second Get Info below, which is why that wait expects 2.
    QSignalSpy info(&form->rip(), &DvdRip::infoFinished);
    ui().btnGetTitle->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return info.count() == 1; }, 30s));
    ASSERT_EQ(ui().LvDVD->topLevelItemCount(), 2);
    // Titles are numbered from 0, so the second row is Title 1, the 12-second one.
    EXPECT_EQ(ui().LvDVD->topLevelItem(1)->text(0), QStringLiteral("Title 1"));
    EXPECT_EQ(ui().LvDVD->topLevelItem(1)->text(1), QStringLiteral("0:00:12"));

    ui().LvDVD->setCurrentItem(ui().LvDVD->topLevelItem(0));
    // The number of the chosen title also names the output: title 0 becomes title00.mkv.
    EXPECT_EQ(form->chosenTitle(), QStringLiteral("0"));
    QSignalSpy ripped(&form->rip(), &DvdRip::ripFinished);
    ui().btnRip->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return ripped.count() == 1; }, 60s));
    const QString output = save + QStringLiteral("title00.mkv");
    EXPECT_TRUE(ui().lblDvdStatus->text().startsWith(QStringLiteral("Output: ") + output))
        << ui().lblDvdStatus->text().toStdString();
    // Screen readers hear the result with the line's name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(ui().lblDvdStatus)->text(QAccessible::Description),
              ui().lblDvdStatus->text());
    // The default range of 25 seconds is longer than this title, so the result runs for the
    // title's own 8 seconds, give or take one.
    EXPECT_NEAR(qmtest::probe(output).duration, dvdtest::kTitle1Seconds, 1.0);
    ui().btnPlayRip->click();
    EXPECT_EQ(opened, QStringList{output});

    // The mencoder engine's Get Info fills the title length boxes.
    ui().rbMencoder->setChecked(true);
    ui().btnGetTitle->click();
    ASSERT_TRUE(qmtest::waitFor([&] { return info.count() == 2; }, 30s));
    // The boxes give the length of title 0, once as seconds and once as a time.
    EXPECT_EQ(ui().EditDVDTotalSecs->text(), QString::number(dvdtest::kTitle1Seconds));
    EXPECT_EQ(ui().EditDVDduration->text(), QStringLiteral("00:00:08"));
    EXPECT_FALSE(ui().MemoRipInfo->toPlainText().isEmpty());
}

TEST(DeviceWatch, SignalsOncePerChange)
{
    QString state = QStringLiteral("/dev/sr0||1\n");
    DeviceWatch watch(
        nullptr, [&] { return state; }, 50);
    QSignalSpy changed(&watch, &DeviceWatch::changed);
    // The state at construction is the baseline, so a check that finds it unchanged signals
    // nothing.
    watch.check();
    EXPECT_EQ(changed.count(), 0);
    state = QStringLiteral("/dev/sr0|/media/cdrom/|4\n");
    // Nothing calls check() here: the watch has to notice the new state by itself.
    ASSERT_TRUE(qmtest::waitFor([&] { return changed.count() == 1; }, 2s));
    // The new state is now the baseline, so looking again doesn't signal a second time.
    watch.check();
    EXPECT_EQ(changed.count(), 1);
    // The snapshot covers optical drives, so a hard disk must not appear in it.
    EXPECT_FALSE(opticalSnapshot().contains(QStringLiteral("/dev/sda")));
}

TEST_F(DvdFormTest, EveryControlHasAnAccessibleName)
{
    const QStringList missing = qmtest::unnamedControls(form.get());
    // On failure the message names the controls that lack a name.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}
