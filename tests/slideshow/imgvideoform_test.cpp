// The slideshow window as a user drives it: defaults, picking a folder (list, counts, recent list),
// the type filter, a click on a picture, the bars, the custom frame, settings kept across windows,
// and a whole run from the Create Video button.
#include "accessnames.h"
#include "core/slideshowrules.h"
#include "notifyservice.h"
#include "platform/desktopnotifier.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "slideshow/imgvideoform.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// Makes numbered JPEG pictures and returns their names without the folder. dir needs its closing
// slash, since the file pattern is joined straight onto it.
QStringList makeFormPictures(const QString &dir, const QString &size, int count)
{
    int rc = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=" + size + ":rate=1", "-frames:v", QString::number(count),
                     dir + "pic%02d.jpg"},
                    &rc);
    EXPECT_EQ(rc, 0);
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("pic%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// Opens a real window for each test, with the dialogs replaced by functions that answer at once,
// so nothing waits for a user. The window itself is shown only where a test needs its layout.
class SlideshowForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stored settings and the recent list outlive a window, so both go before open() builds
        // one. Left in place, the folders picked in one test would turn up as the defaults of the
        // next.
        QFile::remove(hiveFilePath(Hive::CurrentUser));
        QFile::remove(initStartupState().extraToolFolder + TImgVideoForm::kRecentFile);
        open();
    }
    // Builds the window, collects its messages instead of showing them, and waits for the first
    // picture list. It replaces an existing window only after the new one is built; tests that
    // check stored settings therefore call form.reset() first.
    void open()
    {
        form = std::make_unique<TImgVideoForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        waitForList();
    }
    void waitForList()
    {
        bool ready = false;
        auto c = QObject::connect(form.get(), &TImgVideoForm::imageListReady, [&] { ready = true; });
        qmtest::waitFor([&] { return ready; }, 10s);
        // The lambda writes to a local variable of this function, so the connection has to go
        // before the function returns; a later list would otherwise write to memory that is no
        // longer valid.
        QObject::disconnect(c);
    }
    // Picks a folder the way a user does, by way of the button, with the dialog answering folder.
    // The answer stays in force for later clicks until another is set. The signal is connected
    // before the click so that a list finished quickly is not missed.
    void pickFolder(const QString &folder)
    {
        form->setBrowseSink([folder](const QString &) { return folder; });
        bool ready = false;
        auto c = QObject::connect(form.get(), &TImgVideoForm::imageListReady, [&] { ready = true; });
        form->ui().btnInputFolder->click();
        ASSERT_TRUE(qmtest::waitFor([&] { return ready; }, 10s));
        QObject::disconnect(c);
    }

    std::unique_ptr<TImgVideoForm> form;
    QStringList messages;
};

TEST_F(SlideshowForm, DefaultsAsTheWindowOpens)
{
    const ImgVideoFormUi &ui = form->ui();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Create Video from Image files"));
    EXPECT_EQ(ui.comboImgAviType->currentText(), QStringLiteral(".Jpg"));
    EXPECT_EQ(ui.ComboImgAviOutType->currentText(), QStringLiteral(".avi"));
    // Position 20 stands for 20 / 100 = 0.2 pictures a second, which is the five seconds per
    // picture in the label.
    EXPECT_EQ(ui.TrackBarImgFps->value(), 20);
    EXPECT_EQ(ui.LbLImageVidfps->text(), QStringLiteral("5.0 (5.0 seconds per frame) 0.2"));
    EXPECT_EQ(ui.LbLImageVidQual->text(), QStringLiteral("3.0 (Lower is better)"));
    // The untouched bar gives "0.2", while position 20 reached by moving it gives "0.20"; the
    // number is the same but the text is not.
    EXPECT_EQ(form->frameRateText(), QStringLiteral("0.2")); // until the bar is moved
    EXPECT_EQ(form->imageFolder(), startupState().systemRoot);
    EXPECT_EQ(form->saveFolder(), startupState().systemRoot + QStringLiteral("zStore/z ImageVideo/"));
    EXPECT_EQ(ui.EditImgMusic->text(), QStringLiteral("Click button to add audio file here"));
    EXPECT_FALSE(ui.comboImageFrame->isEnabled());
    EXPECT_EQ(ui.btnStart->text(), QStringLiteral("Create Video "));
    // Asked relative to the form because the form is not shown here: plain isVisible() would be
    // false for the panel in test mode too.
    EXPECT_FALSE(ui.PanelTest->isVisibleTo(form.get())); // outside test mode
    EXPECT_FALSE(form->inputs().mencoderEngine);
    // Looks at buttons, boxes, sliders and check boxes that can take the keyboard focus. A failure
    // names the control by its object name.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->focusPolicy() != Qt::NoFocus &&
            (qobject_cast<QPushButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QSlider *>(w) ||
             qobject_cast<QCheckBox *>(w))) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
}

