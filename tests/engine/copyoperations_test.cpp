// The stream-copy operations through the job queue on camera clips (H.264 with B-frames, a key
// frame every 2 s): a cut at a key frame and frame-exact, a split whose parts hold every picture
// once, and a join, with its refusals before anything runs.

#include "enginerig.h"
#include "mediacheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

using namespace enginetest;
using qm::job::Phase;
using qm::job::State;

// A copied stream can start only at a key frame. The plain cut of 3 s to 5 s therefore begins at 2
// s and holds 3 s, 75 pictures at 25 a second; the exact cut holds 2 s, 50 pictures, with one
// either way allowed.
TEST(CopyOperations, ACutKeepsEveryPictureOfItsRangeAtAKeyFrameOrExactly)
{
    const QString src = qmtest::newDir("eng-cut-src");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 6);
    struct Case {
        bool exact;
        int minPictures, maxPictures; // from 3 s to 5 s: 50 pictures; the key frame before 3 s is at 2 s
    };
    for (const Case &c : {Case{false, 75, 75}, Case{true, 49, 51}}) {
        SCOPED_TRACE(c.exact ? "exact" : "key frame");
        const QString save = qmtest::newDir(c.exact ? "eng-cut-exact" : "eng-cut-key");
        EngineRig rig(qmtest::newDir(c.exact ? "eng-cut-exact-work" : "eng-cut-key-work"));
        qm::req::CutRequest r;
        r.source = clip;
        r.saveFolder = save;
        r.range = {3, 5};
        r.exact = c.exact;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        const qm::job::Job &j = rig.job(id);
        // A result with notes counts as done here, unlike in tests that compare with State::Done,
        // so a remark about the cut doesn't fail the test.
        ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
        // The Copy phase is expected of the exact cut as well, not just of the one at a key frame.
        EXPECT_TRUE(rig.phasesOf(id).contains(Phase::Copy));
        ASSERT_EQ(j.result.outputs.size(), 1);
        const qm::job::Output &out = j.result.outputs.first();
        EXPECT_EQ(out.path, save + QStringLiteral("camera-Partial.mp4"));
        EXPECT_GE(out.measured.pictures, c.minPictures);
        EXPECT_LE(out.measured.pictures, c.maxPictures);
        // The reported count is compared with a fresh count of the file, so the range above is
        // checked against what was really written.
        EXPECT_EQ(out.measured.pictures, qmtest::countPictures(out.path));
        // The offset may have either sign, so its size is compared: sound more than 50 ms early is
        // as wrong as sound 50 ms late.
        EXPECT_LT(std::abs(out.measured.soundOffsetMs), 50);
    }
}

// The sum of the parts is what matters. The 6 s clip has 150 pictures; a part that began again at
// an earlier key frame would push the sum above that, and a gap between parts would leave it
// below.
TEST(CopyOperations, ASplitsPartsHoldEveryPictureOnce)
{
    const QString src = qmtest::newDir("eng-split-src");
    const QString save = qmtest::newDir("eng-split-save");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 6);
    EngineRig rig(qmtest::newDir("eng-split-work"));
    qm::req::SplitRequest r;
    r.source = clip;
    r.saveFolder = save;
    r.parts = 3;
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
    ASSERT_EQ(j.result.outputs.size(), 3);
    int pictures = 0;
    for (const qm::job::Output &out : j.result.outputs) {
        EXPECT_TRUE(QFileInfo::exists(out.path)) << out.path.toStdString();
        // An empty part could hide behind a correct sum, so each part must hold something.
        EXPECT_GT(out.measured.pictures, 0);
        pictures += out.measured.pictures;
    }
    EXPECT_EQ(pictures, qmtest::countPictures(clip));
    // The percent covers the whole job, so it must not drop back when the next part begins.
    const QList<int> percents = rig.percentsOf(id);
    for (int i = 1; i < percents.size(); ++i)
        ASSERT_GE(percents.at(i), percents.at(i - 1));
}

// Here the request gives the full output path and no save folder, and the result must use that
// path unchanged. Clips of 2 s and 3 s should give 50 + 75 = 125 pictures; the expected sum is
// counted from the files themselves.
TEST(CopyOperations, AJoinHoldsBothClipsPicturesUnderTheNameAskedFor)
{
    const QString src = qmtest::newDir("eng-join-src");
    const QString save = qmtest::newDir("eng-join-save");
    const QString a = cameraClip(src + QStringLiteral("a.mp4"), 2);
    const QString b = cameraClip(src + QStringLiteral("b.mp4"), 3);
    EngineRig rig(qmtest::newDir("eng-join-work"));
    qm::req::JoinRequest r;
    r.clips = {a, b};
    r.output = save + QStringLiteral("both.mp4");
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
    ASSERT_EQ(j.result.outputs.size(), 1);
    EXPECT_EQ(j.result.outputs.first().path, r.output);
    EXPECT_EQ(j.result.outputs.first().measured.pictures,
              qmtest::countPictures(a) + qmtest::countPictures(b));
    // filesIn also lists hidden files and folders, so a list of exactly one name rules out
    // temporary leftovers.
    EXPECT_EQ(filesIn(save), QStringList{QStringLiteral("both.mp4")}) << "nothing else is left";
}

// Each case differs from the first clip in one way: the other container type or the smaller frame.
// The same pair of sizes is run twice, so that force alone accounts for the different outcome.
TEST(CopyOperations, AJoinOfClipsThatDifferIsRefusedUnlessForced)
{
    const QString src = qmtest::newDir("eng-joinbad-src");
    const QString a = cameraClip(src + QStringLiteral("a.mp4"), 2);
    const QString small = cameraClip(src + QStringLiteral("small.mp4"), 2, QStringLiteral("160x120"));
    const QString other = cameraClip(src + QStringLiteral("other.mkv"), 2);
    struct Case {
        const char *name;
        QStringList clips;
        bool force;
        const char *reasonHolds; // empty: the join is made
    };
    const Case cases[] = {
        {"types differ", {a, other}, false, "one type"},
        {"sizes differ", {a, small}, false, "the clips differ"},
        {"sizes differ, forced", {a, small}, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString save = qmtest::newDir(QStringLiteral("eng-joinbad-") + QString::fromLatin1(c.name));
        EngineRig rig(workBeside(save));
        qm::req::JoinRequest r;
        r.clips = c.clips;
        // With a save folder and no output path, the name is left to the operation, so the test
        // doesn't check it.
        r.saveFolder = save;
        r.force = c.force;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        const qm::job::Job &j = rig.job(id);
        if (*c.reasonHolds) {
            EXPECT_EQ(j.state, State::Failed);
            // A failed state alone could also mean a tool broke down during the join; the refused
            // flag tells the two apart.
            EXPECT_TRUE(j.result.refused);
            EXPECT_TRUE(j.result.reason.contains(QLatin1String(c.reasonHolds)))
                << j.result.reason.toStdString();
            EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
        } else {
            EXPECT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
        }
    }
}

} // namespace
