// The job queue with stand-in operations: the order jobs run in, how many at once, cancel while
// waiting and while running, a failure in the middle of a phase, and a percent that never falls
// when an operation moves from its segments to its join.

#include "engine/jobqueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

using namespace qm;

// An operation driven by the test: it reports what the test tells it to.
class ScriptedOperation : public Operation {
public:
    // The list holds plain pointers and owns nothing: an operation enters it when built and leaves
    // it when destroyed, so live.size() tells how many operations exist at this moment, started or
    // not.
    explicit ScriptedOperation(QList<ScriptedOperation *> &live) : m_live(live) { m_live << this; }
    ~ScriptedOperation() override { m_live.removeAll(this); }
    void start() override { started = true; }
    void cancel() override
    {
        canceled = true;
        // The end is posted through the event loop, so cancel() returns before finished is
        // emitted. With this as the timer's context, an operation deleted first takes the pending
        // call with it.
        QTimer::singleShot(0, this, [this] { emit finished({}, true); });
    }
    void report(job::Phase phase, double fraction) { emit progressed(job::progressAt(phase, fraction)); }
    // Passes false for canceled, so the outcome rests on the result: an empty one ends the job
    // Done, one with notes DoneWithNotes and one with a reason Failed, as the tests below expect.
    void end(job::Result r = {}) { emit finished(r, false); }
    bool started = false;
    bool canceled = false;

private:
    QList<ScriptedOperation *> &m_live;
};

req::Request convertOf(const QString &source)
{
    req::ConvertRequest r;
    r.source = source;
    return r;
}

struct QueueFixture : ::testing::Test {
    // Declared before the queue and so destroyed after it: an operation that goes down with the
    // queue can still take itself out of this list.
    QList<ScriptedOperation *> live;
    QList<job::Job> events;
    JobQueue queue{[this](const job::Job &) { return std::make_unique<ScriptedOperation>(live); }};

