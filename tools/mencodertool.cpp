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

// LAME's delay in the sound MEncoder wrote, in seconds; 0 when the file has no sound.
double lameDelaySeconds(const std::string &path)
{
    const int rate = soundRateOf(path);
    return rate > 0 ? double(kLameDelaySamples) / rate : 0;
}

// An ASF (or other container MEncoder wrote itself, AVI aside: it keeps no sound start) copied
// once more with its LAME sound moved earlier, in place. The file stays as MEncoder wrote it when
// the copy fails.
int moveSoundEarlier(const std::string &written)
{
    const std::string ext = extensionOf(written);
    const double lead = lameDelaySeconds(written);
    if (ext == ".avi" || lead <= 0)
        return 0;
    const std::string copy = sideFile(written, "sound", ext);
    if (remuxInto(written, copy, lead) != 0 || ::rename(copy.c_str(), written.c_str()) != 0)
        ::unlink(copy.c_str());
    return 0;
}

// The sound replacement through ffmpeg (MencoderPlan::SoundUnderPictures).
int putSoundUnderPictures(const MencoderPlan::SoundUnderPictures &s)
{
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");
    RunSpec spec{ffmpeg,
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", s.video, "-i", s.sound, "-map",
                  "0:v:0", "-map", "1:a:0", "-c:v", "copy"}};
    if (s.mp3)
        spec.args.insert(spec.args.end(), {"-c:a", "libmp3lame", "-q:a", "2"});
    else
        spec.args.insert(spec.args.end(), {"-c:a", "copy"});
    if (s.mp3 && !s.sampleRate.empty())
        spec.args.insert(spec.args.end(), {"-ar", s.sampleRate});
    spec.args.push_back(s.output);
    const int rc = runTool(spec);
    if (rc != 0 && !dryRun())
        ::unlink(s.output.c_str());
    return rc;
}

} // namespace

int runMencoderAdapter(const Args &args)
{
    const std::string mencoder = findTool("mencoder");
    if (mencoder.empty())
        return toolMissing("mencoder", "mencoder");
    MencoderPlan plan = mapMencoderArgs(args);
    if (plan.soundUnderPictures)
        return putSoundUnderPictures(*plan.soundUnderPictures);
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
    if (avi.empty()) {
        if (plan.lameDelay && plan.outputIndex && rc == 0 && !stopRequested() && !dryRun())
            rc = moveSoundEarlier(plan.args[*plan.outputIndex]);
        return rc;
    }
    struct stat st {
    };
    if (!stopRequested() && (dryRun() || (::stat(avi.c_str(), &st) == 0 && st.st_size > 0))) {
        const int remux = remuxInto(avi, target, plan.lameDelay ? lameDelaySeconds(avi) : 0);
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
