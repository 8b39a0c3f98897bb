#pragma once
// Render hosts: other machines that encode segments of a multi-core run over ssh, driven by GNU
// parallel. This file holds the rules: the host list as the user writes it, the ssh settings file
// that names every host by an alias of ours, the argument vectors of the host check and of the
// parallel run, and readers of what parallel prints and logs.
//
// No text the user typed (a host, a user name, a clip's name) ever reaches a command line: hosts
// are passed as aliases ("qmhost1") defined in the ssh settings file, and the files sent to a host
// carry names of ours ("seg07.in.mkv").

#include "core/command.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::hosts
{

// Segments of one run, local and remote together.
inline constexpr int kMaxRunSegments = 32;
// Slots one host line may ask for.
inline constexpr int kMaxHostSlots = 32;
// Seconds an ssh connection may take before the host counts as unreachable.
inline constexpr int kConnectTimeoutSeconds = 10;

struct RenderHost {
    QString user; // empty: the local user's name
    QString host; // a name or an IPv4/IPv6 address (IPv6 written in brackets in the list)
    int port = 22;
    int slotCount = 1;
    // How the host is shown to the user: "user@host:port".
    QString label() const;
    bool operator==(const RenderHost &) const = default;
};

struct HostList {
    QList<RenderHost> hosts;
    QStringList errors; // one message per line that was not understood ("Line 3: ...")
};

// Reads the "RenderHosts" setting: one host a line, "user@host[:port] [slots]", slots 1 when left
// out; blank lines and lines starting with '#' are skipped.
HostList parseRenderHosts(const QString &text);

int totalSlots(const QList<RenderHost> &hosts);
// The segments of a run on the local cores plus the hosts' slots, at most kMaxRunSegments.
int renderHostSegments(int localCores, const QList<RenderHost> &hosts);

// The core choice's last entry: "All cores + render hosts (N slots)".
QString coreChoiceText(int segments);
bool isCoreChoiceText(const QString &text);
// N of a core choice text, 0 when it is not one.
int coreChoiceSegments(const QString &text);

// The alias of host i (0-based) in the ssh settings file.
QString hostAlias(int index);

// The ssh settings file for a set of hosts: one "Host qmhostN" block each, with its address, port,
// user, batch mode (never a password prompt), the connect time-out, the identity file when one is
// set (one holding a control character, which could start a setting of its own, is left out), and
// strict host keys: only a key in knownHostsFile is accepted, an unknown or changed one is refused
// (the user trusts a key after seeing its fingerprint, never ssh on its own).
// With a controlFolder (private to this user, with a short path), the ssh calls to a host share one
// connection: the first opens it (its socket in that folder) and it stays open 30 s after the last.
QString sshConfigText(const QList<RenderHost> &hosts, const QString &identityFile,
                      const QString &knownHostsFile, const QString &controlFolder = {});

// The command the host check runs for host i: ssh with the settings file, then the fixed
// readiness script (preflightScript without any clean-up).
Command hostCheckCommand(const QString &sshConfigFile, int index);

// What can keep a host from taking its segments, as the host events name it.
enum class HostProblem {
    None,
    Unreachable,  // no connection (down, no sshd, no route, connect time-out)
    Refused,      // the account does not take the key
    KeyUnknown,   // its host key is not in the program's known-hosts file
    KeyChanged,   // its host key differs from the one on file
    NoFfmpeg,     // no ffmpeg (or no rsync) there
    CannotEncode, // its ffmpeg lacks an encoder the output needs
    DiskFull,     // too little room for a piece and its result, or the disk filled
    Timeout,      // connected, but the command did not answer in time
    Lost,         // answered at the start, then the connection went
    EncodeFailed, // its ffmpeg failed the segment
};
// The event's word: "unreachable", "refused", "key-unknown", "key-changed", "no-ffmpeg",
// "cannot-encode", "disk-full", "timeout", "lost", "encode-failed".
QString problemWord(HostProblem problem);
// The plain words: "could not be reached", "refused the key", ...
QString problemText(HostProblem problem);

// One host that did not take (all) its segments.
struct HostEvent {
    QString host; // the host's label
    HostProblem problem = HostProblem::None;
    QString detail; // what ssh or the host said, fingerprints, what to do
    int segmentsRedoneHere = 0;
    // "render host me@desk:22 could not be reached (detail): 2 segments were encoded here"
    QString text() const;
};
// The result row's note: "2 of 4 render host segments were encoded here: me@desk:22 could not be
// reached; ...". Empty without events.
QString hostEventsNote(int redone, int remoteSegments, const QList<HostEvent> &events);

// The readiness script a run runs on each host first (and the check, without the clean-up): with
// sweep, this program's work folders older than a day go, and the leftovers named (work folder
// names of ours only, others are dropped); then it says whether ffmpeg and rsync are there, the
// encoders of that ffmpeg and the room left in the login folder, and ends with "QM_END".
QString preflightScript(bool sweep, const QStringList &leftovers = {});

struct Preflight {
    bool answered = false; // the script ran to its end
    bool hasFfmpeg = false;
    QString ffmpegVersion; // "5.1.9-0+deb12u1"
    bool hasRsync = false;
    QStringList encoders;  // "libx264", "aac", ...
    qint64 freeBytes = -1; // -1: unknown
};
Preflight readPreflight(const QStringList &lines);

// The encoders the ffmpeg arguments name (-vcodec, -c:v, -acodec, -c:a and the like; not "copy").
QStringList encodersNeeded(const QStringList &ffmpegArgs);

// Why an ssh call ended with ssh's own failure (exit 255), from what ssh printed.
HostProblem connectionProblem(const QStringList &lines);
// Whether a host that answered can take segments; detail says what is missing.
HostProblem readiness(const Preflight &p, const QStringList &encoders, qint64 bytesNeeded, QString *detail);
// Why a host's segment failed in the run, from its exit value, the signal that ended it (parallel's
// time limit) and its last lines.
HostProblem segmentProblem(int exitValue, const QStringList &lastLines, int signal = 0);

// The work folder names of this program on a host: ".quillmoor-work-" and 16 hex digits.
QString workFolderName(quint64 id);
bool isWorkFolderName(const QString &name);
// The script that ends whatever works in a work folder of ours (its processes, by their working
// folder) and removes the folder; it says "QM_CLEAN" at its end.
QString cleanupScript(const QString &workFolder);

// A host's work folder as the journal of unfinished work keeps it, so that a later start can
// remove it when this program was killed.
struct HostWork {
    RenderHost host;
    QString identityFile;
    QString folder;
    bool operator==(const HostWork &) const = default;
};
QString hostWorkRecord(const HostWork &work);
// Nothing for a record that is not plainly one of ours (a host line that would not parse, a folder
// name not of ours).
std::optional<HostWork> readHostWorkRecord(const QString &record);

struct HostCheckResult {
    bool reachable = false;
    QString ffmpegVersion; // "5.1.9-0+deb12u1", empty when ffmpeg is missing
    bool hasRsync = false;
    HostProblem problem = HostProblem::None;
    QString message; // what the check shows for the host
};

// Judges the host check's output and exit code.
HostCheckResult readHostCheck(const RenderHost &host, int slotCount, const QStringList &lines, int exitCode,
                              const QString &knownHostsFile);

// The ssh error of an ssh run's output in plain words (a changed host key, a refused key, an
// unreachable host), or the last line that ssh printed.
QString sshErrorText(const QStringList &lines, const QString &label, const QString &knownHostsFile);

// One remote segment of the parallel run.
struct RemoteSegment {
    int number = 0;     // the segment's number in the run (1-based)
    QString pieceName;  // the piece sent to the host, "seg07.in.mkv"
    QString outputName; // what comes back, "seg07.out" + output extension
    QString seekText;   // "-ss" of the segment inside the piece's time line
    QString lengthText; // "-t" of the segment
};

// A segment's start text ("0", "62", "28.021" for a start moved to a picture, or the start mark
// "00:01:00") in whole seconds (rounded down) and in milliseconds.
qint64 segmentStartSeconds(const QString &startText);
qint64 segmentStartMs(const QString &startText);

// The names of segment k's files in the run folder.
// The piece is a QuickTime file (it keeps a phone clip's rotation); what it cannot hold goes into
// Matroska (pieceExtension ".mkv").
QString pieceName(int k, const QString &pieceExtension = QStringLiteral(".mov"));
QString outputName(int k, const QString &outputExtension);

struct ParallelRun {
    QString parallelProgram = QStringLiteral("parallel");
    QString sshConfigFile;     // the settings file of sshConfigText
    QString jobLogFile;        // parallel's job log
    QString remoteWorkDir;     // the folder on each host, relative to the login folder; names of ours only
    QList<int> hostSlots;      // slots of host i; 0 leaves the host out
    int jobTimeoutSeconds = 0; // a job (send, encode, fetch) that takes longer is ended; 0: no limit
    QStringList ffmpegArgs;    // today's ffmpeg arguments with {1} piece, {2} output, {3} seek, {4} length
    QList<RemoteSegment> segments;
};

// parallel's argument vector: an --sshlogin per host with its slots, the piece sent and the output
// returned and both removed afterwards, two retries, the job log, output line by line tagged with
// the job's sequence number; the command quoted word by word (-q) and the segments as linked
// argument lists.
Command parallelCommand(const ParallelRun &run);

// The remote ffmpeg's arguments from a segment's local arguments (without the program): the input
// becomes the piece, the seek and length the segment's, the output the returned file; progress goes
// to standard output as key=value blocks and the report keeps to errors.
QStringList remoteFfmpegArgs(QStringList localArgs);

// A line that parallel printed for a job: the tag (the job's sequence number) and the text.
struct TaggedLine {
    int sequence = 0;
    QString text;
};
std::optional<TaggedLine> readTaggedLine(const QString &line);

// One row of parallel's job log.
struct JobLogRow {
    int sequence = 0;
    QString host; // the alias
    int exitValue = 0;
    int signal = 0;
};
// The rows of the job log; a job tried again has one row per try.
QList<JobLogRow> readJobLog(const QString &text);

// The run row's text while encoding: "Encoding 12 segments: 2 here, 10 on 3 render hosts".
QString segmentSplitText(int segments, int local, int remote, int hostCount);

// Why a run cannot use render hosts on this machine: which package is missing, or empty.
QString missingToolMessage(bool hasParallel, bool hasSsh);

} // namespace qm::hosts
