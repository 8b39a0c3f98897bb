// The converter window under Qt's offscreen platform: defaults, settings across a restart, folders
// and lists, the operation selector, the time fields, closing, drops and the exception handler.
#include "testenv.h"

#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "window/convertform.h"
#include "window/sourcelistview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// Drives a real TConvertForm through its buttons, combo boxes and events, then compares widgets,
// stored settings and files with expected values. A fixture clears settings and marker files,
// builds the form and waits for its startup to finish before a test body runs. Messages, questions
// and folder dialogs go to sinks the fixture installs, so no test has to wait for a user. Tests of
// stored state destroy the form, read or change the settings key, and build a new form. Free
// helpers create files, read list captions and send drops.
void touch(const QString &path, int bytes = 0)
{
    QFile f(path);
    // ASSERT macros return from the enclosing function, so this helper has to return void, and a
    // failed open ends only the helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(QByteArray(bytes, 'x'));
}

QStringList captions(const QTreeWidget *lv)
{
    QStringList list;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        list << lv->topLevelItem(i)->text(0);
    // Sorting without regard to case makes the result independent of the widget's row order:
    // "LOUD.MP3" comes before "song.mp3". Expected lists have to be written or sorted the same
    // way.
    list.sort(Qt::CaseInsensitive);
    return list;
}

// Holds the form together with the state its sinks use. The sinks capture the fixture's this
// pointer, so messages and browseAnswer have to outlive the form.
class ConvertFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the paths removed below are taken from the startup state.
        initStartupState();
        // A first start: no settings, no recent lists.
        QFile::remove(hiveFilePath(Hive::LocalMachine));
        // Removed and created again, so the folder exists but holds no recent list from an earlier
        // test.
        QDir(startupState().extraToolFolder).removeRecursively();
        QDir().mkpath(startupState().extraToolFolder);
        // MarkerFilesKeepThePlacementAndColourTheList creates these two files. Removing them here
        // keeps a run that stopped halfway from changing how the next form starts.
        QFile::remove(startupState().systemRoot + QStringLiteral("imatwork.txt"));
        QFile::remove(startupState().systemRoot + QStringLiteral("imhome.txt"));
        make();
    }
    // Destroys the form while the other members still live. Left to the destructor, members would
    // go in reverse order, messages and browseAnswer before form, and a late sink call would reach
    // dead objects.
    void TearDown() override { form.reset(); }

    void make()
    {
        // The new form is built before the assignment releases an old one, so a caller that
        // replaces a form has to reset the pointer first, as restart() does.
        form = std::make_unique<TConvertForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        // Answers yes to every question by default; the delete test installs its own sink to be
        // able to answer no.
        form->setConfirmSink([](const QString &) { return true; });
        // Reads browseAnswer when the form asks, not when the sink is installed, which lets pick()
        // change the answer before each click.
        form->setBrowseSink([this](const QString &) { return browseAnswer; });
        // Startup goes on after the constructor returns, so the form is not looked at until
        // startupDone() is true. A timeout after five seconds ends make() with a failure but does
        // not by itself end the test body that called it.
        ASSERT_TRUE(qmtest::waitFor([&] { return form->startupDone(); }, 5s));
    }
    void restart()
    {
        // The old form has to be gone before the next one starts, so that its settings are written
        // before the new form reads them.
        form.reset();
        make();
    }
    const ConvertFormUi &ui() const { return form->ui(); }
    void pick(QPushButton *folderButton, const QString &folder)
    {
        // Set before the click because click() runs the connected handler before it returns. A
        // disabled button ignores click(), and the folder would then stay unchanged.
        browseAnswer = folder;
        folderButton->click();
    }
    // The enum value doubles as the button's id in the group. click() acts like a user and emits
    // the clicked signals, which setChecked() would not do; an id without a button would give a
    // null pointer here.
    void chooseOperation(ConverterOperation op) { ui().rgSelectProcessButtons->button(int(op))->click(); }

    std::unique_ptr<TConvertForm> form;
    QStringList messages;
    QString browseAnswer;
};

