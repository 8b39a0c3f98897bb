// Cancel while each operation's tool runs: the job ends Canceled and its save folder holds nothing,
// neither a part, a half-joined file, a half-written sound or video, nor an empty claimed name.

#include "enginerig.h"
#include "soundclips.h"

#include <gtest/gtest.h>

namespace
{

using namespace enginetest;
using qm::job::Phase;
using qm::job::State;

// Each case runs in its own queue and save folder, and the cancel is sent from inside the job's
// own change report, so it falls in the wanted phase without timed sleeps. The clips, sounds,
// pictures and DVD are made once up front and shared by the cases.
TEST(CancelOperations, EachOperationCanceledWhileItsToolRunsLeavesNothing)
{
    const QString src = qmtest::newDir("eng-stop-src");
    const QString a = cameraClip(src + QStringLiteral("a.mp4"), 6);
    const QString b = cameraClip(src + QStringLiteral("b.mp4"), 6);
    QStringList mp3s;
    for (const char *name : {"one.mp3", "two.mp3"}) {
        qmtest::BeepSound beep;
        beep.seconds = 20;
        mp3s << src + QString::fromLatin1(name);
        ASSERT_TRUE(qmtest::makeBeepSound(mp3s.last(), beep));
    }
    const QString pictures = qmtest::newDir("eng-stop-pictures");
    // Starts at a failing value, so the check below passes only if the run stored a zero exit
    // code.
    int rc = -1;
    // The test source has no end of its own; the frame limit stops it after 30 stills, pic01.jpg
    // to pic30.jpg.
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=640x480:rate=1", "-frames:v", "30", pictures + "pic%02d.jpg"},
                    &rc);
    ASSERT_EQ(rc, 0);
    const QString dvd = qmtest::newDir("eng-stop-dvd");
    ASSERT_TRUE(qmtest::makeDvd(dvd, {8}, QStringLiteral("352x288"), QStringLiteral("400k")));

    struct Case {
        const char *name;
        // A function rather than a finished request, because the save folder is created only when
        // the case's turn comes.
        std::function<qm::req::Request(const QString &save)> request;
        Phase at; // canceled at the first report of this phase
    };
    // The lambdas hold the source paths by reference, so those variables must outlive the loop
    // below.
    const Case cases[] = {
        {"split",
         [&](const QString &save) {
             return qm::req::SplitRequest{a, save, 3, false};
         },
         Phase::Copy},
        {"join",
         [&](const QString &save) {
             return qm::req::JoinRequest{{a, b}, {}, save, false};
         },
         Phase::Copy},
        {"sound",
         [&](const QString &save) {
             qm::req::SoundRequest r;
             r.source = a;
             r.saveFolder = save;
             return qm::req::Request(r);
         },
         Phase::Encode},
        {"mp3join",
         [&](const QString &save) {
             return qm::req::Mp3JoinRequest{mp3s, {}, save};
         },
         Phase::Copy},
        {"slideshow",
         [&](const QString &save) {
             qm::req::SlideshowRequest r;
             r.pictureFolder = pictures;
             r.saveFolder = save;
             return qm::req::Request(r);
         },
         Phase::Probe},
        {"rip",
         [&](const QString &save) {
             return qm::req::RipRequest{dvd, 1, qm::req::RipRequest::Engine::Mencoder, save};
         },
         Phase::Encode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString save = qmtest::newDir(QStringLiteral("eng-stop-") + QString::fromLatin1(c.name));
        EngineRig rig(workBeside(save));
        qm::job::JobId id = 0;
        // Set before the cancel call, so a change reported from within that call cannot cancel a
        // second time.
        bool asked = false;
        rig.onChange = [&](const qm::job::Job &j) {
            // The slideshow's start is the end of its checks (its renumbering runs then).
            const bool there = j.progress.phase == c.at && (c.at != Phase::Probe || j.progress.fraction >= 1);
            // An Encode or Copy case cancels at its phase's first report, even at fraction 0,
            // while the slideshow lets a Probe report at 0.5 pass and acts at 1. Reports that come
            // before add() has returned are compared with id 0.
            if (j.id == id && !asked && j.state == State::Running && there) {
                asked = true;
                rig.queue.cancel(id);
            }
        };
        id = rig.queue.add(c.request(save));
        ASSERT_TRUE(rig.waitEnded(id));
        // Tells a cancel sent in the chosen phase from a job that ended without reaching it.
        EXPECT_TRUE(asked);
        EXPECT_EQ(rig.job(id).state, State::Canceled) << rig.job(id).result.reason.toStdString();
        EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
        // The save folder must be empty as soon as the job has ended, but the work folder gets up
        // to 10 s to be cleared.
        EXPECT_TRUE(qmtest::waitFor([&] { return rig.leftInWork().isEmpty(); }, 10s))
            << rig.leftInWork().join(' ').toStdString();
    }
}

} // namespace
