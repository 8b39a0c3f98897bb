// ffmpeg24503 and ffmpeg22900: today's ffmpeg with the old options mapped, and the progress lines
// the program reads printed from ffmpeg's machine-readable progress.
#include "adapters.h"
#include "ffmpegargs.h"
#include "toolrun.h"

namespace qmtools
{

namespace
{

// Runs one encode. held: the report lines of a hardware attempt wait until its first progress block,
// so a device that cannot start says nothing the program would read as a failed encoding; started
// tells whether any picture was encoded.
int runEncode(const std::string &ffmpeg, const FfmpegPlan &plan, bool build22900, bool holdUntilStarted,
              std::vector<std::string> &held, bool &started)
{
    RunSpec spec;
    spec.program = ffmpeg;
    spec.args = {"-nostdin"};
    // ffmpeg's report and errors pass through line by line; its progress comes through a pipe of
    // its own, four times a second, and is printed in the form the program reads.
    spec.args.insert(spec.args.end(), {"-nostats", "-stats_period", "0.25", "-progress", "pipe:3"});
    spec.args.insert(spec.args.end(), plan.args.begin(), plan.args.end());
    FfmpegProgress progress(build22900);
    bool errorTextSeen = false;
    std::string failure;
    const auto report = [&](const std::string &line) {
        errorTextSeen = errorTextSeen || isFfmpegErrorText(line);
        if (failure.empty() && isFfmpegFailureText(line))
            failure = line;
        writeLine(line);
    };
    started = !holdUntilStarted;
    spec.lines.push_back({2, [&](const std::string &line) {
                              if (isFfmpegStatusLine(line))
                                  return;
                              if (!started)
                                  held.push_back(line);
                              else
                                  report(line);
                          }});
    spec.lines.push_back({3, [&](const std::string &line) {
                              for (const std::string &out : progress.feed(line)) {
                                  if (!started) {
                                      started = true;
                                      for (const std::string &h : held)
                                          report(h);
                                      held.clear();
                                  }
                                  writeLine(out);
                              }
                          }});
    const int rc = runTool(spec);
    if (!started && (rc == 0 || stopRequested())) {
        started = true;
        for (const std::string &h : held)
            report(h);
        held.clear();
    }
    if (!started)
        return rc;
    // The program knows a failed encoding by "Error while" / "Could not write" (and the output's
    // size). Today's ffmpeg words some failures otherwise, a full disk even with exit code 0
    // ("Error writing trailer ...: No space left on device"): say it in the words it reads.
    const bool failed = !failure.empty() || (rc > 0 && rc < 128);
    if (failed && !errorTextSeen && !stopRequested() && !dryRun())
        writeLine("Error while encoding: " +
                  (failure.empty() ? "ffmpeg ended with exit code " + std::to_string(rc) : failure));
    return rc;
}

} // namespace

int runFfmpegAdapter(const Args &args, bool build22900)
{
    Args legacy = args;
    if (!build22900 && !legacy.empty() && legacy.front() == "-cb")
        legacy.erase(legacy.begin()); // the head of every command of this build
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");

    const FfmpegPlan plan = mapLegacyFfmpegArgs(legacy);
    if (!plan.hasOutput) {
        // A probe: ffmpeg's report passes through as it is.
        RunSpec spec{ffmpeg, {"-nostdin"}};
        spec.args.insert(spec.args.end(), plan.args.begin(), plan.args.end());
        return runTool(spec);
    }
    const std::string hardware = dryRun() ? std::string() : vaapiEncoderOf(legacy);
    std::vector<std::string> held;
    bool started = false;
    const int rc = runEncode(ffmpeg, plan, build22900, !hardware.empty(), held, started);
    if (started || stopRequested())
        return rc;
    // The device could not start the encoder: the software encoder does the work, and says so.
    const std::string why = held.empty() ? "exit code " + std::to_string(rc) : held.back();
    const Args software = softwareFallbackArgs(legacy);
    writeLine("Hardware encoding with " + hardware + " could not start (" + why + "): encoded with " +
              (hardware == "h264_vaapi" ? "libx264" : "libx265") + " instead");
    held.clear();
    return runEncode(ffmpeg, mapLegacyFfmpegArgs(software), build22900, false, held, started);
}

} // namespace qmtools