TEST_F(ConvertFormTest, FirstStartShowsTheDefaults)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quillmoor"));
    const auto &f = form->folders();
    EXPECT_TRUE(f.convert.isEmpty() && f.join.isEmpty() && f.audio.isEmpty() && f.addAudio.isEmpty());
    EXPECT_EQ(f.saveConvert, startupState().systemRoot + QStringLiteral("zStore/z SaveConvert/"));
    EXPECT_EQ(f.joinAudio, startupState().systemRoot + QStringLiteral("zStore/z SaveJoinAudio/"));
    EXPECT_EQ(ui().cboxVideoQual->currentText(), QStringLiteral("Average"));
    EXPECT_EQ(ui().cboxVolume->currentText(), QStringLiteral("1 (No gain)"));
    EXPECT_TRUE(ui().rbtnPartial->isChecked());
    EXPECT_EQ(ui().comboSizeFavor->currentIndex(), 9);
    EXPECT_EQ(ui().ComboBoxFramePreset->currentText(), QStringLiteral("Same as original"));
    EXPECT_EQ(ui().grQScaleButtons->checkedButton()->text(), QStringLiteral("qscale"));
    EXPECT_EQ(ui().cBoxConvertType->currentText(), QStringLiteral(".avi"));
    EXPECT_EQ(ui().ComboAudioType->currentText(), QStringLiteral("mp3"));
    EXPECT_EQ(ui().ComboAudioBitrate->currentText(), QStringLiteral("Use default"));
    EXPECT_EQ(ui().ComboCpuCore->currentText(), QStringLiteral("1 (Default)"));
    // Checks the number taken from the entry "1 (Default)" as well as its text, since the caption
    // holds more than the digit.
    EXPECT_EQ(form->chosenCoreCount(), 1);
    EXPECT_EQ(ui().EditClipRuntime->text(), QStringLiteral("00:00:15"));
    EXPECT_EQ(ui().EditAddAudioName->text(), QStringLiteral("No add audio file found"));
    EXPECT_EQ(ui().lblVersion->text(), QStringLiteral("Version 1.0.0.4"));
    EXPECT_EQ(form->showingTab(), QStringLiteral("Video Source"));
    EXPECT_EQ(ui().P2->currentWidget(), ui().VideoTab);
    EXPECT_EQ(ui().FolderHost->currentWidget(), ui().ConvertFolderPanel);
    EXPECT_FALSE(ui().P2->isTabVisible(ui().P2->indexOf(ui().UpdateTab)));
    // Outside test mode the log, the clip panel, the test panel and the option tab are hidden.
    EXPECT_FALSE(ui().MemoInfo->isVisibleTo(form.get()));
    // The form itself is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the child would appear once the form is shown.
    EXPECT_FALSE(ui().MemoClipInfo->isVisibleTo(form.get()));
    EXPECT_FALSE(ui().PanelTest->isVisibleTo(form.get()));
    EXPECT_FALSE(ui().P2->isTabVisible(ui().P2->indexOf(ui().OptionTab)));
    // The log is filled although it is hidden, so its text can be checked without test mode.
    EXPECT_TRUE(ui().MemoInfo->toPlainText().startsWith(QStringLiteral("CPU Info: ")));
    EXPECT_EQ(form->optionRowCaptions().first(), QStringLiteral("Video Format"));
    EXPECT_TRUE(form->optionRowCaptions().contains(QStringLiteral("Start Time At (Hr:Min:Sec)")));
    EXPECT_EQ(ui().LvInput->headerItem()->text(0), QStringLiteral(" Select Video File in list to process"));
    EXPECT_EQ(ui().LvInputJoin->columnCount(), 5);
}

TEST_F(ConvertFormTest, SettingsSurviveARestart)
{
    // The blank, dollar sign, both quote characters and the accented letter have to pass unchanged
    // through the settings and the recent-list files.
    const QString src = qmtest::newDir(QStringLiteral("src $'\" é"));
    const QString save = qmtest::newDir(QStringLiteral("save"));
    const QString join = qmtest::newDir(QStringLiteral("join"));
    const QString audio = qmtest::newDir(QStringLiteral("audio"));
    pick(ui().btnInputFolder, src);
    pick(ui().btnOutputFolder, save);
    pick(ui().btnSelectJoinFolder, join);
    pick(ui().btnSaveJoinFolder, save);
    pick(ui().btnSelectAudioFolder, audio);
    pick(ui().btnSaveAudioFolder, save);
    pick(ui().btnSelectAddAudio, audio);
    // setCurrentIndex() does not emit activated(), so these choices have to be saved from what the
    // widgets hold, not from a handler for a user's pick.
    ui().cBoxConvertType->setCurrentIndex(8);
    ui().cboxVideoQual->setCurrentIndex(6);
    ui().cboxVolume->setCurrentIndex(2);
    ui().comboSizeFavor->setCurrentIndex(13);
    ui().ComboBoxFramePreset->setCurrentIndex(3);
    ui().rbtnALL->setChecked(true);
    ui().rgJoinSelectionButtons->button(4)->setChecked(true);
    ui().grQScaleButtons->button(1)->setChecked(true);
    ui().P2->setCurrentWidget(ui().AboutTab);
    const QString sound = audio + QStringLiteral("sound.mp3");
    // The size matters: this 200-byte file is restored after the restart, while the 100-byte file
    // in StoredValuesOutOfRangeFallBack is dropped.
    touch(sound, 200);
    form->setAddSoundFile(sound);

    restart();
    const auto &f = form->folders();
    EXPECT_EQ(f.convert, src);
    EXPECT_EQ(f.saveConvert, save);
    EXPECT_EQ(f.join, join);
    EXPECT_EQ(f.saveJoin, save);
    EXPECT_EQ(f.audio, audio);
    EXPECT_EQ(f.saveAudio, save);
    EXPECT_EQ(f.addAudio, audio);
    EXPECT_EQ(ui().ComboConvert->currentText(), src);
    EXPECT_EQ(ui().cBoxConvertType->currentText(), QStringLiteral(".mp4"));
    // Compares the stored index 6 through its caption, letter for letter as the form spells it.
    EXPECT_EQ(ui().cboxVideoQual->currentText(), QStringLiteral("Higer"));
    EXPECT_EQ(ui().cboxVolume->currentIndex(), 2);
    EXPECT_EQ(ui().comboSizeFavor->currentIndex(), 13);
    EXPECT_EQ(ui().ComboBoxFramePreset->currentText(), QStringLiteral("640x480"));
    EXPECT_TRUE(ui().rbtnALL->isChecked());
    EXPECT_EQ(ui().rgJoinSelectionButtons->checkedId(), 4);
    EXPECT_EQ(ui().grQScaleButtons->checkedId(), 1);
    EXPECT_EQ(ui().P2->currentWidget(), ui().VideoTab); // "Video Viewer" shows anyway
    EXPECT_EQ(form->addSoundFile(), sound);
    EXPECT_EQ(ui().EditAddAudioName->text(), sound);
    // ALL ticked: no time rows.
    EXPECT_FALSE(form->optionRowControls().contains(OptionControl::StartTimePanel));
    // The recent lists came back from their files.
    EXPECT_EQ(form->recentFolders(ui().ComboConvert), QStringList{src});
    EXPECT_EQ(form->recentFolders(ui().ComboJoin), QStringList{join});

    // The form is closed before the key is read, so the values are those left behind by a finished
    // session.
    form.reset();
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey)));
    EXPECT_EQ(key.readInteger(QStringLiteral("favimage")), 3); // 1 at the first start, then 2, 3
    EXPECT_EQ(key.readInteger(QStringLiteral("Tab")), 0);
}

