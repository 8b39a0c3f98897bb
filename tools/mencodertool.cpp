// mencoder31950, mplayer31950 and win-bash: today's MEncoder with the output in the container its
// name asks for, MPlayer as it is, and bash for the slideshow's script.
#include "adapters.h"
#include "toolargs.h"
#include "toolrun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qmtools
{

namespace
{

// The title's length as mplayer reads it from the disc; 0 when it cannot tell.
double titleLength(const MencoderPlan &plan)
{
    const std::string mplayer = findTool("mplayer");
    if (mplayer.empty() || dryRun())
        return 0;
    std::vector<std::string> args{"dvd://" + plan.dvdTitle};
    const auto device = std::find(plan.args.begin(), plan.args.end(), "-dvd-device");
    if (device != plan.args.end() && device + 1 != plan.args.end())
        args.insert(args.end(), {"-dvd-device", *(device + 1)});
    args.insert(args.end(), {"-identify", "-frames", "0", "-vo", "null", "-ao", "null"});
    std::string report;
    RunSpec spec{mplayer, args};
    spec.quiet = true;
    spec.lines.push_back({1, [&report](const std::string &line) { report += line + "\n"; }});
    runTool(spec);
    return identifiedTitleLength(report, plan.dvdTitle).value_or(0);
}

} // namespace

int runMencoderAdapter(const Args &args)
{
    const std::string mencoder = findTool("mencoder");
    if (mencoder.empty())
        return toolMissing("mencoder", "mencoder");
    MencoderPlan plan = mapMencoderArgs(args);
    if (plan.endposIndex)
        endAtTitleEnd(plan, titleLength(plan));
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
    if (plan.reindex && plan.outputIndex && rc == 0 && !stopRequested() && !dryRun()) {
        // The joined file stays as MEncoder wrote it when the copy fails: it plays from the start.
        const std::string joined = plan.args[*plan.outputIndex];
        const std::string copy = sideFile(joined, "reindex", ".avi");
        if (remuxInto(joined, copy) != 0 || ::rename(copy.c_str(), joined.c_str()) != 0)
            ::unlink(copy.c_str());
        return rc;
    }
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
