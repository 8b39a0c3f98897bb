#pragma once
// One running job of the queue: the request's work, started once and ended once. The queue makes an
// operation for each job through its factory, starts it when the job's turn comes, and takes its
// reports as the job's progress and result.
//
// Main thread only. An operation emits finished() exactly once, after start() returned (queued if it
// must end at once); cancel() makes it end soon with a canceled result, nothing half-written left.

#include "core/jobmodel.h"
#include "core/renderhosts.h"

#include <QObject>
#include <QString>

namespace qm {

class Operation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Operation() override = default;

    virtual void start() = 0;
    virtual void cancel() = 0;

signals:
    void progressed(const qm::job::Progress &progress);
    // The phases this job goes through, once the run knows them (a conversion learns whether it
    // runs in segments only from the clip): the bar's shares from then on.
    void phasesPlanned(const qm::job::PhasePlan &plan);
    // The output's path, once the run chose (claimed) it.
    void outputNamed(const QString &path);
    // A line the user should see while the job runs (a render host left its segments here, ...).
    void message(const QString &text);
    void hostEvent(const qm::hosts::HostEvent &event);
    // canceled: the job ended because cancel() was called.
    void finished(const qm::job::Result &result, bool canceled);
};

} // namespace qm
