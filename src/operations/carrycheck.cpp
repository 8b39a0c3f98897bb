/*
 * Runs ffprobe on a written file, with a limit of two minutes, and parses what it prints.
 */
#include "operations/carrycheck.h"

#include "operations/outputprobe.h"

namespace qm
{

carry::OutputCarry readOutputCarry(const QString &toolFolder, const QString &path)
{
    constexpr int kProbeTimeoutMs = 2 * 60 * 1000;
    return carry::parseOutputCarry(
        runProbeTool(carry::carriedProbeCommand(ffprobeProgram(toolFolder), path), kProbeTimeoutMs));
}

} // namespace qm
