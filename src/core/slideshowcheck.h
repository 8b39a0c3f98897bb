#pragma once
// What a finished slideshow must hold before its result line says "Output:": every picture it was
// given, shown for as long as the frame rate promises (pictures / rate seconds, to within half a
// picture's time), and the music when music went under the pictures. A container that only takes
// standard rates repeats each picture (MPEG at 25 a second): it holds more frames, as long. And
// before the run starts, how much room its video will need.
//
//   const QString why = judgeSlideshow(promise, frames); // frames: the output's frame probe

#include "core/keyframecut.h"
#include "core/outputsize.h"

#include <QList>
#include <QString>

namespace qm::slideshow
{

struct SlideshowPromise {
    int pictures = 0;   // the pictures the tool was given
    double rate = 0;    // pictures a second (the frame-rate text)
    bool music = false; // music goes under the pictures
};

// Why the video is no result (empty when it holds what was promised).
QString judgeSlideshow(const SlideshowPromise &promise, const cut::ClipFrames &output);

// The room a slideshow's video needs: its pictures' sizes (each becomes one frame of about its own
// size) and the music's (copied), and a tenth more. Unknown when nothing is known.
conv::OutputEstimate slideshowEstimate(const QList<qint64> &pictureBytes, qint64 musicBytes);

} // namespace qm::slideshow
