#pragma once
// What a finished output must hold before a row may say "Done": the pictures of the range (less
// one per seam where pieces were joined), the picture starting with the sound as it does in the
// clip, sound as long as the picture, a duration that can be read, and first and last seconds that
// decode without errors. A clip that is itself shorter than it says (a damaged file) is judged by
// what it really holds, and the kept output says where the clip ends.
//
// One ffprobe pass reads a file's streams (streamFactsCommand, packets counted, nothing decoded);
// ffmpeg decodes the first and the last second (decodeCheckCommand). The rules are judgeOutput.

#include "core/command.h"
#include "core/keyframecut.h"

#include <QString>
#include <QStringList>

namespace qm::check
{

// A file's streams as ffprobe reads them (seconds; -1 where unknown).
struct StreamFacts {
    bool read = false;
    double duration = -1; // the container's
    int pictures = -1;    // the first video stream's packets (counted, or -1 when not counted)
    double videoStart = -1, videoSeconds = -1;
    int soundTracks = 0;
    double audioStart = -1, audioSeconds = -1; // the first sound stream
    bool hasVideo() const { return videoStart >= 0 || pictures > 0; }
};

// ffprobe -show_entries of every stream's type, start and duration (with Matroska's DURATION tag)
// and the container's duration; countPackets adds -count_packets (a read of the whole file, no
// decoding).
Command streamFactsCommand(const QString &ffprobe, const QString &path, bool countPackets);
StreamFacts parseStreamFacts(const QStringList &lines);

// ffmpeg decoding seconds of the file from start (to nowhere); its error lines are the decode
// errors. videoOnly: the first video stream alone (after a seek into an MPEG program stream the
// sound decoder reports the packets it lands in the middle of; the picture decoder waits for a
// key frame).
Command decodeCheckCommand(const QString &ffmpeg, const QString &path, double start, double seconds,
                           bool videoOnly = false);
// The lines of a decode check that report errors (empty lines and ffmpeg's own notes left out).
int decodeErrorCount(const QStringList &lines);

// What the run promises of its output.
struct Promise {
    int pictures = -1;  // the source's pictures in the range; -1: not counted (no check)
    int seams = 0;      // joins of pieces, each of which may drop one picture (or repeat one)
    // Pictures an encode may add at its end (a repeated last picture); more mean the output starts
    // before the mark. -1: no upper bound (a join of clips copies what it is given).
    int extraAllowed = -1;
    double frameDuration = 0.04;
    bool syncKnown = false;
    double sourceOffset = 0; // the source's picture start minus its sound start
    bool soundPromised = false; // the clip has sound and the user kept it
    double soundGap = 0;        // how much earlier the source's own sound ends than its picture (>= 0)
    // A damaged clip: where its last picture really ends, and the end its header states.
    double realEnd = -1, statedEnd = -1;
};

// Builds the promise of a conversion of [from, to) (to < 0: to the end) from the clip's packets
// and stream facts. countPictures: false where the output may rightly hold another count (a new
// frame rate, a constant-rate container over a clip of varying rate).
Promise conversionPromise(const cut::ClipFrames &frames, const StreamFacts &source, double from, double to,
                          int seams, bool soundKept, bool countPictures);

// The promise of a join of clips end to end (their streams with pictures counted): every
// picture, less one per seam; the first clip's sound start against its picture; sound when the
// clips have it.
Promise joinPromise(const QList<StreamFacts> &clips);

// Whether a command sets the output's frame rate ("-r", "-ofps", an fps filter).
bool setsFrameRate(const QStringList &arguments);
// Whether the clip's pictures come at a varying rate (their spacing differs by more than a third).
bool variableRate(const cut::ClipFrames &frames);
// Containers that keep each picture's own time (a varying rate stays as it is).
bool keepsPictureTimes(const QString &outputExtension);

inline constexpr double kSoundShortTolerance = 0.5; // seconds of sound that may be missing at the end
inline constexpr double kSyncFailure = 0.2;         // sound this far off its picture is no result

struct Verdict {
    QString failure;   // why the output is no result (it is deleted); empty when it is one
    QStringList notes; // what the user should know of a kept output
};
Verdict judgeOutput(const Promise &promise, const StreamFacts &output, int decodeErrors);

// A sound output (an extraction of [from, to) of a clip's sound, to < 0: to its end, or a converted
// sound file) held to the source's sound: there, readable, clean at both ends, and as long as the
// source's sound over the range (less kSoundShortTolerance).
Verdict judgeSoundOutput(const StreamFacts &source, double from, double to, const StreamFacts &output,
                         int decodeErrors);

// "the clip ends at 4.0 s of 10 s"
QString clipEndsNote(double realEnd, double statedEnd);

} // namespace qm::check
