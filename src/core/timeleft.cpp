#include "core/timeleft.h"

#include <algorithm>
#include <cmath>

namespace qm
{

void TimeLeft::update(double fraction, qint64 nowMs)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // A first report, one that went back (a new phase), or nothing done yet (the tool is still
    // starting): measuring starts here.
    if (!m_started || fraction + 1e-9 < m_fraction || nowMs < m_nowMs || m_fraction <= 0) {
        *this = TimeLeft();
        m_started = true;
        m_originMs = m_stepMs = m_nowMs = nowMs;
        m_originFraction = m_stepFraction = m_fraction = fraction;
        return;
    }
    m_nowMs = nowMs;
    m_fraction = fraction;
    const qint64 stepMs = nowMs - m_stepMs;
    if (stepMs < kStepMs)
        return;
    const double stepRate = (fraction - m_stepFraction) / double(stepMs);
    if (m_rate <= 0) {
        // The first figure: the average speed since the first report.
        m_rate = (fraction - m_originFraction) / double(nowMs - m_originMs);
    } else {
        const double weight = 1.0 - std::exp(-double(stepMs) / kSmoothMs);
        m_rate += weight * (stepRate - m_rate);
    }
    m_stepMs = nowMs;
    m_stepFraction = fraction;
}

std::optional<qint64> TimeLeft::secondsLeft() const
{
    if (!m_started)
        return std::nullopt;
    if (m_fraction >= 1.0)
        return 0;
    if (m_nowMs - m_originMs < kMinMeasureMs || m_fraction - m_originFraction < kMinMeasureFraction)
        return std::nullopt;
    if (m_rate <= 0)
        return std::nullopt; // stalled since the first figure: no honest estimate
    // The time since the last refresh has already passed.
    const double leftMs = (1.0 - m_stepFraction) / m_rate - double(m_nowMs - m_stepMs);
    return qint64(std::ceil(std::max(0.0, leftMs) / 1000.0));
}

QString timeLeftText(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("almost done");
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString clock = h > 0 ? QStringLiteral("%1:%2:%3")
                                      .arg(h)
                                      .arg(m, 2, 10, QLatin1Char('0'))
                                      .arg(s, 2, 10, QLatin1Char('0'))
                                : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("about %1 left").arg(clock);
}

} // namespace qm
