/*
 * Works out, from argument lists and tool output alone, what the adapters should run: it starts no
 * tool and opens no file. For MEncoder a command line first becomes a plan, the title length is
 * then read from a report, and the plan is cut to that length last, since the cut relies on
 * positions the plan recorded. For mkvmerge it finds the output name and puts rotation options
 * before the inputs. The rest builds ffmpeg's concat list, reads makemkv style requests and turns
 * lsdvd output into titles. Calls share nothing but constant tables and patterns, and most
 * unusable input comes back as an empty result or an error text.
 */
#include "toolargs.h"

#include "toolrun.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>

namespace qmtools
{

namespace
{

// Expects the name without its dash. The table decides how mapMencoderArgs splits a command: a
// value-taking option that is not listed here would have its value counted as an input file.
bool takesValue(const std::string &option)
{
    static const std::set<std::string> valued = {"o",           "oac",
                                                 "ovc",         "of",
                                                 "lavfopts",    "lavcopts",
                                                 "audiofile",   "srate",
                                                 "ss",          "endpos",
                                                 "dvd-device",  "mf",
                                                 "vf",          "af",
                                                 "sub",         "font",
                                                 "subpos",      "subfont-text-scale",
                                                 "ofps",        "fps",
                                                 "demuxer",     "audio-demuxer",
                                                 "mc",          "channels",
                                                 "lameopts",    "x264encopts",
                                                 "xvidencopts", "aid",
                                                 "sid",         "alang",
                                                 "slang",       "passlogfile",
                                                 "chapter",     "frames",
                                                 "sb",          "delay",
                                                 "audio-delay", "ffourcc",
                                                 "vobsubout",   "sws"};
    return valued.count(option) > 0;
}

bool isFileInput(const std::string &input)
{
    return input.find("://") == std::string::npos;
}

} // namespace

// Reads the command once, remembering positions in args, then collects the options to add in
// extra. The given arguments are kept unchanged and in order behind extra, so each position handed
// out in the plan must be moved by the final size of extra.
MencoderPlan mapMencoderArgs(const std::vector<std::string> &args)
{
    std::vector<std::string> inputs;
    std::optional<size_t> output;
    std::string ovc, oac;
    std::optional<size_t> start, endpos;
    bool hasOac = false, noSound = false, hasDemuxer = false, hasOf = false, hasMc = false, noSkip = false;
    std::optional<size_t> soundFile, srate;
    // Where an option is repeated, the last value wins, because each find overwrites the one
    // before. The has... flags record only that the option was named, so the user's own choice
    // keeps the matching default from being added.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &tok = args[i];
        // A lone "-" is too short to be an option and counts as an input.
        if (tok.size() > 1 && tok[0] == '-') {
            const std::string name = tok.substr(1);
            hasOac = hasOac || name == "oac";
            noSound = noSound || name == "nosound";
            hasDemuxer = hasDemuxer || name == "demuxer";
            hasOf = hasOf || name == "of";
            hasMc = hasMc || name == "mc";
            noSkip = noSkip || name == "noskip";
            // The value is stepped over whatever it looks like, so "-delay -0.5" does not turn
            // "-0.5" into an option. An option that ends the command has no value and leaves its
            // position unset.
            if (takesValue(name) && i + 1 < args.size()) {
                ++i;
                if (name == "o")
                    output = i;
                else if (name == "ovc")
                    ovc = args[i];
                else if (name == "oac")
                    oac = args[i];
                else if (name == "ss")
                    start = i;
                else if (name == "endpos")
                    endpos = i;
                else if (name == "audiofile")
                    soundFile = i;
                else if (name == "srate")
                    srate = i;
            }
        } else {
            inputs.push_back(tok);
        }
    }

