/*
 * Composes the shared ffmpeg command heads; the threads head extends the 24503 one, so its options
 * reach both.
 */
#include "core/toolcommands.h"

namespace qm {

Command ToolPaths::ffmpeg24503Head() const
{
    Command c = tool(QStringLiteral("ffmpeg24503"));
    c.options(QStringLiteral(" -cb "));
    return c;
}

Command ToolPaths::ffmpegThreadsHead() const
{
    Command c = ffmpeg24503Head();
    c.options(QStringLiteral(" -threads 2 "));
    return c;
}

}  // namespace qm
