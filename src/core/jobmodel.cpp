/*
 * Names the states and phases of a job, picks the state a run ends in, and folds phase-by-phase
 * reports into one overall percent. A plan gives each phase its share; the gauge adds the shares
 * listed before the reported phase to the finished part of its own, and keeps the highest value so
 * far. The shares of each plan built here add up to 100.
 */
#include "core/jobmodel.h"

#include <algorithm>
#include <cmath>

namespace qm::job {

QString stateName(State state)
{
    // With no default label, a compiler can warn when a new enumerator has no name here.
    switch (state) {
    case State::Pending: return QStringLiteral("pending");
    case State::Running: return QStringLiteral("running");
    case State::Done: return QStringLiteral("done");
    case State::DoneWithNotes: return QStringLiteral("done_with_notes");
    case State::Failed: return QStringLiteral("failed");
    case State::Canceled: return QStringLiteral("canceled");
    }
    return {};
}

QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Waiting: return QStringLiteral("waiting");
    case Phase::Probe: return QStringLiteral("probe");
    case Phase::Encode: return QStringLiteral("encode");
    case Phase::Segment: return QStringLiteral("segment");
    case Phase::Join: return QStringLiteral("join");
    case Phase::Copy: return QStringLiteral("copy");
    case Phase::Verify: return QStringLiteral("verify");
    }
    return {};
}

bool isFinal(State state)
{
    return state == State::Done || state == State::DoneWithNotes || state == State::Failed ||
           state == State::Canceled;
}

Progress progressAt(Phase phase, double fraction, int step, int steps)
{
    Progress p;
    p.phase = phase;
    p.fraction = fraction;
    p.step = step;
    p.steps = steps;
    return p;
}

PhasePlan singleJobPlan()
{
    // Probe is listed with a share of 0, so its reports match the plan but add nothing.
    return {{Phase::Probe, 0}, {Phase::Encode, 97}, {Phase::Verify, 3}};
}

PhasePlan segmentedPlan()
{
    return {{Phase::Probe, 0}, {Phase::Segment, 90}, {Phase::Join, 7}, {Phase::Verify, 3}};
}

PhasePlan copyPlan()
{
    return {{Phase::Probe, 0}, {Phase::Copy, 95}, {Phase::Verify, 5}};
}

int PercentGauge::feed(const Progress &p)
{
    int before = 0;
    int share = -1;
    // In segmentedPlan, Join at 0.5 has 90 before it and a share of 7: 90 + floor(3.5) = 93.
    for (const PhaseShare &s : m_plan) {
        if (s.phase == p.phase) {
            share = s.percent;
            break;
        }
        before += s.percent;
    }
    if (share < 0)
        return m_percent; // a phase outside the plan shows at the percent reached so far
    const double f = std::clamp(p.fraction, 0.0, 1.0);
    // 100 is kept for the end, once the output was checked.
    const int now = std::min(99, before + static_cast<int>(std::floor(f * share)));
    m_percent = std::max(m_percent, now);
    return m_percent;
}

State finalState(const Result &result, bool canceled)
{
    // Canceling outranks a reason, and a reason outranks notes.
    if (canceled)
        return State::Canceled;
    if (!result.reason.isEmpty())
        return State::Failed;
    return result.notes.isEmpty() ? State::Done : State::DoneWithNotes;
}

} // namespace qm::job