    std::vector<std::string> extra;
    // MEncoder's own readers fail on H.264 in MPEG-PS and give ASF 1000 fps; its AVI reader keeps
    // only the first frame when re-encoding. libavformat's readers do better there, while a plain
    // copy of AVI files stays with MEncoder's own reader (libavformat's drops frames of it).
    bool fileInputs = false, nonAvi = false;
    for (const std::string &in : inputs) {
        if (!isFileInput(in))
            continue;
        fileInputs = true;
        nonAvi = nonAvi || extensionOf(in) != ".avi";
    }
    // A missing -ovc is not taken for re-encoding.
    const bool reencode = !ovc.empty() && ovc != "copy";
    // One reader serves the whole command, so a single input that is not AVI decides for all:
    // "a.avi b.mp4" with -ovc copy gets lavf, while "a.avi b.avi" with -ovc copy does not.
    if (!hasDemuxer && fileInputs && (nonAvi || reencode))
        extra.insert(extra.end(), {"-demuxer", "lavf"});
    // Without -oac MEncoder refuses any sound (an -audiofile too): copy it as it is.
    if (!hasOac && !noSound)
        extra.insert(extra.end(), {"-oac", "copy"});
    // A DVD title's AC3 sound copied beside re-encoded pictures: MEncoder's A-V correction drops
    // sound frames and skips pictures (a 120 s title lost 10 s of sound and 270 pictures), so the
    // result ran seconds off the title. Without correction and skipping both streams are whole.
    std::string dvdTitle;
    for (const std::string &in : inputs)
        if (in.rfind("dvd://", 0) == 0)
            dvdTitle = in.substr(6).empty() ? "1" : in.substr(6);
    // An empty oac counts as copied because "-oac copy" was added above for that case.
    const bool copiedSound = !noSound && (oac.empty() || oac == "copy");
    const bool keepInStep = !dvdTitle.empty() && reencode && copiedSound;
    if (keepInStep && !hasMc)
        extra.insert(extra.end(), {"-mc", "0"});
    if (keepInStep && !noSkip)
        extra.push_back("-noskip");

    MencoderPlan plan;
    plan.lameDelay = oac == "mp3lame" && !noSound && output.has_value();
    // Describes the job of laying one sound file under the copied pictures of one clip, so that
    // the caller can do it another way. It is filled in only when there is exactly one input, it
    // is a file, and the sound is copied or made into MP3; the ordinary arguments are still built
    // below.
    if (ovc == "copy" && soundFile && output && !noSound && inputs.size() == 1 && isFileInput(inputs.front()) &&
        (oac.empty() || oac == "mp3lame" || oac == "copy")) {
        MencoderPlan::SoundUnderPictures s;
        s.video = inputs.front();
        s.sound = args[*soundFile];
        s.output = args[*output];
        s.mp3 = oac == "mp3lame";
        if (srate)
            s.sampleRate = args[*srate];
        plan.soundUnderPictures = s;
    }
    // An -of from the user settles the container, so neither a format nor the remux and reindex
    // marks are set then. Otherwise the output's ending chooses: ".vob" gets a libavformat muxer,
    // ".avi" or no ending needs nothing, and an ending not listed, such as ".mp4", is left to a
    // later remux.
    if (output && !hasOf) {
        const std::string ext = extensionOf(args[*output]);
        if (ext == ".mpg" || ext == ".mpeg" || ext == ".m1v" || ext == ".m2v")
            extra.insert(extra.end(), {"-of", "lavf", "-lavfopts", "format=mpeg"});
        else if (ext == ".vob")
            extra.insert(extra.end(), {"-of", "lavf", "-lavfopts", "format=vob"});
        else if (ext == ".asf" || ext == ".wmv")
            extra.insert(extra.end(), {"-of", "lavf", "-lavfopts", "format=asf"});
        else if (!ext.empty() && ext != ".avi")
            plan.needsRemux = true;
        // Clips put end to end by stream copy: in the index MEncoder writes for them ffmpeg's
        // seeking lands on the wrong picture (decoding from the start is right); the streams copied
        // again by ffmpeg seek right.
        const auto files = std::count_if(inputs.begin(), inputs.end(), [](const std::string &in) { return isFileInput(in); });
        if (ext == ".avi" && ovc == "copy" && files >= 2)
            plan.reindex = true;
    }
    // From here on extra must not grow, or the positions below would be wrong. With "-oac copy" as
    // the only addition, an output name at position 3 of args is at position 5 of the plan.
    plan.args = extra;
    plan.args.insert(plan.args.end(), args.begin(), args.end());
    if (output)
        plan.outputIndex = *output + extra.size();
    // The start and end positions are passed on only for this kind of job. For others endposIndex
    // stays empty, which makes endAtTitleEnd leave the plan alone.
    if (keepInStep) {
        plan.dvdTitle = dvdTitle;
        if (start)
            plan.startIndex = *start + extra.size();
        if (endpos)
            plan.endposIndex = *endpos + extra.size();
    }
    return plan;
}

