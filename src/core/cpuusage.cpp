#include "core/cpuusage.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace qm
{

std::optional<CpuTimes> parseProcStat(const QByteArray &text)
{
    std::optional<CpuTimes> times;
    int processors = 0;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("cpu"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.first() != "cpu") {
            bool numbered = false;
            fields.first().mid(3).toInt(&numbered);
            if (numbered)
                ++processors;
            continue;
        }
        if (fields.size() < 5)
            return std::nullopt;
        CpuTimes t;
        // user nice system idle iowait irq softirq steal; guest time is already inside user.
        for (int i = 1; i < std::min<int>(fields.size(), 9); ++i) {
            bool ok = false;
            const quint64 value = fields[i].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
            t.total += value;
            if (i == 4 || i == 5)
                t.idle += value;
        }
        times = t;
    }
    if (times)
        times->processors = std::max(1, processors);
    return times;
}

double cpuUsage(const CpuTimes &previous, const CpuTimes &current)
{
    if (previous.processors != current.processors || current.processors <= 0 ||
        current.total <= previous.total || current.idle < previous.idle)
        return -1;
    const double idleDelta = double(current.idle - previous.idle);
    const double timeDelta = double(current.total - previous.total) / current.processors;
    return 100.0 - (idleDelta / timeDelta) * 100.0 / current.processors;
}

CpuBar cpuBar(double figure)
{
    CpuBar bar;
    bar.position = std::clamp(int(std::lround(figure)), 0, 100);
    bar.text = QString::number(bar.position);
    if (figure < 100)
        bar.text += QLatin1Char('%');
    return bar;
}

} // namespace qm
