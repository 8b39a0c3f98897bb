#include "ffmpegargs.h"
#include "toolargs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include <sys/stat.h>

namespace qmtools
{

namespace
{

struct Opt {
    std::string name; // without the leading '-'
    std::optional<std::string> value;
};

// The options before one file (an input after "-i", or an output); the last group may hold
// trailing options and no file.
struct Group {
    std::vector<Opt> opts;
    std::string file;
    bool input = false;
    bool hasFile = false;
};

// Options that take no value. Everything else that starts with '-' takes one.
bool isFlag(const std::string &name)
{
    static const std::set<std::string> flags = {"y",
                                                "n",
                                                "an",
                                                "vn",
                                                "sn",
                                                "dn",
                                                "nostdin",
                                                "hide_banner",
                                                "nostats",
                                                "stats",
                                                "shortest",
                                                "copyts",
                                                "re",
                                                "xerror",
                                                "benchmark",
                                                "sameq",
                                                "deinterlace",
                                                "intra",
                                                "accurate_seek",
                                                "noaccurate_seek",
                                                "ignore_unknown",
                                                "copytb"};
    return flags.count(name) > 0;
}

// Options of an output that the old ffmpeg also took before "-i" and kept for the next output.
bool isOutputOnly(const std::string &name)
{
    static const std::set<std::string> names = {"qscale", "q:v",    "vpre", "preset", "crf",     "ab",
                                                "b:a",    "aspect", "vol",  "vf",     "vframes", "frames:v"};
    return names.count(name) > 0;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::vector<Group> parse(const std::vector<std::string> &args)
{
    std::vector<Group> groups;
    Group cur;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &tok = args[i];
        if (tok == "-i" && i + 1 < args.size()) {
            cur.file = args[++i];
            cur.input = cur.hasFile = true;
            groups.push_back(std::move(cur));
            cur = {};
        } else if (tok.size() > 1 && tok[0] == '-') {
            Opt o{tok.substr(1), std::nullopt};
            if (!isFlag(o.name) && i + 1 < args.size())
                o.value = args[++i];
            cur.opts.push_back(std::move(o));
        } else {
            cur.file = tok;
            cur.hasFile = true;
            groups.push_back(std::move(cur));
            cur = {};
        }
    }
    if (!cur.opts.empty())
        groups.push_back(std::move(cur));
    return groups;
}

bool isCopy(const Group &g, const char *kind)
{
    // kind: "a" or "v"
    const std::string old = std::string(kind) == "a" ? "acodec" : "vcodec";
    bool copy = false;
    for (const Opt &o : g.opts) {
        if (!o.value)
            continue;
        if (o.name == old || o.name == std::string("c:") + kind || o.name == std::string("codec:") + kind ||
            o.name == "c" || o.name == "codec")
            copy = *o.value == "copy";
    }
    return copy;
}

bool hasFlag(const Group &g, const char *name)
{
    return std::any_of(g.opts.begin(), g.opts.end(), [&](const Opt &o) { return o.name == name; });
}

// "-vol 512" in the old ffmpeg scaled the samples by 512/256.
std::string volumeFilter(const std::string &vol)
{
    long long v = 256;
    std::from_chars(vol.data(), vol.data() + vol.size(), v);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v) / 256.0);
    return "volume=" + std::string(buf, r.ptr);
}

// The filter ffmpeg itself puts in for "-async N" (and for 1 only corrects the start).
std::string asyncFilter(const std::string &n)
{
    std::string f = "aresample=async=" + n;
    if (n == "1")
        f += ":min_hard_comp=0.100000:first_pts=0";
    return f;
}

std::string join(const std::vector<std::string> &parts, char sep)
{
    std::string s;
    for (const std::string &p : parts) {
        if (!s.empty())
            s += sep;
        s += p;
    }
    return s;
}

// MPEG-1/2 know only the standard frame rates: a picture sequence read at a slideshow's pace (0.2
// pictures a second) is written at 25 frames a second, each picture repeated, so it keeps its time.
bool needsStandardRate(const Group &g, bool imageSequenceInput)
{
    if (!imageSequenceInput || !g.hasFile || hasFlag(g, "r") || isCopy(g, "v"))
        return false;
    const size_t dot = g.file.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower(g.file.substr(dot));
    return ext == ".mpg" || ext == ".mpeg" || ext == ".vob" || ext == ".m2v";
}

