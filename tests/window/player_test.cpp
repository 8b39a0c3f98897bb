// The preview player of the converter window, under Qt's offscreen platform: play a generated clip,
// pause and resume, the position label, the end of the clip, snapshots both ways, the time marks;
// clips that cannot be played.
#include "core/pathrules.h"
#include "platform/mpvplayer.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/playerpanel.h"
#include "window/playerview.h"
#include "window/sourcelistview.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStartupState();
        QFile::remove(hiveFilePath(Hive::LocalMachine));
        form = std::make_unique<TConvertForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        form->resize(1366, 768);
        form->show();
        ASSERT_TRUE(qmtest::waitFor([&] { return form->startupDone(); }, 5s));
        ASSERT_TRUE(player().player().isReady()) << player().player().startupError().toStdString();
    }
    void TearDown() override { form.reset(); }

    const ConvertFormUi &ui() const { return form->ui(); }
    PlayerPanel &player() const { return form->player(); }
    const PlayerPanel::Controls &c() const { return player().controls(); }
    QString viewName() const { return ui().lblViewName->text(); }
    bool clipButtonsShown() const
    {
        return !ui().BtnCaptureFrame->isHidden() && !ui().btnSetStartTime->isHidden() &&
               !ui().btnSetEndTime->isHidden();
    }

    void chooseFolders(const QString &source, const QString &save)
    {
        form->setBrowseSink([save](const QString &) { return save; });
        ui().btnOutputFolder->click();
        form->setBrowseSink([source](const QString &) { return source; });
        ui().btnInputFolder->click();
        ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvInput->topLevelItemCount() > 0; }, 20s));
    }
    void pickClip(const QString &name)
    {
        const auto rows = ui().LvInput->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << name.toStdString();
        ui().LvInput->setCurrentItem(rows.first());
        form->LvInputMouseUp();
        ASSERT_EQ(form->selectedClip().fileName, name);
    }
    // Plays the clip and waits until the player shows its first seconds.
    void playUntil(double seconds)
    {
        c().BtnPlay->click();
        ASSERT_TRUE(qmtest::waitFor([&] { return player().player().position() >= seconds; }, 20s))
            << viewName().toStdString();
    }

    std::unique_ptr<TConvertForm> form;
    QStringList messages;
};

QString clipIn(const QString &folder, const QString &name, double seconds, const QStringList &extra,
               bool video = true)
{
    qmtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("160x120");
    spec.video = video;
    spec.extraArgs = extra;
    EXPECT_TRUE(qmtest::makeClip(folder + name, spec));
    return folder + name;
}

QSize pictureSize(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

} // namespace

