#pragma once
// How a conversion run ends: the result row, the message row and what happens to the output, for
// the single job ("ShortClip"), the stream-copy trim and the segment join. A run is judged from the
// error text its jobs collected and from the size of its output: an output under 2 bytes is
// "Failed!" and deleted, whatever the tool printed, and so is a run that was canceled or printed
// that it wrote nothing.

#include "core/conversionrules.h"
#include "core/progress.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace qm::conv {

inline const QString kFailedWord = QStringLiteral("Failed!");
inline const QString kDoneWord = QStringLiteral("Done");
inline const QString kOhCrapText =
    QStringLiteral("Oh crap! Probably try with different output format? .avi or .mp4 may work!");
inline const QString kCanceledReason = QStringLiteral("Canceled by the user");
inline const QString kUnreadableClipReason = QStringLiteral("The clip cannot be read (invalid data)");
inline const QString kSoundReplaceNotYet = QStringLiteral(" - The sound replacement is not available yet: converted without sound");

// Which job ends the run.
enum class Finisher { ShortClip, Trim, SegmentJoin };

struct RunEnd {
    Finisher finisher = Finisher::ShortClip;
    int runId = 0;
    QString outputPath;
    qint64 outputSize = 0;
    QString errorText;      // the error text (ShortClip, trim, join)
    QString coreErrorText;  // the segment jobs' error text
    QString runDurationText;
    QString clipRuntimeText;  // the trim shows it instead of the run duration
    QString frameSizeText;
    QString elapsed;          // elapsed text with milliseconds at the end
    QString monitorElapsed;   // the monitor's last elapsed text (the ShortClip failure row shows it)
    QString soundNote;      // what became of the clip's sound tracks (soundKeptNote), or empty
    QStringList jobText;      // the last lines the finishing job printed
    bool canceled = false;
    bool soundReplace = false;  // the sound choice holds "Add Sound (Replace)"
    QString note;               // the trim: where it really starts, when not at the mark; the segment join: what render hosts left here
    // The check of the written file: why it is not what the run promises (it is deleted then), and
    // what the user should know of a file that is kept ("the clip ends at 4.0 s of 10.0").
    QString shortfall;
    QStringList notes;
};

struct RunOutcome {
    QString result;  // "Done" or "Failed!"
    QStringList notes; // what the check of a kept output says of it
    bool failed = false;
    bool deleteOutput = false;
    RowUpdate runRow;
    // The message row: a whole update, or only its "Output Info." (messageInfo).
    std::optional<RowUpdate> messageRow;
    QString messageInfo;
    QString reason;  // why it failed (empty for success)
};

// What an output kept of the clip's sound, as the result row says it after the frame size:
// " - 2 sound tracks kept", " - 1 of 2 sound tracks kept (AVI takes one)", " - 5.1 sound kept",
// " - 5.1 sound mixed down to stereo". Empty for a clip with one stereo or mono track, and for an
// output without sound (the user chose none).
QString soundKeptNote(int clipTracks, int clipChannels, int outputTracks, int outputChannels,
                      const QString &outputPath);

// An error text of at most 4 characters means no failure.
bool isErrorText(const QString &text);

// Why a finished job wrote nothing, from what it printed: the last line that holds an error
// marker ("Error", "error", "Invalid", "No such file", "Permission denied", "Output file is empty"
// ...), else its last non-empty line, else a fixed text.
QString failureReason(const QStringList &jobText);

inline const QString kDiskFullReason = QStringLiteral("the disk is full");

// Why writing the output failed while the tool ran, from what it printed (its last lines and the
// error texts collected): kDiskFullReason for "No space left on device" (mkvmerge: "... No space left
// to write to") or "Disk quota exceeded",
// "the output could not be written: <line>" for another write error ("Error writing trailer",
// "Could not write header", "av_interleaved_write_frame()", "Input/output error", ...); empty when
// nothing says so. A file left by such a run is cut short wherever the tool stopped.
QString writeFailure(const QStringList &jobText, const QString &errorText = {});

// True when the job printed that its output holds nothing ("Output file is empty").
bool reportsEmptyOutput(const QStringList &jobText);

// The end of a run, as its finishing job's completion writes it.
RunOutcome runOutcome(const RunEnd &end);

// A run that could not go on (a job that could not start, a segment without output, no join tool):
// its run row says why; the message row shows the reason too.
RunOutcome abortOutcome(int runId, const QString &reason, const QString &elapsed);

}  // namespace qm::conv
