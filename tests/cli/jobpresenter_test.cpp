// The command line's presentation of the queue's jobs, with stand-in operations: every JSON event
// says the job's state and phase, the percent never falls from the segments into the join, and the
// last event of every job is its result (done with its outputs and notes, failed, canceled).
#include "cli/cliprogress.h"
#include "cli/jobpresenter.h"
#include "engine/jobqueue.h"
#include "platform/eventwait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

using namespace qm;

// An operation that plays the reports it was given, one per turn of the event loop, then ends.
class PresenterStandIn : public Operation
{
public:
    struct Step {
        job::Progress progress;
        QString output; // named before this report, when set
        std::optional<hosts::HostEvent> host = std::nullopt; // said after this report, when set
    };
    PresenterStandIn(QList<Step> steps, job::Result result) : m_steps(std::move(steps)), m_result(std::move(result))
    {
    }
    void start() override { QTimer::singleShot(0, this, [this] { next(); }); }
    void cancel() override
    {
        m_canceled = true;
    }

private:
    void next()
    {
        if (m_canceled) {
            emit finished({}, true);
            return;
        }
        if (m_at == m_steps.size()) {
            emit finished(m_result, false);
            return;
        }
        const Step &s = m_steps.at(m_at++);
        if (!s.output.isEmpty())
            emit outputNamed(s.output);
        emit progressed(s.progress);
        if (s.host)
            emit hostEvent(*s.host);
        QTimer::singleShot(0, this, [this] { next(); });
    }

    QList<Step> m_steps;
    job::Result m_result;
    qsizetype m_at = 0;
    bool m_canceled = false;
};

req::Request convertOf(const QString &source)
{
    req::ConvertRequest r;
    r.source = source;
    r.saveFolder = QStringLiteral("/o/");
    return r;
}

struct Presented {
    QList<QJsonObject> events;
    QStringList said;
    int failed = 0, canceled = 0;

    QList<QJsonObject> of(int job) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &e : events)
            if (e.value("job").toInt() == job)
                out << e;
        return out;
    }
};

// Runs the requests through a queue whose operations play plans (one per job, in order), until every
// job ended; cancelSecond cancels job 2 as soon as it was added (it waits behind job 1).
Presented present(const QList<req::Request> &requests, QList<std::pair<QList<PresenterStandIn::Step>, job::Result>> plans,
                  JobQueue::Check check = {}, bool cancelSecond = false)
{
    QByteArray out;
    cli::ProgressPrinter printer(cli::ProgressPrinter::Mode::Json, [&out](const QByteArray &b) { out += b; });
    Presented p;
    cli::JobPresenter presenter(printer, [&p](const QString &line) { p.said << line; });
    JobQueue queue([&plans](const job::Job &j) -> std::unique_ptr<Operation> {
        const auto plan = plans.value(j.id - 1);
        return std::make_unique<PresenterStandIn>(plan.first, plan.second);
    });
    queue.setCheck(std::move(check));
    presenter.watch(queue);
    QList<job::JobId> ids;
    for (const req::Request &r : requests)
        ids << queue.add(r);
    if (cancelSecond && ids.size() > 1)
        queue.cancel(ids.at(1));
    EXPECT_TRUE(runEventsUntil([&] { return !queue.busy(); }, 30000));
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            p.events << QJsonDocument::fromJson(line).object();
    p.failed = presenter.failedCount();
    p.canceled = presenter.canceledCount();
    return p;
}

std::string dump(const Presented &p)
{
    QByteArray all;
    for (const QJsonObject &e : p.events)
        all += QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n';
    return all.toStdString();
}

} // namespace

