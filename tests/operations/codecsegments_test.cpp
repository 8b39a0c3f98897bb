// A long clip encoded in two segments here with each codec besides H.264, in each container that
// holds it: the joined file is seamless (codecseams.h) and every segment was encoded with the same
// settings.
#include "codecseams.h"
#include "conversionrig.h"
#include "core/videocodecs.h"
#include "mediacheck.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{
class CodecSegments : public ::testing::TestWithParam<qmtest::CodecCase>
{
};
} // namespace

TEST_P(CodecSegments, JoinWithoutASeam)
{
    const qmtest::CodecCase c = GetParam();
    const QString dir = qmtest::newDir("codec-seg");
    const QString clip = dir + QStringLiteral("marked.mp4");
    ASSERT_TRUE(qmtest::makeCodecSeamClip(clip));
    const QString save = qmtest::newDir("codec-seg-save");
    convtest::Rig rig(qmtest::newDir("codec-seg-extra"));
    rig.pickAsWindow(clip, QString::fromLatin1(c.type), 2);
    rig.w.in.saveFolder = save;
    rig.w.in.controls.videoCodec = c.codec;
    rig.w.in.controls.sizeFavor = QString::fromLatin1(qmtest::kCodecSeamQuality);
    ASSERT_TRUE(rig.startAndWait(280s));
    ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.info().toStdString();
    const conv::ConversionPlan &plan = rig.run.plan();
    ASSERT_EQ(plan.segmentCommands.size(), 2);
    EXPECT_EQ(qmtest::encodingOf(plan.segmentCommands.at(0).arguments()),
              qmtest::encodingOf(plan.segmentCommands.at(1).arguments()));
    EXPECT_TRUE(plan.segmentCommands.at(0).arguments().contains(encoderOf(c.codec)));
    const QString out = plan.outputPath;
    EXPECT_EQ(qmtest::probe(out).videoCodec, QLatin1String(c.codecName));
    qmtest::expectSeamless(out, clip);
}

INSTANTIATE_TEST_SUITE_P(EveryContainer, CodecSegments, ::testing::ValuesIn(qmtest::codecSeamCases(true)),
                         qmtest::codecCaseName);
