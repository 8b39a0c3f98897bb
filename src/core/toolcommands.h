#pragma once
// Command heads of the console tools. The tools live in one folder (the system folder); each head
// shows the tool by its bare name in display texts.

#include "core/command.h"

#include <QString>

namespace qm {

struct ToolPaths {
    QString folder;  // ends with '/'
    int usableCores = 0;  // the cores a run may use; 0: not known (the threads head asks for 2)

    // "ffmpeg24503 -cb ": the head every 24503 command starts with.
    Command ffmpeg24503Head() const;
    // The ffmpeg threads head of a conversion run: the 24503 head + " -threads 2 " (" -threads 1 "
    // when only one core may be used).
    Command ffmpegThreadsHead() const;
    Command ffmpeg22900() const { return tool(QStringLiteral("ffmpeg22900")); }
    Command mencoder31950() const { return tool(QStringLiteral("mencoder31950")); }
    Command mplayer31950() const { return tool(QStringLiteral("mplayer31950")); }
    Command mkvmerge() const { return tool(QStringLiteral("mkvmerge")); }
    Command flvbind() const { return tool(QStringLiteral("flvbind")); }
    Command makemkvcon() const { return tool(QStringLiteral("makemkvcon")); }
    Command winBash() const { return tool(QStringLiteral("win-bash")); }

    Command tool(const QString &name) const { return Command(folder + name, name); }
};

}  // namespace qm
