#pragma once
// A job: one request with an id, where it stands (its state), how far it is (a phase with its own
// fraction and the wall-clock time left) and, once it ended, its result. The queue keeps jobs; the
// front ends only present them.
//
// The overall percent is made of the phases an operation goes through, each with its share of the
// bar (PhasePlan), and never goes down: a join that starts at 0 after the segments reached 100 moves
// the bar on from where the segments left it.

#include "core/requests.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace qm::job {

using JobId = int;

enum class State { Pending, Running, Done, DoneWithNotes, Failed, Canceled };

enum class Phase {
    Waiting, // queued, or starting
    Probe,   // reading the source
    Encode,  // the one job that makes the output
    Segment, // segment `step` of `steps`, encoded side by side
    Join,    // the segments or clips joined into one file
    Copy,    // a stream copy (cut, part, join of clips)
    Verify,  // the output held against what the run promises
};

// "pending", "running", "done", "done_with_notes", "failed", "canceled"
QString stateName(State state);
// "waiting", "probe", "encode", "segment", "join", "copy", "verify"
QString phaseName(Phase phase);
bool isFinal(State state);

struct Progress {
    Phase phase = Phase::Waiting;
    int step = 0;            // segment or part k (from 1) of steps; 0 when the phase has none
    int steps = 0;
    double fraction = 0;     // of this phase, 0 to 1
    std::optional<qint64> etaSeconds; // wall-clock seconds the job will still take
    QString remaining;       // clip time still to work through ("00:00:12"), when the tool says it
    double speed = 0;        // media seconds per second, 0 unknown
    bool operator==(const Progress &) const = default;
};

// A report of phase at fraction (step k of steps where the phase has them), nothing else known yet.
Progress progressAt(Phase phase, double fraction, int step = 0, int steps = 0);

// The share of the bar each phase of an operation takes, in order. A phase not in the plan takes
// no share (its progress shows at the percent reached so far).
struct PhaseShare {
    Phase phase;
    int percent;
};
using PhasePlan = QList<PhaseShare>;
// The plan of an operation: convert as one job (encode 97, verify 3), in segments (segment 90,
// join 7, verify 3), a stream copy (copy 95, verify 5).
PhasePlan singleJobPlan();
PhasePlan segmentedPlan();
PhasePlan copyPlan();

// Turns progress reports into a percent that never goes down.
class PercentGauge {
public:
    explicit PercentGauge(PhasePlan plan = singleJobPlan()) : m_plan(std::move(plan)) {}
    // The overall percent after this report (0 to 100; 100 only once finish() was called).
    int feed(const Progress &p);
    int finish() { return m_percent = 100; }
    // Another plan from here on; the percent reached so far stays.
    void setPlan(PhasePlan plan) { m_plan = std::move(plan); }
    int percent() const { return m_percent; }

private:
    PhasePlan m_plan;
    int m_percent = 0;
};

// What an output holds, as the check after the run measured it.
struct Measured {
    qint64 pictures = -1;   // -1: not counted
    double seconds = -1;    // -1: not measured
    QString frameSize;      // "WxH"
    double soundOffsetMs = 0; // sound start against picture start
};

struct Output {
    QString path;
    Measured measured;
};

struct Result {
    QList<Output> outputs;
    QStringList notes;     // what the output could not keep or what its check says of it
    QString reason;        // why it failed or was refused
    bool refused = false;  // ended before anything ran (the request's check, a busy slot)
};

struct Job {
    JobId id = 0;
    req::Request request;
    QString subject; // what the job works on (the source, a folder)
    State state = State::Pending;
    Progress progress;
    int percent = 0; // overall, never going down
    QString output;  // the output's path once the run named it
    Result result;
};

// The state a finished run ends in: Failed with a reason, DoneWithNotes with notes, else Done.
State finalState(const Result &result, bool canceled);

} // namespace qm::job
