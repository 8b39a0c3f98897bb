#pragma once
// Whether a run's output fits on the drive of its save folder, asked before the run starts:
//   if (const QString no = outputRoomRefusal(saveFolder, estimate); !no.isEmpty()) refuse(no);

#include "core/outputsize.h"

#include <QString>

namespace qm
{

// The refusal (outputSpaceMessage, naming the drive's mount point) when the drive of saveFolder
// holds fewer free bytes than the estimate; empty when it fits, or when the estimate or the free
// space is not known.
QString outputRoomRefusal(const QString &saveFolder, const conv::OutputEstimate &estimate);

} // namespace qm
