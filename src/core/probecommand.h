#pragma once
// Command lines of the three probes. Each runs the ffmpeg 24503 build on one file without writing
// an output; only the report it prints is read. The caller passes the tool's command head
// ("ffmpeg24503 -cb "), so these pieces do not need to know where the tools live.

#include "core/command.h"

#include <QString>

namespace qm
{

// True when the selected clip's extension asks for the Matroska probe form ("(?i)mkv").
bool isMatroskaProbe(const QString &selectedClipExtension);

// Clip-information probe ("LvInputInfo"): head, -i "<path>"; in the Matroska form also
// "-ss 0 -vframes 3 -acodec copy -vcodec copy -scodec copy -f rawvideo -y NUL", which copies three
// frames of every stream to the null device.
Command clipInfoCommand(const Command &ffmpegHead, const QString &clipPath, bool matroskaForm);

// List-information probe ("BuildListInfo"): head, -i "<folder><caption>".
Command listInfoCommand(const Command &ffmpegHead, const QString &folder, const QString &caption);

// Audio-information probe ("BuildAudioInfo"): head, -i "<path>".
Command audioInfoCommand(const Command &ffmpegHead, const QString &audioPath);

} // namespace qm