// Accepts seconds, m:s and h:m:s, with a fraction allowed on the seconds: "90.5" is 90.5, "1:30"
// is 90 and "1:02:03" is 3600 + 120 + 3 = 3723. Other text, such as a size or a negative number,
// gives nothing.
std::optional<double> mencoderSeconds(const std::string &text)
{
    static const std::regex form(R"(^\s*(?:(\d+):)?(?:(\d+):)?(\d+(?:\.\d*)?)\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return std::nullopt;
    // With a single colon the first group takes the number and the second stays unmatched, so a
    // matched second group is what tells hours from minutes.
    double seconds = std::stod(m[3].str());
    if (m[2].matched) // h:m:s
        seconds += 3600.0 * std::stod(m[1].str()) + 60.0 * std::stod(m[2].str());
    else if (m[1].matched) // m:s
        seconds += 60.0 * std::stod(m[1].str());
    return seconds;
}

// Looks for the line of one title in the report. The "_LENGTH=" directly behind the number keeps
// title 1 from matching title 11. A length that is missing, unreadable or not above zero gives
// nothing, so a caller never gets a zero length as if it were real.
std::optional<double> identifiedTitleLength(const std::string &report, const std::string &title)
{
    const std::string key = "ID_DVD_TITLE_" + title + "_LENGTH=";
    const size_t at = report.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // The value runs to the line break of either style, or to the end of the report when its last
    // line has none.
    const size_t end = report.find_first_of("\r\n", at);
    const std::string value =
        report.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
    const std::optional<double> seconds = mencoderSeconds(value);
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return seconds;
}

// How close to the title's end -endpos may reach: the last group of pictures (half a second on
// a DVD) and a little more; 29.5 s of a 30 s title end well, 29.96 s spin.
constexpr double kTitleEndMargin = 0.75;

// Drops -endpos when the wanted part reaches into the margin before the title's end, so that the
// title's own end stops the run. -endpos is a length counted from -ss: in a 120 s title the limit
// is 119.25 s, so "-ss 100 -endpos 19" stays (119) and "-ss 100 -endpos 20" loses its -endpos
// (120).
void endAtTitleEnd(MencoderPlan &plan, double titleSeconds)
{
    if (!plan.endposIndex || titleSeconds <= 0)
        return;
    const size_t value = *plan.endposIndex;
    const std::optional<double> length = mencoderSeconds(plan.args[value]);
    // No -ss means a start at 0, but an -ss that cannot be read gives nothing and leaves the plan
    // untouched, as does an unreadable -endpos.
    const std::optional<double> start =
        plan.startIndex ? mencoderSeconds(plan.args[*plan.startIndex]) : std::optional<double>(0.0);
    if (!length || !start || *start + *length <= titleSeconds - kTitleEndMargin)
        return;
    // The recorded position is that of the value, with the option just before it. Both go
    // together, as a value left behind would be read as an input.
    plan.args.erase(plan.args.begin() + static_cast<std::ptrdiff_t>(value - 1),
                    plan.args.begin() + static_cast<std::ptrdiff_t>(value + 1));
    // Positions behind the removed pair move down by two: with the -endpos value at 5, an output
    // name at 7 is now at 5. Positions before the pair stay right.
    const auto shift = [value](std::optional<size_t> &index) {
        if (index && *index > value)
            *index -= 2;
    };
    shift(plan.outputIndex);
    shift(plan.startIndex);
    // Cleared because it no longer points at an -endpos value; a second call then does nothing.
    plan.endposIndex.reset();
}

// Gives the argument that holds the output name and where in it the name begins: 0 when it stands
// alone, 9 behind "--output=". A caller can thus read the name with substr, or keep the part
// before it and put another name in, without knowing which form was used. The last output given
// wins.
std::optional<MkvmergeOutput> findMkvmergeOutput(const std::vector<std::string> &args)
{
    std::optional<MkvmergeOutput> found;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if ((a == "-o" || a == "--output") && i + 1 < args.size()) {
            found = MkvmergeOutput{i + 1, 0};
            ++i;
        } else if (a.rfind("--output=", 0) == 0) {
            found = MkvmergeOutput{i, 9};
        }
    }
    return found;
}

