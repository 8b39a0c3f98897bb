#pragma once
// The rules of a conversion run: what the window hands over at Start, the checks Start makes, the
// name of the output, which kind of run it becomes (one ffmpeg job, a stream-copy trim or parallel
// segments), the single-job command, the run-time message and the texts the run logs and shows.

#include "core/clipfacts.h"
#include "core/command.h"
#include "core/convertoptions.h"
#include "core/renderhosts.h"
#include "core/toolcommands.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace qm::conv {

inline constexpr int kMessageRowId = 101;

// Row IDs that belong to no run: the message row and the split parts' rows (201 to 212). The run
// counter steps over them, so the 100th run of a session never writes into the message row.
bool isReservedRowId(int id);
// The run ID that follows id: id + 1, or the first ID after it that is no reserved row's.
int nextRunId(int id);

// The operations of the selector (rgSelectProcess).
enum Op { Convert = 0, Split = 1, Join = 2, AudioExtract = 3, AudioConvert = 4 };

// The window's state as a run reads it, taken at one moment on the main thread.
struct ConversionInputs {
    bool startupDone = false;
    int operation = Convert;
    QString showingTab = QStringLiteral("Video Source");  // the P1 tab showing
    bool hasSelectedClip = false;                         // a row of LvInput is selected
    QString clipPath;                                     // the selected clip
    QString clipFileName;
    qint64 clipSize = 0;
    QString saveFolder;  // ends with '/'
    bool partial = false;  // rbtnPartial ticked ("ALL" otherwise)
    QString startText;     // EditStartTime
    QString endText;       // EditEndTime
    PartialClipValues partialValues;
    ConvertControls controls;  // what the option builders read
    QString volumeText;        // cboxVolume text
    QString sharpnessText;     // cboxSharpness text
    QString soundText;         // cboxIncludeSound text
    int chosenCoreCount = 1;
    int coreCount = 1;
    // The cores the run may use (0: coreCount) and the CPUs the tools see by themselves (their
    // affinity; 0: the same as usableCores). Threads are asked for within usableCores.
    int usableCores = 0;
    int affinityCores = 0;
    // "All cores + render hosts": the hosts (chosenCoreCount then counts the cores here and the
    // hosts' slots) and the ssh identity file (empty: the user's agent and default keys).
    QList<hosts::RenderHost> renderHosts;
    QString renderHostsKey;
    int renderHostsAnswerMs = 30000; // how long a host may take to answer the run's first call
    bool deleteTempFiles = true;  // chkboxDelTempFile
    bool exactCut = true;         // a trim starts on the marked picture where the clip allows it
    ClipFacts clip;
    bool testMode = false;
    QString addSoundFile;
};

// The tool and work folders a run uses.
struct RunFolders {
    QString toolFolder;       // the system folder with the tools, ends with '/'
    QString extraToolFolder;  // pxtemp, ends with '/'
    // The program's data folder (it holds the render hosts' known-hosts file), ends with '/';
    // empty: the folder that holds extraToolFolder.
    QString dataFolder = {};
};

// --- Start ---------------------------------------------------------------------------------

inline const QString kNoClipMessage = QStringLiteral("Please select an input file in list to start !");
inline const QString kTimeOrderMessage =
    QStringLiteral("Start time can't be equal or pass End time ! Please check your Time set.");

// True when the drive is known to hold fewer free bytes than the clip (freeBytes -1: unknown).
bool lacksFreeSpace(qint64 freeBytes, qint64 clipSize);
// The message for too little free space; driveText names the drive (its mount point here).
QString freeSpaceMessage(const QString &driveText, qint64 clipSize);

// Start refuses a save folder that is gone or that cannot be written into.
QString saveFolderMissingMessage(const QString &folder);
QString saveFolderNotWritableMessage(const QString &folder);

// `time seconds` of end minus start when that is at least 2, else 0 (also for texts that are not
// clock times).
qint64 clockSpan(const QString &start, const QString &end);

// The message for an operation Start cannot run yet (it has no implementation in this build).
QString notAvailableMessage(int operation);

// --- Planning ------------------------------------------------------------------------------