TEST_F(PlayerTest, PlaysPausesResumesTakesSnapshotsAndMarksAndEnds)
{
    const QString src = qmtest::newDir(QStringLiteral("player-src"));
    const QString save = qmtest::newDir(QStringLiteral("player save"));
    clipIn(src, QStringLiteral("clip.avi"), 4, {QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
    chooseFolders(src, save);
    pickClip(QStringLiteral("clip.avi"));
    EXPECT_FALSE(clipButtonsShown());

    playUntil(0.5);
    EXPECT_EQ(player().state(), PlayerPanel::State::Playing);
    EXPECT_EQ(viewName(), QStringLiteral("Playing: clip.avi"));
    EXPECT_TRUE(clipButtonsShown());
    EXPECT_EQ(c().Label18->text(), QStringLiteral("Speed: 1.000"));
    // The video is drawn: the view's picture is not all one colour.
    ASSERT_TRUE(qmtest::waitFor([&] { return !c().view->picture().isNull(); }, 5s));
    const QImage shown = c().view->picture();
    EXPECT_NE(shown.pixel(shown.width() / 4, shown.height() / 2),
              shown.pixel(3 * shown.width() / 4, shown.height() / 2));
    ASSERT_TRUE(
        qmtest::waitFor([&] { return c().lblShowTime->text().contains(QStringLiteral("of 0:00:04")); }, 5s))
        << c().lblShowTime->text().toStdString();
    EXPECT_TRUE(c().lblShowTime->text().contains(QStringLiteral(" WxH: 160x120 Size: ")));

    // Pause keeps the position; resume goes on from it.
    c().BtnPause->click();
    EXPECT_EQ(viewName(), QStringLiteral("Pause: clip.avi"));
    EXPECT_TRUE(c().BtnPlay->isHidden());
    qmtest::waitFor([] { return false; }, 300ms); // let a frame in flight land
    const double pausedAt = player().player().position();
    EXPECT_FALSE(qmtest::waitFor([&] { return player().player().position() > pausedAt + 0.1; }, 500ms));

    // Snapshots while paused: the frame at its own size, numbered when taken again.
    ui().BtnCaptureFrame->click();
    ui().BtnCaptureFrame->click();
    EXPECT_EQ(pictureSize(save + QStringLiteral("clip.jpg")), QSize(160, 120));
    EXPECT_EQ(pictureSize(save + QStringLiteral("clip01.jpg")), QSize(160, 120));
    EXPECT_TRUE(ui().statusPanels[1]->text().startsWith(QStringLiteral("Saved as ")))
        << ui().statusPanels[1]->text().toStdString();

    // Set End Time, then Set Start Time from the same position: the end lies 1:10 later but not
    // past the clip's 4 seconds.
    ui().btnSetEndTime->click();
    EXPECT_EQ(ui().SpinEditEndS->value(), int(pausedAt));
    ui().btnSetStartTime->click();
    EXPECT_EQ(ui().SpinEditStartS->value(), int(pausedAt));
    EXPECT_EQ(ui().EditStartTime->text(), QStringLiteral("0:0:%1").arg(int(pausedAt)));
    EXPECT_EQ(ui().EditEndTime->text(), QStringLiteral("0:0:%1").arg(int(player().player().duration())));

    c().BtnPause->click();
    EXPECT_EQ(viewName(), QStringLiteral("Playing: clip.avi"));
    EXPECT_TRUE(ui().BtnCaptureFrame->isEnabled());
    ASSERT_TRUE(qmtest::waitFor([&] { return player().player().position() > pausedAt + 0.2; }, 5s));

    // The end of the clip hides the three buttons.
    ASSERT_TRUE(qmtest::waitFor([&] { return player().state() == PlayerPanel::State::Stopped; }, 15s));
    EXPECT_EQ(viewName(), QStringLiteral("Stop: clip.avi"));
    EXPECT_FALSE(clipButtonsShown());
}

TEST_F(PlayerTest, SnapshotOfOtherClipsGoesThroughTheCaptureJob)
{
    const QString src = qmtest::newDir(QStringLiteral("capture-src"));
    const QString save = qmtest::newDir(QStringLiteral("capture-save"));
    clipIn(src, QStringLiteral("clip.mkv"), 3, {});
    chooseFolders(src, save);
    pickClip(QStringLiteral("clip.mkv"));
    playUntil(1.0);
    c().BtnPause->click();

    ui().BtnCaptureFrame->click();
    EXPECT_TRUE(form->jobs().isRunning(jobname::CaptureImage));
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return !form->jobs().isRunning(jobname::CaptureImage) &&
                   ui().statusPanels[1]->text().contains(QStringLiteral("clip.jpg"));
        },
        30s));
    EXPECT_TRUE(ui().statusPanels[1]->text().startsWith(QStringLiteral("Saved as ")))
        << ui().statusPanels[1]->text().toStdString();
    EXPECT_EQ(pictureSize(save + QStringLiteral("clip.jpg")), QSize(160, 120));
    EXPECT_TRUE(ui().MemoInfo->toPlainText().contains(QStringLiteral("DosCmdCaptureImage.")));

    // The clip vanishes from under the job: "Failed to save" with the reason, and no empty picture.
    QFile::remove(src + QStringLiteral("clip.mkv"));
    ui().BtnCaptureFrame->click();
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return !form->jobs().isRunning(jobname::CaptureImage) &&
                   ui().statusPanels[1]->text().contains(QStringLiteral("clip01.jpg"));
        },
        30s));
    EXPECT_TRUE(ui().statusPanels[1]->text().startsWith(QStringLiteral("Failed to save ")))
        << ui().statusPanels[1]->text().toStdString();
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("clip01.jpg")));
    EXPECT_TRUE(ui().BtnCaptureFrame->isEnabled());
}

TEST_F(PlayerTest, ClipsThatCannotBePlayed)
{
    // Play with no clip picked.
    c().BtnPlay->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select a file in list to view")});
    EXPECT_FALSE(clipButtonsShown());

    const QString src = qmtest::newDir(QStringLiteral("bad-src"));
    QFile noise(src + QStringLiteral("noise.avi"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        noise.write(QByteArray::number(i * 7919 % 251));
    noise.close();
    QFile(src + QStringLiteral("empty.mpg")).open(QIODevice::WriteOnly);
    chooseFolders(src, qmtest::newDir(QStringLiteral("bad-save")));

    for (const QString &name : {QStringLiteral("noise.avi"), QStringLiteral("empty.mpg")}) {
        SCOPED_TRACE(name.toStdString());
        pickClip(name);
        c().BtnPlay->click();
        ASSERT_TRUE(qmtest::waitFor(
            [&] { return viewName().startsWith(QStringLiteral("Cannot play ") + name); }, 10s))
            << viewName().toStdString();
        EXPECT_FALSE(clipButtonsShown());
        EXPECT_EQ(player().state(), PlayerPanel::State::Stopped);
    }

    // A clip gone from its folder since the list was made.
    QFile::remove(src + QStringLiteral("noise.avi"));
    pickClip(QStringLiteral("noise.avi"));
    c().BtnPlay->click();
    EXPECT_TRUE(viewName().startsWith(QStringLiteral("Clip not found: "))) << viewName().toStdString();
    EXPECT_FALSE(clipButtonsShown());
}
