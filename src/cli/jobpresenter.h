#pragma once
// What the command line shows of the queue's jobs: each job change becomes the job's terminal line
// or JSON event (ProgressPrinter), with the job's state and phase; a job's end becomes its result
// event (done with its outputs and notes, or failed with the reason; a canceled job is failed with
// "state":"canceled"). Messages and render host events go to standard error as a line naming the
// job's file, and host events also as a JSON event.
//
//   qm::JobQueue queue(factory);
//   qm::cli::JobPresenter presenter(printer, [](const QString &line) { say(line); });
//   presenter.watch(queue);
//   ...
//   return presenter.failedCount() ? kSomeFailed : kAllDone;
//
// A job with several outputs (the parts of a split) reports each as a done event of its own: the
// first with the job's number, the others numbered as they show up, as every job is.
//
// Main thread only.

#include "cli/cliprogress.h"
#include "core/jobmodel.h"
#include "core/renderhosts.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace qm
{
class JobQueue;
}

namespace qm::cli
{

class JobPresenter : public QObject
{
    Q_OBJECT
public:
    // sayLine: a line for standard error (the front end adds "quillmoor: ").
    JobPresenter(ProgressPrinter &printer, std::function<void(const QString &)> sayLine,
                 QObject *parent = nullptr);

    void watch(JobQueue &queue);

    void show(const job::Job &job);
    void message(const job::Job &job, const QString &text);
    void hostEvent(const job::Job &job, const hosts::HostEvent &event);

    // Jobs that ended Failed, and those that ended Canceled.
    int failedCount() const { return m_failed; }
    int canceledCount() const { return m_canceled; }
    // Jobs that ended, whatever their state.
    int endedCount() const { return m_ended; }

    // The reason a canceled job gives when its run gave none.
    static QString canceledReason();

    // The front end's own words around a failed job's reason and a job's message (a hint at the
    // option that would have let it run, "warning: "); unset: as the job says them.
    std::function<QString(const job::Job &, const QString &reason)> reasonWords;
    std::function<QString(const job::Job &, const QString &text)> messageWords;

private:
    int printerJob(const job::Job &job);
    void showEnd(const job::Job &job, int number);

    ProgressPrinter &m_printer;
    std::function<void(const QString &)> m_say;
    QHash<job::JobId, job::State> m_ends; // jobs whose end was shown
    int m_failed = 0;
    int m_canceled = 0;
    int m_ended = 0;
};

} // namespace qm::cli
