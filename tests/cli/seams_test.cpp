// Time windows, segmented encodes and split parts judged as a viewer gets them: the pictures counted,
// the first picture against the source's at the mark, and each flash against its beep.
#include "cutclips.h"
#include "mediacheck.h"
#include "seamclips.h"
#include "platform/startupstate.h"
#include "programrun.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Half a picture at 25 pictures a second: the most a picture may move against its sound.
constexpr double kHalfPicture = 0.02;

int runSeamCommand(const QStringList &args, QString *output = nullptr)
{
    const qmtest::ProgramRun r = qmtest::runQuillmoor(args);
    if (output)
        *output = r.out + r.err;
    return r.exitCode;
}

QStringList filesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

qmtest::MarkedClip cameraTs(int gop)
{
    qmtest::MarkedClip c;
    c.seconds = 16;
    c.codecArgs = {"-c:v", "mpeg2video", "-g", QString::number(gop), "-bf", "2", "-b:v", "2M",
                   "-c:a", "mp2", "-b:a", "192k", "-f", "mpegts"};
    return c;
}

// Every flash keeps the source's own offset against its beep, and no picture moved.
void expectInStep(const QString &out, double sourceOffset, int flashes)
{
    const QList<double> offsets = qmtest::flashAgainstBeep(out);
    EXPECT_EQ(offsets.size(), flashes);
    for (const double o : offsets)
        EXPECT_NEAR(o, sourceOffset, kHalfPicture) << "flash against beep";
}

} // namespace

// A time window of a camera's MPEG-2 transport stream: ffmpeg's seek before the input lands
// groups of pictures late there, so the window used to start late with its sound ahead (and an MPEG
// output repeated its first picture to fill the hole).
TEST(Seams, TimeWindowsOfCameraStreamsStartOnTheMark)
{
    struct Case {
        int gop;
        const char *type;
        int start, end;
    };
    const Case cases[] = {
        {12, ".mp4", 4, 14},
        {15, ".mpg", 4, 14},
        {12, ".mkv", 13, 16}, // past the pre-roll: the seek before the input is used
    };
    const QString dir = qmtest::newDir("seams-window");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " gop " + std::to_string(c.gop) + " from " + std::to_string(c.start));
        const QString clip = dir + QStringLiteral("cam%1.ts").arg(c.gop);
        if (!QFile::exists(clip)) {
            ASSERT_TRUE(qmtest::makeMarkedClip(clip, cameraTs(c.gop)));
        }
        const QString save = qmtest::newDir(QStringLiteral("seams-window-%1-%2").arg(c.gop).arg(c.start));
        QString said;
        ASSERT_EQ(runSeamCommand({"convert", clip, "--to", c.type, "--start", QString::number(c.start), "--end",
                                  QString::number(c.end), "--save", save},
                                 &said),
                  0)
            << said.toStdString();
        ASSERT_EQ(filesOf(save).size(), 1) << said.toStdString();
        const QString out = save + filesOf(save).first();
        // Exactly the range's pictures, the first one the source's at the mark.
        EXPECT_EQ(qmtest::countPictures(out), (c.end - c.start) * 25);
        EXPECT_GT(qmtest::picturePsnr(clip, c.start, out, 0), 30.0);
        // The marks at 3 + 6k s of the clip land where the window puts them, each with its beep.
        const QList<double> flashes = qmtest::storedFlashTimes(out);
        const int marks[] = {3, 9, 15};
        const int expected =
            int(std::count_if(std::begin(marks), std::end(marks), [&](int m) { return m >= c.start && m < c.end; }));
        ASSERT_EQ(flashes.size(), expected);
        const int firstMark = c.start <= 3 ? 3 : c.start <= 9 ? 9 : 15;
        EXPECT_NEAR(flashes.first() - qmtest::videoStart(out), firstMark - c.start, kHalfPicture);
        expectInStep(out, 0.0, expected);
    }
}

