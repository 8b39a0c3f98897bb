// The preview player of the converter window, under Qt's offscreen platform: play a generated clip,
// pause and resume, the position label, the end of the clip, snapshots both ways, the time marks;
// clips that cannot be played; a corpus of odd clips (rotated, tiny, huge, odd-sized, 10-bit, broken)
// that each play to their end or are refused with a reason, upright and without taking the program
// down; snapshots equal to the paused picture.
#include "core/pathrules.h"
#include "mediacheck.h"
#include "platform/jpegwriter.h"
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

// Each test gets its own form and works it through the real buttons. A failed ASSERT in a helper
// ends just that helper, and the test body goes on to its next line; in SetUp it keeps the test
// body from running.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStartupState();
        // Removed before the form is built, so that nothing an earlier test left in this file is
        // there when the form starts.
        QFile::remove(hiveFilePath(Hive::LocalMachine));
        form = std::make_unique<TConvertForm>();
        form->setMessageSink([this](const QString &m) { messages << m; });
        form->resize(1366, 768);
        form->show();
        ASSERT_TRUE(qmtest::waitFor([&] { return form->startupDone(); }, 5s));
        ASSERT_TRUE(player().player().isReady()) << player().player().startupError().toStdString();
    }
    // Ends the form while messages is still alive. Members are destroyed in reverse order of
    // declaration, so left to the destructor, messages would go first and the sink could write to
    // a dead list.
    void TearDown() override { form.reset(); }

    const ConvertFormUi &ui() const { return form->ui(); }
    // This is the panel; player().player() is the MpvPlayer behind it, which holds the position,
    // the duration and seek.
    PlayerPanel &player() const { return form->player(); }
    const PlayerPanel::Controls &c() const { return player().controls(); }
    QString viewName() const { return ui().lblViewName->text(); }
    // One hidden button is enough for false. isHidden() reads a button's own state, where
    // isVisible() would also depend on its parents.
    bool clipButtonsShown() const
    {
        return !ui().BtnCaptureFrame->isHidden() && !ui().btnSetStartTime->isHidden() &&
               !ui().btnSetEndTime->isHidden();
    }

    // Both buttons ask the same browse sink, so it is replaced between the clicks. The sinks copy
    // the folder name because the form keeps them after this function returns. The input folder
    // fills the list, so the wait for a first row comes last.
    void chooseFolders(const QString &source, const QString &save)
    {
        form->setBrowseSink([save](const QString &) { return save; });
        ui().btnOutputFolder->click();
        form->setBrowseSink([source](const QString &) { return source; });
        ui().btnInputFolder->click();
        ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvInput->topLevelItemCount() > 0; }, 20s));
    }
    // Demands exactly one row of that name. Making a row current in code is not a mouse click, so
    // the mouse-up handler is called by hand, and the last check makes sure that the form took
    // over this clip.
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

