#pragma once
// The conversion run of the converter window: Start with its checks and its dispatch, the
// pending-row step that shows what the next run will produce, and the run itself: one ffmpeg job
// ("ShortClip"), a stream-copy trim ("RunTrim", then "IndexTrim" for .asf/.wmv) or parallel segment
// jobs ("DosCoreCmd1" on) joined by "JoinALLAfterConvert". Every run ends with a result row, "Done"
// with a playable file or "Failed!" with the reason, and lowers the busy flag.
//
//   qm::ConversionRun run(host, jobs, monitors, {state.systemFolder, state.extraToolFolder});
//   connect(startButton, &QPushButton::clicked, &run, &qm::ConversionRun::btnStartClick);
//   connect(&run, &qm::ConversionRun::runFinished, tray, [..](QString result, QString name) {...});
//
// Files: conversionrun.cpp (Start, dispatch, the pending row, run conversion, the single job),
// conversiontrim.cpp (RunTrim, IndexTrim), conversionsegments.cpp (segments, their monitor, the
// join and its monitor), conversionremote.cpp (the segments sent to render hosts). Main thread only, every
// member: the job table hands completions to the main thread, and the monitors are main-thread timers.

#include "core/carryrules.h"
#include "core/conversionplan.h"
#include "core/conversionprogress.h"
#include "core/conversionresults.h"
#include "runner/cancel.h"
#include "operations/cutrun.h"
#include "operations/outputprobe.h"
#include "platform/files.h"
#include "runner/singlejobmonitor.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace qm {

class ConversionWindow;
class JobTable;
class RemoteSegments;
class Monitors;
struct JobEnd;

class ConversionRun : public QObject {
    Q_OBJECT
public:
    ConversionRun(ConversionWindow &window, JobTable &jobs, Monitors &monitors, conv::RunFolders folders,
                  QObject *parent = nullptr);
    ~ConversionRun() override;

    // Start (btnStartClick of the converter window).
    void btnStartClick();
    // Plans the next conversion and writes its pending row (every option and list change).
    void pendingRowStep() { pendingRowStep(1); }
    // The same for the run that starts `ahead` runs from now (1: the next): runs queued one after
    // another each show their pending row, under the run ID each will get.
    void pendingRowStep(int ahead);

    // The operations of other parts keep one call point each. A hook returns false when it refused
    // with its own message (no busy flag then). Unset hooks make Start refuse the operation with a
    // clear message; unset pending-row hooks do nothing.
    std::function<bool()> startJoin;
    std::function<bool()> startSplit;
    std::function<bool()> startAudioExtract;
    std::function<bool()> startAudioConvert;
    std::function<void()> splitPendingRows;
    std::function<void()> audioExtractPendingRows;
    std::function<void()> audioConvertPendingRows;
    // The sound replacement after a converted run ("Add Sound (Replace)"): given the converted
    // output, returns true when it took the run over. Unset: the run ends without sound and its
    // result row says the replacement is not available yet.
    std::function<bool(const QString &convertedOutput)> startAddSound;
    // Ends a run that startAddSound took over: its rows, busy off, runFinished.
    void finishTakenOverRun(const conv::RunOutcome &outcome);

    // The run counter: the run row's ID; the pending row shows run ID + 1.
    int runId() const { return m_runId; }
    // Raised by the operations that count as runs (audio extraction and conversion).
    void raiseRunId() { m_runId = conv::nextRunId(m_runId); }
    bool planOnly() const { return m_planOnly; }
    QString runTimeMessage() const { return m_runTimeMessage; }
    // The plan of the running (or last) run: output path, commands, segment paths.
    const conv::ConversionPlan &plan() const { return m_plan; }
    // What the check of the last finished output said of the kept file (empty for a plain result).
    const QStringList &lastNotes() const { return m_lastNotes; }
    // True from a run's start until its result row.
    bool running() const { return m_active; }

    // Where a started run stands: its one job, its stream copy, its segments, their join, or the
    // check of the written output.
    enum class Stage { Encoding, Copying, Segments, Joining, Checking };