// A conversion over several cores: each segment used to bring its own sound, whose encoder priming
// and padded last frame moved the sound later at every seam of an AVI, and the picture of a clip
// whose picture starts after its sound jumped at the seams of a Matroska file.
TEST(Seams, SegmentedConversionsKeepSyncAtEverySeam)
{
    struct Case {
        const char *source;
        const char *type;
        int cores;
        int start = 0, end = 0; // a window of the clip; 0, 0: all of it
    };
    const Case cases[] = {
        {"phone.mp4", ".avi", 2},
        {"phone.mp4", ".avi", 3},
        // MPEG program streams: MEncoder's join kept decode times only, two pictures late.
        {"phone.mp4", ".mpg", 2},
        {"phone.mp4", ".mpg", 3},
        {"phone.mp4", ".flv", 3},
        {"late picture.mkv", ".mkv", 3},
        // A camera's stream, its window and segments cut after the input (the seek lands late).
        {"camera.ts", ".mkv", 3, 5, 85},
        // Its sound encoded apart, then copied beside pictures joined in Matroska.
        {"camera.ts", ".mpg", 3, 5, 85},
        {"camera.ts", ".flv", 3, 5, 85},
    };
    const QString dir = qmtest::newDir("seams-segments");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.type + " on " + std::to_string(c.cores) + " cores");
        const QString clip = dir + QString::fromUtf8(c.source);
        const bool camera = clip.endsWith(QLatin1String(".ts"));
        if (!QFile::exists(clip)) {
            qmtest::MarkedClip spec;
            spec.seconds = camera ? 90 : 72;
            spec.codecArgs = camera ? cameraTs(12).codecArgs
                                    : QStringList{"-c:v", "libx264", "-g", "75", "-bf", "3", "-preset", "veryfast",
                                                  "-c:a", "aac", "-b:a", "128k"};
            ASSERT_TRUE(qmtest::makeMarkedClip(clip, spec));
        }
        const double sourceOffset = qmtest::flashAgainstBeep(clip).value(0);
        // No more cores than this machine lets the program use (the command line refuses more): on
        // two cores the three-core cases run in two segments, or as one job where the encoder fills
        // both cores, and are held to the same sync.
        const int cores = std::min(c.cores, std::max(2, qm::usableCoreCount()));
        const QString save = qmtest::newDir(QStringLiteral("seams-segments-%1").arg(cores) + QString::fromUtf8(c.type));
        QStringList args{"convert", clip, "--to", c.type, "--cores", QString::number(cores), "--save", save};
        if (c.end > 0)
            args << "--start" << QString::number(c.start) << "--end" << QString::number(c.end);
        QString said;
        ASSERT_EQ(runSeamCommand(args, &said), 0) << said.toStdString();
        ASSERT_EQ(filesOf(save).size(), 1) << said.toStdString();
        const QString out = save + filesOf(save).first();
        EXPECT_EQ(qmtest::countPictures(out), c.end > 0 ? (c.end - c.start) * 25 : 1800);
        const QList<double> offsets = qmtest::flashAgainstBeep(out);
        // Marks at 3 + 6k s: 12 in 72 s, 13 from 5 s to 85 s.
        ASSERT_EQ(offsets.size(), c.end > 0 ? 13 : 12);
        // The same offset at every mark, the clip's own.
        const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
        EXPECT_LT(*high - *low, 0.005) << "from " << *low << " to " << *high;
        for (const double o : offsets)
            EXPECT_NEAR(o, sourceOffset, kHalfPicture + 0.005);
        // No picture moved at a seam: each mark where the window puts it.
        const QList<double> flashes = qmtest::storedFlashTimes(out);
        for (int i = 0; i < flashes.size(); ++i)
            EXPECT_NEAR(flashes.at(i) - flashes.first(), 6.0 * i, kHalfPicture) << "mark " << i;
        EXPECT_EQ(qmtest::decodeErrors(out), 0);
    }
}