// The folder must end in a separator because the name is simply appended. The check is an EXPECT
// because ASSERT needs a function that returns void, so the path comes back even when the clip
// could not be made.
QString playerClipIn(const QString &folder, const QString &name, double seconds, const QStringList &extra,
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

// Reads the whole picture, not just its header. A missing or unreadable file gives the invalid
// QSize(), which is -1x-1 and equals no expected size.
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
    playerClipIn(src, QStringLiteral("clip.avi"), 4, {QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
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
    // This wait is meant to time out. Half a second of playing would carry the position far past
    // the 0.1 allowed, so reaching it means that the pause did not hold.
    EXPECT_FALSE(qmtest::waitFor([&] { return player().player().position() > pausedAt + 0.1; }, 500ms));

    // Snapshots while paused: the frame at its own size, numbered when taken again.
    ui().BtnCaptureFrame->click();
    ui().BtnCaptureFrame->click();
    // There is no wait before these checks: for this clip the pictures are on disk when click()
    // returns. The second click finds clip.jpg taken and writes clip01.jpg.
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
    // Paused at 0.8, the start is 0:0:0, and 1:10 later would be 0:1:10. That lies past the clip,
    // so the end is its length in whole seconds, 0:0:4.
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

// For this clip the snapshot runs as a background job, so a wait follows the click. One snapshot
// works and one must fail.
TEST_F(PlayerTest, SnapshotOfOtherClipsGoesThroughTheCaptureJob)
{
    const QString src = qmtest::newDir(QStringLiteral("capture-src"));
    const QString save = qmtest::newDir(QStringLiteral("capture-save"));
    playerClipIn(src, QStringLiteral("clip.mkv"), 3, {});
    chooseFolders(src, save);
    pickClip(QStringLiteral("clip.mkv"));
    playUntil(1.0);
    c().BtnPause->click();

    ui().BtnCaptureFrame->click();
    EXPECT_TRUE(form->jobs().isRunning(jobname::CaptureImage));
    // The picture's name is taken as the job starts: nothing else is given it while ffmpeg runs.
    EXPECT_TRUE(QFileInfo(save + QStringLiteral("clip.jpg")).isFile());
    // The file exists from the start of the job, so its presence says nothing about the picture.
    // The job must be over and the status bar must name the file before its size is read.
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
            // clip.jpg is still there from the first snapshot, so this one is given clip01.jpg.
            // Waiting for that name keeps the old "Saved as" text from ending the wait.
            return !form->jobs().isRunning(jobname::CaptureImage) &&
                   ui().statusPanels[1]->text().contains(QStringLiteral("clip01.jpg"));
        },
        30s));
    EXPECT_TRUE(ui().statusPanels[1]->text().startsWith(QStringLiteral("Failed to save ")))
        << ui().statusPanels[1]->text().toStdString();
    // The name was taken by a file when the job started, so a failed job has to remove that file
    // again.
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
    // Writes decimal digits, not raw bytes: i = 0, 1 and 2 give 0, 138 and 25. The file is the
    // same on each run and has content but no container header, unlike the empty clip beside it.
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
    // There is no wait here: a missing file is noticed within the click, and it has its own text,
    // apart from "Cannot play".
    EXPECT_TRUE(viewName().startsWith(QStringLiteral("Clip not found: "))) << viewName().toStdString();
    EXPECT_FALSE(clipButtonsShown());
}

namespace
{

enum class Outcome { Plays, Refused, Either };

// One file of the corpus. The name serves as file name, list entry and part of the expected
// caption; make gets the full path and returns false when the file could not be made.
struct CorpusCase {
    QString name;
    std::function<bool(const QString &path)> make;
    Outcome outcome;
    // False drops the demand for frames and for 100 % at the end; it does not demand that no
    // picture comes.
    bool picture = true; // shows pictures while it plays
    int rotation = 0;    // the display rotation it carries: shown upright
};

qmtest::CameraClip camera(double seconds, const QString &size)
{
    qmtest::CameraClip c;
    c.seconds = seconds;
    c.size = size;
    c.keySeconds = 1.0;
    return c;
}

// Captures the spec by value, because the returned function is called after the temporaries in the
// case table are gone.
std::function<bool(const QString &)> cameraClip(const qmtest::CameraClip &spec)
{
    return [spec](const QString &path) { return qmtest::makeCameraClip(path, spec); };
}

// The sides differ so that a quarter turn shows in the picture's size, and 1.5 seconds leave room
// to pause at 0.6.
qmtest::CameraClip rotated(int degrees)
{
    qmtest::CameraClip c = camera(1.5, QStringLiteral("320x240"));
    c.rotation = degrees;
    return c;
}

// Changes its own copy and returns it, so that a case can state its differences inside the table.
qmtest::CameraClip with(qmtest::CameraClip c, const std::function<void(qmtest::CameraClip &)> &change)
{
    change(c);
    return c;
}

} // namespace