TEST_F(ConvertFormTest, StoredValuesOutOfRangeFallBack)
{
    // The form built by SetUp has to go before the key is changed, otherwise its own values could
    // be saved over the ones planted here.
    form.reset();
    const QString src = qmtest::newDir(QStringLiteral("src"));
    const QString tiny = src + QStringLiteral("tiny.mp3");
    touch(tiny, 100);
    {
        // The inner block ends the key's life before make() builds the form that reads these
        // values.
        RegistryKey key;
        ASSERT_TRUE(key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey),
                             RegistryKey::Access::Full, true));
        // Values lie above and below the valid ranges on purpose, 99 on one side and -5 or -1 on
        // the other, because both ends need their own check.
        key.writeInteger(QStringLiteral("VideoQual"), 99);
        key.writeInteger(QStringLiteral("VolBoost"), -5);
        key.writeInteger(QStringLiteral("SizeFavor"), 99);
        key.writeInteger(QStringLiteral("qscaleorbitrate"), 99);
        key.writeInteger(QStringLiteral("FramePreset"), -1);
        key.writeInteger(QStringLiteral("ConvertType"), 99);
        key.writeInteger(QStringLiteral("CoreUse"), 99);
        key.writeInteger(QStringLiteral("JoinFileType"), 99);
        key.writeInteger(QStringLiteral("Tab"), 99);
        key.writeInteger(QStringLiteral("favimage"), 4);
        key.writeText(QStringLiteral("ConvertFolder"), src.chopped(1));
        key.writeText(QStringLiteral("SaveConvertFolder"), QStringLiteral("Videos/out"));
        key.writeText(QStringLiteral("JoinFolder"), src);
        key.writeText(QStringLiteral("SaveJoinFolder"), src + QStringLiteral("gone/"));
        key.writeText(QStringLiteral("AudioReplaceName"), tiny);
        // A name that merely begins like "VideoQual" must not be taken for it.
        key.writeText(QStringLiteral("VideoQual2"), QStringLiteral("not read"));
        // A value of the wrong type must not keep the form from starting; make() would fail its
        // wait if it did.
        key.writeText(QStringLiteral("ConvertOpt"), QStringLiteral("a text where a flag belongs"));
    }
    make();
    // The fallback for a bad value is not always the first-start default. Quality becomes "Low"
    // instead of "Average", volume "2 (100% gain)" instead of "1 (No gain)", and the scale choice
    // "bitrate" instead of "qscale".
    EXPECT_EQ(ui().cboxVideoQual->currentText(), QStringLiteral("Low"));
    EXPECT_EQ(ui().cboxVolume->currentText(), QStringLiteral("2 (100% gain)"));
    EXPECT_EQ(ui().comboSizeFavor->currentIndex(), 9);
    EXPECT_EQ(ui().grQScaleButtons->checkedButton()->text(), QStringLiteral("bitrate"));
    // A stored -1 becomes index 8, not the "Same as original" entry of a first start.
    EXPECT_EQ(ui().ComboBoxFramePreset->currentIndex(), 8);
    EXPECT_EQ(ui().cBoxConvertType->currentText(), QStringLiteral(".avi"));
    EXPECT_EQ(ui().ComboCpuCore->currentText(), QStringLiteral("1 (Default)"));
    EXPECT_EQ(ui().rgJoinSelectionButtons->checkedId(), 0);
    EXPECT_TRUE(ui().rbtnPartial->isChecked());
    const auto &f = form->folders();
    EXPECT_EQ(f.convert, src); // the trailing '/' is added
    // The stored "Videos/out" is a relative path, and the default save folder takes its place.
    EXPECT_EQ(f.saveConvert, f.defaultSave);
    EXPECT_EQ(f.saveJoin, src); // a missing save-join folder becomes the join folder
    // The file exists but has just 100 bytes, so it does not come back as the add-sound file.
    EXPECT_TRUE(form->addSoundFile().isEmpty());
    EXPECT_EQ(ui().EditAddAudioName->text(), QStringLiteral("No add audio file found"));

    form.reset();
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey)));
    EXPECT_EQ(key.readInteger(QStringLiteral("favimage")), 1); // 4 is followed by 1
    // The corrected values replace the bad ones in the key: ConvertType goes from 99 to 0 and
    // FramePreset from -1 to 8, so the next start finds valid numbers.
    EXPECT_EQ(key.readInteger(QStringLiteral("ConvertType")), 0);
    EXPECT_EQ(key.readInteger(QStringLiteral("FramePreset")), 8);
}

