// Clips as phones and cameras write them (a display rotation, a variable frame rate, 10-bit HEVC,
// several sound tracks, 5.1 sound) converted through the conversion run with the real tools: each
// output is judged by what a viewer gets from it and by what its result row promises.
#include "conversionrig.h"
#include "mediacheck.h"
#include "testenv.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace qm;
using namespace std::chrono_literals;
using convtest::Rig;

namespace
{

struct Corpus {
    QString portrait, upsideDown, hevc10, twoTracks, surround;
};

QString corpusDir()
{
    static const QString dir = qmtest::newDir(QStringLiteral("phone corpus"));
    return dir;
}

// The short clips, made once for the whole program.
const Corpus &corpus()
{
    static Corpus c;
    if (!c.portrait.isEmpty())
        return c;
    const QString dir = corpusDir();
    qmtest::CameraClip portrait;
    portrait.seconds = 3;
    portrait.size = QStringLiteral("320x180");
    portrait.rotation = 90;
    c.portrait = dir + QStringLiteral("portrait.mp4");
    EXPECT_TRUE(qmtest::makeCameraClip(c.portrait, portrait));

    qmtest::CameraClip upside;
    upside.seconds = 3;
    upside.rotation = 180;
    c.upsideDown = dir + QStringLiteral("upside down.mp4");
    EXPECT_TRUE(qmtest::makeCameraClip(c.upsideDown, upside));

    qmtest::CameraClip hevc;
    hevc.seconds = 3;
    hevc.codec = QStringLiteral("libx265");
    hevc.pixFmt = QStringLiteral("yuv420p10le");
    c.hevc10 = dir + QStringLiteral("camera 10-bit.mkv");
    EXPECT_TRUE(qmtest::makeCameraClip(c.hevc10, hevc));

    qmtest::CameraClip two;
    two.seconds = 3;
    two.audioTracks = 2;
    c.twoTracks = dir + QStringLiteral("two tracks.mp4");
    EXPECT_TRUE(qmtest::makeCameraClip(c.twoTracks, two));

    qmtest::CameraClip surround;
    surround.seconds = 3;
    surround.channels = 6;
    c.surround = dir + QStringLiteral("surround.mkv");
    EXPECT_TRUE(qmtest::makeCameraClip(c.surround, surround));
    return c;
}

// A clip long enough for segments (55 s in test mode), with a variable or a constant frame rate;
// each made once for the whole program, when a test first asks for it.
QString longClip(bool variableRate)
{
    static QString made[2];
    QString &path = made[variableRate ? 1 : 0];
    if (!path.isEmpty())
        return path;
    qmtest::CameraClip spec;
    spec.seconds = 57;
    spec.size = QStringLiteral("160x120");
    spec.vfr = variableRate;
    path = corpusDir() + (variableRate ? QStringLiteral("phone vfr.mkv") : QStringLiteral("camera cfr.mkv"));
    EXPECT_TRUE(qmtest::makeCameraClip(path, spec));
    return path;
}

struct Converted {
    bool ok = false;
    QString path, info;
};

Converted convert(const QString &clip, const QString &type, int cores = 1)
{
    static int serial = 0;
    const QString save = qmtest::newDir(QStringLiteral("phone save %1").arg(++serial));
    Rig rig(qmtest::newDir(QStringLiteral("phone extra %1").arg(serial)));
    rig.pickAsWindow(clip, type, cores);
    rig.w.in.saveFolder = save;
    Converted c;
    if (!rig.startAndWait(180s))
        return c;
    c.ok = rig.lastResult == QLatin1String("Done");
    c.path = rig.run.plan().outputPath;
    c.info = rig.info();
    return c;
}

} // namespace