// The whole corpus goes through one form, so a clip also has to leave the player fit for the next
// one.
TEST_F(PlayerTest, OddClipsPlayToTheirEndOrAreRefusedWithAReason)
{
    const QString src = qmtest::newDir(QStringLiteral("corpus"));
    const std::vector<CorpusCase> cases = {
        {QStringLiteral("rot90.mp4"), cameraClip(rotated(90)), Outcome::Plays, true, 90},
        {QStringLiteral("rot180.mp4"), cameraClip(rotated(180)), Outcome::Plays, true, 180},
        {QStringLiteral("rot270.mp4"), cameraClip(rotated(270)), Outcome::Plays, true, 270},
        {QStringLiteral("tiny.mp4"),
         cameraClip(with(camera(1, QStringLiteral("64x64")),
                         [](qmtest::CameraClip &c) {
                             // Chroma is kept at full size, because at half size it has no whole
                             // number of samples on a 1x1 picture. The same goes for 321x241
                             // below.
                             c.pixFmt = QStringLiteral("yuv444p");
                             c.extraArgs = {QStringLiteral("-vf"), QStringLiteral("scale=1:1")};
                         })),
         Outcome::Plays},
        {QStringLiteral("uhd.mp4"),
         cameraClip(with(camera(1, QStringLiteral("4096x2160")), [](qmtest::CameraClip &c) { c.rate = 5; })),
         Outcome::Plays},
        {QStringLiteral("odd.mp4"),
         cameraClip(with(camera(1, QStringLiteral("321x241")),
                         [](qmtest::CameraClip &c) { c.pixFmt = QStringLiteral("yuv444p"); })),
         Outcome::Plays},
        {QStringLiteral("h264-10bit.mp4"),
         cameraClip(with(camera(1, QStringLiteral("320x240")),
                         [](qmtest::CameraClip &c) { c.pixFmt = QStringLiteral("yuv420p10le"); })),
         Outcome::Plays},
        {QStringLiteral("hevc-10bit.mkv"),
         cameraClip(with(camera(1, QStringLiteral("320x240")),
                         [](qmtest::CameraClip &c) {
                             c.codec = QStringLiteral("libx265");
                             c.pixFmt = QStringLiteral("yuv420p10le");
                         })),
         Outcome::Plays},
        {QStringLiteral("vfr.mp4"),
         cameraClip(with(camera(2, QStringLiteral("320x240")), [](qmtest::CameraClip &c) { c.vfr = true; })),
         Outcome::Plays},
        {QStringLiteral("sound only.mp4"),
         cameraClip(
             with(camera(1, QStringLiteral("320x240")), [](qmtest::CameraClip &c) { c.video = false; })),
         Outcome::Plays, false},
        {QStringLiteral("it's \"odd\" $HOME Ünïcødé.mp4"), cameraClip(camera(1, QStringLiteral("320x240"))),
         Outcome::Plays},
        {QStringLiteral("zero.mp4"),
         [](const QString &path) {
             QFile f(path);
             return f.open(QIODevice::WriteOnly);
         },
         Outcome::Refused, false},
        {QStringLiteral("truncated.mp4"),
         [](const QString &path) {
             if (!qmtest::makeCameraClip(path, camera(2, QStringLiteral("320x240"))))
                 return false;
             QFile f(path);
             // Half an MP4 may lack its index or just the later pictures, depending on where the
             // index lies, so both outcomes are accepted.
             return f.resize(f.size() / 2);
         },
         Outcome::Either, false},
        {QStringLiteral("still.mp4"),
         [](const QString &path) {
             const QString jpeg = path + QStringLiteral(".jpg");
             QImage picture(320, 240, QImage::Format_RGB32);
             picture.fill(Qt::darkCyan);
             // A JPEG under a video's name. The rename leaves no extra .jpg in the folder that the
             // list is made from.
             return writeJpeg(picture, jpeg, 90) && QFile::rename(jpeg, path);
         },
         Outcome::Either, false},
    };
    for (const CorpusCase &k : cases)
        ASSERT_TRUE(k.make(src + k.name)) << k.name.toStdString();
    chooseFolders(src, qmtest::newDir(QStringLiteral("corpus-save")));

    int frames = 0;
    QObject::connect(&player().player(), &MpvPlayer::frameReady, form.get(), [&] { ++frames; });
    for (const CorpusCase &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        pickClip(k.name);
        frames = 0;
        c().BtnPlay->click();
        if (k.rotation != 0) {
            // Paused within the clip, the picture on screen is the source's picture turned upright.
            ASSERT_TRUE(qmtest::waitFor([&] { return player().player().position() >= 0.6; }, 30s))
                << viewName().toStdString();
            c().BtnPause->click();
            // No position is -1, so the first poll cannot match. The wait ends when two polls in a
            // row read the same position, which is then the moment to compare with.
            double at = -1;
            ASSERT_TRUE(qmtest::waitFor(
                [&] {
                    const bool still = at == player().player().position();
                    at = player().player().position();
                    return still;
                },
                5s));
            const QImage frame = player().player().grabFrame();
            ASSERT_FALSE(frame.isNull());
            EXPECT_EQ(frame.size(), k.rotation == 180 ? QSize(320, 240) : QSize(240, 320));
            const QString shot = qmtest::scratchDir() + QStringLiteral("shown-%1.jpg").arg(k.rotation);
            ASSERT_TRUE(writeJpeg(frame, shot, 97));
            // The player converts colours its own way (about 26 dB against ffmpeg's picture); the
            // next picture scores under 19 dB and one turned the wrong way under 10.
            EXPECT_GE(qmtest::picturePsnr(shot, 0, src + k.name, at), 22.0) << "at " << at;
            c().BtnPause->click();
        }
        // Playing to the end and being refused both lead to Stopped; the caption tells them apart.
        ASSERT_TRUE(qmtest::waitFor([&] { return player().state() == PlayerPanel::State::Stopped; }, 60s))
            << viewName().toStdString();
        const bool played = viewName() == QStringLiteral("Stop: ") + k.name;
        // The text must go on after the colon: "Cannot play zero.mp4: " with nothing behind it
        // does not count as refused.
        const bool refused =
            viewName().startsWith(QStringLiteral("Cannot play ") + k.name + QStringLiteral(": ")) &&
            viewName().size() > (QStringLiteral("Cannot play ") + k.name + QStringLiteral(": ")).size();
        EXPECT_TRUE(k.outcome == Outcome::Plays     ? played
                    : k.outcome == Outcome::Refused ? refused
                                                    : played || refused)
            << viewName().toStdString();
        if (k.outcome == Outcome::Plays && k.picture) {
            // The end of a clip reads as the whole clip played. (A clip without pictures plays only
            // as far as a sound device lets it: where there is none, the player ends it at once.)
            EXPECT_TRUE(c().lblShowTime->text().startsWith(QStringLiteral("Playing 100.0% - ")))
                << c().lblShowTime->text().toStdString();
        }
        if (k.picture) {
            EXPECT_GT(frames, 0);
        }
        EXPECT_FALSE(clipButtonsShown());
    }
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PlayerTest, SnapshotThroughTheCaptureJobIsThePausedPicture)
{
    // A camera clip paused between whole seconds, and a phone clip held upright.
    struct Case {
        QString name;
        int rotation;
        QSize picture;
    };
    // The size is that of the upright picture: 320x240 with a rotation of 90 comes out as 240x320.
    const Case cases[] = {
        {QStringLiteral("camera.mp4"), 0, QSize(320, 240)},
        {QStringLiteral("phone.mp4"), 90, QSize(240, 320)},
    };
    const QString src = qmtest::newDir(QStringLiteral("exact-src"));
    const QString save = qmtest::newDir(QStringLiteral("exact-save"));
    for (const Case &k : cases) {
        qmtest::CameraClip spec = camera(6, QStringLiteral("320x240"));
        // Key pictures lie at 0, 2 and 4 seconds. The pause at 3.92 is far from the one before it
        // and just short of the next, so a capture that lands on a key picture shows the wrong
        // moment.
        spec.keySeconds = 2.0;
        spec.rotation = k.rotation;
        ASSERT_TRUE(qmtest::makeCameraClip(src + k.name, spec));
    }
    chooseFolders(src, save);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        pickClip(k.name);
        playUntil(0.5);
        c().BtnPause->click();
        player().player().seek(3.92);
        ASSERT_TRUE(
            qmtest::waitFor([&] { return std::abs(player().player().position() - 3.92) < 0.02; }, 10s))
            << player().player().position();
        // The position reached is the reference, not 3.92, since the two may differ by up to 0.02.
        const double at = player().player().position();
        ui().BtnCaptureFrame->click();
        const QString jpeg = save + namePart(k.name).chopped(4) + QStringLiteral(".jpg");
        // The name is taken when the job starts, so the file counts only together with the end of
        // the job.
        ASSERT_TRUE(qmtest::waitFor(
            [&] { return !form->jobs().isRunning(jobname::CaptureImage) && QFile::exists(jpeg); }, 30s));
        EXPECT_EQ(pictureSize(jpeg), k.picture);
        // The limit is higher than the 22 dB for the player's own frame, because here ffmpeg makes
        // both pictures and the player's colour conversion has no part in it.
        EXPECT_GE(qmtest::picturePsnr(jpeg, 0, src + k.name, at), 35.0) << "at " << at;
        // The clip is still paused with two seconds to go, so it is stopped before the next one is
        // picked.
        c().BtnStop->click();
    }
}
