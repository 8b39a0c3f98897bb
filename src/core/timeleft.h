#pragma once
// How long the running work will still take on the wall clock, from the speed measured so far.
// The clip time a row shows ("Remaining") says how much of the clip is left to encode; this says
// how long the user waits, which depends on how fast the machine encodes.
//
//   TimeLeft left;
//   left.update(0.31, clock.elapsed());   // fraction done (0 to 1), milliseconds on a steady clock
//   if (const auto s = left.secondsLeft()) label->setText(timeLeftText(*s));   // "about 0:28 left"
//
// The speed is measured from the first report on (the tool's start-up does not count), refreshed
// at most once a second and smoothed, so a short hiccup does not swing the figure. Nothing is told
// until a few seconds and a few percent were measured. A fraction that goes back starts a new
// measurement (a new phase of the work).

#include <QString>
#include <QtGlobal>

#include <optional>

namespace qm
{

class TimeLeft
{
public:
    // Measured at least this long and this far before a figure is told.
    static constexpr qint64 kMinMeasureMs = 3000;
    static constexpr double kMinMeasureFraction = 0.02;
    // The speed is refreshed after this long, with this smoothing time.
    static constexpr qint64 kStepMs = 1000;
    static constexpr double kSmoothMs = 8000;

    // A new report: fraction done (clamped to 0..1) at nowMs of a steady clock.
    void update(double fraction, qint64 nowMs);
    // Seconds left (rounded up), or nothing until enough was measured. 0 once the work is whole.
    std::optional<qint64> secondsLeft() const;
    // Forgets everything measured.
    void reset() { *this = TimeLeft(); }

private:
    bool m_started = false;
    qint64 m_originMs = 0, m_stepMs = 0, m_nowMs = 0;
    double m_originFraction = 0, m_stepFraction = 0, m_fraction = 0;
    double m_rate = 0; // fraction per millisecond, smoothed
};

// "about 0:28 left", "about 1:02:05 left"; "almost done" under a second.
QString timeLeftText(qint64 seconds);

} // namespace qm
