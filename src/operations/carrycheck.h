#pragma once
// Whether a written output holds what the carry rule promised of its clip: the subtitle tracks and
// the creation time (core/carryrules.h). Read with ffprobe; an output that lost them is judged like
// one that lost pictures.
//
//   const QString why = carry::carryShortfall(plan, readOutputCarry(tools, path));

#include "core/carryrules.h"

#include <QString>

namespace qm
{

// Blocking: call it off the main thread (CutRun's picture count, runInBackground).
carry::OutputCarry readOutputCarry(const QString &toolFolder, const QString &path);

} // namespace qm
