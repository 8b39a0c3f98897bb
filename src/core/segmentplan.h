#pragma once
// Multi-core segmented encoding: how a run of D seconds is cut into N time segments that are
// encoded at the same time, the command of each segment, and the command that joins the encoded
// segments into the output.

#include "core/command.h"
#include "core/toolcommands.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace qm
{

// Segment files 1 to 6 exist per run at most (one per core).
inline constexpr int kMaxSegmentFiles = 6;
// A run that also uses render hosts has up to this many segments.
inline constexpr int kMaxJoinedSegments = 32;

struct Segment {
    Segment() = default;
    Segment(QString start, qint64 seconds, QString lengthAsText = {})
        : startText(std::move(start)), length(seconds), lengthText(std::move(lengthAsText))
    {
    }
    QString startText;  // "-ss" value: "0", a number of seconds, or the start mark as shown
    qint64 length = 0;  // "-t" value in whole seconds
    QString lengthText; // "-t" value when it is not whole seconds (see alignSegmentsToPictures)

    bool operator==(const Segment &) const = default;
};

// D / N rounded to the nearest whole number, halves to even.
qint64 segmentLength(qint64 durationSeconds, int count);

// The N segments of a run. Partial runs start at the start mark (startText as shown, startSeconds
// its value) and the last segment gets exactly the rest; whole-clip runs start at 0 and the last
// segment asks for 50 seconds more than the rest, so the end of the clip is never cut off.
QList<Segment> planSegments(qint64 durationSeconds, int count, bool partial, const QString &startText,
                            qint64 startSeconds);

// Moves the start of every segment after the first to the first picture shown at or after it
// (pictureAt: a time in the clip's seconds to that picture's time) and ends each segment's pictures
// just before the next segment's first one. A segment that began between two pictures would open
// with sound and no picture; the join keeps that stretch as a hole in the picture and shows every
// later picture that much late, one more stretch at each seam. Moved starts are decimal seconds to
// the millisecond, a little before the picture so that the seek keeps it. ffmpeg counts a
// segment's length from its first picture, so each length runs from that picture to the next
// segment's start; the first segment's sound before its first picture (under a tenth of a
// second, else nothing moves) is thereby left out at its end. The segments come back unchanged
// when a start cannot be read as seconds or the moved starts would not follow each other.
QList<Segment> alignSegmentsToPictures(const QList<Segment> &segments,
                                       const std::function<double(double)> &pictureAt);

// Segment file k (1-based) of a clip: the extra tool folder + the clip's file name with its extension
// replaced by ".0k" + the output extension.
QString segmentPath(const QString &extraToolFolder, const QString &clipFileName, int k,
                    const QString &outputExtension);

// threads head + " -ss " + start + " -t " + length + " -async 1 -i " + clip + options + " -y " + segment.
// encoderThreads above 0 gives the encoder that many threads (executed, not shown).
Command segmentCommand(const ToolPaths &tools, const Segment &segment, const QString &clipPath,
                       const QString &conversionOptions, const QString &segmentFile, int encoderThreads = 0);

// A multi-core run with sound encodes that sound once, for the whole run, and its segments carry
// the pictures alone. Segments that each encode their own stretch of sound do not add up to the
// clip's sound: every segment's sound opens with the encoder's priming samples (an MP3 encoder's
// 1105, 23 ms at 48 kHz) and ends on a whole sound frame, and a join that puts the sound streams
// end to end (MEncoder's, into AVI and MPEG) moves the sound that much later at each seam, while
// one that places them by time (mkvmerge's) leaves gaps and overlaps there that jolt the pictures.
//
// The options of a picture-only segment: the conversion options without their sound.
QString segmentPictureOptions(const QString &conversionOptions);
// The last step of such a run: ffmpeg copies the joined pictures and encodes the clip's sound over
// the run's window (startText as the first segment carries it, lengthText empty: to the clip's end)
// with the run's sound options and maps (" -map 1:a " for every sound track, else " -map 1:a:0 ").
// pictureOffset: how long after the window's start the clip shows its first picture there; the
// join puts the joined pictures' first one at zero, and the output shows it that much later, as
// one job would (an AVI keeps no such offset).
// The run's sound alone, over its window, into soundFile (a file of the output's own type); for a
// clip without an index, whose window is cut after the input, which a stream copy of the joined
// pictures beside it in one command would be cut by as well.
Command soundEncodeCommand(const ToolPaths &tools, const QString &clipPath, const QString &startText,
                           const QString &lengthText, const QString &soundOptions, const QString &soundMaps,
                           const QString &soundFile);
// True when the run's sound must be encoded on its own first (soundEncodeCommand).
bool soundEncodedApart(const QString &clipPath, const QString &startText);
// soundFile not empty: the joined pictures and that sound file are copied into the output.
// pictureCopyOptions: what the copy of the pictures needs besides "-vcodec copy" (a bitstream filter
// where the joined pictures' container stores them otherwise than the output's, where the output's
// facts come from).
Command soundMuxCommand(const ToolPaths &tools, const QString &joinedPictures, const QString &clipPath,
                        const QString &startText, const QString &lengthText, const QString &soundOptions,
                        const QString &soundMaps, const QString &outputPath, double pictureOffset = 0,
                        const QString &soundFile = {}, const QString &pictureCopyOptions = {});

// The type of the picture-only segments of a run into outputExtension (pictureOnly: its sound is
// encoded once for the whole run): Matroska for MPEG program streams, else the output's own.
// MEncoder's join of MPEG segments keeps only decode times, so pictures with B-frames come out as
// many pictures late as they wait to be shown (two for x264's), while mkvmerge's join of Matroska
// segments keeps every picture's time; the pictures are then copied into the MPEG output beside
// the sound.
QString picturesExtension(const QString &outputExtension, bool pictureOnly);
// The type of the file that holds a run's sound encoded apart (soundEncodeCommand) beside pictures
// joined in Matroska: one that marks the encoder's priming as no sound to play, which a stream
// copy into the output keeps (.mp3 for MP3, .m4a for AAC; Matroska, which marks neither for the
// copy, put the sound a priming late), else Matroska.
QString soundApartExtension(const QString &soundOptions);
// The bitstream filter that copies pictures of this encoder from a Matroska file into a stream
// type that carries them with start codes (MPEG program streams), or " " when none is needed.
QString startCodeFilter(const QString &videoEncoder);

// The encoder threads of one of `segments` segments running side by side on `cores` cores (at least 1).
int segmentEncoderThreads(int cores, int segments);

// The run-time message that tells how many cores the run uses.
QString coreUseMessage(int count, int coreCount);

// The encoder delay of the audio codec the conversion options choose, in whole milliseconds: the
// priming samples an AAC (1024), MP3 (1105) or AC-3 (256) encoder puts in front of every segment, at
// the options' "-ar" rate or else sampleRate. 0 for other codecs and for options without sound.
int audioCodecDelayMs(const QString &conversionOptions, int sampleRate);

// The command that joins segment files into the output, chosen by the output extension:
// mkvmerge for .3gp/.m4v/.mkv/.mp4/.mov/.webm, flvbind for .flv, MEncoder for
// .avi/.asf/.wmv/.mpg/.mpeg. Empty when no tool fits or when there are not 2 to
// kMaxJoinedSegments segments.
// addSoundFile: the sound that replaces the clip's (MEncoder joins only), or empty.
// audioDelayMs (mkvmerge joins): mkvmerge moves a segment's whole timeline later by its audio
// encoder delay, which would open a gap of that size at the start and at every seam; each segment's
// tracks are moved back by it ("--sync 0:-D --sync 1:-D", and one more for each further sound track
// of soundTracks), so the joined output keeps the clip's duration.
Command segmentJoinCommand(const ToolPaths &tools, const QString &outputExtension,
                           const QStringList &segments, const QString &outputPath, bool noAudio,
                           const QString &addSoundFile, int audioDelayMs = 0, int soundTracks = 1);

} // namespace qm
