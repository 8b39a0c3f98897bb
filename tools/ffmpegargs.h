#pragma once
// What the ffmpeg adapters do with their arguments and with ffmpeg's progress, as pure functions.
//
// The program writes its ffmpeg command lines for an old ffmpeg. Today's ffmpeg (5.1) refuses
// some of those options and warns about others; mapLegacyFfmpegArgs() rewrites them into the
// options that do the same today, keeping every option in its place relative to the inputs
// (an option before "-i" belongs to that input, after it to the next output).

#include <optional>
#include <string>
#include <vector>

namespace qmtools
{

struct FfmpegPlan {
    std::vector<std::string> args; // today's arguments, without the program name
    bool hasOutput = false;        // false for a probe ("-i" and no output)
};

FfmpegPlan mapLegacyFfmpegArgs(const std::vector<std::string> &legacy);

// The x264 preset today for an old "-vpre" preset name.
std::string x264PresetFor(const std::string &vpre);

// The VA-API encoder an old command line names ("hevc_vaapi"), or empty.
std::string vaapiEncoderOf(const std::vector<std::string> &legacy);
// The same command line with the software encoder in the hardware one's place (x265 or x264 at
// the speed and quality of "Medium   (Average Filesize - Fast)"), for a device that could not start.
std::vector<std::string> softwareFallbackArgs(const std::vector<std::string> &legacy);

// ffmpeg's own status lines ("frame= ... time=...", "size= ... time=...", the final one printed
// even with -nostats) and its note on the progress period: the adapter prints its own instead.
bool isFfmpegStatusLine(const std::string &line);

// The texts by which the program knows that an encoding failed.
bool isFfmpegErrorText(const std::string &line);

// Today's ffmpeg's own words for a failed encoding ("Error writing trailer", "Conversion
// failed!", ...), which hold neither of the texts above.
bool isFfmpegFailureText(const std::string &line);

// Reads the key=value blocks of "ffmpeg -progress" and gives, at the end of each block, the
// lines the program reads.
class FfmpegProgress
{
public:
    explicit FfmpegProgress(bool frameLines) : m_frameLines(frameLines) {}
    // One line of the progress pipe; returns the lines to print (none until a block ends).
    std::vector<std::string> feed(const std::string &line);

private:
    bool m_frameLines;
    std::optional<long long> m_size, m_timeUs, m_frame;
    std::string m_fps;
};

} // namespace qmtools
