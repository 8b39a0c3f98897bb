// mencoder31950, mplayer31950 and win-bash: today's MEncoder with the output in the container its
// name asks for, MPlayer as it is, and bash for the slideshow's script.
#include "adapters.h"
#include "toolargs.h"
#include "toolrun.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qmtools
{

int runMencoderAdapter(const Args &args)
{
    const std::string mencoder = findTool("mencoder");
    if (mencoder.empty())
        return toolMissing("mencoder", "mencoder");
    MencoderPlan plan = mapMencoderArgs(args);
    std::string target, avi;
    if (plan.needsRemux && plan.outputIndex) {
        target = plan.args[*plan.outputIndex];
        avi = sideFile(target, "mencoder", ".avi");
        plan.args[*plan.outputIndex] = avi;
    }
    RunSpec spec;
    spec.program = mencoder;
    spec.args = plan.args;
    int rc = runTool(spec);
    if (avi.empty())
        return rc;
    struct stat st {
    };
    if (!stopRequested() && (dryRun() || (::stat(avi.c_str(), &st) == 0 && st.st_size > 0))) {
        const int remux = remuxInto(avi, target);
        if (remux != 0)
            rc = remux;
    }
    ::unlink(avi.c_str());
    return rc;
}

int runMplayerAdapter(const Args &args)
{
    const std::string mplayer = findTool("mplayer");
    if (mplayer.empty())
        return toolMissing("mplayer", "mplayer");
    return runTool({mplayer, args});
}

int runWinBashAdapter(const Args &args)
{
    const std::string bash = findTool("bash");
    if (bash.empty())
        return toolMissing("bash", "bash");
    // The script names the other tools bare ("ffmpeg22900 ..."): they are found beside us.
    const char *path = std::getenv("PATH");
    const std::string withTools = adapterFolder() + (path && *path ? ":" + std::string(path) : std::string());
    ::setenv("PATH", withTools.c_str(), 1);
    return runTool({bash, args});
}

} // namespace qmtools
