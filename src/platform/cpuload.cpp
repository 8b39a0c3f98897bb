#include "platform/cpuload.h"

#include <QFile>

namespace qm
{

std::optional<CpuTimes> readCpuTimes(const QString &statFile)
{
    QFile file(statFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The sum line comes first; the per-processor lines follow. A few hundred lines at most.
    return parseProcStat(file.read(1 << 20));
}

} // namespace qm
