#pragma once
// The job queue every front end uses: it owns the job ids, keeps the jobs in the order they were
// added, runs as many at once as it is allowed (one by default), and says every change of a job's
// state, phase or percent. Which work a job does is chosen by its request's type through the
// factory the queue was made with, never by a name.
//
//   qm::JobQueue queue(qm::engineOperations(tools));
//   connect(&queue, &qm::JobQueue::jobChanged, presenter, &Presenter::show);
//   const qm::job::JobId id = queue.add(request);
//   ...
//   queue.cancelAll(); // the running jobs end canceled, the waiting ones at once
//
// A request whose check refuses it ends Failed (result.refused) without running, with the reason.
// Main thread only.

#include "core/jobmodel.h"
#include "engine/operation.h"

#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace qm {

class JobQueue : public QObject {
    Q_OBJECT
public:
    // The operation that does a job's work; nullptr when the request has none here (the job fails
    // with "this operation is not available").
    using Factory = std::function<std::unique_ptr<Operation>(const job::Job &)>;
    // The reason a request may not start, checked when its turn comes; unset: every request may.
    using Check = std::function<std::optional<QString>(const req::Request &)>;

    explicit JobQueue(Factory factory, QObject *parent = nullptr);
    ~JobQueue() override;

    void setCheck(Check check) { m_check = std::move(check); }
    // How many jobs run at once (at least 1).
    void setMaxRunning(int count);
    int maxRunning() const { return m_maxRunning; }

    // Adds a job at the end of the queue and starts it when its turn comes (at once when a slot is
    // free, though its first event is queued). subject: what the job works on, shown until its
    // output is known (empty: the request's source).
    job::JobId add(req::Request request, const QString &subject = {});
    // Ends a job: a waiting one at once (Canceled), a running one through its operation.
    void cancel(job::JobId id);
    // Ends every job: the waiting ones at once, then the running ones.
    void cancelAll();

    const job::Job *find(job::JobId id) const;
    QList<job::Job> jobs() const;
    // True while a job waits or runs.
    bool busy() const;
    int runningCount() const;

signals:
    // Every change of a job: added (Pending), started, progress, output named, ended.
    void jobChanged(const qm::job::Job &job);
    // A job's operation said something while running.
    void jobMessage(const qm::job::Job &job, const QString &text);
    void jobHostEvent(const qm::job::Job &job, const qm::hosts::HostEvent &event);
    // busy() changed: true when the first job is added to an idle queue, false when the last ends.
    void busyChanged(bool busy);

private:
    struct Entry;
    void startWaiting();
    void startEntry(Entry &e);
    void endEntry(job::JobId id, job::Result result, bool canceled);
    Entry *entry(job::JobId id);
    void setBusy(bool busy);

    Factory m_factory;
    Check m_check;
    int m_maxRunning = 1;
    job::JobId m_nextId = 1;
    std::map<job::JobId, std::unique_ptr<Entry>> m_entries; // in id order, which is the queue's order
    // Kept as jobs change, so a long queue is never walked to count them.
    int m_unfinished = 0;           // waiting or running
    int m_running = 0;              // with an operation
    job::JobId m_firstWaiting = 1;  // no job before this one still waits
    bool m_busy = false;
    bool m_starting = false;
};

} // namespace qm
