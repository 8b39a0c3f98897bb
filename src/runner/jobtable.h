#pragma once
// The named job table. Every run of an external tool is a job: one TDosCmdProcess started under a
// job name. A name has one slot, so at most one job of a name runs at a time; a second start of a
// running name is refused and changes nothing.
//
// Per name the table keeps a text buffer (every output line of the job, fed through a line splitter
// that accepts CR, LF and CR LF and chunks cut anywhere), the last progress line (the latest line
// holding "time=") and a done flag. Shared by the conversion jobs: the error buffer and error text,
// the core error buffer and core error text, the cancel flag, the run start time and the count of
// finished segment jobs.
//
// Buffers are bounded: a job keeps its last kMaxBufferLines lines and at most kMaxBufferChars
// characters (each line cut at kMaxLineChars bytes), the error buffers their last kMaxErrorLines
// lines, so a tool that prints binary garbage or one endless line cannot grow them without bound.
// A job's own text buffer is emptied when it is launched.
//
// Threads: the table lives on the main thread. startJob, the accessors and cancelOwnJobs are called
// on the main thread; text handlers run on the job's reader thread under the runner's lock;
// completion handlers of callers always run on the main thread (queued), after the table has
// emptied the job's slot. Finished runners are released by the table on the main thread, never
// inside their own handlers.
//
// What the table does for a job beyond keeping its text (its text pattern, the done flag, the last
// progress line, the monitor its launch starts, the finished-segment count) is set in its handlers
// by the run that starts it; the name is only its slot and its label in rows and logs.
//
//   qm::JobHandlers h;
//   h.pattern = qm::TextPattern::ProgressShortClipErrors;
//   h.lowersDoneFlag = h.emptiesProgressLine = h.startsShortMonitor = true;
//   h.onComplete = [this](const qm::JobEnd &end) { shortClipDone(end); };
//   if (!jobs.startJob(qm::jobname::ShortClip, command, h)) { ... refused or could not start ... }

#include "core/command.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>