    void SetUp() override
    {
        // Stores a copy of the job at every change, which makes events a history rather than a
        // view of the present. The connection is made before any job is added, so the Pending
        // state is caught too.
        QObject::connect(&queue, &JobQueue::jobChanged, &queue, [this](const job::Job &j) { events << j; });
    }
    // Turns the event loop until pred holds (a generous limit; nothing here is timed).
    static bool waitFor(const std::function<bool()> &pred)
    {
        QElapsedTimer t;
        t.start();
        // The 20 ms bounds one turn of the loop. The condition is asked once more after the loop,
        // so one that comes true in the last turn still counts.
        while (!pred() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    // Folds repeated states into one, since progress reports also arrive as changes: Pending,
    // Running, Running, Done gives Pending, Running, Done. Only neighbours are folded, so a job
    // that fell back to an earlier state would show it.
    QList<job::State> statesOf(job::JobId id) const
    {
        QList<job::State> s;
        for (const job::Job &j : events)
            if (j.id == id && (s.isEmpty() || s.last() != j.state))
                s << j.state;
        return s;
    }
};

TEST_F(QueueFixture, JobsRunInOrderAsManyAtOnceAsAllowed)
{
    queue.setMaxRunning(2);
    const auto a = queue.add(convertOf("/v/a.mov"));
    const auto b = queue.add(convertOf("/v/b.mov"));
    const auto c = queue.add(convertOf("/v/c.mov"));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    ASSERT_TRUE(waitFor([&] { return live.size() == 2; }));
    EXPECT_EQ(queue.find(c)->state, job::State::Pending);
    EXPECT_EQ(queue.find(a)->subject, "/v/a.mov");
    // Ending one of the two running jobs frees a place, and only then may the third leave Pending.
    live.first()->end();
    ASSERT_TRUE(waitFor([&] { return queue.find(c)->state == job::State::Running; }));
    // Walks a copy, because an ended operation may be destroyed and would then remove itself from
    // live in the middle of the loop.
    for (ScriptedOperation *op : QList<ScriptedOperation *>(live))
        op->end();
    ASSERT_TRUE(waitFor([&] { return !queue.busy(); }));
    for (job::JobId id : {a, b, c})
        EXPECT_EQ(statesOf(id), (QList<job::State>{job::State::Pending, job::State::Running, job::State::Done}));
}

TEST_F(QueueFixture, CancelWhilePendingEndsThatJobAloneAndCancelAllClearsTheRest)
{
    bool busy = false;
    QObject::connect(&queue, &JobQueue::busyChanged, &queue, [&](bool b) { busy = b; });
    const auto a = queue.add(convertOf("/v/a.mov"));
    const auto b = queue.add(convertOf("/v/b.mov"));
    const auto c = queue.add(convertOf("/v/c.mov"));
    EXPECT_TRUE(busy);
    // The event loop has not turned since the jobs were added, so b is still waiting here and its
    // state must change within the call itself.
    queue.cancel(b);
    EXPECT_EQ(queue.find(b)->state, job::State::Canceled);
    ASSERT_TRUE(waitFor([&] { return live.size() == 1; }));
    // The two remaining jobs end differently: c is waiting and is Canceled on return, while a has
    // an operation whose finished signal is still posted, so its state is checked only after the
    // queue is idle.
    queue.cancelAll();
    EXPECT_EQ(queue.find(c)->state, job::State::Canceled) << "a waiting job ends at once";
    ASSERT_TRUE(waitFor([&] { return !queue.busy(); }));
    EXPECT_EQ(queue.find(a)->state, job::State::Canceled);
    EXPECT_FALSE(busy);
    EXPECT_EQ(statesOf(b), (QList<job::State>{job::State::Pending, job::State::Canceled})) << "it never ran";
}

TEST_F(QueueFixture, AFailureMidPhaseKeepsItsReasonAndTheNextJobStillRuns)
{
    const auto a = queue.add(convertOf("/v/a.mov"));
    const auto b = queue.add(convertOf("/v/b.mov"));
    ASSERT_TRUE(waitFor([&] { return live.size() == 1; }));
    live.first()->report(job::Phase::Encode, 0.4);
    // A reason together with canceled = false is what makes this end a failure. The percent must
    // then stay below 100, while b, which ends with notes only, reaches it.
    job::Result r;
    r.reason = QStringLiteral("the disk is full");
    live.first()->end(r);
    ASSERT_TRUE(waitFor([&] { return queue.find(b)->state == job::State::Running; }));
    const job::Job *ja = queue.find(a);
    EXPECT_EQ(ja->state, job::State::Failed);
    EXPECT_EQ(ja->result.reason, "the disk is full");
    EXPECT_LT(ja->percent, 100);
    job::Result notes;
    notes.notes << QStringLiteral("subtitles not kept: .avi holds none");
    live.last()->end(notes); // the first one's operation may not be deleted yet
    ASSERT_TRUE(waitFor([&] { return !queue.busy(); }));
    EXPECT_EQ(queue.find(b)->state, job::State::DoneWithNotes);
    EXPECT_EQ(queue.find(b)->percent, 100);
}

TEST_F(QueueFixture, PercentNeverFallsWhenTheSegmentsGiveWayToTheJoin)
{
    const auto a = queue.add(convertOf("/v/a.mov"));
    ASSERT_TRUE(waitFor([&] { return live.size() == 1; }));
    // The segmented plan has no Encode share: a stray report leaves the bar where it is.
    ScriptedOperation *op = live.first();
    op->report(job::Phase::Segment, 0.5);
    op->report(job::Phase::Segment, 1.0);
    op->report(job::Phase::Join, 0.0);
    op->report(job::Phase::Join, 0.5);
    op->report(job::Phase::Segment, 0.2); // a late line of a segment
    op->report(job::Phase::Verify, 0.0);
    op->end();
    ASSERT_TRUE(waitFor([&] { return !queue.busy(); }));
    // Starts below zero so that a first percent of 0 passes. If no event of this job had come, it
    // would still be -1 and the last check would fail.
    int last = -1;
    for (const job::Job &j : events) {
        if (j.id != a)
            continue;
        EXPECT_GE(j.percent, last) << job::phaseName(j.progress.phase).toStdString();
        last = j.percent;
    }
    EXPECT_EQ(last, 100);
}

TEST(JobQueue, ARefusedRequestEndsFailedBeforeAnythingRuns)
{
    int made = 0;
    JobQueue queue([&made](const job::Job &) -> std::unique_ptr<Operation> {
        ++made;
        // A null operation means the factory cannot serve the request. The queue then ends that
        // job with a reason of its own, checked at the end of this test.
        return nullptr;
    });
    // A returned text refuses the job and becomes its reason; nullopt lets it through. For the cut
    // request get_if gives null, so only conversions are held to the limit of 6 cores.
    queue.setCheck([](const req::Request &r) -> std::optional<QString> {
        const auto *c = std::get_if<req::ConvertRequest>(&r);
        if (c && c->cores > 6)
            return QStringLiteral("999 cores asked for");
        return std::nullopt;
    });
    req::ConvertRequest bad;
    bad.cores = 999;
    const auto a = queue.add(bad);
    const auto b = queue.add(req::CutRequest{});
    QElapsedTimer t;
    t.start();
    while (queue.busy() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(queue.find(a)->state, job::State::Failed);
    EXPECT_TRUE(queue.find(a)->result.refused);
    EXPECT_EQ(queue.find(a)->result.reason, "999 cores asked for");
    EXPECT_EQ(made, 1) << "the refused job never reached the factory";
    EXPECT_EQ(queue.find(b)->result.reason, "cut is not available here");
}

TEST(PercentGauge, PhasesShareTheBarAndOnlyTheEndReachesAHundred)
{
    job::PercentGauge g(job::segmentedPlan());
    // The fraction covers the whole phase and is not scaled by the segment numbers: 0.5 of a share
    // of 90 gives 45, although this is segment 1 of 2.
    EXPECT_EQ(g.feed(job::progressAt(job::Phase::Segment, 0.5, 1, 2)), 45);
    EXPECT_EQ(g.feed(job::progressAt(job::Phase::Segment, 1.0, 2, 2)), 90);
    EXPECT_EQ(g.feed(job::progressAt(job::Phase::Join, 0.0, 0, 0)), 90);
    // The join adds 7 to the 90 of the segments, and the verify phase 2 more, which makes 99. The
    // last point comes from finish() alone, so a full bar means an ended job.
    EXPECT_EQ(g.feed(job::progressAt(job::Phase::Join, 1.0, 0, 0)), 97);
    EXPECT_EQ(g.feed(job::progressAt(job::Phase::Verify, 1.0, 0, 0)), 99);
    EXPECT_EQ(g.finish(), 100);
}

} // namespace