bool isEmptyFile(const std::string &path)
{
    struct stat st {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

std::string extensionOfFile(const Group &g)
{
    const size_t dot = g.file.find_last_of('.');
    const size_t slash = g.file.find_last_of('/');
    if (!g.hasFile || dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lower(g.file.substr(dot));
}

// The video encoder an output names ("-vcodec", "-c:v", "-codec:v", "-c"), or empty for ffmpeg's
// default of the container.
std::string videoEncoderOf(const Group &g)
{
    std::string codec;
    for (const Opt &o : g.opts)
        if (o.value && (o.name == "vcodec" || o.name == "c:v" || o.name == "codec:v" || o.name == "c" ||
                        o.name == "codec"))
            codec = *o.value;
    return codec;
}

// What a video encode adds so that the output plays where its container is played: 8-bit 4:2:0
// H.264 (a 10-bit or 4:2:2 source would otherwise give High 10 or High 4:2:2, which phones,
// browsers and hardware decoders refuse), no B-frames in AVI and ASF (whose players show the
// pictures in stored order, two intervals late) and no shifted pictures there, and in the containers that keep each picture's own time, the
// source's times (a variable-rate phone clip keeps every picture, a constant-rate one gets no
// repeated pictures).
void addPlayableVideo(const Group &g, bool imageSequenceInput, std::vector<std::string> &out)
{
    if (!g.hasFile || hasFlag(g, "vn") || isCopy(g, "v") || lower(g.file) == "nul" || hasFlag(g, "f"))
        return;
    const std::string ext = extensionOfFile(g);
    const std::string codec = videoEncoderOf(g);
    static const std::set<std::string> x264ByDefault = {".mp4", ".m4v", ".mov", ".mkv"};
    const bool x264 = codec == "libx264" || (codec.empty() && x264ByDefault.count(ext) > 0);
    if (x264 && !hasFlag(g, "pix_fmt"))
        out.insert(out.end(), {"-pix_fmt", "yuv420p"});
    // ASF keeps one time per picture too: with B-frames each picture would show in stored order,
    // the later ones two intervals late against the sound.
    if (x264 && (ext == ".avi" || ext == ".asf" || ext == ".wmv") && !hasFlag(g, "bf"))
        out.insert(out.end(), {"-bf", "0"});
    // AVI keeps no times for its sound: moving every stream later by the sound encoder's priming
    // (ffmpeg's default) only moves the pictures, each one slot late after the first.
    if (ext == ".avi" && !hasFlag(g, "avoid_negative_ts"))
        out.insert(out.end(), {"-avoid_negative_ts", "disabled"});
    static const std::set<std::string> ownTimes = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".3gp"};
    if (ownTimes.count(ext) > 0 && !imageSequenceInput && !hasFlag(g, "r") && !hasFlag(g, "vsync") &&
        !hasFlag(g, "fps_mode")) {
        out.insert(out.end(), {"-fps_mode", "vfr"});
        // The encoder counts in the clip's own time base, not in pictures: on a grid of whole
        // pictures a first picture 21 ms after the sound (as cameras write Matroska) would move to
        // 40 ms, and every picture with it.
        if (!hasFlag(g, "enc_time_base") && !hasFlag(g, "enc_time_base:v"))
            out.insert(out.end(), {"-enc_time_base:v", "-1"});
    }
}

// The value of an output's option, or nothing.
std::optional<std::string> optionValueOf(const Group &g, const char *name)
{
    std::optional<std::string> value;
    for (const Opt &o : g.opts)
        if (o.name == name && o.value)
            value = o.value;
    return value;
}

// An AVI keeps no start for its sound: LAME's 1105 samples of priming (23 ms at 48 kHz)
// put every sound that late against its picture. For MP3 asked for by name they are taken from
// the sound's start, at the output's rate where it is given, else at the sound's own.
std::optional<std::string> lameDelayTrim(const Group &g)
{
    const std::optional<std::string> codec = optionValueOf(g, "acodec");
    if (extensionOfFile(g) != ".avi" || !codec || (*codec != "libmp3lame" && *codec != "mp3"))
        return std::nullopt;
    const std::optional<std::string> ar = optionValueOf(g, "ar");
    long rate = 0;
    if (ar)
        std::from_chars(ar->data(), ar->data() + ar->size(), rate);
    const std::string trim = "atrim=start_sample=" + std::to_string(kLameDelaySamples) + ",asetpts=PTS-STARTPTS";
    return rate > 0 ? "aresample=" + std::to_string(rate) + "," + trim : trim;
}

// A sound file that cannot mark the encoder's delay as not to be played: .wma (the WMA encoder
// begins with one frame of its own, 2048 samples at 32 kHz and more, 1024 up to 22.05 kHz, 512 up
// to 16 kHz), .aac (ADTS; 1024 samples) and .ac3 (256). Every sound would play that much late (43
// ms for WMA at 48 kHz), so the sound is taken that much later instead, which puts each sound at
// its own time in the file (the source's first milliseconds give way to the encoder's delay).
// Only where the output's sampling rate is given (-ar).
std::optional<std::string> encoderDelayTrim(const Group &g)
{
    if (!g.hasFile || isCopy(g, "a") || hasFlag(g, "an"))
        return std::nullopt;
    if (std::optional<std::string> lame = lameDelayTrim(g))
        return lame;
    const std::string ext = extensionOfFile(g);
    static const std::map<std::string, std::string> encoders = {
        {".wma", "wmav2"}, {".aac", "aac"}, {".ac3", "ac3"}};
    const auto known = encoders.find(ext);
    const std::optional<std::string> codec = optionValueOf(g, "acodec");
    if (known == encoders.end() || (codec && *codec != known->second))
        return std::nullopt;
    const std::optional<std::string> ar = optionValueOf(g, "ar");
    long rate = 0;
    if (ar)
        std::from_chars(ar->data(), ar->data() + ar->size(), rate);
    if (rate <= 0)
        return std::nullopt;
    int delay = 2048;
    if (ext == ".wma")
        delay = rate <= 16000 ? 512 : rate <= 22050 ? 1024 : 2048;
    else
        delay = ext == ".aac" ? 1024 : 256;
    char buf[64];
    std::snprintf(buf, sizeof buf, "atrim=start=%.6f,asetpts=PTS-STARTPTS", double(delay) / double(rate));
    return std::string(buf);
}

void mapOutput(const Group &g, const std::optional<std::string> &globalAsync, std::vector<std::string> &out)
{
    std::vector<std::string> vfilters;
    std::optional<std::string> async = globalAsync, volume;
    std::optional<size_t> vfAt;     // where the merged -vf goes
    std::optional<size_t> formatAt; // index of the value of "-f"
    const bool webmOutput =
        g.hasFile && g.file.size() > 5 && lower(g.file.substr(g.file.size() - 5)) == ".webm";
    // A VA-API encoder takes its pictures from the device: every filter, the frame size's scale
    // included, runs first, then the pictures are uploaded.
    const std::string encoder = videoEncoderOf(g);
    const bool vaapi = encoder.size() > 6 && encoder.compare(encoder.size() - 6, 6, "_vaapi") == 0 &&
                       !hasFlag(g, "vn");
    for (const Opt &o : g.opts) {
        const std::string v = o.value.value_or(std::string());
        if (vaapi && o.name == "s" && v.find('x') != std::string::npos) {
            if (!vfAt)
                vfAt = out.size();
            vfilters.push_back("scale=" + v.substr(0, v.find('x')) + ":" + v.substr(v.find('x') + 1));
        } else if (o.name == "vpre") {
            out.insert(out.end(), {"-preset", x264PresetFor(v)});
        } else if (o.name == "qscale") {
            out.insert(out.end(), {"-q:v", v});
        } else if (o.name == "ab") {
            out.insert(out.end(), {"-b:a", v});
        } else if (o.name == "vframes") {
            out.insert(out.end(), {"-frames:v", v});
        } else if (o.name == "acodec" && v == "copy" && webmOutput) {
            // WebM takes only Opus or Vorbis sound; a song is mostly MP3 or AAC.
            out.insert(out.end(), {"-acodec", "libopus"});
        } else if (o.name == "acodec" && v == "vorbis") {
            out.insert(out.end(), {"-acodec", "libvorbis"});
        } else if (o.name == "vol") {
            volume = volumeFilter(v);
        } else if (o.name == "async") {
            async = asyncFilter(v);
        } else if (o.name == "vf") {
            if (!vfAt)
                vfAt = out.size();
            vfilters.push_back(v);
        } else {
            out.push_back("-" + o.name);
            if (o.value) {
                if (o.name == "f")
                    formatAt = out.size();
                out.push_back(*o.value);
            }
        }
    }
    // The Windows null device: today's ffmpeg would write a file named NUL.
    const bool nullDevice = g.hasFile && lower(g.file) == "nul";
    if (nullDevice) {
        if (formatAt)
            out[*formatAt] = "null";
        else
            out.insert(out.end(), {"-f", "null"});
    }
    if (vaapi) {
        if (!vfAt)
            vfAt = out.size();
        vfilters.insert(vfilters.end(), {"format=nv12", "hwupload"});
    }
    if (vfAt && !vfilters.empty() && !hasFlag(g, "vn") && !isCopy(g, "v"))
        out.insert(out.begin() + static_cast<long>(*vfAt), {"-vf", join(vfilters, ',')});
    std::vector<std::string> afilters;
    if (async)
        afilters.push_back(*async);
    if (volume)
        afilters.push_back(*volume);
    if (const std::optional<std::string> trim = encoderDelayTrim(g))
        afilters.push_back(*trim);
    if (!afilters.empty() && !hasFlag(g, "an") && !isCopy(g, "a"))
        out.insert(out.end(), {"-af", join(afilters, ',')});
    // The program claims an output's name by creating it empty before the tool runs (so no other
    // run takes the name): ffmpeg writes into it instead of asking whether to overwrite.
    if (g.hasFile && !nullDevice && !hasFlag(g, "y") && isEmptyFile(g.file))
        out.push_back("-y");
    if (g.hasFile)
        out.push_back(nullDevice ? std::string("-") : g.file);
}

} // namespace

std::string x264PresetFor(const std::string &vpre)
{
    // The old ffmpeg shipped preset files; x264 has named presets today. The lossless_* files
    // were lossless variants of the speed presets: keep their speed, the -crf that follows
    // sets the quality as it did.
    static const std::map<std::string, std::string> map = {
        {"lossless_ultrafast", "ultrafast"},
        {"lossless_fast", "fast"},
        {"lossless_medium", "medium"},
        {"lossless_slow", "slow"},
        {"lossless_slower", "slower"},
        {"lossless_max", "veryslow"},
        {"default", "medium"},
        {"normal", "medium"},
        {"hq", "slow"},
        {"max", "placebo"},
        {"fastfirstpass", "faster"},
        {"slowfirstpass", "medium"},
    };
    const auto it = map.find(vpre);
    return it == map.end() ? vpre : it->second;
}

FfmpegPlan mapLegacyFfmpegArgs(const std::vector<std::string> &legacy)
{
    const std::vector<Group> groups = parse(legacy);
    FfmpegPlan plan;
    std::optional<std::string> globalAsync;
    std::vector<Opt> carry;
    // First pass: options before an input that belong to the next output, and -async, which
    // the old ffmpeg applied to every output wherever it stood.
    std::vector<Group> moved = groups;
    for (Group &g : moved) {
        if (g.input) {
            std::vector<Opt> keep;
            for (Opt &o : g.opts) {
                if (o.name == "async")
                    globalAsync = asyncFilter(o.value.value_or("1"));
                else if (isOutputOnly(o.name))
                    carry.push_back(o);
                else
                    keep.push_back(o);
            }
            g.opts = std::move(keep);
        } else {
            g.opts.insert(g.opts.begin(), carry.begin(), carry.end());
            carry.clear();
        }
    }
    const bool imageSequenceInput = std::any_of(moved.begin(), moved.end(), [](const Group &g) {
        return g.input && std::any_of(g.opts.begin(), g.opts.end(), [](const Opt &o) {
                   return o.name == "f" && o.value && *o.value == "image2";
               });
    });
    for (const Group &g : moved) {
        if (g.input) {
            for (const Opt &o : g.opts) {
                plan.args.push_back("-" + o.name);
                if (o.value)
                    plan.args.push_back(*o.value);
            }
            plan.args.insert(plan.args.end(), {"-i", g.file});
        } else {
            if (needsStandardRate(g, imageSequenceInput))
                plan.args.insert(plan.args.end(), {"-r", "25"});
            addPlayableVideo(g, imageSequenceInput, plan.args);
            mapOutput(g, globalAsync, plan.args);
            plan.hasOutput = plan.hasOutput || g.hasFile;
        }
    }
    return plan;
}

std::string vaapiEncoderOf(const std::vector<std::string> &legacy)
{
    for (size_t i = 0; i + 1 < legacy.size(); ++i)
        if ((legacy[i] == "-vcodec" || legacy[i] == "-c:v") && legacy[i + 1].size() > 6 &&
            legacy[i + 1].compare(legacy[i + 1].size() - 6, 6, "_vaapi") == 0)
            return legacy[i + 1];
    return {};
}

std::vector<std::string> softwareFallbackArgs(const std::vector<std::string> &legacy)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < legacy.size(); ++i) {
        const std::string &a = legacy[i];
        const bool hasValue = i + 1 < legacy.size();
        if (a == "-vaapi_device" && hasValue) {
            ++i;
        } else if (a == "-qp" && hasValue) {
            // The hardware quantiser of each size step and x265's or x264's CRF of the same step.
            const std::string &qp = legacy[++i];
            out.insert(out.end(), {"-crf", qp == "28" ? "25" : qp == "22" ? "21" : "23"});
        } else if ((a == "-vcodec" || a == "-c:v") && hasValue && legacy[i + 1] == "hevc_vaapi") {
            out.insert(out.end(), {a, "libx265", "-preset", "superfast", "-x265-params", "log-level=error"});
            ++i;
        } else if ((a == "-vcodec" || a == "-c:v") && hasValue && legacy[i + 1] == "h264_vaapi") {
            out.insert(out.end(), {a, "libx264", "-preset", "superfast"});
            ++i;
        } else {
            out.push_back(a);
        }
    }
    return out;
}

