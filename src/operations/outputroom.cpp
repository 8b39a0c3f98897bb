/*
 * Compares the save drive's free bytes with the estimate and words a refusal only when they are
 * known to fall short.
 */
#include "operations/outputroom.h"

#include "platform/drives.h"

#include <QStorageInfo>

namespace qm
{

QString outputRoomRefusal(const QString &saveFolder, const conv::OutputEstimate &estimate)
{
    if (estimate.from == conv::OutputEstimate::From::Unknown)
        return {};
    const qint64 freeBytes = driveFreeSpace(saveFolder);
    // Negative means unknown; an exact fit, 500 free for 500, passes.
    if (freeBytes < 0 || freeBytes >= estimate.bytes)
        return {};
    const QString drive = QStorageInfo(saveFolder).rootPath();
    return conv::outputSpaceMessage(drive.isEmpty() ? saveFolder : drive, estimate, freeBytes);
}

} // namespace qm