// Judges by the ending alone. WebM is included, so such a target is written by mkvmerge directly
// and its date is handled like that of a Matroska file.
bool isMatroskaName(const std::string &path)
{
    const std::string ext = extensionOf(path);
    return ext == ".mkv" || ext == ".mka" || ext == ".mks" || ext == ".mk3d" || ext == ".webm";
}

// Copies the command, putting a roll option before each input for which rotationOf reports a turn.
// rotationOf is called exactly once for each input, in command order, even when no option results:
// inputsOf uses the calls to list the files, and withProbedRotations hands its results back by
// counting them. Skipping or reordering calls would give clips each other's rotation.
std::vector<std::string>
withInputRotations(const std::vector<std::string> &args,
                   const std::function<std::optional<TrackRotation>(const std::string &)> &rotationOf)
{
    // Options that take the next argument as their value.
    static const std::set<std::string> valued = {"-o",
                                                 "--output",
                                                 "--sync",
                                                 "-y",
                                                 "--title",
                                                 "--default-duration",
                                                 "--language",
                                                 "--track-name",
                                                 "-a",
                                                 "--audio-tracks",
                                                 "-d",
                                                 "--video-tracks",
                                                 "-s",
                                                 "--subtitle-tracks",
                                                 "--split",
                                                 "--projection-pose-roll",
                                                 "--projection-type",
                                                 "--timestamps",
                                                 "--chapters",
                                                 "--attach-file",
                                                 "--append-to",
                                                 "--append-mode",
                                                 "--default-track-flag",
                                                 "--aspect-ratio",
                                                 "--display-dimensions",
                                                 "--cropping",
                                                 "--fourcc",
                                                 "--compression",
                                                 "--cues"};
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.size() > 1 && a[0] == '-') {
            out.push_back(a);
            // The value is copied along with its option, so that a title or language is not asked
            // about as a file. An option that takes a value therefore has to be in the table
            // above.
            if (valued.count(a) > 0 && i + 1 < args.size())
                out.push_back(args[++i]);
            continue;
        }
        // "+b.mp4" appends b.mp4 to the clip before it: the plus is taken off for the question but
        // stays in the output. A lone "+" and the parentheses are mkvmerge's own signs and not
        // files.
        const std::string file = !a.empty() && a[0] == '+' ? a.substr(1) : a;
        // The option must come before its file, since mkvmerge applies such options to the input
        // that follows. Track 0 turned by 90 degrees becomes "--projection-pose-roll 0:90".
        if (!file.empty() && file != "(" && file != ")" && file != "+")
            if (const std::optional<TrackRotation> r = rotationOf(file); r && r->degrees != 0)
                out.insert(out.end(), {"--projection-pose-roll",
                                       std::to_string(r->track) + ":" + std::to_string(r->degrees)});
        out.push_back(a);
    }
    return out;
}

