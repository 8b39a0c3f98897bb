#pragma once
// What a segmented encode with a chosen codec must give: the marked clip's every picture once, each
// flash with its beep as in the clip and each mark where the clip has it (so no seam dropped,
// repeated or moved a picture), nothing the decoder stumbles on, and every picture close to the
// source's; and one encoding for all the segments.

#include "core/videocodecs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qmtest
{

// The marked clip (makeMarkedClip) the codec cases encode: 72 s, a mark every 6 s, H.264 with
// B-frames and a key frame every 3 s, AAC sound. Made once per path.
bool makeCodecSeamClip(const QString &path);

// The codecs besides H.264 in the containers that hold them (everyContainer), or each in one of
// them: HEVC in .mp4, AV1 in .mkv, VP9 in .webm. codecName is what ffprobe names the output's
// picture. The quality that encodes fastest.
struct CodecCase {
    qm::VideoCodec codec;
    const char *type;
    const char *codecName;
};
QList<CodecCase> codecSeamCases(bool everyContainer = false);
// How a case is printed in test names and failures ("hevc in .mp4").
void PrintTo(const CodecCase &c, std::ostream *os);
// A case's name for a test run of each ("hevc_mp4").
std::string codecCaseName(const ::testing::TestParamInfo<CodecCase> &info);
inline const char *kCodecSeamQuality = "Fair     (Average Filesize - Fastest)";

// Adds a test failure for each way out falls short of clip (see above).
void expectSeamless(const QString &out, const QString &clip);

// A segment's arguments with what may differ between segments left out: the values of -ss and -t
// (where the segment starts and how long it is) and the output path (the last argument).
QStringList encodingOf(const QStringList &segmentArgs);

} // namespace qmtest
