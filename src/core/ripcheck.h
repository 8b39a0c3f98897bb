#pragma once
// What a finished rip must hold before its result line says "Output:": pictures that can be read,
// covering the title's length (or the time window's) to within a second and a fiftieth, at the rate
// its video states (a tenth may be missing: repeated pictures a tool leaves out).
//
//   const QString why = judgeRip(titleSeconds, frames); // frames: the rip's frame probe

#include "core/keyframecut.h"

#include <QString>

namespace qm
{

// Seconds the pictures of a video are shown: from the first picture's time to the last one's, and
// the last one for the pictures' average spacing (one picture: single seconds). 0 without pictures.
double shownSeconds(const cut::ClipFrames &frames, double single);

namespace disc
{

// Why the rip is no result (empty when it is one). seconds <= 0: the length is not known, only the
// pictures are judged.
QString judgeRip(double seconds, const cut::ClipFrames &rip);

} // namespace disc

} // namespace qm