TEST_F(SlideshowForm, FolderListClickAndBars)
{
    const QString dir = qmtest::newDir(QStringLiteral("Holiday"));
    makeFormPictures(dir, QStringLiteral("160x120"), 3);
    // A file that is no picture, to be left out of both the list and the count of three.
    QFile(dir + QStringLiteral("notes.txt")).open(QIODevice::WriteOnly);
    pickFolder(dir);
    const ImgVideoFormUi &ui = form->ui();
    ASSERT_EQ(ui.LvImage->topLevelItemCount(), 3);
    EXPECT_EQ(ui.LvImage->topLevelItem(0)->text(0), QStringLiteral("pic01.jpg"));
    EXPECT_EQ(ui.LvImage->topLevelItem(0)->text(2), QStringLiteral("160x120"));
    EXPECT_FALSE(ui.LvImage->topLevelItem(0)->text(1).isEmpty());
    EXPECT_EQ(ui.Label82->text(), QStringLiteral("Pic count = 3"));
    EXPECT_TRUE(ui.Label90->text().startsWith(QStringLiteral("Folder size: ")));
    EXPECT_EQ(ui.ComboImageFolder->currentText(), dir);
    // Read as raw text through cat, so the line ending is checked as well: the recent list is
    // written with a carriage return and a line feed.
    EXPECT_EQ(
        qmtest::runTool(QStringLiteral("cat"), {startupState().extraToolFolder + TImgVideoForm::kRecentFile}),
        dir + QStringLiteral("\r\n"));
    pickFolder(dir); // the same folder again is not added twice
    EXPECT_EQ(ui.ComboImageFolder->count(), 1);
    form->show(); // the name column takes the width the size columns leave
    // The column widths are settled only once the window has been laid out, hence the wait. The
    // other columns get 150 pixels together, so a view 500 wide leaves 350 for the names.
    ASSERT_TRUE(qmtest::waitFor([&] { return ui.LvImage->viewport()->width() > 300; }, 5s));
    EXPECT_EQ(ui.LvImage->header()->sectionSize(0), ui.LvImage->viewport()->width() - 150);

    ui.LvImage->setCurrentItem(ui.LvImage->topLevelItem(1));
    EXPECT_EQ(ui.Label129->text(), QStringLiteral("Pic #2"));
    EXPECT_EQ(ui.Label16->text(), QStringLiteral("Frame: 160x120"));
    // The same size in the form MEncoder's scale filter takes, with a colon in place of the "x".
    EXPECT_EQ(form->scaleText(), QStringLiteral("160:120"));
    EXPECT_FALSE(ui.ImageView->pixmap().isNull());
    ui.chkboxImageFrame->setChecked(true);
    EXPECT_TRUE(ui.comboImageFrame->isEnabled());
    // Moving to another picture with the box already ticked makes that picture's size the custom
    // frame. The size typed in afterwards replaces it, and inputs() has to carry the typed one.
    ui.LvImage->setCurrentItem(ui.LvImage->topLevelItem(2));
    EXPECT_EQ(ui.comboImageFrame->currentText(), QStringLiteral("160x120"));
    EXPECT_EQ(ui.lblOutputImageClip->text(),
              QStringLiteral("NOTE: This Last Frame size [160x120] will be used for the Output Video clip."));
    ui.comboImageFrame->setEditText(QStringLiteral("320x240"));
    EXPECT_EQ(form->inputs().options.customFrameSize, QStringLiteral("320x240"));

    ui.TrackBarImgFps->setValue(100);
    EXPECT_EQ(form->frameRateText(), QStringLiteral("1.0"));
    ui.TrackBarImgAviQuality->setValue(35);
    EXPECT_EQ(ui.LbLImageVidQual->text(), QStringLiteral("3.5 (Lower is better)"));

    // A folder typed into the box that does not exist.
    ui.ComboImageFolder->setEditText(dir + QStringLiteral("gone"));
    QTest::keyClick(ui.ComboImageFolder->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(qmtest::waitFor([&] { return !messages.isEmpty(); }, 5s));
    EXPECT_EQ(messages, QStringList{slideshow::kFolderMissing});
    // The refused name is taken out of the box again and the last good folder comes back.
    EXPECT_EQ(ui.ComboImageFolder->currentText(), dir);
}

TEST_F(SlideshowForm, SettingsKeptAcrossWindows)
{
    const QString images = qmtest::newDir(QStringLiteral("kept images"));
    const QString save = qmtest::newDir(QStringLiteral("kept save"));
    const QString song = qmtest::newDir(QStringLiteral("kept music")) + QStringLiteral("a.mp3");
    // An empty file will do, since the window needs the song to exist but does not play it here.
    QFile(song).open(QIODevice::WriteOnly);
    form->setOpenFileSink([song](const QString &) { return song; });
    form->ui().btnAddMusicToVideo->click();
    EXPECT_TRUE(form->ui().chkboxAddMusic->isChecked());
    EXPECT_EQ(form->ui().lblOutputImageClip->text(), QStringLiteral("Audio file: ") + song);
    pickFolder(images);
    form->setBrowseSink([save](const QString &) { return save; });
    form->ui().btnOutputFolder->click();
    form->ui().comboImgAviType->setCurrentIndex(4);
    // The old window is closed before the new one is built. That way whatever it stores on closing
    // is in place when the next window reads its settings.
    form.reset();

    open();
    EXPECT_EQ(form->imageFolder(), images);
    EXPECT_EQ(form->saveFolder(), save);
    EXPECT_EQ(form->musicFile(), song);
    // The box shows the bare file name, while musicFile() keeps the full path the command needs.
    EXPECT_EQ(form->ui().EditImgMusic->text(), QStringLiteral("a.mp3"));
    EXPECT_TRUE(form->ui().chkboxAddMusic->isChecked());
    EXPECT_EQ(form->ui().comboImgAviType->currentIndex(), 4);

    // Stored values that select nothing or are no full paths leave the defaults.
    form.reset();
    RegistryKey key;
    ASSERT_TRUE(
        key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true));
    // 17 lies beyond the entries of the type filter, and the folder below is not a full path. Each
    // falls back on its own to its default, and neither stops the window from opening.
    key.writeInteger(QStringLiteral("ImageType"), 17);
    key.writeText(QStringLiteral("ImageFilesFolder"), QStringLiteral("relative/folder"));
    open();
    EXPECT_EQ(form->ui().comboImgAviType->currentIndex(), slideshow::kDefaultImageType);
    EXPECT_EQ(form->imageFolder(), startupState().systemRoot);
}