bool isFfmpegStatusLine(const std::string &line)
{
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    const std::string t = line.substr(start);
    if (t.rfind("ffmpeg stats and -progress period set to", 0) == 0)
        return true;
    return (t.rfind("frame=", 0) == 0 || t.rfind("size=", 0) == 0) && t.find(" time=") != std::string::npos;
}

bool isFfmpegErrorText(const std::string &line)
{
    return line.find("Error while") != std::string::npos || line.find("Could not write") != std::string::npos;
}

bool isFfmpegFailureText(const std::string &line)
{
    static const char *const texts[] = {"Error writing trailer", "Error closing file",
                                        "av_interleaved_write_frame():", "Error submitting",
                                        "Error initializing output stream", "Conversion failed!"};
    return std::any_of(std::begin(texts), std::end(texts),
                       [&](const char *t) { return line.find(t) != std::string::npos; });
}

std::vector<std::string> FfmpegProgress::feed(const std::string &line)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return {};
    const std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(' '));
    const auto number = [&]() -> std::optional<long long> {
        long long n = 0;
        const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
        if (r.ec != std::errc())
            return std::nullopt;
        return n;
    };
    if (key == "total_size")
        m_size = number();
    else if (key == "out_time_us")
        m_timeUs = number();
    else if (key == "frame")
        m_frame = number();
    else if (key == "fps")
        m_fps = value;
    if (key != "progress")
        return {};

    std::vector<std::string> lines;
    if (m_frameLines && m_frame) {
        double fps = 0;
        std::from_chars(m_fps.data(), m_fps.data() + m_fps.size(), fps);
        char buf[96];
        std::snprintf(buf, sizeof buf, "frame=%5lld fps=%3.*f", *m_frame, fps < 9.95 ? 1 : 0, fps);
        lines.emplace_back(buf);
    }
    if (m_size && m_timeUs)
        lines.push_back(std::to_string(*m_size) +
                        " time=" + std::to_string(std::max(0LL, *m_timeUs) / 1000000));
    return lines;
}

} // namespace qmtools
