// Conversions through the job queue over the real run and tools: a camera clip converted as one
// job, a long clip in segments whose percent never falls when the join starts, and Cancel while
// queued, while starting and while the segments are joined, each leaving no file behind.

#include "carryclips.h"
#include "enginerig.h"
#include "mediacheck.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

using namespace enginetest;
using qm::job::Phase;
using qm::job::State;

// One core is the default; tests that want segments ask for 2. The type carries its dot, as in
// ".mkv". Fields not set here, the range among them, keep the request's defaults, so a test that
// needs another value changes the returned copy before adding it.
qm::req::ConvertRequest convertOf(const QString &source, const QString &save, const QString &type,
                                  int cores = 1)
{
    qm::req::ConvertRequest r;
    r.source = source;
    r.saveFolder = save;
    r.outputType = type;
    r.cores = cores;
    return r;
}

// A long, small clip: segments from 55 s on in test mode, quick to encode.
QString longClipIn(const QString &folder)
{
    // The folder has to end with '/', because the name is simply appended.
    const QString clip = folder + QStringLiteral("long.mp4");
    qmtest::CameraClip spec;
    // This has to stay above the 55 s from which test mode cuts segments. A shorter clip would be
    // converted in one piece, and the waits for the Segment and Join phases would find nothing.
    spec.seconds = 57;
    spec.size = QStringLiteral("64x48");
    spec.keySeconds = 4;
    // ASSERT_TRUE needs a function returning void, so a helper that returns a path uses
    // EXPECT_TRUE: the failure is recorded and the test goes on.
    EXPECT_TRUE(qmtest::makeCameraClip(clip, spec));
    return clip;
}

TEST(ConvertOperation, ACameraClipConvertsAsOneJobWithEveryPictureInStep)
{
    const QString src = qmtest::newDir("eng-conv-src");
    const QString save = qmtest::newDir("eng-conv-save");
    const QString clip = src + QStringLiteral("camera.mp4");
    qmtest::CameraClip spec;
    spec.seconds = 4;
    spec.vfr = true;
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    EngineRig rig(qmtest::newDir("eng-conv-work"));

    const auto id = rig.queue.add(convertOf(clip, save, QStringLiteral(".mkv")));
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_EQ(j.state, State::Done) << j.result.reason.toStdString();
    // Repeated states are folded into one by statesOf, so this exact list means each state was
    // entered once and in this order, however many progress events came in between.
    EXPECT_EQ(rig.statesOf(id), (QList<State>{State::Pending, State::Running, State::Done}));
    // Only events of the Running state count in phasesOf. Waiting still heads the list because the
    // job's first running event comes before any phase has been reported.
    EXPECT_EQ(rig.phasesOf(id), (QList<Phase>{Phase::Waiting, Phase::Probe, Phase::Encode, Phase::Verify}));
    ASSERT_EQ(j.result.outputs.size(), 1);
    const qm::job::Output &out = j.result.outputs.first();
    EXPECT_EQ(out.path, save + QStringLiteral("camera-Convert.mkv"));
    EXPECT_EQ(j.output, out.path);
    // What was measured is what a viewer gets.
    EXPECT_EQ(out.measured.pictures, qmtest::countPictures(clip));
    EXPECT_EQ(out.measured.pictures, qmtest::countPictures(out.path));
    EXPECT_EQ(out.measured.frameSize, QStringLiteral("320x240"));
    // The clip's own lead of sound over picture, in seconds, is turned into milliseconds and must
    // survive the conversion to within 45 ms. Comparing with zero instead would fail a correct
    // output of a clip whose streams start apart.
    EXPECT_NEAR(out.measured.soundOffsetMs, (qmtest::audioStart(clip) - qmtest::videoStart(clip)) * 1000, 45);
    EXPECT_EQ(j.percent, 100);
    EXPECT_TRUE(rig.leftInWork().isEmpty()) << rig.leftInWork().join(' ').toStdString();
}

TEST(ConvertOperation, ASegmentedRunsPercentNeverFallsAndItsOutputHoldsEveryPicture)
{
    const QString src = qmtest::newDir("eng-seg-src");
    const QString save = qmtest::newDir("eng-seg-save");
    const QString clip = longClipIn(src);
    EngineRig rig(qmtest::newDir("eng-seg-work"));

    // Two cores on a clip over the limit are what make the run split; with the default of one core
    // the Segment phase would not be expected.
    const auto id = rig.queue.add(convertOf(clip, save, QStringLiteral(".mkv"), 2));
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_EQ(j.state, State::Done) << j.result.reason.toStdString();
    const QList<Phase> phases = rig.phasesOf(id);
    EXPECT_TRUE(phases.contains(Phase::Segment));
    EXPECT_TRUE(phases.contains(Phase::Join));
    // With both phases known to be present, indexOf compares their first appearances. Without the
    // two checks above, a missing Segment phase would give -1 and pass here.
    EXPECT_LT(phases.indexOf(Phase::Segment), phases.indexOf(Phase::Join));
    const QList<int> percents = rig.percentsOf(id);
    // Starting at 1 gives each percent a predecessor; equal neighbours are allowed, since an event
    // may change only the state or phase. The assertion stops at the first fall, so one mistake
    // isn't reported for each later event.
    for (int i = 1; i < percents.size(); ++i)
        ASSERT_GE(percents.at(i), percents.at(i - 1)) << "at event " << i;
    // The segments took their share of the bar before the join began.
    int atJoin = -1;
    // Only the first Join event is taken, as later ones include the join's own progress.
    for (const qm::job::Job &e : rig.events)
        if (e.id == id && e.progress.phase == Phase::Join && atJoin < 0)
            atJoin = e.percent;
    // If no Join event came, atJoin is still -1 and this fails too.
    EXPECT_GE(atJoin, 80);
    ASSERT_EQ(j.result.outputs.size(), 1);
    EXPECT_EQ(j.result.outputs.first().measured.pictures, qmtest::countPictures(clip));
    EXPECT_TRUE(rig.leftInWork().isEmpty()) << rig.leftInWork().join(' ').toStdString();
}

