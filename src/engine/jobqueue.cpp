/*
 * Keeps jobs in a map by rising id and starts them in that order while slots are free. add() only
 * files the job; startWaiting() checks its request, makes its operation and starts it, and the
 * operation's signals come back by job id. Refusals, cancels and normal ends all pass through
 * endEntry(), which settles the counters, tells the listeners and starts the next job. Ended jobs
 * stay in the map, so they can still be found.
 */
#include "engine/jobqueue.h"

#include <QTimer>

namespace qm {

// A job with its working parts. The operation is null while the job waits and again once it has
// ended, so a non-null pointer means the job holds a running slot.
struct JobQueue::Entry {
    job::Job job;
    std::unique_ptr<Operation> operation;
    job::PercentGauge gauge;
    bool cancelRequested = false;
};

JobQueue::JobQueue(Factory factory, QObject *parent) : QObject(parent), m_factory(std::move(factory)) {}

JobQueue::~JobQueue()
{
    // Operations still running are ended with the queue; nobody hears of them any more.
    for (auto &[id, e] : m_entries) {
        if (e->operation) {
            // Disconnected before the cancel, so an operation that finishes inside cancel() does
            // not call into a queue being destroyed. The entries then delete the operations.
            e->operation->disconnect(this);
            e->operation->cancel();
        }
    }
}

void JobQueue::setMaxRunning(int count)
{
    // A limit of 0 would leave the jobs waiting for good. Lowering the limit stops no running job;
    // raising it fills the new slots at once.
    m_maxRunning = std::max(1, count);
    startWaiting();
}

job::JobId JobQueue::add(req::Request request, const QString &subject)
{
    auto e = std::make_unique<Entry>();
    e->job.id = m_nextId++;
    // The subject is read before the next line moves the request away.
    e->job.subject = subject.isEmpty() ? req::subjectOf(request) : subject;
    e->job.request = std::move(request);
    const job::JobId id = e->job.id;
    m_entries.emplace(id, std::move(e));
    ++m_unfinished;
    setBusy(true);
    emit jobChanged(m_entries.at(id)->job);
    // The caller gets the id before the first start event.
    QTimer::singleShot(0, this, [this] { startWaiting(); });
    return id;
}

void JobQueue::cancel(job::JobId id)
{
    Entry *e = entry(id);
    if (!e || job::isFinal(e->job.state))
        return;
    if (e->job.state == job::State::Pending && !e->operation) {
        endEntry(id, {}, true);
        return;
    }
    if (e->cancelRequested)
        return;
    // Set before cancel(), because an operation may finish inside that call and the finished
    // handler reads this flag.
    e->cancelRequested = true;
    e->operation->cancel();
}

void JobQueue::cancelAll()
{
    // The waiting ones first, so none of them starts when a running one ends.
    QList<job::JobId> running;
    // Running jobs are noted by id and canceled in a second pass; cancel() looks them up again and
    // ignores one that has ended meanwhile.
    for (auto &[id, e] : m_entries) {
        if (job::isFinal(e->job.state))
            continue;
        if (e->operation)
            running << id;
        else
            endEntry(id, {}, true);
    }
    for (job::JobId id : running)
        cancel(id);
}

const job::Job *JobQueue::find(job::JobId id) const
{
    // The pointer stays valid as long as the queue, since entries are never erased, but the job
    // behind it changes as it runs.
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second->job;
}

QList<job::Job> JobQueue::jobs() const
{
    QList<job::Job> all;
    for (const auto &[id, e] : m_entries)
        all << e->job;
    return all;
}

bool JobQueue::busy() const
{
    return m_unfinished > 0;
}

int JobQueue::runningCount() const
{
    return m_running;
}

JobQueue::Entry *JobQueue::entry(job::JobId id)
{
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void JobQueue::startWaiting()
{
    // A job that ends inside its start (a refusal) starts the next one from endEntry; this guard
    // keeps that from nesting.
    if (m_starting)
        return;
    m_starting = true;
    // Jobs start in id order, so every job before the first waiting one has started or ended.
    for (auto it = m_entries.lower_bound(m_firstWaiting); it != m_entries.end() && m_running < m_maxRunning;
         ++it) {
        Entry &e = *it->second;
        // Jobs canceled while they waited are final already and are stepped over.
        if (e.job.state == job::State::Pending && !e.operation)
            startEntry(e);
        if (job::isFinal(e.job.state) || e.operation)
            m_firstWaiting = it->first + 1;
    }
    m_starting = false;
}

void JobQueue::startEntry(Entry &e)
{
    const job::JobId id = e.job.id;
    if (m_check) {
        if (const auto why = m_check(e.job.request)) {
            job::Result r;
            r.reason = *why;
            r.refused = true;
            endEntry(id, r, false);
            return;
        }
    }
    // A missing factory and a factory that returns null are treated alike: the job is refused. It
    // has no operation yet, so endEntry() leaves m_running alone.
    e.operation = m_factory ? m_factory(e.job) : nullptr;
    if (!e.operation) {
        job::Result r;
        r.reason = QStringLiteral("%1 is not available here").arg(req::operationName(e.job.request));
        r.refused = true;
        endEntry(id, r, false);
        return;
    }
    Operation *op = e.operation.get();
    // The handlers keep the id rather than the entry and look it up when called; progress that
    // arrives after the end is dropped.
    connect(op, &Operation::progressed, this, [this, id](const job::Progress &p) {
        Entry *e = entry(id);
        if (!e || job::isFinal(e->job.state))
            return;
        e->job.progress = p;
        e->job.percent = e->gauge.feed(p);
        emit jobChanged(e->job);
    });
    connect(op, &Operation::phasesPlanned, this, [this, id](const job::PhasePlan &plan) {
        if (Entry *e = entry(id))
            e->gauge.setPlan(plan);
    });
    connect(op, &Operation::outputNamed, this, [this, id](const QString &path) {
        Entry *e = entry(id);
        if (!e || job::isFinal(e->job.state) || e->job.output == path)
            return;
        e->job.output = path;
        emit jobChanged(e->job);
    });
    connect(op, &Operation::message, this, [this, id](const QString &text) {
        if (Entry *e = entry(id))
            emit jobMessage(e->job, text);
    });
    connect(op, &Operation::hostEvent, this, [this, id](const hosts::HostEvent &event) {
        if (Entry *e = entry(id))
            emit jobHostEvent(e->job, event);
    });
    connect(op, &Operation::finished, this, [this, id](const job::Result &r, bool canceled) {
        Entry *e = entry(id);
        // A run that ends with a reason after a cancel was asked for counts as canceled, not
        // failed. One that still completed without a reason keeps its success.
        endEntry(id, r, canceled || (e && e->cancelRequested && !r.reason.isEmpty()));
    });
    // State and count are set before start(), because an operation may finish inside it and
    // endEntry() then lowers the count.
    e.job.state = job::State::Running;
    ++m_running;
    emit jobChanged(e.job);
    op->start();
}

void JobQueue::endEntry(job::JobId id, job::Result result, bool canceled)
{
    Entry *e = entry(id);
    // The first end wins; a later one would lower the counters twice.
    if (!e || job::isFinal(e->job.state))
        return;
    // A successful operation that listed no outputs gets the one it named while running.
    if (result.outputs.isEmpty() && !e->job.output.isEmpty() && result.reason.isEmpty() && !canceled)
        result.outputs << job::Output{e->job.output, {}};
    e->job.result = std::move(result);
    e->job.state = job::finalState(e->job.result, canceled);
    // Failed and canceled jobs keep the percent they had reached.
    if (e->job.state == job::State::Done || e->job.state == job::State::DoneWithNotes)
        e->job.percent = e->gauge.finish();
    --m_unfinished;
    if (e->operation) {
        --m_running;
        e->operation->disconnect(this);
        // This often runs inside the operation's own finished signal, so deleting it here would
        // destroy the sender in mid-call. deleteLater() waits for the event loop.
        e->operation.release()->deleteLater();
    }
    emit jobChanged(e->job);
    // Asked after jobChanged, so a listener that adds a follow-up job from there keeps the queue
    // busy without a false idle signal.
    if (!busy())
        setBusy(false);
    startWaiting();
}

void JobQueue::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

} // namespace qm