// Parts of our own split joined again give the clip back, picture for picture: a part ending with
// re-encoded pictures left their parameter sets in force over the next part's copied ones.
TEST(Seams, SplitPartsJoinBackToTheClip)
{
    struct Case {
        const char *name;
        bool sync; // the Matroska part's frame-exact cut puts its picture on its sound: judged with the cuts
        QStringList codecArgs;
    };
    const QStringList h264{"-c:v", "libx264", "-g", "25", "-keyint_min", "25", "-sc_threshold", "0", "-bf", "3",
                           "-preset", "veryfast", "-c:a", "aac", "-b:a", "128k"};
    const Case cases[] = {
        {"trip.mp4", true, h264},
        {"trip.mkv", false, h264},
        // Open groups cut on key frames, MP3 sound put end to end at the seams: each part's sound
        // ended with its pictures' last time stamp and the joined sound came 50 ms earlier a seam.
        {"old film.avi", true,
         {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "50", "-sc_threshold", "1000000000", "-q:v", "4",
          "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = qmtest::newDir("seams-rejoin");
        const QString clip = dir + QString::fromUtf8(c.name);
        qmtest::MarkedClip spec;
        spec.codecArgs = c.codecArgs;
        ASSERT_TRUE(qmtest::makeMarkedClip(clip, spec));
        const QString parts = qmtest::newDir("seams-rejoin-parts");
        QString said;
        ASSERT_EQ(runSeamCommand({"split", clip, "--parts", "3", "--save", parts}, &said), 0) << said.toStdString();
        const QStringList names = filesOf(parts);
        ASSERT_EQ(names.size(), 3) << said.toStdString();
        const QString joined = dir + QStringLiteral("whole again") + clip.mid(clip.lastIndexOf(QLatin1Char('.')));
        ASSERT_EQ(runSeamCommand({"join", parts + names[0], parts + names[1], parts + names[2], "--out", joined}, &said),
                  0)
            << said.toStdString();
        EXPECT_EQ(qmtest::countPictures(joined), 300);
        EXPECT_EQ(qmtest::decodeErrors(joined), 0);
        EXPECT_GT(qmtest::lowestPsnr(clip, joined), 35.0);
        if (c.sync)
            expectInStep(joined, qmtest::flashAgainstBeep(clip).value(0), 2);
    }
}

// Splits of clips whose groups of pictures are open: every picture in one part (a part used to hold
// the next part's key frame as well), each part's sound with its pictures.
TEST(Seams, SplitsOfOpenGroupsHoldEveryPictureOnce)
{
    struct Case {
        const char *name;
        QStringList codecArgs;
    };
    const Case cases[] = {
        {"camera.ts",
         {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-sc_threshold", "1000000000", "-b:v", "2M", "-c:a", "mp2",
          "-b:a", "192k", "-f", "mpegts"}},
        {"old film.avi",
         {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "50", "-sc_threshold", "1000000000", "-q:v", "4",
          "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = qmtest::newDir("seams-split");
        const QString clip = dir + QString::fromUtf8(c.name);
        qmtest::MarkedClip spec;
        spec.seconds = 20;
        spec.codecArgs = c.codecArgs;
        ASSERT_TRUE(qmtest::makeMarkedClip(clip, spec));
        const double sourceOffset = qmtest::flashAgainstBeep(clip).value(0);
        const QString parts = qmtest::newDir("seams-split-parts");
        QString said;
        ASSERT_EQ(runSeamCommand({"split", clip, "--parts", "3", "--save", parts}, &said), 0) << said.toStdString();
        const QStringList names = filesOf(parts);
        ASSERT_EQ(names.size(), 3) << said.toStdString();
        int pictures = 0;
        for (const QString &n : names) {
            SCOPED_TRACE(n.toStdString());
            pictures += qmtest::countPictures(parts + n);
            // One mark in each part (at 3, 9 and 15 s of the clip).
            expectInStep(parts + n, sourceOffset, 1);
        }
        EXPECT_EQ(pictures, qmtest::countPictures(clip));
    }
}

// One job re-encoding a camera's Matroska clip, whose pictures start 21 ms after its sound, into
// each type that keeps its own times: the pictures keep their place against the sound. On a
// grid of whole pictures the first one moved to 40 ms and every one with it.
TEST(Seams, OneJobKeepsThePicturesWhereTheClipHasThemAgainstTheSound)
{
    const QString clip = qmtest::newDir("seams-onejob") + QStringLiteral("camera.mkv");
    qmtest::MarkerClip spec;
    spec.pictureDelay = 0.021;
    ASSERT_TRUE(qmtest::makeMarkerClip(clip, spec));
    const qmtest::Markers source = qmtest::measureMarkers(clip);
    ASSERT_GT(qmtest::videoStart(clip), 0.015) << "the clip's pictures should start after its sound";
    for (const char *type : {".mkv", ".mp4", ".mov"}) {
        SCOPED_TRACE(type);
        const QString save = qmtest::newDir(QStringLiteral("seams-onejob-out"));
        QString said;
        ASSERT_EQ(runSeamCommand({"convert", clip, "--to", type, "--save", save}, &said), 0) << said.toStdString();
        ASSERT_EQ(filesOf(save).size(), 1) << said.toStdString();
        const QString out = save + filesOf(save).first();
        EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(clip));
        EXPECT_NEAR(qmtest::measureMarkers(out).sync(), source.sync(), 0.010);
    }
}

// One job into AVI with MP3 sound: AVI keeps no start for its sound, so LAME's priming put every
// beep 23 ms after its flash. Both sound rates the builder passes on: the clip's 48 kHz and 44.1 kHz.
TEST(Seams, OneJobIntoAviPutsTheSoundOnItsPicture)
{
    for (const char *rate : {"48000", "44100"}) {
        SCOPED_TRACE(rate);
        const QString clip = qmtest::newDir("seams-avi") + QStringLiteral("phone.mp4");
        qmtest::MarkedClip spec;
        spec.codecArgs = {"-c:v", "libx264", "-g", "75", "-bf", "3", "-preset", "veryfast",
                          "-c:a", "aac", "-b:a", "128k", "-ar", rate};
        ASSERT_TRUE(qmtest::makeMarkedClip(clip, spec));
        const double sourceOffset = qmtest::flashAgainstBeep(clip).value(0);
        const QString save = qmtest::newDir(QStringLiteral("seams-avi-out"));
        QString said;
        ASSERT_EQ(runSeamCommand({"convert", clip, "--to", ".avi", "--cores", "1", "--save", save}, &said), 0)
            << said.toStdString();
        ASSERT_EQ(filesOf(save).size(), 1) << said.toStdString();
        const QString out = save + filesOf(save).first();
        EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(clip));
        const QList<double> offsets = qmtest::flashAgainstBeep(out);
        ASSERT_EQ(offsets.size(), 2);
        for (const double o : offsets)
            EXPECT_NEAR(o, sourceOffset, 0.005);
    }
}
