/*
 * Makes a marked H.264 clip, lists the codec and container pairs to test, and checks a finished
 * output against the clip by picture count, flash and beep times, decoding errors and picture
 * likeness. Separately, encodingOf masks the times in a segment's arguments so that those of
 * different segments can be compared.
 */
#include "codecseams.h"

#include "mediacheck.h"
#include "seamclips.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace qmtest
{

bool makeCodecSeamClip(const QString &path)
{
    // A file already there is reused by name alone, so changed settings below take effect only
    // once it is gone.
    if (QFile::exists(path))
        return true;
    MarkedClip spec;
    spec.seconds = 72;
    spec.codecArgs = {"-c:v",    "libx264",  "-g",   "75",  "-bf",  "3",
                      "-preset", "veryfast", "-c:a", "aac", "-b:a", "128k"};
    return makeMarkedClip(path, spec);
}

QList<CodecCase> codecSeamCases(bool everyContainer)
{
    QList<CodecCase> cases{{qm::VideoCodec::Hevc, ".mp4", "hevc"},
                           {qm::VideoCodec::Av1, ".mkv", "av1"},
                           {qm::VideoCodec::Vp9, ".webm", "vp9"}};
    if (everyContainer)
        cases << CodecCase{qm::VideoCodec::Hevc, ".mkv", "hevc"}
              << CodecCase{qm::VideoCodec::Av1, ".mp4", "av1"}
              << CodecCase{qm::VideoCodec::Av1, ".webm", "av1"}
              << CodecCase{qm::VideoCodec::Vp9, ".mkv", "vp9"};
    return cases;
}

void PrintTo(const CodecCase &c, std::ostream *os)
{
    *os << c.codecName << " in " << c.type;
}

std::string codecCaseName(const ::testing::TestParamInfo<CodecCase> &info)
{
    // The + 1 skips the dot, which test names may not contain: ".mp4" with "hevc" gives
    // "hevc_mp4".
    return std::string(info.param.codecName) + "_" + (info.param.type + 1);
}

void expectSeamless(const QString &out, const QString &clip)
{
    EXPECT_EQ(countPictures(out), countPictures(clip));
    // Each flash as far from its beep as in the clip, the same at every mark.
    const double sourceOffset = flashAgainstBeep(clip).value(0);
    const QList<double> offsets = flashAgainstBeep(out);
    // 72 s with a mark every 6 s makes 12. A mismatch leaves this function here, so minmax_element
    // is never dereferenced on an empty list.
    ASSERT_EQ(offsets.size(), 12);
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    EXPECT_LT(*high - *low, 0.005) << "from " << *low << " to " << *high;
    for (const double o : offsets)
        EXPECT_NEAR(o, sourceOffset, 0.025) << "flash against beep";
    // Each mark 6 s after the one before it: no picture lost or repeated between them.
    const QList<double> flashes = storedFlashTimes(out);
    for (int i = 0; i < flashes.size(); ++i)
        EXPECT_NEAR(flashes.at(i) - flashes.first(), 6.0 * i, 0.02) << "mark " << i;
    EXPECT_EQ(decodeErrors(out), 0);
    // Every picture is the clip's one at its place, those around the seams included.
    EXPECT_GE(lowestPsnr(clip, out), 28.0);
}

QStringList encodingOf(const QStringList &segmentArgs)
{
    QStringList out;
    // The last argument is left out: -ss 12 -c:v libx265 a.mp4 gives -ss * -c:v libx265.
    for (qsizetype i = 0; i + 1 < segmentArgs.size(); ++i) {
        out << segmentArgs.at(i);
        if (segmentArgs.at(i) == QLatin1String("-ss") || segmentArgs.at(i) == QLatin1String("-t")) {
            out << QStringLiteral("*");
            ++i;
        }
    }
    return out;
}

} // namespace qmtest