TEST_F(ConvertFormTest, PickingAFolderListsItsClipsAndBuildsTheList)
{
    const QString dir = qmtest::newDir(QStringLiteral("clips"));
    const QStringList clips{QStringLiteral("one.mp4"), QStringLiteral("Two.MKV"),
                            QStringLiteral("a 'b' \"c\" $d é.avi")};
    // Real clips are needed here, because frame size and duration are read from the media itself;
    // files from touch() would have neither.
    qmtest::ClipSpec spec;
    spec.seconds = 1.0;
    for (const QString &name : clips)
        ASSERT_TRUE(qmtest::makeClip(dir + name, spec));
    // Has to stay out of the list, which the exact comparison of captions and the count of 3 both
    // confirm.
    touch(dir + QStringLiteral("notes.txt"), 10);
    pick(ui().btnInputFolder, dir.chopped(1)); // the dialog gives no trailing '/'

    EXPECT_EQ(form->folders().convert, dir);
    EXPECT_EQ(ui().ComboConvert->currentText(), dir);
    QStringList expected = clips;
    // Sorted with the same rule as captions(), or the comparison would depend on how the names
    // were typed in above.
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(captions(ui().LvInput), expected);
    for (int i = 0; i < ui().LvInput->topLevelItemCount(); ++i)
        EXPECT_TRUE(ui().LvInput->topLevelItem(i)->text(1).endsWith(QStringLiteral("KB")));
    EXPECT_EQ(form->videoListCount(), 3);
    EXPECT_EQ(readRecentFile(startupState().extraToolFolder, recentfile::Convert), QStringList{dir});

    // The list build probes every row: Frame size and Duration appear.
    EXPECT_TRUE(qmtest::waitFor(
        [&] {
            // An empty list would pass this loop at once; the count of 3 rows was checked above,
            // so the wait really covers three probes.
            for (int i = 0; i < ui().LvInput->topLevelItemCount(); ++i)
                if (ui().LvInput->topLevelItem(i)->text(3).isEmpty())
                    return false;
            return true;
        },
        60s));
    for (int i = 0; i < ui().LvInput->topLevelItemCount(); ++i) {
        EXPECT_EQ(ui().LvInput->topLevelItem(i)->text(2), QStringLiteral("160x120"));
        // Follows from spec.seconds = 1.0 and shows that the duration is written as hours, minutes
        // and seconds with two digits each.
        EXPECT_EQ(ui().LvInput->topLevelItem(i)->text(3), QStringLiteral("00:00:01"));
    }

    // The same folder again is not added twice; the picked-row record follows a click.
    pick(ui().btnInputFolder, dir);
    EXPECT_EQ(form->recentFolders(ui().ComboConvert), QStringList{dir});
    QTreeWidgetItem *row = ui().LvInput->topLevelItem(0);
    ui().LvInput->setCurrentItem(row);
    // Setting the current item produces no mouse event, so the handler that records the pick is
    // called directly.
    form->LvInputMouseUp();
    EXPECT_EQ(form->selectedClip().fullPath, dir + row->text(0));
    EXPECT_EQ(form->selectedClip().sizeBytes, QFileInfo(dir + row->text(0)).size());
    EXPECT_EQ(ui().lblViewName->text(),
              QStringLiteral("Click Play button to play this file: ") + row->text(0));
}