TEST(JobPresenter, ASegmentedConvertSaysItsStatesAndPhasesWithAPercentThatNeverFalls)
{
    using P = job::Phase;
    // Two segments side by side, then the join (whose own fraction starts again at 0), then the check.
    hosts::HostEvent lost;
    lost.host = QStringLiteral("me@desk:22");
    lost.problem = hosts::HostProblem::Unreachable;
    lost.segmentsRedoneHere = 1;
    const QList<PresenterStandIn::Step> steps = {
        {job::progressAt(P::Probe, 1), {}},
        {job::progressAt(P::Segment, 0.2, 1, 2), QStringLiteral("/o/a-Convert.mp4"), lost},
        {job::progressAt(P::Segment, 0.7, 2, 2), {}},
        {job::progressAt(P::Segment, 1.0, 2, 2), {}},
        {job::progressAt(P::Join, 0.0), {}},
        {job::progressAt(P::Join, 0.5), {}},
        {job::progressAt(P::Verify, 0.0), {}},
    };
    job::Result result;
    result.outputs << job::Output{QStringLiteral("/o/a-Convert.mp4"), {}};
    result.notes << QStringLiteral("the clip ends at 4.0 s of 10.0");
    const Presented p = present({convertOf(QStringLiteral("/v/a.mkv"))}, {{steps, result}});

    ASSERT_GE(p.events.size(), 5u) << dump(p);
    QStringList states, phases;
    int percent = 0;
    for (const QJsonObject &e : p.events) {
        SCOPED_TRACE(QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(e.value("job").toInt(), 1);
        ASSERT_TRUE(e.contains("state") && e.contains("phase"));
        if (states.value(states.size() - 1) != e.value("state").toString())
            states << e.value("state").toString();
        if (phases.value(phases.size() - 1) != e.value("phase").toString())
            phases << e.value("phase").toString();
        const int now = e.value("percent").toInt(-1);
        if (now < 0)
            continue; // a host event has no percent
        EXPECT_GE(now, percent);
        percent = now;
    }
    EXPECT_EQ(states, QStringList({"pending", "running", "done_with_notes"}));
    EXPECT_EQ(phases, QStringList({"waiting", "probe", "segment", "join", "verify"}));
    const QJsonObject last = p.events.last();
    EXPECT_EQ(last.value("event").toString(), QStringLiteral("done"));
    EXPECT_EQ(last.value("output").toString(), QStringLiteral("/o/a-Convert.mp4"));
    EXPECT_EQ(last.value("percent").toInt(), 100);
    EXPECT_EQ(last.value("notes").toArray().first().toString(), QStringLiteral("the clip ends at 4.0 s of 10.0"));
    EXPECT_EQ(p.failed, 0);

    // The render host that could not be reached: an event of the job in its segment phase, and a
    // line naming the job's file.
    QJsonObject host;
    for (const QJsonObject &e : p.events)
        if (e.value("event").toString() == QLatin1String("host"))
            host = e;
    EXPECT_EQ(host.value("host").toString(), QStringLiteral("me@desk:22")) << dump(p);
    EXPECT_EQ(host.value("segments_redone_here").toInt(), 1);
    EXPECT_EQ(host.value("phase").toString(), QStringLiteral("segment"));
    EXPECT_EQ(host.value("state").toString(), QStringLiteral("running"));
    ASSERT_EQ(p.said.size(), 1);
    EXPECT_TRUE(p.said.first().startsWith(QStringLiteral("a-Convert.mp4: ") + lost.text())) << p.said.first().toStdString();
}

TEST(JobPresenter, EveryJobEndsWithItsResult)
{
    using P = job::Phase;
    job::Result failure;
    failure.reason = QStringLiteral("Could not write header for output file");
    failure.outputs << job::Output{QStringLiteral("/o/bad-Convert.mp4"), {}}; // kept all the same
    job::Result parts;
    for (const char *part : {"/o/t.01.mp4", "/o/t.02.mp4", "/o/t.03.mp4"})
        parts.outputs << job::Output{QString::fromLatin1(part), {75, 3.0, QStringLiteral("160x120"), 0}};

    // Job 1 fails in the middle of its encode, job 2 is canceled while it waits, job 3 is refused by
    // its check, job 4 is a split whose three parts are each done.
    const QList<req::Request> requests = {convertOf(QStringLiteral("/v/bad.mkv")),
                                          convertOf(QStringLiteral("/v/waiting.mkv")),
                                          convertOf(QStringLiteral("/v/gone.mkv")),
                                          req::SplitRequest{QStringLiteral("/v/t.mp4"), QStringLiteral("/o/"), 3, false}};
    const auto check = [](const req::Request &r) -> std::optional<QString> {
        if (req::subjectOf(r) == QLatin1String("/v/gone.mkv"))
            return QStringLiteral("no such file: /v/gone.mkv");
        return std::nullopt;
    };
    const Presented p = present(requests,
                                {{{{job::progressAt(P::Encode, 0.4), QStringLiteral("/o/bad-Convert.mp4")}}, failure},
                                 {{}, {}},
                                 {{}, {}},
                                 {{{job::progressAt(P::Copy, 0.5), {}}}, parts}},
                                check, true);

    struct Expected {
        int job;
        const char *event, *state, *output, *reason;
    };
    const Expected ends[] = {
        {1, "failed", "failed", "/o/bad-Convert.mp4", "Could not write header for output file"},
        {2, "failed", "canceled", "", "Canceled by the user"},
        {3, "failed", "failed", "", "no such file: /v/gone.mkv"},
        {4, "done", "done", "/o/t.01.mp4", ""},
        {5, "done", "done", "/o/t.02.mp4", ""},
        {6, "done", "done", "/o/t.03.mp4", ""},
    };
    for (const Expected &e : ends) {
        SCOPED_TRACE(e.job);
        const QList<QJsonObject> events = p.of(e.job);
        ASSERT_FALSE(events.isEmpty()) << dump(p);
        const QJsonObject last = events.last();
        EXPECT_EQ(last.value("event").toString(), QLatin1String(e.event)) << dump(p);
        EXPECT_EQ(last.value("state").toString(), QLatin1String(e.state));
        EXPECT_EQ(last.value("output").toString(), QLatin1String(e.output));
        EXPECT_EQ(last.value("reason").toString(), QLatin1String(e.reason));
        int ends = 0;
        for (const QJsonObject &o : events)
            ends += o.value("event").toString() != QLatin1String("progress");
        EXPECT_EQ(ends, 1) << "a job ends once";
    }
    // A failed job's result says what it kept; the split's lists every part with what its check
    // measured.
    EXPECT_EQ(p.of(1).last().value("outputs").toArray().first().toObject().value("path").toString(),
              QStringLiteral("/o/bad-Convert.mp4"));
    EXPECT_FALSE(p.of(3).last().contains("outputs"));
    const QJsonArray outputs = p.of(4).last().value("outputs").toArray();
    ASSERT_EQ(outputs.size(), 3) << dump(p);
    EXPECT_EQ(outputs.at(2).toObject().value("path").toString(), QStringLiteral("/o/t.03.mp4"));
    EXPECT_EQ(outputs.at(2).toObject().value("pictures").toInt(), 75);
    EXPECT_DOUBLE_EQ(outputs.at(2).toObject().value("seconds").toDouble(), 3.0);
    EXPECT_EQ(outputs.at(2).toObject().value("frame_size").toString(), QStringLiteral("160x120"));
    EXPECT_EQ(p.failed, 2);
    EXPECT_EQ(p.canceled, 1);
    // Each failure is said on standard error with the job's file.
    EXPECT_EQ(p.said, QStringList({"waiting.mkv: Canceled by the user",
                                   "bad-Convert.mp4: Could not write header for output file",
                                   "gone.mkv: no such file: /v/gone.mkv"}));
}

// On a terminal a job still in the queue says it waits, not a percent it has not begun.
TEST(JobPresenter, AWaitingJobsTerminalLineSaysSo)
{
    QByteArray screen;
    cli::ProgressPrinter term(cli::ProgressPrinter::Mode::Terminal, [&screen](const QByteArray &b) { screen += b; });
    const int job = term.job(QStringLiteral("job|1"), QStringLiteral("/v/later.mkv"));
    term.setStage(job, QStringLiteral("pending"), QStringLiteral("waiting"));
    term.progress(job, {}, 0, 0, {});
    EXPECT_TRUE(screen.contains("[1] later.mkv  waiting\n")) << screen.toStdString();
    term.setStage(job, QStringLiteral("running"), QStringLiteral("encode"));
    term.done(job, QStringLiteral("/o/later-Convert.mp4"));
    EXPECT_TRUE(screen.contains("[1] later-Convert.mp4  Done  /o/later-Convert.mp4\n")) << screen.toStdString();
}