namespace qm
{

class TDosCmdProcess;
class Monitors;
struct RowUpdate;

namespace jobname
{
// Single-job launcher.
inline const QString LvInputInfo = QStringLiteral("LvInputInfo");
inline const QString BuildListInfo = QStringLiteral("BuildListInfo");
inline const QString BuildAudioInfo = QStringLiteral("BuildAudioInfo");
inline const QString ShortClip = QStringLiteral("ShortClip");
inline const QString RunTrim = QStringLiteral("RunTrim");
inline const QString IndexTrim = QStringLiteral("IndexTrim");
inline const QString AddSound = QStringLiteral("AddSound");
inline const QString JoinALLAfterConvert = QStringLiteral("JoinALLAfterConvert");
inline const QString JoinFormList = QStringLiteral("JoinFormList");
inline const QString MakeSeekable = QStringLiteral("MakeSeekable");
inline const QString CaptureImage = QStringLiteral("CaptureImage");
inline const QString AudioExtract = QStringLiteral("AudioExtract");
inline const QString AudioConvert = QStringLiteral("AudioConvert");
// Disc launchers.
inline const QString DosDvDMPlayerInfo = QStringLiteral("DosDvDMPlayerInfo");
inline const QString DosDVDMencoder = QStringLiteral("DosDVDMencoder");
inline const QString DosDVD = QStringLiteral("DosDVD");
inline const QString DosCoreJoin = QStringLiteral("DosCoreJoin");
// Slideshow launcher.
inline const QString DosImageVideo = QStringLiteral("DosImageVideo");

// "DosCoreCmd1" to "DosCoreCmd6" (core launcher), k from 1.
QString coreCmd(int k);
// "DosSplitCmd1" to "DosSplitCmd12" (split launcher), k from 1.
QString splitCmd(int k);
// "DosCoreDvD1" to "DosCoreDvD6" (disc launcher), k from 1.
QString coreDvd(int k);

// The list builders' probes run side by side: "BuildListInfo" and "BuildAudioInfo" are the first
// of each kind, "BuildListInfo2" to "BuildListInfo6" and "BuildAudioInfo2" to "BuildAudioInfo6"
// the others (k from 1).
QString buildListInfo(int k);
QString buildAudioInfo(int k);
inline constexpr int kListProbeJobs = 6;

inline constexpr int kCoreJobs = 6;
inline constexpr int kSplitJobs = 12;
inline constexpr int kCoreDvdJobs = 6;
} // namespace jobname

// Which launcher a name belongs to.
// ListProbes: the list builders' probes beyond the first of each kind.
enum class Launcher { Single, Core, Split, Disc, Slideshow, ListProbes };

// The job names of the table, in table order.
QStringList jobNames();
// The names of one launcher.
QStringList jobNames(Launcher launcher);
// True when the name is one of the table.
bool isJobName(const QString &name);

// The built-in text handling a job gets before its caller's onText.
enum class TextPattern {
    None,                    // the text buffer only
    Progress,                // keep the last line holding "time=" (case-sensitive)
    ProgressShortClipErrors, // ShortClip: "Error while"/"Could not write" (any case) -> error buffer,
                             // error text, MemoInfo; then the progress pattern
    ProgressCoreErrors,      // DosCoreCmd1: "Error while"/"Could not write" (case-sensitive) -> core
                             // error buffer, core error text, MemoClipInfo; then the progress pattern
};

// One output event as a caller's text handler sees it.
struct JobText {
    QString name;             // the job name
    QByteArray chunk;         // the bytes of this read, as the tool wrote them
    QStringList lines;        // the lines this chunk completed (CR, LF, CR LF removed), possibly none
    bool endOfOutput = false; // true for the final call that flushes an unfinished last line
};

// What a completion handler is given, taken when the job ended.
struct JobEnd {
    QString name;
    QStringList text;         // the job's text buffer (its last lines, oldest first)
    QString lastProgressLine; // the latest line that held "time=", empty when none
    bool canceled = false;    // the job was ended by Cancel
};

// The window's sinks. Each is called on the main thread; an unset sink is skipped.
struct JobSinks {
    std::function<void(const QString &line)> memoInfo;     // adds a line to MemoInfo
    std::function<void(const QString &line)> memoClipInfo; // adds a line to MemoClipInfo
    std::function<void(int panel, const QString &text)> statusBar;
    std::function<void(const RowUpdate &update)> updateRow; // update row of the progress list
    // Sets only the "Output Info." cell of the row with that run ID (the message row in test mode).
    std::function<void(int runId, const QString &text)> setRowInfo;
};

struct JobHandlers {
    // The built-in text handling (ShortClip ProgressShortClipErrors, the first segment
    // ProgressCoreErrors, the other segments and the split parts Progress).
    TextPattern pattern = TextPattern::None;
    // Launch steps: the done flag goes down at launch and up at the end (ShortClip, AddSound, the
    // split parts); the last progress line is emptied at launch (ShortClip, the segments, the split
    // parts); the launch starts ThreadConvertALLShortMon unless it runs (ShortClip, IndexTrim).
    bool lowersDoneFlag = false;
    bool emptiesProgressLine = false;
    bool startsShortMonitor = false;
    // Its end adds one to the finished-segment count, before onComplete runs (the segments).
    bool countsSegment = false;
    // The name whose text buffer and last progress line receive this job's lines; empty: its own.
    // (RunTrim feeds ShortClip's buffers, which ThreadConvertALLShortMon reads.)
    QString bufferOf;
    // Called on the job's reader thread, under the runner's lock, after the built-in pattern.
    // Must not touch widgets: hand such work to the main thread with JobTable::toMainThread.
    std::function<void(const JobText &text)> onText;
    // Main thread only, run after the slot was set and before Execute (extra launch steps).
    std::function<void()> onLaunch;
    // Main thread only (queued), after the table emptied the slot, raised the done flag and, with
    // countsSegment, counted the finished segment.
    std::function<void(const JobEnd &end)> onComplete;
};

class JobTable : public QObject
{
    Q_OBJECT
public:
    // A job whose output stops growing here keeps only its last lines.
    static constexpr int kMaxBufferLines = 4000;
    static constexpr int kMaxBufferChars = 1 << 20;
    static constexpr int kMaxLineChars = 8192;
    static constexpr int kMaxErrorLines = 64;

    explicit JobTable(QObject *parent = nullptr);
    ~JobTable() override; // ends every running job of the table (process groups killed)

    void setSinks(JobSinks sinks);
    const JobSinks &sinks() const { return m_sinks; }
    // Where launch steps start their monitors (JobHandlers::startsShortMonitor). Optional.
    void setMonitors(Monitors *monitors);
    // test mode: the core error text joins the last two core error lines.
    void setTestMode(bool on);

