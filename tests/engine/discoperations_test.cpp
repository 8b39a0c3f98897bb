// The slideshow and the disc rip through the job queue: pictures become one frame each, a disc
// folder's title is ripped with either engine into a video holding the title's pictures, and a
// rip never replaces a file that is there.

#include "enginerig.h"
#include "mediacheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

using namespace enginetest;
using qm::job::State;

TEST(DiscOperations, ASlideshowHoldsOneFramePerPicture)
{
    const QString pictures = qmtest::newDir("eng-show-pictures");
    const QString save = qmtest::newDir("eng-show-save");
    // Starting at -1 means the check below passes only if the tool's exit code of 0 was really
    // stored.
    int rc = -1;
    // One generated picture a second, stopped after four, gives pic01.jpg to pic04.jpg. The count
    // of 4 and the size 160x120 are what the slideshow's output is held to further down.
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=160x120:rate=1", "-frames:v", "4", pictures + "pic%02d.jpg"},
                    &rc);
    ASSERT_EQ(rc, 0);
    EngineRig rig(qmtest::newDir("eng-show-work"));
    qm::req::SlideshowRequest r;
    r.pictureFolder = pictures;
    r.saveFolder = save;
    // The rate is text, not a number. At one picture a second, four pictures should give four
    // frames, with none repeated to fill time.
    r.frameRate = QStringLiteral("1");
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
    ASSERT_EQ(j.result.outputs.size(), 1);
    EXPECT_EQ(j.result.outputs.first().measured.pictures, 4);
    EXPECT_EQ(j.result.outputs.first().measured.frameSize, QStringLiteral("160x120"));
    // The work folder may be cleared a little after the job's final state, so this polls for up to
    // 10 s instead of looking once.
    EXPECT_TRUE(qmtest::waitFor([&] { return rig.leftInWork().isEmpty(); }, 10s));
}

// One disc folder is made for both engines, while each has its own save folder. The second engine
// thus can't run into the name already taken by the first.
TEST(DiscOperations, ATitleIsRippedWithEitherEngineAndNothingIsReplaced)
{
    const QString dvd = qmtest::newDir("eng-rip-dvd");
    ASSERT_TRUE(qmtest::makeDvd(dvd, {4}, QStringLiteral("352x288"), QStringLiteral("400k")));
    struct Case {
        const char *name;
        qm::req::RipRequest::Engine engine;
    };
    for (const Case &c : {Case{"makemkv", qm::req::RipRequest::Engine::Makemkv},
                          Case{"mencoder", qm::req::RipRequest::Engine::Mencoder}}) {
        SCOPED_TRACE(c.name);
        const QString save = qmtest::newDir(QStringLiteral("eng-rip-save-") + QString::fromLatin1(c.name));
        EngineRig rig(workBeside(save));
        qm::req::RipRequest r;
        r.disc = dvd;
        r.engine = c.engine;
        r.saveFolder = save;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        const qm::job::Job &j = rig.job(id);
        ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
        ASSERT_EQ(j.result.outputs.size(), 1);
        const qm::job::Output &out = j.result.outputs.first();
        // A PAL title of 4 s: 100 pictures.
        EXPECT_NEAR(out.measured.pictures, 100, 2) << out.path.toStdString();
        // The expected length above allows for two pictures more or fewer, but the reported count
        // has to match the file exactly.
        EXPECT_EQ(out.measured.pictures, qmtest::countPictures(out.path));
        if (c.engine == qm::req::RipRequest::Engine::Makemkv) {
            // The same title again finds its name taken: refused, the first rip untouched.
            const qint64 size = QFileInfo(out.path).size();
            // The request is added unchanged, so it leads to the same name in the same folder,
            // which now holds a file.
            const auto again = rig.queue.add(r);
            ASSERT_TRUE(rig.waitEnded(again));
            EXPECT_EQ(rig.job(again).state, State::Failed);
            EXPECT_TRUE(rig.job(again).result.refused);
            EXPECT_TRUE(rig.job(again).result.reason.contains(QLatin1String("already exists")))
                << rig.job(again).result.reason.toStdString();
            EXPECT_EQ(QFileInfo(out.path).size(), size);
        }
    }
}

// The reasons must come from the request itself: the only disc content here is an empty image
// file. The MEncoder case names the save folder as its disc, which holds no title, yet the answer
// must be about the title number.
TEST(DiscOperations, ARipThatCannotBeMadeIsRefusedBeforeAnythingRuns)
{
    const QString save = qmtest::newDir("eng-rip-refused");
    const QString iso = save + QStringLiteral("disc.iso");
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(iso).open(QIODevice::WriteOnly);
    struct Case {
        const char *name;
        QString disc;
        int title;
        qm::req::RipRequest::Engine engine;
        const char *reasonHolds;
    };
    const Case cases[] = {
        {"an image file", iso, 1, qm::req::RipRequest::Engine::Makemkv, "from its folder"},
        {"title 2 with MEncoder", save, 2, qm::req::RipRequest::Engine::Mencoder, "title 1 only"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(qmtest::newDir(QStringLiteral("eng-rip-refused-work")));
        qm::req::RipRequest r;
        r.disc = c.disc;
        r.title = c.title;
        r.engine = c.engine;
        r.saveFolder = save;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        EXPECT_EQ(rig.job(id).state, State::Failed);
        // The flag and the reason are checked together, so a rip that started and then failed on
        // the missing content doesn't count as a refusal.
        EXPECT_TRUE(rig.job(id).result.refused);
        EXPECT_TRUE(rig.job(id).result.reason.contains(QLatin1String(c.reasonHolds)))
            << rig.job(id).result.reason.toStdString();
    }
}

} // namespace