TEST_F(ConvertFormTest, JoinTypeThreeGpListsBothEndings)
{
    const QString dir = qmtest::newDir(QStringLiteral("join"));
    // The mixed case of "b.3G2" checks that endings match without regard to case, and the two
    // other files check that the type filter excludes them.
    for (const char *name : {"a.3gp", "b.3G2", "c.mp4", "d.avi"})
        touch(dir + QString::fromLatin1(name), 50);
    chooseOperation(ConverterOperation::Join);
    EXPECT_EQ(ui().FolderHost->currentWidget(), ui().JoinFolderPanel);
    EXPECT_EQ(form->showingTab(), QStringLiteral("Join"));
    pick(ui().btnSelectJoinFolder, dir);
    EXPECT_EQ(captions(ui().LvInputJoin), QStringList{QStringLiteral("d.avi")}); // "avi", short table
    EXPECT_EQ(ui().LvInputJoin->topLevelItem(0)->text(2), QStringLiteral("50")); // the SizeIn64 column

    ui().rgJoinSelectionButtons->button(6)->click();
    const QStringList both{QStringLiteral("a.3gp"), QStringLiteral("b.3G2")};
    EXPECT_EQ(captions(ui().LvInputJoin), both);
    // Refresh has to keep the chosen type: falling back to the first one would bring d.avi back.
    ui().btnRefreshList->click();
    EXPECT_EQ(captions(ui().LvInputJoin), both);

    // Check ALL ticks every row and picks the second.
    ui().chkboxJoinAllCheck->click();
    EXPECT_EQ(ui().LvInputJoin->topLevelItem(1)->checkState(0), Qt::Checked);
    // Reads the name from the row itself, so the check holds whichever of the two files is second.
    EXPECT_EQ(form->joinSelection().name, ui().LvInputJoin->topLevelItem(1)->text(0));
    EXPECT_EQ(form->joinSelection().rowCountText, QStringLiteral("2"));
    // The joined file is named after its source folder: folder "join" gives "join-Joined" followed
    // by the extension of the selection.
    EXPECT_TRUE(form->joinSelection().joinedFile.endsWith(QStringLiteral("join-Joined") +
                                                          form->joinSelection().extension));
    ui().chkboxJoinAllCheck->click();
    EXPECT_EQ(ui().LvInputJoin->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

TEST_F(ConvertFormTest, AddAudioButtonListsMp3NamesAndRefreshListTheAudioPattern)
{
    const QString dir = qmtest::newDir(QStringLiteral("add"));
    // The names separate two filters. "xmp3y.aac" has mp3 inside the name but not as its ending,
    // the .wav and .ogg files are audio without mp3 in the name, and "clip.avi" belongs to neither
    // list.
    for (const char *name : {"song.mp3", "LOUD.MP3", "tune.wav", "voice.ogg", "xmp3y.aac", "clip.avi"})
        touch(dir + QString::fromLatin1(name), 300);
    ui().P1->setCurrentWidget(ui().AddAudioTab);
    EXPECT_EQ(ui().FolderHost->currentWidget(), ui().AddAudioFolderPanel);
    pick(ui().btnSelectAddAudio, dir);
    // The button matches "mp3" anywhere in the name and in either case, so "xmp3y.aac" is listed
    // while "tune.wav" is not.
    EXPECT_EQ(captions(ui().LvAddAudio), (QStringList{QStringLiteral("LOUD.MP3"), QStringLiteral("song.mp3"),
                                                      QStringLiteral("xmp3y.aac")}));
    ui().btnRefreshList->click();
    EXPECT_EQ(captions(ui().LvAddAudio),
              (QStringList{QStringLiteral("LOUD.MP3"), QStringLiteral("song.mp3"), QStringLiteral("tune.wav"),
                           QStringLiteral("voice.ogg"), QStringLiteral("xmp3y.aac")}));

    // Picking a row copies it as the add-sound file.
    QTreeWidgetItem *item = ui().LvAddAudio->topLevelItem(0);
    // The handler takes a position instead of a row, so the middle of the row's rectangle stands
    // in for the mouse.
    const QRect r = ui().LvAddAudio->visualItemRect(item);
    form->LvAddAudioMouseUp(r.center());
    EXPECT_EQ(form->addSoundFile(), form->folders().joinAudio + QStringLiteral("addaudio.mp3"));
    // The 300 bytes show that the content was copied along with the new name; the files in this
    // folder were all made with that size.
    EXPECT_EQ(QFileInfo(form->addSoundFile()).size(), 300);
    EXPECT_EQ(ui().EditAddAudioName->text(), form->addSoundFile());
}

TEST_F(ConvertFormTest, OperationSelectorShowsTheRowsAndPanelsOfEachOperation)
{
    using C = OptionControl;
    chooseOperation(ConverterOperation::Split);
    // The whole list is compared, order and separators included, so an extra row left from the
    // previous operation fails the test too.
    EXPECT_EQ(form->optionRowControls(), (QList<C>{C::Separator, C::SplitPanel}));
    EXPECT_EQ(form->showingTab(), QStringLiteral("Video Source"));
    EXPECT_TRUE(ui().PanelSplit->isVisibleTo(form.get()));
    EXPECT_FALSE(ui().cBoxConvertType->isVisibleTo(form.get()));

    chooseOperation(ConverterOperation::AudioConvert);
    EXPECT_EQ(form->optionRowControls(),
              (QList<C>{C::Separator, C::AudioType, C::Separator, C::AudioFreq, C::AudioBitrate}));
    EXPECT_EQ(form->showingTab(), QStringLiteral("Audio"));
    EXPECT_EQ(ui().FolderHost->currentWidget(), ui().AudioFolderPanel);
    EXPECT_FALSE(ui().PanelSplit->isVisibleTo(form.get()));

    chooseOperation(ConverterOperation::AudioExtract);
    EXPECT_TRUE(form->optionRowControls().contains(C::StartTimePanel));
    EXPECT_EQ(form->showingTab(), QStringLiteral("Video Source"));
    // Choosing ALL takes away the time rows but must leave the selected operation as it is.
    ui().rbtnALL->click();
    EXPECT_FALSE(form->optionRowControls().contains(C::StartTimePanel));
    EXPECT_EQ(form->operation(), ConverterOperation::AudioExtract);

    chooseOperation(ConverterOperation::Convert);
    EXPECT_TRUE(form->optionRowControls().contains(C::Volume));
    ui().cboxIncludeSound->setCurrentIndex(2); // "No Sound"
    // setCurrentIndex() changes the entry without emitting activated(), the signal Qt sends for a
    // user's choice, so it is emitted by hand after each change below.
    emit ui().cboxIncludeSound->activated(2);
    EXPECT_FALSE(form->optionRowControls().contains(C::Volume));
    ui().cboxIncludeSound->setCurrentIndex(1); // "Add Sound (Replace)" shows the Add Audio tab
    emit ui().cboxIncludeSound->activated(1);
    EXPECT_EQ(form->showingTab(), QStringLiteral("Add Audio/Join MP3"));
    EXPECT_EQ(ui().FolderHost->currentWidget(), ui().AddAudioFolderPanel);
    EXPECT_TRUE(ui().cboxIncludeSound->font().bold());

    // Warning and note lines select their neutral entries again.
    ui().cboxSharpness->setCurrentIndex(9);
    emit ui().cboxSharpness->activated(9);
    EXPECT_EQ(ui().cboxSharpness->currentText(), QStringLiteral("N/A"));
    ui().ComboBoxFramePreset->setCurrentIndex(20);
    emit ui().ComboBoxFramePreset->activated(20);
    EXPECT_EQ(ui().ComboBoxFramePreset->currentText(), QStringLiteral("Same as original"));
    ui().ComboBoxFramePreset->setCurrentIndex(9); // 1280x720: the aspect of the preset
    emit ui().ComboBoxFramePreset->activated(9);
    // 1280 / 720 is 1.7777..., which is written with three decimals as 1.778. The option is
    // trimmed so that blanks around it do not matter.
    EXPECT_EQ(form->clipFacts().aspectOption.trimmed(), QStringLiteral("-aspect 1.778"));
}

TEST_F(ConvertFormTest, TimeFieldsGiveTheRangeOrTheMessage)
{
    // The fields begin with start 0:0:8 and end 0:0:23. Each setValue() that changes a number is a
    // separate edit for the form, so it also sees the states in between, here 0:1:8.
    ui().SpinEditStartM->setValue(1);
    ui().SpinEditStartS->setValue(0); // start 0:1:0 after end 00:00:23
    EXPECT_EQ(ui().lblConvertString->text(), kTimeOrderMessage);
    ui().SpinEditEndM->setValue(1); // end 0:1:23
    // The end is now 83 seconds and the start 60, which leaves 23.
    EXPECT_EQ(ui().EditClipRuntime->text(), QStringLiteral("00:00:23"));
    // Empties the log so that the order message looked for below can only come from the next edit.
    form->clearLog();
    ui().SpinEditEndS->setValue(1); // end 0:1:1: a one-second range counts as none
    // The end is 61 seconds and the start 60. The difference of 1 is treated like an empty range,
    // giving 0 and the order message.
    EXPECT_EQ(form->partialClip().partialSeconds, 0);
    EXPECT_TRUE(ui().MemoInfo->toPlainText().contains(kTimeOrderMessage));
    EXPECT_EQ(ui().SpinEditEndH->value(), 0);

    ui().SpinEditStartM->setValue(0);
    ui().SpinEditStartS->setValue(8);
    // For a moment the end is 0:0:1, before the start at 0:0:8. The next edit makes it 0:0:23, so
    // the message caused in between has to be cleared again, as the last check demands.
    ui().SpinEditEndM->setValue(0);
    ui().SpinEditEndS->setValue(23);
    EXPECT_EQ(ui().EditStartTime->text(), QStringLiteral("0:0:8"));
    EXPECT_EQ(ui().EditEndTime->text(), QStringLiteral("0:0:23"));
    EXPECT_EQ(ui().EditEncodeTime->text(), QStringLiteral("15"));
    EXPECT_EQ(ui().EditClipRuntime->text(), QStringLiteral("00:00:15"));
    EXPECT_EQ(form->partialClip().partialSeconds, 15);
    EXPECT_EQ(form->partialClip().clipRuntimeText, QStringLiteral("00:00:15"));
    // The second number is the length, not the end time: 23 - 8 = 15. The blanks at both ends are
    // part of the expected text.
    EXPECT_EQ(form->partialClip().partialClipOption, QStringLiteral(" -ss 0:0:8 -t 15 "));
    // Valid fields again: the order message is gone.
    EXPECT_NE(ui().lblConvertString->text(), kTimeOrderMessage);
}

TEST_F(ConvertFormTest, BadFoldersAndManyOddNames)
{
    // Thousands of files, odd names: every match is listed, quickly, and nothing else.
    const QString dir = qmtest::newDir(QStringLiteral("many"));
    // The number is padded to four digits, "clip 0000" to "clip 2999", so the names are distinct
    // and equally long. The files are empty, and an empty file is still listed.
    for (int i = 0; i < 3000; ++i)
        touch(dir + QStringLiteral("clip %1 $'\"ü.avi").arg(i, 4, 10, QLatin1Char('0')));
    touch(dir + QStringLiteral("readme.txt"));
    QDir().mkpath(dir + QStringLiteral("sub.avi")); // a folder is not a clip
    pick(ui().btnInputFolder, dir);
    EXPECT_EQ(ui().LvInput->topLevelItemCount(), 3000);
    // A signal is an ordinary public member function in Qt, so calling it emits it, as a press on
    // the row would.
    ui().LvInput->itemPressed(ui().LvInput->topLevelItem(0), 0); // a click stops the list build
    EXPECT_TRUE(form->listStop());

    // The folder vanishes: Refresh List leaves the list as it was; its combo entry says so.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    ui().btnRefreshList->click();
    EXPECT_EQ(ui().LvInput->topLevelItemCount(), 3000);
    ui().ComboConvert->setCurrentIndex(0);
    emit ui().ComboConvert->activated(0);
    // The exact list also proves that the Refresh click above gave no message; one came from
    // choosing the combo entry.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Folder does't exist")});
    // The entry for the missing folder stays selected instead of being removed.
    EXPECT_EQ(ui().ComboConvert->currentText(), dir);

    // A combo text that is no full path changes nothing for the Join list.
    ui().ComboJoin->setEditText(QStringLiteral("relative/folder"));
    emit ui().ComboJoin->activated(0);
    EXPECT_TRUE(form->folders().join.isEmpty());
}

TEST_F(ConvertFormTest, SourceListMenuDeletesOnlyAfterConfirmation)
{
    const QString dir = qmtest::newDir(QStringLiteral("menu"));
    touch(dir + QStringLiteral("keep.avi"), 10);
    touch(dir + QStringLiteral("drop me.avi"), 10);
    pick(ui().btnInputFolder, dir);
    QStringList questions;
    bool answer = false;
    // Both locals are captured by reference, so changing answer later changes the reply without
    // installing another sink.
    form->setConfirmSink([&](const QString &q) {
        questions << q;
        return answer;
    });
    ui().LvInput->setCurrentItem(ui().LvInput->findItems(QStringLiteral("drop me.avi"), Qt::MatchExactly)[0]);
    ui().mnDeleteclip->trigger(); // answered No
    // The question carries the full path, so the test pins down which file is about to be deleted,
    // not merely that something was asked.
    EXPECT_EQ(questions,
              QStringList{QStringLiteral("Confirm detete: ") + dir + QStringLiteral("drop me.avi!")});
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("drop me.avi")));
    answer = true;
    ui().mnDeleteclip->trigger();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("drop me.avi")));
    // After a confirmed delete the row has to leave the list as well as the file the disk.
    EXPECT_EQ(captions(ui().LvInput), QStringList{QStringLiteral("keep.avi")});

    // A file that vanished meanwhile: the message, nothing else.
    ui().LvInput->setCurrentItem(ui().LvInput->topLevelItem(0));
    // Removed behind the form's back: the row is still listed and current, but its file no longer
    // exists.
    QFile::remove(dir + QStringLiteral("keep.avi"));
    ui().mnPlayLvInputFile->trigger();
    ui().mnDeleteclip->trigger();
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("The requested file: ") + dir +
                               QStringLiteral("keep.avi either not exist or still being processed!"),
                           dir + QStringLiteral("keep.avi either not exist or still being processed!")}));
    // Still the two questions from before, so the missing file is noticed before any confirmation
    // is asked.
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(ConvertFormTest, MarkerFilesKeepThePlacementAndColourTheList)
{
    const QString root = startupState().systemRoot;
    touch(root + QStringLiteral("imatwork.txt"));
    touch(root + QStringLiteral("imhome.txt"));
    // SetUp started its form without the marker files, so a new start is needed for them to count.
    restart();
    EXPECT_TRUE(form->atWork());
    form->setGeometry(40, 50, 900, 600);
    const QString dir = qmtest::newDir(QStringLiteral("home"));
    touch(dir + QStringLiteral("a.avi"), 10);
    pick(ui().btnInputFolder, dir);
    // Column 1 is read for the colour; 0xCC, 0xFF, 0xCC is a light green.
    EXPECT_EQ(ui().LvInput->topLevelItem(0)->background(1).color(), QColor(0xCC, 0xFF, 0xCC));
    restart();
    // Compares the size alone; the position is not part of this check.
    EXPECT_EQ(form->geometry().size(), QSize(900, 600));
    QFile::remove(root + QStringLiteral("imatwork.txt"));
    QFile::remove(root + QStringLiteral("imhome.txt"));
    form.reset();
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey)));
    EXPECT_EQ(key.readInteger(QStringLiteral("FormWidth")), 900);
}