    // What the converter's Cancel needs of the run: the join-pending flag, the segment files, the
    // delete-temporary-files choice. busyOff stays the window's.
    CancelHooks cancelHooks();
    void lowerJoinPending() { m_joinPending = false; }
    QStringList segmentFiles() const { return m_plan.segmentPaths; }

signals:
    // A run ended: result "Done" or "Failed!", and the output's file name. The launcher shows it
    // in the tray when the window is hidden or minimised.
    void runFinished(const QString &result, const QString &outputName);
    // The same end as it was judged: the result, the notes of a kept output and the reason of a
    // failure (emitted just before runFinished).
    void runEnded(const qm::conv::RunOutcome &outcome);
    // A started run moved on to another stage.
    void stageChanged(qm::ConversionRun::Stage stage);

private:
    // conversionrun.cpp
    void defineMonitors();
    void threadSelectProcessStep();
    // Plans (and unless plan-only starts) a run; returns the plan.
    conv::ConversionPlan runConversion();
    void startSingleJob();
    void shortClipDone(const JobEnd &end);
    conv::RunEnd runEnd(conv::Finisher finisher, const JobEnd &end) const;
    // Probes a kept output for its real runtime and frame size, then writes the result.
    void judgeRun(conv::RunEnd e);
    void finishRun(const conv::RunOutcome &outcome);
    void abortRun(const QString &reason);
    // Holds the written output to what the run promises, then ends the run.
    void checkOutput(conv::RunEnd e);
    // A run that replaces the sound: its output (pictures only) is held to the run's pictures
    // first, then the sound replacement takes the run over. False when there is no replacement
    // to hand the run to (the caller ends it then).
    bool handOverToAddSound(const conv::RunEnd &e);
    // Reads the clip's pictures and the output's facts off the main thread, then gives the verdict
    // on the output against the run's promise (soundKept: the output should hold the clip's sound).
    void judgeAgainstPromise(const conv::RunEnd &e, bool soundKept,
                             std::function<void(const check::Verdict &verdict, bool canceled)> then);
    check::Promise outputPromise(const cut::ClipFrames &frames, const check::StreamFacts &source,
                                 bool soundKept) const;
    // Why the output cannot fit on the save folder's drive (its size estimated from the command),
    // or empty.
    QString outputRoomProblem() const;
    void addRunRow();
    QString elapsedNow() const;
    void runningMessageRow();
    // Gives an encoding job's handlers the watch for the ffmpeg adapter's line that says its
    // hardware encoder could not start: the note goes on the result row and with the run's notes.
    void noteHardwareFallback(JobHandlers &h);

    // conversiontrim.cpp
    void startTrim();
    void startTrimCut(const cut::ClipFrames &frames);
    void trimCutDone(const CutOutcome &outcome);
    void runTrimDone(const JobEnd &end);
    void indexTrimDone(const JobEnd &end);
    void finishTrim(const JobEnd &end);
    void deleteTrimFile();

    // conversionsegments.cpp
    void runMultiCore();
    void startSegments();
    void segmentDone(const JobEnd &end);
    void threadConvertAllMonStep();
    void endOfEncoding();
    void threadJoinConvertAllMonStep();
    void joinTextLine(const QString &line);
    void joinDone(const JobEnd &end);
    // The join's result: the sound replacement or the result row.
    void joinFinished(const JobEnd &end);
    bool startNextJoinStep(const JobEnd &end);
    JobHandlers joinHandlers();
    void deleteSegmentFiles();
    void abortSegments(const QString &reason);
    conv::MultiCoreRun multiCoreRun() const;
    // The last progress line of segment k, wherever it runs.
    QString segmentProgressLine(int k) const;

    // conversioncarry.cpp: what the output keeps of the clip's subtitles, chapters and facts.
    void planCarried();
    // Writes a file a job of the run reads; true when there is none or it was written.
    bool writeCarriedFile(const carry::ChapterFile &file);
    // The joined segments get the clip's subtitles and chapters; true when that step started
    // (joinDone then goes on from its end).
    bool carryAfterJoin(const JobEnd &joinEnd);
    void carryAfterJoinDone(const JobEnd &end, const JobEnd &joinEnd);
    // Says what the output could not hold, checks that it holds what it should, then finishes.
    void finishCarried(conv::RunEnd e);

    // conversionremote.cpp: the segments on render hosts, one more "segment job" to the counts.
    void startRemoteSegments();
    void remoteSegmentsDone(bool ok, const QString &message);
    void stopRemoteSegments();
    // The result row's note on segments the hosts left to this machine, or empty.
    QString renderHostsNote() const;

    ConversionWindow &m_window;
    JobTable &m_jobs;
    Monitors &m_monitors;
    conv::RunFolders m_folders;
    SingleJobMonitor m_shortMon;
    OutputProbe m_outputProbe;
    // The output name the running run created (claimed) when it started.
    ClaimedFile m_claim;
    quint64 m_checkSerial = 0;
    QStringList m_lastNotes;
    QStringList m_hardwareNotes; // the run's encodes that fell back from the hardware encoder
    CutRun m_trimCut;
    QString m_trimNote;  // where the trim really starts, when not at the mark

    int m_runId = 1;
    bool m_planOnly = false;
    QString m_runTimeMessage = QStringLiteral("Run time message");

    // The run in progress (or the last one).
    conv::ConversionInputs m_in;
    conv::ConversionPlan m_plan;
    bool m_active = false;
    bool m_deleteTempFiles = true;

    // Multi-core state.
    conv::MultiCoreTotals m_totals;
    int m_segmentsStarted = 0;
    int m_segmentsEnded = 0;
    QHash<QString, QStringList> m_segmentText;  // the last lines of each ended segment job
    bool m_segmentsCanceled = false;
    QString m_abortReason;  // set when the segments are being stopped because the run cannot go on
    bool m_joinPending = false;
    // The join's steps after the join itself: the run's sound alone (a clip without an index), then
    // the joined pictures with the run's sound into the output. The number of those started.
    int m_joinSteps = 0;
    RemoteSegments *m_remote = nullptr; // child of this run, made on first use
    carry::CarryPlan m_carried;         // what the run's output should hold of the clip's other tracks
    QString m_carryTemp;                // the joined output with the clip's tracks put back
};

}  // namespace qm