// One long clip serves all three moments of cancelling, while each case has its own save and work
// folders, so a file left by one case can't be blamed on another.
TEST(ConvertOperation, CancelWhileQueuedStartingOrJoiningLeavesNothingBehind)
{
    const QString src = qmtest::newDir("eng-cancel-src");
    const QString clip = longClipIn(src);
    struct Case {
        const char *name;
        std::function<bool(const qm::job::Job &)> when; // cancel at the first event that holds it
    };
    // The conditions are tested on live events, so each names a moment the run has to pass
    // through. The percent above 5 puts the second cancel inside the segments' work, not at their
    // very start.
    const Case cases[] = {
        {"starting", [](const qm::job::Job &j) { return j.state == State::Running; }},
        {"segments",
         [](const qm::job::Job &j) { return j.progress.phase == Phase::Segment && j.percent > 5; }},
        {"join", [](const qm::job::Job &j) { return j.progress.phase == Phase::Join; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString save = qmtest::newDir(QStringLiteral("eng-cancel-save-") + QString::fromLatin1(c.name));
        EngineRig rig(qmtest::newDir(QStringLiteral("eng-cancel-work-") + QString::fromLatin1(c.name)));
        qm::job::JobId first = 0;
        bool asked = false;
        // The hook is set before the job is added so that later events can't be missed. Until add
        // returns, first is 0, and an event sent from inside add isn't matched with the new job;
        // the next one that meets the condition is.
        rig.onChange = [&](const qm::job::Job &j) {
            if (j.id == first && !asked && c.when(j)) {
                // The flag is set before the call because cancelling can itself raise a change
                // event and enter this hook again.
                asked = true;
                rig.queue.cancel(first);
            }
        };
        first = rig.queue.add(convertOf(clip, save, QStringLiteral(".mkv"), 2));
        // This job has to be still waiting behind the first when it is canceled on the next line.
        // Its recorded states, Pending then Canceled, prove that it never ran.
        const auto waiting = rig.queue.add(convertOf(clip, save, QStringLiteral(".mp4")));
        rig.queue.cancel(waiting);
        // There is no wait here: the state must already be final when cancel returns.
        EXPECT_EQ(rig.job(waiting).state, State::Canceled) << "a waiting job ends at once";
        ASSERT_TRUE(rig.waitEnded(first));
        // A run that ended before its moment came would leave this false, so the case can't pass
        // without having canceled anything.
        EXPECT_TRUE(asked);
        EXPECT_EQ(rig.job(first).state, State::Canceled) << rig.job(first).result.reason.toStdString();
        EXPECT_EQ(rig.statesOf(waiting), (QList<State>{State::Pending, State::Canceled}));
        // The job's final state alone doesn't show that the queue is idle, so the save folder is
        // looked at only once nothing is busy.
        ASSERT_TRUE(qmtest::waitFor([&] { return !rig.queue.busy(); }, 30s));
        EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
        // The run's work folder goes with its operation.
        EXPECT_TRUE(qmtest::waitFor([&] { return rig.leftInWork().isEmpty(); }, 10s))
            << rig.leftInWork().join(' ').toStdString();
    }
}

} // namespace

namespace
{

TEST(ConvertOperation, AQueueDestroyedMidRunTakesItsUnfinishedOutputWithIt)
{
    const QString src = qmtest::newDir("eng-gone-src");
    const QString save = qmtest::newDir("eng-gone-save");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 8);
    const QString work = qmtest::newDir("eng-gone-work");
    // The rig is held by pointer so that the test can destroy it in the middle of a run and still
    // look at the folders afterwards.
    auto rig = std::make_unique<EngineRig>(work);
    const auto id = rig->queue.add(convertOf(clip, save, QStringLiteral(".mkv")));
    // The output's name is taken (created) when the encode starts.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig->job(id).progress.phase == Phase::Encode; }, 120s));
    // Without a file here the check after the reset would pass for an output that was never begun.
    ASSERT_FALSE(filesIn(save).isEmpty()) << "the output is being written";
    // Nothing waits after this call, so the queue's destruction has to stop the run and remove its
    // files before it returns.
    rig.reset();
    EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
    EXPECT_TRUE(filesIn(work).isEmpty()) << filesIn(work).join(' ').toStdString();
}

} // namespace

