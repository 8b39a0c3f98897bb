/*
 * Builds the ffmpeg24503 heads in layers: the threads head extends the plain one, so an option
 * added to the plain head reaches both.
 */
#include "core/toolcommands.h"

#include "core/coreuse.h"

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
    const int threads = usableCores > 0 ? headDecoderThreads(usableCores) : 2;
    c.options(QStringLiteral(" -threads %1 ").arg(threads));
    return c;
}

}  // namespace qm
