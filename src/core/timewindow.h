#pragma once
// The time window of an encode (a partial conversion, a segment of a multi-core run) from a clip
// whose container has no index: an MPEG transport or program stream (camera .ts/.mts/.m2ts, .mpg,
// .vob). ffmpeg's seek before the input finds its key frame there by reading time stamps and lands
// one or more groups of pictures after the mark: the output then starts late with its sound ahead
// of the picture, and an encoder that keeps a constant frame rate fills the hole with repeats of
// its first picture. So the seek before the input only comes near the mark, kWindowPreRoll seconds
// ahead of it, and the decoded pictures and sound are cut at the mark itself after the input, where
// ffmpeg drops everything shown before it: the window starts on the clip's first picture shown at
// or after the mark (counted from the clip's start) and its sound at the mark. The length is cut
// there too: a length before the input would count from the first picture the seek found, which
// lies anywhere up to a group of pictures after the pre-roll's start. After the input ffmpeg counts
// it from the mark, in the output's picture times (the first picture's offset from the mark rounded
// to whole pictures), so a window whose first picture lies more than half a picture after the mark
// ends one picture early; a segment starts within a millisecond of its picture.
//
// Containers with an index (MP4, MOV, Matroska, AVI, ...) seek exactly and keep the plain form:
// " -ss <mark> -t <length> -async 1 -i <clip>".

#include "core/command.h"

#include <QString>

#include <optional>

namespace qm
{

// Seconds the seek before the input stays ahead of the mark: more than the longest group of
// pictures a stream without an index overshoots by.
inline constexpr double kWindowPreRoll = 10.0;

// True for a clip whose container ffmpeg seeks in by time stamps (no index): by its extension.
bool seeksByTimestamps(const QString &clipPath);

struct TimeWindow {
    double start = 0;   // the mark, seconds from the clip's start
    double length = -1; // seconds of the window; < 0: to the clip's end
};

// A start text as the commands carry it: "HH:MM:SS", whole seconds ("62") or decimal seconds
// ("28.02"). Nothing for a text that is none of these or is negative.
std::optional<double> windowSeconds(const QString &text);

// The window of a partial clip option (" -ss HH:MM:SS -t N "); nothing when it names no start.
std::optional<TimeWindow> windowOfPartialOption(const QString &partialClipOption);

// Seconds as ffmpeg takes them, to the millisecond and without trailing zeros ("28.02", "7").
QString windowSecondsText(double seconds);

// The cut at the mark after the input that addWindowedInput() adds (0: none): every other input of
// that command is cut there as well.
double windowCutAfterInput(const TimeWindow &w);

// Adds the window to a command around its input: the seek ahead of the mark (none when the mark
// lies within the pre-roll) before "-i clip", then the clip, then the cut at the mark and the
// length. inputOptions go between the seek and "-i" (" -async 1 ").
void addWindowedInput(Command &c, const TimeWindow &w, const QString &inputOptions, const QString &clipPath);

} // namespace qm
