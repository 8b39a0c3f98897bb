// mkvmerge and flvbind: joins without re-encoding, each result in the container its name asks for.
#include "adapters.h"
#include "matroskadate.h"
#include "toolargs.h"
#include "toolrun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qmtools
{

namespace
{

// A sound codec each container takes, for when a plain stream copy is refused.
std::string soundCodecFor(const std::string &ext)
{
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".3gp" || ext == ".3g2" || ext == ".flv")
        return "aac";
    if (ext == ".webm" || ext == ".ogg" || ext == ".ogv")
        return "libvorbis";
    if (ext == ".asf" || ext == ".wmv")
        return "wmav2";
    if (ext == ".mpg" || ext == ".mpeg" || ext == ".vob")
        return "mp2";
    if (ext == ".avi")
        return "libmp3lame";
    return {};
}

// Containers that carry H.264 and HEVC as a start-code stream rather than as MP4-style samples.
bool wantsAnnexB(const std::string &ext)
{
    return ext == ".avi" || ext == ".mpg" || ext == ".mpeg" || ext == ".vob" || ext == ".ts" ||
           ext == ".m2ts" || ext == ".asf" || ext == ".wmv";
}

// The codec of the first video stream, from ffprobe; empty when there is none or no ffprobe.
std::string videoCodecOf(const std::string &path)
{
    const std::string ffprobe = findTool("ffprobe");
    if (ffprobe.empty() || dryRun())
        return {};
    std::string codec;
    RunSpec spec{ffprobe,
                 {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of",
                  "csv=p=0", path}};
    spec.quiet = true;
    spec.lines.push_back({1, [&codec](const std::string &line) {
                              if (codec.empty())
                                  codec = line;
                          }});
    runTool(spec);
    return codec;
}

// The display rotation of the first video stream, from ffprobe: its stream index (mkvmerge's
// track ID for MP4 and MOV files) and degrees; nothing for an upright picture or without ffprobe.
// A Matroska input is not asked: mkvmerge keeps the roll such a file carries by itself, and a
// probe costs about 0.2 s a file, most of a join of short clips.
std::optional<TrackRotation> videoRotationOf(const std::string &path)
{
    const std::string ffprobe = findTool("ffprobe");
    if (ffprobe.empty() || dryRun() || isMatroskaName(path))
        return std::nullopt;
    std::optional<TrackRotation> found;
    RunSpec spec{ffprobe,
                 {"-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=index:stream_side_data=rotation", "-of", "csv=p=0", path}};
    spec.quiet = true;
    spec.lines.push_back({1, [&found](const std::string &line) {
                              const size_t comma = line.find(',');
                              if (found || comma == std::string::npos)
                                  return;
                              try {
                                  const int track = std::stoi(line.substr(0, comma));
                                  const int degrees =
                                      static_cast<int>(std::lround(std::stod(line.substr(comma + 1))));
                                  found = TrackRotation{track, ((degrees % 360) + 360) % 360};
                              } catch (const std::exception &) {
                              }
                          }});
    runTool(spec);
    return found;
}

// The files an mkvmerge command reads, in their order (the first is the first clip of a join).
std::vector<std::string> inputsOf(const Args &args)
{
    std::vector<std::string> files;
    withInputRotations(args, [&files](const std::string &file) -> std::optional<TrackRotation> {
        files.push_back(file);
        return std::nullopt;
    });
    return files;
}

// The CPUs this adapter may run on (at least 1).
int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// The arguments with every input's rotation put before it (withInputRotations), the inputs
// probed side by side on the usable CPUs: a probe is mostly the probe tool's start, and a join
// of many phone clips would otherwise wait for them one after another.
Args withProbedRotations(const Args &args)
{
    const std::vector<std::string> files = inputsOf(args);
    std::vector<std::optional<TrackRotation>> found(files.size());
    std::atomic<size_t> next{0};
    const auto share = [&] {
        for (size_t i = next++; i < files.size(); i = next++)
            found[i] = videoRotationOf(files[i]);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(files.size(), size_t(usableCpus())); ++t)
        helpers.emplace_back(share);
    share();
    for (std::thread &t : helpers)
        t.join();
    size_t asked = 0; // withInputRotations asks in the same order as inputsOf collected them
    return withInputRotations(
        args, [&](const std::string &) { return asked < found.size() ? found[asked++] : std::nullopt; });
}

// The creation time of a file as mkvpropedit takes it ("2021-06-05T10:20:30Z"), from ffprobe;
// empty when it has none or it is not a plain ISO 8601 time (it becomes an argument: only digits
// and the time's own marks pass).
std::string creationTimeOf(const std::string &path)
{
    const std::string ffprobe = findTool("ffprobe");
    if (ffprobe.empty() || dryRun() || path.empty())
        return {};
    std::string value;
    RunSpec spec{ffprobe,
                 {"-v", "error", "-show_entries", "format_tags=creation_time", "-of", "default=nw=1:nk=1", path}};
    spec.quiet = true;
    spec.lines.push_back({1, [&value](const std::string &line) {
                              if (value.empty())
                                  value = line;
                          }});
    runTool(spec);
    const size_t fraction = value.find('.');
    if (fraction != std::string::npos) {
        const size_t zone = value.find_first_of("Z+-", fraction);
        value = value.substr(0, fraction) + (zone == std::string::npos ? std::string("Z") : value.substr(zone));
    }
    const bool plain = value.size() >= 19 && value.size() <= 30 && value[4] == '-' && value[10] == 'T' &&
                       value.find_first_not_of("0123456789-:TZ+") == std::string::npos;
    return plain ? value : std::string();
}

// mkvmerge writes the moment of the merge as the file's date: the join keeps its first clip's. A
// Matroska clip's date is copied byte for byte (no tool runs: a join of short clips takes a
// fraction of a second); another clip's is read by ffprobe and set by mkvpropedit.
void keepCreationTime(const std::string &mkv, const std::string &firstInput)
{
    if (dryRun() || firstInput.empty())
        return;
    if (isMatroskaName(firstInput)) {
        const std::optional<MatroskaDate> from = readMatroskaDate(firstInput);
        const std::optional<MatroskaDate> to = readMatroskaDate(mkv);
        if (from && to)
            writeMatroskaDate(mkv, *to, from->nanoseconds);
        return;
    }
    const std::string date = creationTimeOf(firstInput);
    const std::string mkvpropedit = findTool("mkvpropedit");
    if (date.empty() || mkvpropedit.empty())
        return;
    RunSpec spec{mkvpropedit, {"--quiet", mkv, "--edit", "info", "--set", "date=" + date}};
    spec.quiet = true;
    runTool(spec);
}

// Subtitles an MP4-family or WebM file takes from a Matroska merge, converted to its own format.
std::optional<std::string> subtitleCodecFor(const std::string &ext)
{
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov" || ext == ".3gp")
        return std::string("mov_text");
    if (ext == ".webm")
        return std::string("webvtt");
    return std::nullopt;
}

// Writes text into a new file in the temp folder; returns its path, or empty on failure.
std::string writeTempFile(const std::string &text)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-flvbind-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) {
        ::unlink(pattern.c_str());
        return {};
    }
    return pattern;
}

} // namespace

