// mkvmerge and flvbind: joins without re-encoding, each result in the container its name asks for.
#include "adapters.h"
#include "toolargs.h"
#include "toolrun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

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

int remuxInto(const std::string &from, const std::string &to)
{
    const std::string ffmpeg = findTool("ffmpeg");
    if (ffmpeg.empty())
        return toolMissing("ffmpeg", "ffmpeg");
    Args head = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",  "-i",
                 from,       "-map",         "0:v?",      "-map",  "0:a?"};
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
    copy.args.insert(copy.args.end(), {"-c", "copy", to});
    copy.quiet = true; // a refusal here is not the end: the second try reports its own errors
    int rc = runTool(copy);
    const std::string codec = soundCodecFor(extensionOf(to));
    if (rc != 0 && !stopRequested() && !codec.empty()) {
        RunSpec encode{ffmpeg, head};
        encode.args.insert(encode.args.end(), {"-c:v", "copy", "-c:a", codec, to});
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
    const Args rotated = withInputRotations(args, videoRotationOf);
    const std::string target = args[out->index].substr(out->valueOffset);
    if (isMatroskaName(target))
        return runTool({mkvmerge, rotated});

    // mkvmerge writes Matroska whatever the name: merge into an intermediate file, then copy the
    // streams into the container the name asks for.
    const auto rotatedOut = findMkvmergeOutput(rotated);
    const std::string mkv = sideFile(target, "mkvmerge", ".mkv");
    Args merged = rotated;
    merged[rotatedOut->index] = rotated[rotatedOut->index].substr(0, rotatedOut->valueOffset) + mkv;
    int rc = runTool({mkvmerge, merged});
    if (rc < 2 && !stopRequested()) { // 1 means warnings only
        const int remux = remuxInto(mkv, target);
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
    RunSpec spec{ffmpeg,
                 {"-nostdin", "-hide_banner", "-nostats", "-f", "concat", "-safe", "0", "-i", listFile,
                  "-map", "0", "-c", "copy", "-y", args[0]}};
    const int rc = runTool(spec);
    ::unlink(listFile.c_str());
    return rc;
}

} // namespace qmtools