TEST_F(SlideshowForm, CreateVideoFromTheButton)
{
    const QString dir = qmtest::newDir(QStringLiteral("photos")) + QStringLiteral("Party/");
    ASSERT_TRUE(QDir().mkpath(dir));
    makeFormPictures(dir, QStringLiteral("160x120"), 3);
    pickFolder(dir);
    const QString save = qmtest::newDir(QStringLiteral("party save"));
    form->chooseSaveFolder(save);
    // Position 200 is two pictures a second, so three pictures last 3 / 2 = 1.5 seconds, the
    // length expected below.
    form->ui().TrackBarImgFps->setValue(200);
    // The window is hidden: the end of the run is told to the desktop (here without the ten seconds
    // a real run must last first).
    qmtest::NotifyService desktop;
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    // Points the notifier at the test's own service, so the message can be read back here and does
    // not appear on the desktop of whoever runs the test.
    form->runNotifier().setBusAddress(desktop.address());
    form->runNotifier().setLimitMs(-1); // every run, however short
    bool done = false, ok = false;
    // Connected before the click, since the run reports its end just once and done would stay
    // false if that were missed.
    QObject::connect(&form->run(), &ImageVideoRun::runFinished, [&](bool success, const QString &) {
        done = true;
        ok = success;
    });
    form->ui().btnStart->click();
    EXPECT_FALSE(form->ui().btnStart->isEnabled());
    ASSERT_TRUE(qmtest::waitFor([&] { return done; }, 60s));
    EXPECT_TRUE(ok) << (form->ui().lblOutputImageClip->text()).toStdString();
    EXPECT_TRUE(form->ui().btnStart->isEnabled());
    EXPECT_EQ(form->run().outputFile(), save + QStringLiteral("Party.avi"));
    EXPECT_NEAR(qmtest::probe(save + QStringLiteral("Party.avi")).duration, 1.5, 0.5);
    EXPECT_TRUE(form->ui().lblOutputImageClip->text().startsWith(QStringLiteral("Output: ") + save));
    // The notification travels over the bus and may arrive after the run has reported its end, so
    // it gets a wait of its own before it is counted.
    ASSERT_TRUE(qmtest::waitFor([&] { return !desktop.received().isEmpty(); }, 10s));
    EXPECT_EQ(desktop.received().size(), 1);
    EXPECT_EQ(desktop.received()[0].summary, QStringLiteral("Done"));
    EXPECT_EQ(desktop.received()[0].body, save + QStringLiteral("Party.avi"));
}

} // namespace

TEST_F(SlideshowForm, EveryControlHasAnAccessibleName)
{
    // Collects the offenders first, so a failure lists all of them at once.
    const QStringList missing = qmtest::unnamedControls(form.get());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

// The folder dialogs open at the folder their box shows; a box whose folder is gone opens them in
// the home folder, never in the program's working folder.
TEST_F(SlideshowForm, FolderDialogsOpenAtTheBoxFolder)
{
    const QString images = qmtest::newDir(QStringLiteral("dialog images"));
    pickFolder(images);
    QString start;
    // Records where the dialog would open, then answers with an empty name, which counts as
    // Cancel. The folder in the box therefore stays the same from one click to the next.
    form->setBrowseSink([&](const QString &from) {
        start = from;
        return QString(); // cancelled
    });
    form->ui().btnInputFolder->click();
    EXPECT_EQ(start, images);
    // The folder disappears while the box still shows it, so the window has to check again at the
    // moment of the click.
    QDir(images).removeRecursively();
    form->ui().btnInputFolder->click();
    EXPECT_EQ(start, QDir::homePath());
    EXPECT_NE(start, QDir::currentPath() + QLatin1Char('/'));
}
