// The slideshow's output rules: every picture, as long as the frame rate promises, the music when
// it was given; and the room its video needs.
#include "core/slideshowcheck.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// n frames spaced `step` seconds from `start`, with sound or not.
cut::ClipFrames slideFrames(int n, double step, double start = 0, bool sound = false)
{
    // The frame duration is left at its default, so the lengths expected below come from the
    // spacing of the pictures. One sound packet is enough to count as music.
    cut::ClipFrames f;
    f.read = true;
    for (int i = 0; i < n; ++i)
        f.packets << cut::VideoPacket{start + i * step, i == 0};
    if (sound)
        f.soundPackets << start;
    return f;
}

} // namespace

TEST(SlideshowCheck, PicturesRateAndMusicAsPromised)
{
    struct Case {
        const char *what;
        slideshow::SlideshowPromise promise;
        cut::ClipFrames output;
        QString failure;
    };
    // A promise is the pictures, their rate and whether there is music. Five pictures at 0.2 a
    // second promise 25 s: 5 frames 5 s apart reach it, the last one counted for its full 5 s, and
    // so do 625 frames at 0.04 s. 500 such frames give only 20 s, though there are more than
    // enough of them.
    const Case cases[] = {
        {"each picture 5 s", {5, 0.2, false}, slideFrames(5, 5), {}},
        {"MPEG repeats them at 25 a second", {5, 0.2, false}, slideFrames(625, 0.04, 0.5), {}},
        {"with music", {3, 1, true}, slideFrames(3, 1, 0, true), {}},
        {"a picture short",
         {5, 0.2, false},
         slideFrames(4, 5),
         QStringLiteral("the video holds 4 of the 5 pictures")},
        {"the rate lost",
         {5, 0.2, false},
         slideFrames(5, 0.04),
         QStringLiteral("the video lasts 0.2 s where its 5 pictures at 0.2 a second last 25.0 s")},
        {"repeated for too short",
         {5, 0.2, false},
         slideFrames(500, 0.04),
         QStringLiteral("the video lasts 20.0 s where its 5 pictures at 0.2 a second last 25.0 s")},
        {"no music", {3, 1, true}, slideFrames(3, 1), QStringLiteral("the music is missing from the video")},
        {"nothing read",
         {3, 1, false},
         cut::ClipFrames{},
         QStringLiteral("the video holds no pictures that can be read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(slideshow::judgeSlideshow(c.promise, c.output), c.failure);
    }
}

TEST(SlideshowCheck, RoomIsThePicturesAndTheMusicAndATenth)
{
    // 1000 + 2000 + 7000 is 10000, and a tenth more makes 11000. The size of -1 adds nothing and
    // does not lower the sum.
    const conv::OutputEstimate e = slideshow::slideshowEstimate({1000, 2000, -1}, 7000);
    EXPECT_EQ(e.bytes, 11000);
    EXPECT_EQ(e.from, conv::OutputEstimate::From::SourceSize);
    // With no size above zero there is nothing to estimate from, so the result says Unknown.
    EXPECT_EQ(slideshow::slideshowEstimate({0, 0}, 0).from, conv::OutputEstimate::From::Unknown);
}