    // Main thread only. The launch rule: false when the name's slot is set (nothing changes) or the
    // name is not one of the table. Otherwise creates a runner, binds the handlers, sets the slot,
    // runs the launch steps the handlers ask for (done flag lowered, last progress line emptied,
    // ThreadConvertALLShortMon started; then handlers.onLaunch) and calls Execute. When Execute fails the
    // slot is emptied again, a monitor started by the launch steps is stopped, and false is
    // returned, so the name can be started again later.
    bool startJob(const QString &name, const Command &command, const JobHandlers &handlers,
                  const QString &workingFolder = {});

    // Main thread only.
    bool isRunning(const QString &name) const;
    bool anyRunning() const;
    // The process group of the running job, 0 when none.
    pid_t processGroup(const QString &name) const;

    // Thread-safe snapshots (each a whole string, replaced at once by the text handlers).
    QStringList textBuffer(const QString &name) const;
    QString lastProgressLine(const QString &name) const;
    bool doneFlag(const QString &name) const;
    void setDoneFlag(const QString &name, bool done);
    void clearTextBuffer(const QString &name);

    QStringList errorBuffer() const;
    QString errorText() const;
    void setErrorText(const QString &text);
    QStringList coreErrorBuffer() const;
    QString coreErrorText() const;

    // Called on a job's reader thread (from a caller's onText) or the main thread: appends the
    // line to the error buffer, makes it the error text and logs a line break, the error text, a
    // line break and the whole error buffer to MemoInfo (the join and the trim use it).
    void collectErrorLine(const QString &line);

    // The cancel flag: raised by Cancel, lowered by resetBeforeStart. While raised, monitor steps
    // skip their row updates.
    bool cancelFlag() const;
    void raiseCancelFlag();
    void lowerCancelFlag();

    // Main thread only.
    QDateTime runStartTime() const;
    void setRunStartTime(const QDateTime &when);

    int finishedSegments() const;
    void setFinishedSegments(int count);

    // The reset before each Start: empties the text buffers and last progress lines of the
    // conversion jobs (ShortClip, RunTrim, IndexTrim, DosCoreCmd1 to 6, JoinALLAfterConvert), the
    // error buffers, the error text and the core error text; the finished count becomes 0 and the
    // cancel flag is lowered.
    void resetBeforeStart();

    // Tools whose jobs Cancel ends ("qvffmpeg", "qvmencoder", "ffmpeg24503", "mencoder31950",
    // "avidemux2_cli", "mkvmerge"; compared without case and without a ".exe" ending). Processes
    // of "ffmpeg22900" are not ended.
    static bool isCancelableTool(const QString &program);

    // Main thread only. Sends SIGTERM to the process group of every running job of this table
    // whose tool is cancelable, and SIGKILL killGraceMs later to those still running. Only our
    // own children are signalled, never another program's process of the same name. The jobs
    // still end through their completion handlers (JobEnd::canceled set). Returns the names
    // signalled.
    QStringList cancelOwnJobs(int killGraceMs = 3000);
    // Main thread only. Ends one running job the same way (its completion handler runs with
    // JobEnd::canceled set). False when the name runs no job.
    bool cancelJob(const QString &name, int killGraceMs = 3000);

    // Runs fn on the main thread (queued). Callable from any thread.
    void toMainThread(std::function<void()> fn);

private:
    struct Slot;
    struct Shared;

    // Called on the runner's reader thread, under its lock.
    void handleText(const QString &name, quint64 generation, const QByteArray &chunk);
    // Called on the runner's reader or waiter thread: feeds the chunk (or, at the end of the output,
    // the splitter's unfinished line) through the job's text pattern and its caller's onText.
    // False when the slot no longer belongs to this run.
    bool deliverText(const QString &name, quint64 generation, const QByteArray &chunk, bool endOfOutput);
    // Called on the runner's waiter thread.
    void handleComplete(const QString &name, quint64 generation);
    // Main thread.
    void finishOnMainThread(const QString &name, quint64 generation);
    void releaseFinishedRunners();
    // Any thread: adds the texts to MemoInfo and MemoClipInfo on the main thread.
    void postMemos(const QStringList &memo, const QStringList &clipMemo);
    void killStillRunning(const QList<QPair<QString, quint64>> &signalled);
    // SIGTERM to the groups of the running jobs that `pick` accepts, SIGKILL killGraceMs later.
    QStringList cancelWhere(const std::function<bool(const QString &name, const QString &program)> &pick,
                            int killGraceMs);

    JobSinks m_sinks;
    Monitors *m_monitors = nullptr;
    std::unique_ptr<Shared> m_shared;
};

} // namespace qm