int soundRateOf(const std::string &path)
{
    const std::string ffprobe = findTool("ffprobe");
    if (ffprobe.empty() || dryRun())
        return 0;
    int rate = 0;
    RunSpec spec{ffprobe,
                 {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate", "-of",
                  "csv=p=0", path}};
    spec.quiet = true;
    spec.lines.push_back({1, [&rate](const std::string &line) {
                              if (rate == 0)
                                  rate = std::atoi(line.c_str());
                          }});
    runTool(spec);
    return rate;
}

int remuxInto(const std::string &from, const std::string &to, double soundLeadSeconds,
              const std::string &factsFrom)
{
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");
    Args head = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", from};
    int factsInput = 1;
    if (soundLeadSeconds > 0) {
        // The file read twice: its pictures as they are, its sound from an input set earlier.
        char lead[32];
        std::snprintf(lead, sizeof lead, "-%.6f", soundLeadSeconds);
        head.insert(head.end(), {"-itsoffset", lead, "-i", from});
        factsInput = 2;
    }
    // The clip's facts (creation time, place, title) come from the file they were read from: a
    // merge keeps none of an MP4's. Subtitles go along where the container takes them.
    if (!factsFrom.empty())
        head.insert(head.end(), {"-i", factsFrom});
    head.insert(head.end(), {"-map", "0:v?", "-map", soundLeadSeconds > 0 ? "1:a?" : "0:a?"});
    if (!factsFrom.empty()) {
        head.insert(head.end(), {"-map_metadata", std::to_string(factsInput)});
        if (subtitleCodecFor(extensionOf(to)))
            head.insert(head.end(), {"-map", "0:s?"});
    }
    const std::optional<std::string> subtitles =
        factsFrom.empty() ? std::nullopt : subtitleCodecFor(extensionOf(to));
    const std::string ending = extensionOf(to);
    if (wantsAnnexB(ending)) {
        const std::string video = videoCodecOf(from);
        if (video == "h264" || video == "hevc")
            head.insert(head.end(), {"-bsf:v", video + "_mp4toannexb"});
    } else if ((ending == ".mp4" || ending == ".m4v" || ending == ".mov" || ending == ".3gp") &&
               videoCodecOf(from) == "hevc") {
        // Apple's players take HEVC in MP4 only under the hvc1 tag (ffmpeg writes hev1).
        head.insert(head.end(), {"-tag:v", "hvc1"});
    }
    RunSpec copy{ffmpeg, head};
    copy.args.insert(copy.args.end(), {"-c", "copy"});
    if (subtitles)
        copy.args.insert(copy.args.end(), {"-c:s", *subtitles});
    copy.args.push_back(to);
    copy.quiet = true; // a refusal here is not the end: the second try reports its own errors
    int rc = runTool(copy);
    const std::string codec = soundCodecFor(extensionOf(to));
    if (rc != 0 && !stopRequested() && !codec.empty()) {
        RunSpec encode{ffmpeg, head};
        encode.args.insert(encode.args.end(), {"-c:v", "copy", "-c:a", codec});
        if (subtitles)
            encode.args.insert(encode.args.end(), {"-c:s", *subtitles});
        encode.args.push_back(to);
        rc = runTool(encode);
    }
    if (rc != 0 && !dryRun())
        ::unlink(to.c_str());
    return rc;
}

