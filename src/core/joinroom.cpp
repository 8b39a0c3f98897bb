/*
 * Estimates the drive space a join needs, counting it twice when mkvmerge first has to write a
 * Matroska file.
 */
#include "core/joinroom.h"

#include "core/pathrules.h"

#include <QFileInfo>

namespace qm::conv
{

bool joinsThroughMatroska(const Command &command, const QString &joinedFile)
{
    if (QFileInfo(command.program()).fileName() != QLatin1String("mkvmerge"))
        return false;
    const QString type = extensionOf(joinedFile).toLower();
    return type != QLatin1String(".mkv") && type != QLatin1String(".mka") && type != QLatin1String(".mks") &&
           type != QLatin1String(".mk3d") && type != QLatin1String(".webm");
}

OutputEstimate joinRoomEstimate(const Command &command, const QString &joinedFile, qint64 clipsBytes)
{
    OutputEstimate e = estimateJoinBytes(command.arguments(), 0, clipsBytes);
    // An Unknown estimate is passed on as it is; a known 3 GB for an mkvmerge join into .mp4
    // becomes 6 GB.
    if (e.from != OutputEstimate::From::Unknown && joinsThroughMatroska(command, joinedFile))
        e.bytes *= 2;
    return e;
}

} // namespace qm::conv