// Writes one quoted "file" line for each path, in join order. The list is read line by line, so a
// path with a line break is refused and no list is made at all.
std::optional<std::string> concatList(const std::vector<std::string> &paths)
{
    std::string list = "ffconcat version 1.0\n";
    for (const std::string &p : paths) {
        if (p.find('\n') != std::string::npos || p.find('\r') != std::string::npos)
            return std::nullopt;
        std::string quoted;
        for (char c : p) {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
            // quote written and the quoting opened again: it's.avi becomes 'it'\''s.avi'.
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        list += "file '" + quoted + "'\n";
    }
    return list;
}

// Drops the options wherever they stand and reads the remaining words by position: command,
// source, title, save folder. The first problem found is put in error, and fields filled before it
// keep their values, so error has to be looked at first. "info" needs only the first two words,
// and surplus words are ignored.
MakemkvRequest parseMakemkvArgs(const std::vector<std::string> &args)
{
    MakemkvRequest r;
    std::vector<std::string> words;
    for (const std::string &a : args) {
        if (a.size() > 1 && a[0] == '-')
            continue; // --noscan, -r, --progress=-same, --minlength=...: nothing to do here
        words.push_back(a);
    }
    if (words.empty()) {
        r.error = "no command given (info or mkv)";
        return r;
    }
    r.command = words[0];
    if (r.command != "info" && r.command != "mkv") {
        r.error = "unknown command \"" + r.command + "\" (info or mkv)";
        return r;
    }
    if (words.size() < 2) {
        r.error = "no source given (file:<folder>)";
        return r;
    }
    const std::string &source = words[1];
    if (source.rfind("file:", 0) == 0)
        r.source = source.substr(5);
    else if (source.rfind("dev:", 0) == 0)
        r.source = source.substr(4);
    else {
        r.error = "unknown source \"" + source + "\" (file:<folder> or dev:<device>)";
        return r;
    }
    if (r.source.empty()) {
        r.error = "empty source";
        return r;
    }
    if (r.command == "mkv") {
        if (words.size() < 4) {
            r.error = "mkv needs a source, a title and a save folder";
            return r;
        }
        r.title = words[2];
        r.saveFolder = words[3];
        // The file name builder doubles as the check of the title, so a title accepted here is
        // certain to give a name later. A word such as "all" is refused.
        if (makemkvFileName(r.title).empty())
            r.error = "not a title number: \"" + r.title + "\"";
    }
    return r;
}

// Gives the folder that holds VIDEO_TS, whether the source names that folder or the one above it:
// "/films/x/VIDEO_TS/" and "/films/x" both lead to "/films/x".
std::string dvdRoot(const std::string &source)
{
    std::string s = source;
    // Slashes at the end would hide the last folder's name; the size test keeps "/" itself from
    // becoming empty.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    std::string last = fileNameOf(s);
    // Compared in capitals so that "video_ts" is recognised too; only this copy changes, not the
    // path returned.
    std::transform(last.begin(), last.end(), last.begin(), [](unsigned char c) { return std::toupper(c); });
    if (last == "VIDEO_TS") {
        const std::string parent = folderOf(s);
        return parent.empty() ? std::string(".") : parent;
    }
    return s;
}

// Collects each title line found anywhere in the report and passes over other text, so a report
// without titles gives an empty list. The order is that of the report.
std::vector<DvdTitle> parseLsdvd(const std::string &report)
{
    static const std::regex line(
        R"(Title:\s*(\d+),\s*Length:\s*(\d+):(\d+):(\d+)(?:\.(\d+))?\s*Chapters:\s*(\d+),\s*Cells:\s*(\d+))");
    std::vector<DvdTitle> titles;
    for (std::sregex_iterator it(report.begin(), report.end(), line), end; it != end; ++it) {
        const std::smatch &m = *it;
        DvdTitle t;
        t.number = std::stoi(m[1]);
        // "01:32:10.480" is (3600 + 1920 + 10) * 1000 = 5530000 ms, and the fraction below makes
        // it 5530480.
        long long ms = (std::stoll(m[2]) * 3600 + std::stoll(m[3]) * 60 + std::stoll(m[4])) * 1000;
        if (m[5].matched) {
            // The digits are a decimal fraction and not a count of milliseconds, so they are cut
            // or filled up to three: "5" means 500, "48" means 480 and "4809" is cut to 480.
            std::string frac = m[5].str().substr(0, 3);
            while (frac.size() < 3)
                frac += '0';
            ms += std::stoll(frac);
        }
        t.lengthMs = ms;
        t.chapters = std::stoi(m[6]);
        t.cells = std::stoi(m[7]);
        titles.push_back(t);
    }
    return titles;
}

// The part below a second is cut, not rounded: 5530480 ms in title 1 with 14 cells gives "Title #1
// was added (14 cell(s), 1:32:10)".
std::string makemkvTitleLine(const DvdTitle &title)
{
    const long long s = title.lengthMs / 1000;
    char buf[128];
    std::snprintf(buf, sizeof buf, "Title #%d was added (%d cell(s), %lld:%02lld:%02lld)", title.number,
                  title.cells, s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// An empty result means that this is no title number. The limit of three digits keeps stoi within
// range, and the separate test for empty is needed because all_of accepts an empty string. Two
// digits are the least written, not the most: "7" and "007" both give "title07.mkv", and "123"
// gives "title123.mkv".
std::string makemkvFileName(const std::string &title)
{
    if (title.empty() || title.size() > 3 || !std::all_of(title.begin(), title.end(), ::isdigit))
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "title%02d.mkv", std::stoi(title));
    return buf;
}

} // namespace qmtools
