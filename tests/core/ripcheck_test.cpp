// A rip's rules: its pictures cover the title's length, at the rate its video states.
#include "core/ripcheck.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// Makes n pictures `step` seconds apart with a key frame every 12. They start at 0.5 s, so a rip
// must be measured by its span and not by its last time: 166 pictures at 0.04 s hold 6.64 s,
// reported as 6.6.
cut::ClipFrames ripFrames(int n, double step, double frameDuration)
{
    cut::ClipFrames f;
    f.read = true;
    f.frameDuration = frameDuration;
    for (int i = 0; i < n; ++i)
        f.packets << cut::VideoPacket{0.5 + i * step, i % 12 == 0};
    return f;
}

} // namespace

TEST(RipCheck, ThePicturesCoverTheTitle)
{
    struct Case {
        const char *what;
        double seconds;
        cut::ClipFrames rip;
        QString failure;
    };
    // Both rules have a case: 275 pictures make 11 s of 12 and pass, while 150 pictures 0.08 s
    // apart span the full 12 s but fail, because 12 / 0.04 asks for 300.
    const Case cases[] = {
        {"a whole 12 s title", 12, ripFrames(300, 0.04, 0.04), {}},
        {"a second short of 12 s", 12, ripFrames(275, 0.04, 0.04), {}},
        {"cut short", 12, ripFrames(166, 0.04, 0.04),
         QStringLiteral("the rip holds 6.6 s of the title's 12.0 s")},
        {"an hour less a minute", 3600, ripFrames(88'500, 0.04, 0.04), {}},
        {"length not known", 0, ripFrames(166, 0.04, 0.04), {}},
        {"a picture of every other", 12, ripFrames(150, 0.08, 0.04),
         QStringLiteral("the rip holds 150 of the 300 pictures its 12.0 s need")},
        {"nothing read", 12, cut::ClipFrames{}, QStringLiteral("the rip holds no pictures that can be read")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(disc::judgeRip(c.seconds, c.rip), c.failure);
    }
}