TEST(PhoneClips, ConvertUprightInTheirShownShapeWithEveryPictureAndSoundTrack)
{
    const Corpus &k = corpus();
    struct Case {
        QString clip;
        const char *type;
        int width, height;    // the output's stored (and shown) size
        int tracks, channels; // sound tracks and the first one's channels
        const char *row;      // what the result row says after "Frame size: "
    };
    const Case cases[] = {
        {k.portrait, ".avi", 180, 320, 1, 2, "180x320 - DoubleClick"},
        {k.portrait, ".mkv", 180, 320, 1, 2, "180x320 - DoubleClick"},
        {k.portrait, "(Device) iPad - HiResolution", 720, 1280, 1, 2, "720x1280 - DoubleClick"},
        {k.upsideDown, ".mp4", 320, 240, 1, 2, "320x240 - DoubleClick"},
        {k.hevc10, ".mp4", 320, 240, 1, 2, "320x240 - DoubleClick"},
        {k.hevc10, ".avi", 320, 240, 1, 2, "320x240 - DoubleClick"},
        {k.hevc10, "(Device) iPhone", 480, 360, 1, 2, "480x360 - DoubleClick"},
        {k.twoTracks, ".mkv", 320, 240, 2, 2, "320x240 - 2 sound tracks kept - DoubleClick"},
        {k.twoTracks, ".mov", 320, 240, 2, 2, "320x240 - 2 sound tracks kept - DoubleClick"},
        {k.twoTracks, ".avi", 320, 240, 1, 2,
         "320x240 - 1 of 2 sound tracks kept (AVI takes one) - DoubleClick"},
        {k.surround, ".mp4", 320, 240, 1, 6, "320x240 - 5.1 sound kept - DoubleClick"},
        {k.surround, ".avi", 320, 240, 1, 2, "320x240 - 5.1 sound mixed down to stereo - DoubleClick"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            (QFileInfo(c.clip).fileName() + QStringLiteral(" to ") + QLatin1String(c.type)).toStdString());
        const Converted out = convert(c.clip, QLatin1String(c.type));
        ASSERT_TRUE(out.ok) << out.info.toStdString();
        EXPECT_TRUE(out.info.contains(QStringLiteral("Frame size: ") + QLatin1String(c.row)))
            << out.info.toStdString();
        // Upright and in its real shape: square pixels, no rotation left for a player to apply.
        EXPECT_EQ(qmtest::frameSize(out.path), QSize(c.width, c.height));
        EXPECT_EQ(qmtest::displayRotation(out.path), 0);
        EXPECT_GT(qmtest::picturePsnr(c.clip, 1.5, out.path, 1.5),
                  25.0); // a turned or shifted picture gives ~12
        // 8-bit 4:2:0, which every player and device decodes.
        EXPECT_EQ(qmtest::pixelFormat(out.path), QStringLiteral("yuv420p"));
        EXPECT_EQ(qmtest::countPictures(out.path), qmtest::countPictures(c.clip));
        EXPECT_EQ(qmtest::audioTrackCount(out.path), c.tracks);
        EXPECT_EQ(qmtest::audioChannels(out.path), c.channels);
        // Picture and sound start together (within one picture at 25 fps), and the file says how
        // long it plays.
        EXPECT_NEAR(qmtest::videoStart(out.path), qmtest::audioStart(out.path), 0.04);
        // (MP3 in AVI: one picture plus the MP3 encoder's 1105 priming samples, which AVI cannot mark.)
        const double slack = QFileInfo(out.path).suffix() == QLatin1String("avi") ? 0.07 : 0.045;
        EXPECT_NEAR(qmtest::probe(out.path).duration, qmtest::probe(c.clip).duration, slack);
    }
}

TEST(PhoneClips, SegmentsKeepEveryPictureOfAVariableRateClip)
{
    for (const QString &clip : {longClip(true), longClip(false)}) {
        SCOPED_TRACE(QFileInfo(clip).fileName().toStdString());
        const int source = qmtest::countPictures(clip);
        for (const char *type : {".mp4", ".avi"}) {
            SCOPED_TRACE(type);
            const Converted one = convert(clip, QLatin1String(type), 1);
            const Converted two = convert(clip, QLatin1String(type), 2);
            ASSERT_TRUE(one.ok && two.ok) << one.info.toStdString() << " / " << two.info.toStdString();
            EXPECT_EQ(qmtest::countPictures(one.path), source);
            EXPECT_EQ(qmtest::countPictures(two.path), source);
            EXPECT_NEAR(qmtest::videoStart(two.path), qmtest::audioStart(two.path), 0.04);
        }
    }
}

TEST(PhoneClips, AfterTheSeamEachPictureShowsAtTheSourcesTime)
{
    // The camera clip's picture starts 21 ms after its sound, so a seam at a whole second falls
    // between two pictures. Of the variable-rate clip only the picture count is held to the
    // one-job result (above): the join places each segment at the end of the previous one's
    // sound, which the encoder pads to a whole sound frame, so its pictures after a seam may move
    // by up to one sound frame (21 ms), together with their sound.
    // The .avi segments are joined by MEncoder, whose index must also let a player seek to them.
    // AVI keeps no start time, so its pictures start at 0, not 21 ms in: the .avi is held to the
    // one-job .avi, the .mp4 to the clip itself.
    const QString clip = longClip(false);
    for (const char *type : {".mp4", ".avi"}) {
        SCOPED_TRACE(type);
        const Converted two = convert(clip, QLatin1String(type), 2);
        ASSERT_TRUE(two.ok) << two.info.toStdString();
        EXPECT_EQ(qmtest::countPictures(two.path), qmtest::countPictures(clip));
        QString reference = clip;
        if (QLatin1String(type) == QLatin1String(".avi")) {
            const Converted one = convert(clip, QLatin1String(type), 1);
            ASSERT_TRUE(one.ok) << one.info.toStdString();
            reference = one.path;
        }
        // Sampled between two pictures' times: the join may move them by less than half a picture.
        for (const double t : {10.217, 28.017, 30.217, 50.217})
            EXPECT_GT(qmtest::picturePsnr(reference, t, two.path, t), 28.0) << t;
    }
}
