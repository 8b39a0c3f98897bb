// The "Video Codec" row of the option panel: offered for the types that hold other codecs (with the
// encoders the installed ffmpeg has, and no hardware entry on a machine whose render node does not
// open), named like the other rows, followed into a converted file, and remembered across a restart.
#include "formfixture.h"
#include "mediacheck.h"
#include "rendernode.h"
#include "window/optionlist.h"
#include "window/sourcelistview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class VideoCodecRowTest : public ConverterFormFixture
{
protected:
    void SetUp() override
    {
        // A render node that is no device: detection runs ffmpeg on it, which cannot open it.
        const QString dri = qmtest::newDir("codec-dri");
        ASSERT_FALSE(qmtest::makeDeadRenderNode(dri).isEmpty());
        qputenv("QUILLMOOR_DRI_FOLDER", dri.toUtf8());
        ConverterFormFixture::SetUp();
    }
    void TearDown() override
    {
        ConverterFormFixture::TearDown();
        qunsetenv("QUILLMOOR_DRI_FOLDER");
    }
    void chooseItem(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    bool codecRowShown() const { return form->optionRowControls().contains(OptionControl::VideoCodec); }
    QStringList codecItems() const
    {
        QStringList items;
        for (int i = 0; i < ui().cboxVideoCodec->count(); ++i)
            items << ui().cboxVideoCodec->itemText(i);
        return items;
    }
    int pendingRowId() const
    {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (list()->cellText(r, ProgressModel::Remaining) == QLatin1String("PENDING"))
                return list()->cellText(r, ProgressModel::Id).toInt();
        return -1;
    }
};

} // namespace

TEST_F(VideoCodecRowTest, OfferedWhereTheTypeHoldsCodecsAndFollowedIntoTheFile)
{
    // .avi, the first start's type, holds H.264 only: no row.
    EXPECT_FALSE(codecRowShown());
    chooseItem(ui().cBoxConvertType, QStringLiteral(".mkv"));
    ASSERT_TRUE(qmtest::waitFor([&] { return codecRowShown(); }, 30s));
    EXPECT_EQ(codecItems(), QStringList({"As the format", "H.264", "HEVC", "AV1", "VP9"}));
    // Named like the other rows, and right after "Video Quality".
    const QStringList captions = form->optionRowCaptions();
    EXPECT_EQ(captions.indexOf(QStringLiteral("Video Codec")),
              captions.indexOf(QStringLiteral("Video Quality")) + 1);
    EXPECT_EQ(ui().cboxVideoCodec->accessibleName(), QStringLiteral("Video Codec"));
    EXPECT_TRUE(ui().lvOption->focusOrder().contains(ui().cboxVideoCodec));

    // A clip converted with HEVC.
    const QString src = qmtest::newDir("codec-form-src");
    const QString save = qmtest::newDir("codec-form-save");
    qmtest::CameraClip spec;
    spec.seconds = 2;
    ASSERT_TRUE(qmtest::makeCameraClip(src + QStringLiteral("clip.mp4"), spec));
    browseAnswer = save;
    ui().btnOutputFolder->click();
    browseAnswer = src;
    ui().btnInputFolder->click();
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            return ui().LvInput->topLevelItemCount() > 0 && !ui().LvInput->topLevelItem(0)->text(3).isEmpty();
        },
        60s));
    ui().rbtnALL->click();
    ui().LvInput->setCurrentItem(ui().LvInput->topLevelItem(0));
    form->LvInputMouseUp();
    ASSERT_TRUE(qmtest::waitFor([&] { return pendingRowId() > 0; }, 20s));
    chooseItem(ui().cboxVideoCodec, QStringLiteral("HEVC"));
    const int id = pendingRowId();
    ui().btnStart->click();
    ASSERT_TRUE(qmtest::waitFor(
        [&] { return !form->converterBusy() && cell(id, ProgressModel::Remaining) == QLatin1String("Done"); },
        120s))
        << cell(id, ProgressModel::OutputInfo).toStdString();
    const QString out = save + QStringLiteral("clip-Convert.mkv");
    EXPECT_EQ(qmtest::probe(out).videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(src + QStringLiteral("clip.mp4")));

    // .avi hides the row; back on .mp4 the choice is there again, and no hardware entry is offered.
    chooseItem(ui().cBoxConvertType, QStringLiteral(".avi"));
    EXPECT_FALSE(codecRowShown());
    chooseItem(ui().cBoxConvertType, QStringLiteral(".mp4"));
    EXPECT_TRUE(codecRowShown());
    EXPECT_EQ(ui().cboxVideoCodec->currentText(), QStringLiteral("HEVC"));
    EXPECT_EQ(codecItems(), QStringList({"As the format", "H.264", "HEVC", "AV1"}));

    // Remembered with the settings.
    form.reset();
    form = std::make_unique<TConvertForm>();
    ASSERT_TRUE(qmtest::waitFor([&] { return form->startupDone(); }, 5s));
    EXPECT_EQ(ui().cBoxConvertType->currentText(), QStringLiteral(".mp4"));
    ASSERT_TRUE(qmtest::waitFor([&] { return codecRowShown(); }, 30s));
    EXPECT_EQ(ui().cboxVideoCodec->currentText(), QStringLiteral("HEVC"));
}
