// A VA-API encode whose device cannot start: the ffmpeg24503 adapter encodes with the software
// encoder instead, says so in one line, and prints none of the hardware attempt's errors (which
// the program would read as a failed encoding).
#include "mediacheck.h"
#include "rendernode.h"
#include "testenv.h"

#include <gtest/gtest.h>

TEST(HardwareFallback, ADeviceThatCannotStartGivesTheSoftwareEncodersFile)
{
    const QString dir = qmtest::newDir("hw-fallback");
    qmtest::CameraClip spec;
    spec.seconds = 2;
    const QString clip = dir + QStringLiteral("clip.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    const QString node = qmtest::makeDeadRenderNode(dir);
    ASSERT_FALSE(node.isEmpty());

    const QString out = dir + QStringLiteral("out.mkv");
    int code = -1;
    const QString said = qmtest::runTool(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"),
                                         {"-cb", "-i", clip, "-s", "320x240", "-vcodec", "hevc_vaapi",
                                          "-vaapi_device", node, "-qp", "25", "-y", out},
                                         &code, 120000);
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("Hardware encoding with hevc_vaapi could not start")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("encoded with libx265 instead")));
    EXPECT_FALSE(said.contains(QLatin1String("Error while"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String(" time=")));
    EXPECT_EQ(qmtest::probe(out).videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(clip));
}