// The output type text as the output extension: ".avi" when shorter than two characters.
QString outputExtensionOf(const QString &convertType);
// The seconds a run converts: the clip's duration (ALL) or the partial seconds.
qint64 runSeconds(const ConversionInputs &in);
// "ALL" conversions are named "-Convert", everything else "-Partial".
bool namesAsConvert(const ConversionInputs &in);
// save folder + the clip's name without its extension + "-Convert" or "-Partial" + extension,
// before `next free name` makes it free.
QString outputBase(const QString &saveFolder, const QString &clipFileName, bool convertAll,
                   const QString &outputExtension);

// The caption of the message row before a run: a warning for lossless or .webm work (the .webm
// warning wins), "Run time message - Some Custom Settings Applied" when the volume, sharpness or
// frame size was changed from its neutral choice, else "Run time message".
QString runTimeMessage(const QString &sizeFavor, const QString &outputExtension, bool customSettings);
bool hasCustomSettings(const QString &volumeText, const QString &sharpnessText, const QString &framePreset);

// The pending row's "Output Info.".
QString pendingInfoText(const QString &runDurationText, const QString &frameSizeText, const QString &volumeText,
                        const QString &sharpnessText);

// Clips below this many seconds run as one job even with several cores chosen: 55 in test mode,
// else 68.
qint64 multiCoreThreshold(bool testMode);

// Whether segments of this output type join into a file with every picture. MEncoder's join of
// WMV and ASF segments drops pictures that have B-frames after them (167 of 1800 in a 72 s
// clip), so those types run as one job.
bool segmentsJoinWhole(const QString &outputExtension);

enum class RunKind { Single, Trim, MultiCore };
// One job for one chosen core; a stream-copy trim for equal extensions (letter case counts);
// segments for runs at or above the threshold, into a type whose segments join whole.
RunKind runKind(int chosenCoreCount, const QString &sourceExtension, const QString &outputExtension,
                qint64 durationSeconds, bool testMode);

// The log texts of run conversion.
inline const QString kSingleCoreLog = QStringLiteral("Single Core use.  Will run Partial convert in one thread only.");
inline const QString kCoreRunStartedLog = QStringLiteral("1 Core Run started");
// "Input clip N < T secs.  Will run Partial convert in one thread only." and "Input clip N > T secs",
// T being the threshold in force (multiCoreThreshold).
QString shortClipLog(qint64 seconds, qint64 threshold);
QString multiCoreLog(qint64 seconds, qint64 threshold);

// What the pending and result rows add so they never claim what a run does not do: a run of the
// clip's own type is cut without re-encoding, and a clip under the threshold is not split.
inline const QString kTrimNote =
    QStringLiteral(" - Cut without re-encoding (same type as the clip): the video options are not applied");
QString tooShortToSplitNote(qint64 seconds, qint64 threshold);
// The log line and the row note of a long run kept in one job because of its output type.
QString oneJobTypeLog(const QString &outputExtension);
QString oneJobTypeNote(const QString &outputExtension);

// The status text when a partial range's end lies past the clip's end (the range is cut there).
QString rangeClampedMessage(const QString &endText, const QString &clipDurationText);
// A partial CONVERT range that starts inside the clip but ends past its end: the inputs with the
// range cut at the clip's end (partial seconds, runtime text, range option), or nothing when the
// range fits or the clip's duration is unknown.
std::optional<ConversionInputs> clampRangeToClip(const ConversionInputs &in);

// The single-job command: threads head, the partial range before the input for a partial CONVERT,
// the clip, the conversion options, "-y" and the output. encoderThreads above 0 gives the encoder
// that many threads (executed, not shown).
Command singleCommand(const ToolPaths &tools, bool partialConvert, const QString &partialClipOption,
                      const QString &clipPath, const QString &conversionOptions, const QString &outputPath,
                      int encoderThreads = 0);

// The cores a run may use (ConversionInputs::usableCores, else its coreCount).
int usableCoresOf(const ConversionInputs &in);
// The encoder threads of a run's one job: the usable cores when a CPU quota holds the run below
// the CPUs the tools count by themselves, else 0 (the tool's own choice).
int singleJobEncoderThreads(const ConversionInputs &in);

// A partial range that starts at or past the clip's end converts nothing: the reason to show, or
// nothing when the range starts inside the clip.
std::optional<QString> rangeOutsideClip(const ConversionInputs &in);

}  // namespace qm::conv