namespace
{

// The camera clip has 25 pictures a second. From 2 s to 100 s on a clip of 4 s leaves 2 s, which
// is 50 pictures and a note; a start at 10 s leaves nothing to convert, so it is refused.
TEST(ConvertOperation, ARangePastTheClipsEndRunsToItsEndOrIsRefused)
{
    const QString src = qmtest::newDir("eng-range-src");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 4);
    struct Case {
        const char *name;
        qm::req::TimeRange range;
        int pictures; // -1: refused
        const char *says;
    };
    const Case cases[] = {
        {"ends past the end",
         {2, 100},
         50,
         "past the end of the clip (00:00:04): the part runs to the clip's end"},
        {"starts past the end", {10, 20}, -1, "The start time 00:00:10 is past the end of the clip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString save = qmtest::newDir(QStringLiteral("eng-range-") + QString::fromLatin1(c.name));
        EngineRig rig(workBeside(save));
        qm::req::ConvertRequest r = convertOf(clip, save, QStringLiteral(".mkv"));
        r.range = c.range;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        const qm::job::Job &j = rig.job(id);
        if (c.pictures < 0) {
            EXPECT_EQ(j.state, State::Failed);
            EXPECT_TRUE(j.result.refused);
            EXPECT_TRUE(j.result.reason.contains(QLatin1String(c.says))) << j.result.reason.toStdString();
            EXPECT_TRUE(filesIn(save).isEmpty()) << filesIn(save).join(' ').toStdString();
            continue;
        }
        ASSERT_EQ(j.state, State::DoneWithNotes) << j.result.reason.toStdString();
        // value(0) gives an empty string when there are no notes, so the check fails instead of
        // reading past the list.
        EXPECT_TRUE(j.result.notes.value(0).contains(QLatin1String(c.says)))
            << j.result.notes.join('|').toStdString();
        ASSERT_EQ(j.result.outputs.size(), 1);
        EXPECT_EQ(j.result.outputs.first().measured.pictures, c.pictures);
    }
}

} // namespace

namespace
{

TEST(ConvertOperation, WhatTheOutputCannotHoldOfTheClipIsANoteOfItsResult)
{
    const QString src = qmtest::newDir("eng-film-src");
    const QString save = qmtest::newDir("eng-film-save");
    const QString film = src + QStringLiteral("film.mkv");
    qmtest::FilmClip spec;
    spec.seconds = 5;
    ASSERT_TRUE(qmtest::makeFilmClip(film, spec));
    EngineRig rig(workBeside(save));
    const auto id = rig.queue.add(convertOf(film, save, QStringLiteral(".avi")));
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_EQ(j.state, State::DoneWithNotes) << j.result.reason.toStdString();
    bool said = false;
    // The note may stand anywhere in the list, and only its fixed beginning is compared, as the
    // rest depends on the clip.
    for (const QString &note : j.result.notes)
        said = said || note.startsWith(QLatin1String("subtitles not kept: "));
    EXPECT_TRUE(said) << j.result.notes.join('|').toStdString();
    ASSERT_EQ(j.result.outputs.size(), 1);
    // Losing the subtitles must not cost pictures: the count is still that of the source.
    EXPECT_EQ(j.result.outputs.first().measured.pictures, qmtest::countPictures(film));
}

} // namespace

namespace
{

TEST(ConvertOperation, TwoConversionsAtOnceOfOneClipIntoOneFolderEachMakeTheirOwnFile)
{
    const QString src = qmtest::newDir("eng-two-src");
    const QString save = qmtest::newDir("eng-two-save");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 4);
    EngineRig rig(workBeside(save));
    // The limit is raised before the jobs are added, so the second needn't wait for the first to
    // end.
    rig.queue.setMaxRunning(2);
    const auto a = rig.queue.add(convertOf(clip, save, QStringLiteral(".mkv")));
    const auto b = rig.queue.add(convertOf(clip, save, QStringLiteral(".mkv")));
    bool together = false;
    // An overlap is seen only when an event arrives during it, so the flag, once true, stays true
    // for later events with one job running.
    rig.onChange = [&](const qm::job::Job &) { together = together || rig.queue.runningCount() == 2; };
    ASSERT_TRUE(rig.waitEnded(a));
    ASSERT_TRUE(rig.waitEnded(b));
    EXPECT_TRUE(together) << "both ran at once";
    for (const auto id : {a, b}) {
        const qm::job::Job &j = rig.job(id);
        ASSERT_EQ(j.state, State::Done) << j.result.reason.toStdString();
        ASSERT_EQ(j.result.outputs.size(), 1);
        EXPECT_EQ(j.result.outputs.first().measured.pictures, qmtest::countPictures(clip));
    }
    // Which job gets which name isn't fixed, so the test asks only that the names differ and that
    // two files exist.
    EXPECT_NE(rig.job(a).output, rig.job(b).output);
    EXPECT_EQ(filesIn(save).size(), 2) << filesIn(save).join(' ').toStdString();
}

} // namespace