TEST_F(ConvertFormTest, TestingLogSwitchesOnTheConverterTestSurfaces)
{
    EXPECT_FALSE(form->testMode());
    setStartupTestMode(true);  // as "testing.log" beside the program does
    restart();
    // The flag is shared by every form, so it is cleared once the new one is up. The check below
    // shows that the running form keeps the mode it was started with.
    setStartupTestMode(false);
    EXPECT_TRUE(form->testMode());
    EXPECT_TRUE(ui().MemoInfo->isVisibleTo(form.get()));
    EXPECT_TRUE(ui().PanelTest->isVisibleTo(form.get()));
}

TEST_F(ConvertFormTest, DroppingAFileChoosesItsFolder)
{
    const QString dir = qmtest::newDir(QStringLiteral("dropped"));
    touch(dir + QStringLiteral("x.mkv"), 10);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("x.mkv"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Item views receive drag and drop through their viewport, so the events go there and not to
    // the list itself. The enter event comes first, as in a real drag, and has to be accepted.
    QCoreApplication::sendEvent(ui().LvInput->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ui().LvInput->viewport(), &drop);
    EXPECT_EQ(form->folders().convert, dir);
    EXPECT_EQ(captions(ui().LvInput), QStringList{QStringLiteral("x.mkv")});
    EXPECT_EQ(form->recentFolders(ui().ComboConvert), QStringList{dir});

    QMimeData text;
    text.setText(QStringLiteral("not a folder"));
    // Plain text has no file URL, and the empty result tells the caller that there is nothing to
    // open.
    EXPECT_TRUE(SourceListView::folderOfDrop(&text).isEmpty());
}

namespace
{
// Drops files (or folders) on a list as a file manager does.
void dropOn(QWidget *list, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // The cast is unchecked, so the widget passed in has to be a scroll area, as the tree lists
    // are.
    QWidget *viewport = static_cast<QAbstractScrollArea *>(list)->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // If the list refuses the drag, the helper ends here and sends no drop, as a real drag would
    // not deliver one either.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
}
} // namespace

// A dropped clip is the picked clip (row selected, player set to it), not only its folder listed;
// several dropped on the join list are all ticked.
TEST_F(ConvertFormTest, DroppedClipsArePicked)
{
    const QString before = qmtest::newDir(QStringLiteral("drop-before"));
    const QString dir = qmtest::newDir(QStringLiteral("drop-clips"));
    touch(before + QStringLiteral("old.mp4"), 10);
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4", "d.mkv", "e.mkv", "f.mkv"})
        touch(dir + QString::fromLatin1(name), 10);
    // Another clip is picked first, so the drop has to replace an existing selection and not just
    // fill an empty one.
    pick(ui().btnInputFolder, before);
    ui().LvInput->setCurrentItem(ui().LvInput->topLevelItem(0));
    form->LvInputMouseUp();
    ASSERT_EQ(form->selectedClip().fileName, QStringLiteral("old.mp4"));

    // "c.mp4" is neither the first nor the last of the six files, so a list that simply selects an
    // end row cannot pass.
    dropOn(ui().LvInput, {dir + QStringLiteral("c.mp4")});
    EXPECT_EQ(form->folders().convert, dir);
    // The whole folder is listed, not just the dropped file.
    EXPECT_EQ(captions(ui().LvInput).size(), 6);
    QTreeWidgetItem *current = ui().LvInput->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QStringLiteral("c.mp4"));
    EXPECT_TRUE(current->isSelected());
    EXPECT_EQ(ui().LvInput->selectedItems().size(), 1);
    EXPECT_EQ(form->selectedClip().fullPath, dir + QStringLiteral("c.mp4"));
    EXPECT_TRUE(ui().lblViewName->text().endsWith(QLatin1String("c.mp4")))
        << ui().lblViewName->text().toStdString();

    // A folder dropped picks nothing new.
    dropOn(ui().LvInput, {before});
    EXPECT_EQ(form->folders().convert, before);
    // The earlier pick stays on record although its folder is no longer the one listed.
    EXPECT_EQ(form->selectedClip().fileName, QStringLiteral("c.mp4"));

    ui().P1->setCurrentWidget(ui().InputJoinTab);
    ui().rgJoinSelectionButtons->button(2)->click(); // mkv
    // Dropped in reverse name order, with "e.mkv" left out: it lies between the two in the list
    // and has to stay unticked.
    dropOn(ui().LvInputJoin, {dir + QStringLiteral("f.mkv"), dir + QStringLiteral("d.mkv")});
    EXPECT_EQ(form->folders().join, dir);
    QStringList ticked;
    for (int i = 0; i < ui().LvInputJoin->topLevelItemCount(); ++i)
        if (ui().LvInputJoin->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked << ui().LvInputJoin->topLevelItem(i)->text(0);
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("d.mkv"), QStringLiteral("f.mkv")}));
    ASSERT_NE(ui().LvInputJoin->currentItem(), nullptr);
    // The current row is the first file of the drop, "f.mkv", not the first ticked row in name
    // order, which would be "d.mkv".
    EXPECT_EQ(ui().LvInputJoin->currentItem()->text(0), QStringLiteral("f.mkv"));
}

