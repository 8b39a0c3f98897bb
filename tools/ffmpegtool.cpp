// ffmpeg24503 and ffmpeg22900: today's ffmpeg with the old options mapped, and the progress lines
// the program reads printed from ffmpeg's machine-readable progress.
#include "adapters.h"
#include "ffmpegargs.h"
#include "toolrun.h"

namespace qmtools
{

int runFfmpegAdapter(const Args &args, bool build22900)
{
    Args legacy = args;
    if (!build22900 && !legacy.empty() && legacy.front() == "-cb")
        legacy.erase(legacy.begin()); // the head of every command of this build
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");

    const FfmpegPlan plan = mapLegacyFfmpegArgs(legacy);
    RunSpec spec;
    spec.program = ffmpeg;
    spec.args = {"-nostdin"};
    if (!plan.hasOutput) {
        // A probe: ffmpeg's report passes through as it is.
        spec.args.insert(spec.args.end(), plan.args.begin(), plan.args.end());
        return runTool(spec);
    }
    // ffmpeg's report and errors pass through line by line; its progress comes through a pipe of
    // its own, four times a second, and is printed in the form the program reads.
    spec.args.insert(spec.args.end(), {"-nostats", "-stats_period", "0.25", "-progress", "pipe:3"});
    spec.args.insert(spec.args.end(), plan.args.begin(), plan.args.end());
    FfmpegProgress progress(build22900);
    bool errorTextSeen = false;
    std::string failure;
    spec.lines.push_back({2, [&](const std::string &line) {
                              if (isFfmpegStatusLine(line))
                                  return;
                              errorTextSeen = errorTextSeen || isFfmpegErrorText(line);
                              if (failure.empty() && isFfmpegFailureText(line))
                                  failure = line;
                              writeLine(line);
                          }});
    spec.lines.push_back({3, [&progress](const std::string &line) {
                              for (const std::string &out : progress.feed(line))
                                  writeLine(out);
                          }});
    const int rc = runTool(spec);
    // The program knows a failed encoding by "Error while" / "Could not write" (and the output's
    // size). Today's ffmpeg words some failures otherwise, a full disk even with exit code 0
    // ("Error writing trailer ...: No space left on device"): say it in the words it reads.
    const bool failed = !failure.empty() || (rc > 0 && rc < 128);
    if (failed && !errorTextSeen && !stopRequested() && !dryRun())
        writeLine("Error while encoding: " +
                  (failure.empty() ? "ffmpeg ended with exit code " + std::to_string(rc) : failure));
    return rc;
}

} // namespace qmtools
