#pragma once
// How much room a join needs on the drive of its joined file. mkvmerge writes Matroska whatever the
// name asks for: a join into another type is merged into a Matroska file beside the joined one and
// then copied into it, so for a while the drive holds the clips twice over.
//
//   if (const QString no = outputRoomRefusal(folder, joinRoomEstimate(command, joined, clipsBytes)); ...

#include "core/command.h"
#include "core/outputsize.h"

#include <QString>

namespace qm::conv
{

// True when the join command is mkvmerge's and the joined file's type is not Matroska (.mkv, .mka,
// .mks, .mk3d, .webm): the merge goes through a Matroska file of the same size beside it.
bool joinsThroughMatroska(const Command &command, const QString &joinedFile);

// estimateJoinBytes of the command over the clips' bytes, twice over when joinsThroughMatroska.
OutputEstimate joinRoomEstimate(const Command &command, const QString &joinedFile, qint64 clipsBytes);

} // namespace qm::conv
