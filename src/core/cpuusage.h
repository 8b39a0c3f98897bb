#pragma once
// The processor meter's figures from two readings of the kernel's processor counters (/proc/stat):
// the share of time in use between them, and how the meter's bar shows it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qm
{

// One reading: the number of processors, the idle time of all processors together and the time
// passed (the sum of every state of all processors divided by their number), in clock ticks.
struct CpuTimes {
    int processors = 0;
    quint64 idle = 0;
    quint64 total = 0; // all states of all processors
};
// Reads the "cpu" line (the sum of all processors: user nice system idle iowait irq softirq steal)
// and counts the "cpuN" lines. Nothing when the text holds no such line.
std::optional<CpuTimes> parseProcStat(const QByteArray &text);

// The share in use between two readings: 100 - (idle delta / time delta) * 100 / processors, where
// the time delta is the total delta per processor. -1 when it cannot be told (no time passed, the
// counters went back, or the processor count changed between the readings).
double cpuUsage(const CpuTimes &previous, const CpuTimes &current);

// The meter's bar: the figure rounded to a whole number and held within 0 to 100; its text carries a
// "%" while the figure is below 100 ("50%", "0%") and none from 100 on ("100").
struct CpuBar {
    int position = 0;
    QString text;
};
CpuBar cpuBar(double figure);

} // namespace qm
