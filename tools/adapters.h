#pragma once
// The adapters, one entry per name the program calls. Each takes the arguments as the program
// passes them (without the program name) and returns the exit code.

#include <string>
#include <vector>

namespace qmtools
{

using Args = std::vector<std::string>;

// ffmpeg24503 (head "-cb" dropped) and ffmpeg22900 (also prints "frame= N fps=" lines).
int runFfmpegAdapter(const Args &args, bool build22900);
int runMencoderAdapter(const Args &args);
int runMplayerAdapter(const Args &args);
int runWinBashAdapter(const Args &args);
int runMkvmergeAdapter(const Args &args);
int runFlvbindAdapter(const Args &args);
int runMakemkvconAdapter(const Args &args);

// Copies the streams of `from` into `to`, in the container that `to`'s extension names. Tries a
// plain stream copy first; when the container refuses the sound, encodes only the sound into
// one it takes. Deletes a half-written `to` on failure. Returns 0 on success.
// With soundLeadSeconds, the sound is moved that much earlier against the pictures; with factsFrom,
// the clip's facts (creation time, place, title) and subtitles come from that file.
int remuxInto(const std::string &from, const std::string &to, double soundLeadSeconds = 0,
              const std::string &factsFrom = {});
// The sampling rate of the first sound stream, from ffprobe; 0 when there is none or no ffprobe.
int soundRateOf(const std::string &path);

} // namespace qmtools
