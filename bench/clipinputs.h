#pragma once
// The conversion window's inputs for one clip with the default options, as the benchmarks that
// drive a conversion run set them: the clip picked, its type, length and frame size, the save
// folder, volume, sharpness and sound left as they come.

#include "operations/conversionhost.h"

#include <QFileInfo>
#include <QString>

namespace qmbench
{

inline void setClipInputs(qm::conv::ConversionInputs &in, const QString &clip, const QString &save,
                          const QString &convertType, double seconds, const QString &frameSize)
{
    in.startupDone = true;
    in.hasSelectedClip = true;
    in.clipPath = clip;
    in.clipFileName = QFileInfo(clip).fileName();
    in.clipSize = QFileInfo(clip).size();
    in.saveFolder = save;
    in.controls.startupDone = true;
    in.controls.selectedClip = in.clipFileName;
    in.controls.convertType = convertType;
    in.clip.durationSeconds = qint64(seconds);
    in.clip.frameSize = frameSize;
    in.volumeText = QStringLiteral("1 (No gain)");
    in.sharpnessText = QStringLiteral("N/A");
    in.soundText = QStringLiteral("Included");
}

} // namespace qmbench
