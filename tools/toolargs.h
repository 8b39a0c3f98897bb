#pragma once
// Argument rules of the adapters other than ffmpeg, as pure functions: MEncoder's container and
// demuxer choices, mkvmerge's output, flvbind's concat list, makemkvcon's requests and lsdvd's
// title list.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qmtools
{

struct MencoderPlan {
    std::vector<std::string> args;     // today's arguments
    std::optional<size_t> outputIndex; // index in args of the value of "-o"
    // MEncoder writes AVI whatever the name: for a container it cannot write itself, it writes
    // AVI into an intermediate file and the adapter copies the streams into the named container.
    bool needsRemux = false;
    // Clips joined by stream copy into AVI: MEncoder's file is copied again by ffmpeg, whose index
    // seeks right, and the copy takes its place.
    bool reindex = false;
    // A DVD title re-encoded with its sound copied: the title's number ("1" of "dvd://1"), and the
    // indexes in args of the values of "-ss" and "-endpos" when given.
    std::string dvdTitle;
    std::optional<size_t> startIndex, endposIndex;
    // The sound is encoded by LAME (-oac mp3lame): its first 1105 samples are the encoder's delay,
    // which AVI and ASF cannot mark, so the sound plays that much after its pictures. The
    // adapter copies the streams once more with the sound moved earlier by that delay.
    bool lameDelay = false;
    // The sound replacement's form: one video whose pictures are copied ("-ovc copy") under a
    // sound file ("-audiofile"). MEncoder loses the pictures' times there (H.264 with B-frames
    // comes out two pictures early in ASF, and cannot be written into FLV at all), so ffmpeg puts
    // the sound under the copied pictures instead: the file's own times kept, the sound file's
    // encoder delay left out, the sound encoded as MP3 when -oac mp3lame asks for it (at -srate).
    struct SoundUnderPictures {
        std::string video, sound, output;
        bool mp3 = false;
        std::string sampleRate; // empty: the sound file's own
    };
    std::optional<SoundUnderPictures> soundUnderPictures;
};
// LAME's delay: its encoder delay (576 samples) and the decoder's (529).
inline constexpr int kLameDelaySamples = 1105;
MencoderPlan mapMencoderArgs(const std::vector<std::string> &args);
// MEncoder never ends an encode with -noskip whose -endpos reaches the title's last second: it
// spins at full load without writing the AVI index. Drops "-endpos" (the encode runs to the end
// of the title) when start + endpos comes within the title's last three quarters of a second.
void endAtTitleEnd(MencoderPlan &plan, double titleSeconds);
// Seconds of a MEncoder time ("75", "75.5", "1:15", "00:01:15.5"); nullopt when it is none.
std::optional<double> mencoderSeconds(const std::string &text);
// The title's length from mplayer's "-identify" report (ID_DVD_TITLE_<n>_LENGTH=).
std::optional<double> identifiedTitleLength(const std::string &report, const std::string &title);

// Index of mkvmerge's output path ("-o X", "--output X", "--output=X" gives the index of that
// argument, with valueOffset set to the characters before the path).
struct MkvmergeOutput {
    size_t index = 0;
    size_t valueOffset = 0;
};
std::optional<MkvmergeOutput> findMkvmergeOutput(const std::vector<std::string> &args);
// True for the endings under which mkvmerge's Matroska output is what the name says.
bool isMatroskaName(const std::string &path);

// A display rotation of an input's picture track: mkvmerge's track ID and degrees.
struct TrackRotation {
    int track = 0;
    int degrees = 0;
};
// mkvmerge does not carry an MP4's display rotation over: the arguments with
// "--projection-pose-roll <track>:<degrees>" put before each input file that rotationOf finds
// rotated (an appended "+file" keeps its "+").
std::vector<std::string>
withInputRotations(const std::vector<std::string> &args,
                   const std::function<std::optional<TrackRotation>(const std::string &)> &rotationOf);

// The list file of ffmpeg's concat demuxer for these absolute paths, each quoted for it; empty
// when a path holds a line break, which the list cannot carry.
std::optional<std::string> concatList(const std::vector<std::string> &paths);

struct MakemkvRequest {
    std::string command;    // "info" or "mkv"
    std::string source;     // the DVD folder or device, without "file:" / "dev:"
    std::string title;      // mkv: the title number as given ("03")
    std::string saveFolder; // mkv
    std::string error;      // non-empty when the arguments make no request
};
MakemkvRequest parseMakemkvArgs(const std::vector<std::string> &args);
// The folder libdvdread opens: a VIDEO_TS folder is replaced by the folder holding it.
std::string dvdRoot(const std::string &source);

struct DvdTitle {
    int number = 0; // 1-based, as lsdvd and mplayer's dvd:// count
    long long lengthMs = 0;
    int chapters = 0;
    int cells = 0;
};
std::vector<DvdTitle> parseLsdvd(const std::string &report);
// "Title #1 was added (1 cell(s), 0:00:20)"
std::string makemkvTitleLine(const DvdTitle &title);
// "title03.mkv" for "3" or "03"; empty when the text is not a title number.
std::string makemkvFileName(const std::string &title);

} // namespace qmtools
