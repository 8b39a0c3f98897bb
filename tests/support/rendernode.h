#pragma once
// A stand-in for a machine's VA-API render node that ffmpeg cannot open: the hardware encoders'
// detection and their fallback to software are tried with it on machines without a GPU.

#include <QString>

namespace qmtest
{

// Writes an empty plain file "renderD128" into folder (ending with '/'); its path, or empty when it
// could not be written (the test fails then).
QString makeDeadRenderNode(const QString &folder);

} // namespace qmtest
