// The audio operations through the converter window as a user meets them: the sound of a clip taken
// out with AUDIO (EXTRACT), two MP3 files applied in the "Add Audio/Join MP3" tab and a clip
// converted with "Add Sound (Replace)".
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "formfixture.h"
#include "testenv.h"
#include "window/convertform.h"
#include "window/listbuilder.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"
#include "window/sourcelistview.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class AudioFormTest : public ConverterFormFixture
{
protected:
    int pendingId() const
    {
        ProgressList *list = form->lvProgress();
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->cellText(r, ProgressModel::Remaining) == QLatin1String("PENDING"))
                return list->cellText(r, ProgressModel::Id).toInt();
        return -1;
    }
    void browse(QAbstractButton *button, const QString &folder)
    {
        browseAnswer = folder;
        button->click();
    }
    void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Clicks the clip and waits for its probe to end (its completion plans the pending row).
    void pickClip()
    {
        ui().LvInput->setCurrentItem(ui().LvInput->topLevelItem(0));
        bool started = false;
        form->LvInputMouseUp();
        ASSERT_TRUE(qmtest::waitFor(
            [&] {
                started = started || form->jobs().isRunning(jobname::LvInputInfo);
                return started && !form->jobs().isRunning(jobname::LvInputInfo) && pendingId() > 0;
            },
            30s));
        // The probe's completion (it plans the pending row) is queued behind the end of its job.
        bool drained = false;
        QTimer::singleShot(0, form.get(), [&] { drained = true; });
        ASSERT_TRUE(qmtest::waitFor([&] { return drained; }, 5s));
    }
    QString startAndWait(int id, std::chrono::milliseconds timeout = 90s)
    {
        ui().btnStart->click();
        qmtest::waitFor(
            [&] {
                const QString r = cell(id, ProgressModel::Remaining);
                return !form->converterBusy() &&
                       (r == QLatin1String("Done") || r == QLatin1String("Failed!"));
            },
            timeout);
        return cell(id, ProgressModel::Remaining);
    }

};

void tone(const QString &path, int hz)
{
    int code = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("sine=frequency=%1:duration=1").arg(hz), "-ac", "2", "-c:a", "libmp3lame",
                     path},
                    &code);
    ASSERT_EQ(code, 0);
}

} // namespace

TEST_F(AudioFormTest, ExtractTheSoundThenPutAppliedMusicUnderAConvertedClip)
{
    const QString src = qmtest::newDir("af-src"), save = qmtest::newDir("af-save"),
                  music = qmtest::newDir("af-music");
    qmtest::ClipSpec spec;
    spec.extraArgs = {"-c:v", "mpeg4", "-c:a", "libmp3lame"};
    qmtest::makeClip(src + "clip.avi", spec);
    tone(music + "a.mp3", 330);
    tone(music + "b.mp3", 550);

    browse(ui().btnOutputFolder, save);
    browse(ui().btnInputFolder, src);
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return !form->jobs().anyRunning() && ui().LvInput->topLevelItemCount() == 1 &&
                   !ui().LvInput->topLevelItem(0)->text(3).isEmpty();
        },
        60s));
    ui().rbtnALL->click();
    pickClip();

    // AUDIO (EXTRACT): the pending row names the file, Start writes it.
    ui().rgSelectProcessButtons->button(3)->click();
    int id = pendingId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(cell(id, ProgressModel::FullPath), save + "clip-Audio.mp3");
    EXPECT_EQ(startAndWait(id), QStringLiteral("Done")) << cell(id, ProgressModel::OutputInfo).toStdString();
    EXPECT_EQ(qmtest::probe(save + "clip-Audio.mp3").audioCodec, QStringLiteral("mp3"));

    // Apply two ticked MP3 files; the window goes back to the Video Source tab.
    ui().P1->setCurrentWidget(ui().AddAudioTab);
    browse(ui().btnSelectAddAudio, music);
    ASSERT_TRUE(qmtest::waitFor([&] { return ui().LvAddAudio->topLevelItemCount() == 2; }, 10s));
    for (int i = 0; i < 2; ++i)
        ui().LvAddAudio->topLevelItem(i)->setCheckState(0, Qt::Checked);
    ui().btnAddAudio->click();
    const QString sound = form->folders().joinAudio + "addaudio.mp3";
    ASSERT_TRUE(qmtest::waitFor([&] { return ui().EditAddAudioName->text() == sound; }, 20s));
    EXPECT_EQ(ui().P1->currentWidget(), ui().InputTab);

    // A conversion with "Add Sound (Replace)" ends with that sound under the picture.
    ui().rgSelectProcessButtons->button(0)->click();
    choose(ui().cBoxConvertType, ".avi");
    choose(ui().cboxIncludeSound, "Add Sound (Replace)");
    ui().P1->setCurrentWidget(ui().InputTab);
    // Coming back to the tab refreshes its list; the clip is picked once that is done.
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return !ui().StartupDoneTimer->isActive() && !form->videoBuilder().isRunning() &&
                   !form->jobs().anyRunning() && ui().LvInput->topLevelItemCount() == 1;
        },
        60s));
    pickClip();
    id = pendingId();
    EXPECT_EQ(startAndWait(id), QStringLiteral("Done")) << cell(id, ProgressModel::OutputInfo).toStdString();
    const qmtest::Probe p = qmtest::probe(save + "clip-Convert.avi");
    EXPECT_FALSE(p.videoCodec.isEmpty());
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}