TEST_F(ConvertFormTest, MinimisingHidesAndTheExceptionHandlerReports)
{
    form->showNormal();
    ASSERT_TRUE(qmtest::waitFor([&] { return form->isVisible(); }, 2s));
    EXPECT_TRUE(form->runConvert());
    // The spy has to exist before the window is minimised, since a signal emitted earlier would
    // not be counted.
    QSignalSpy hidden(form.get(), &TConvertForm::closedOrMinimised);
    form->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(qmtest::waitFor([&] { return hidden.count() == 1; }, 2s));
    EXPECT_FALSE(form->isVisible());
    // runConvert() was true while the window was visible, so minimising has to clear it as well as
    // hide the form.
    EXPECT_FALSE(form->runConvert());

    // The exception must not leave runGuarded(). Its text goes to the status panel unchanged,
    // while the label shows a separate warning with its own wording.
    form->runGuarded([] { throw std::runtime_error("Out of System Resources"); });
    EXPECT_EQ(ui().statusPanels[1]->text(), QStringLiteral("Out of System Resources"));
    EXPECT_EQ(ui().lblConvertString->text(), QStringLiteral("WARNING: Out of System Resource!"));

    form->busyOn();
    EXPECT_TRUE(form->converterBusy());
    // While the converter is busy, neither a second start nor a list refresh can be clicked;
    // busyOff() has to give the start button back.
    EXPECT_FALSE(ui().btnStart->isEnabled());
    EXPECT_FALSE(ui().btnRefreshList->isEnabled());
    form->busyOff();
    EXPECT_TRUE(ui().btnStart->isEnabled());
}

} // namespace