int runMkvmergeAdapter(const Args &args)
{
    const std::string mkvmerge = findTool("mkvmerge");
    if (mkvmerge.empty())
        return toolMissing("mkvmerge", "mkvtoolnix");
    const auto out = findMkvmergeOutput(args);
    if (!out)
        return runTool({mkvmerge, args});
    // A phone's portrait clip stays upright: its rotation goes into the Matroska track (and from
    // there into an MP4 or MOV by the copy below).
    const Args rotated = withProbedRotations(args);
    const std::string target = args[out->index].substr(out->valueOffset);
    const std::vector<std::string> inputs = inputsOf(args);
    const std::string first = inputs.empty() ? std::string() : inputs.front();
    if (isMatroskaName(target)) {
        const int rc = runTool({mkvmerge, rotated});
        if (rc < 2 && !stopRequested())
            keepCreationTime(target, first);
        return rc;
    }

    // mkvmerge writes Matroska whatever the name: merge into an intermediate file, then copy the
    // streams into the container the name asks for.
    const auto rotatedOut = findMkvmergeOutput(rotated);
    const std::string mkv = sideFile(target, "mkvmerge", ".mkv");
    Args merged = rotated;
    merged[rotatedOut->index] = rotated[rotatedOut->index].substr(0, rotatedOut->valueOffset) + mkv;
    int rc = runTool({mkvmerge, merged});
    if (rc < 2 && !stopRequested()) { // 1 means warnings only
        const int remux = remuxInto(mkv, target, 0, first);
        if (remux != 0)
            rc = remux;
    }
    ::unlink(mkv.c_str());
    return rc;
}

int runFlvbindAdapter(const Args &args)
{
    if (args.size() < 2)
        return fail("usage: flvbind <output> <input> [<input> ...]", 2);
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");
    Args inputs;
    for (size_t i = 1; i < args.size(); ++i)
        inputs.push_back(absolutePath(args[i]));
    const auto list = concatList(inputs);
    if (!list)
        return fail("cannot join a file whose name holds a line break", 2);
    const std::string listFile = writeTempFile(*list);
    if (listFile.empty())
        return fail(std::string("cannot write the list of inputs: ") + std::strerror(errno), 1);
    // The concat reading holds none of the clips' facts: the first clip gives them (its creation
    // time, place, title).
    RunSpec spec{ffmpeg,
                 {"-nostdin", "-hide_banner", "-nostats", "-f", "concat", "-safe", "0", "-i", listFile, "-i",
                  inputs.front(), "-map", "0", "-map_metadata", "1", "-c", "copy", "-y", args[0]}};
    const int rc = runTool(spec);
    ::unlink(listFile.c_str());
    return rc;
}

} // namespace qmtools
