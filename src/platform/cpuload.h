#pragma once
// The processor counters of the running system (/proc/stat), read for the processor meter.

#include "core/cpuusage.h"

#include <QString>

#include <optional>

namespace qm
{

// One reading of the counters; nothing when the file cannot be read or holds no "cpu" line.
std::optional<CpuTimes> readCpuTimes(const QString &statFile = QStringLiteral("/proc/stat"));

} // namespace qm
