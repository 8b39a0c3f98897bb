#pragma once
// The three probes of the converter window, run as named jobs of the job table:
// - "LvInputInfo": the clip picked in the Video Source or Join list -> the clip facts, the row's
//   Frame size and Duration, the partial-clip values, then the pending-row step;
// - "BuildListInfo": one row of a video list for the list builder -> the row's Frame size and
//   Duration;
// - "BuildAudioInfo": the picked audio file, or one row for the audio list builder -> the audio
//   facts and the row's Info.
//
// The list builders run up to probeSlots probes of their kind at once, under the names
// "BuildListInfo", "BuildListInfo2", ... ("BuildAudioInfo", "BuildAudioInfo2", ...); a pick uses the
// first name of its kind. With the probe helper (ProbeHooks::probeHelper) the list builds' probes go
// to one helper process instead, two a helper thread, and a file it hangs or dies on gets the
// unreadable row and a log line; the picks stay probe tool runs.
//
// Each probe collects the report the tool prints (chunks appended to the whole text, so a line
// cut between two reads is joined again) and parses it when the job has ended. A probe writes the
// row it was started for, found again by its list, index and caption, so a row is never given
// another file's facts, even when the list was refilled or the tab changed meanwhile. A pick made
// while a probe of the same name runs waits for it and then starts (the latest pick wins).
//
// Main thread only, except where a function says otherwise.

#include "core/clipfacts.h"
#include "core/command.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include <functional>
#include <memory>

class QTreeWidget;

namespace qm
{

class JobTable;
class Monitors;
class ProbeCacheFile;
class ProbeHelper;
struct ProbeAnswer;

// What the probes and the list builders need from the converter window.
struct ProbeHooks {
    JobTable *jobs = nullptr;
    // The list builders' monitors (ThreadVideoFileInfoList, ThreadAudioFileInfoList); optional:
    // the builders keep their own when none is given.
    Monitors *monitors = nullptr;
    // The ffmpeg 24503 command head ("ffmpeg24503 -cb ").
    Command ffmpegHead;

    // The title of the P1 tab showing: "Video Source", "Join", "Audio", "Add Audio/Join MP3".
    std::function<QString()> showingTab;
    // The list and the folder (ending with '/') of a tab; null / empty for another text.
    std::function<QTreeWidget *(const QString &tab)> listOf;
    std::function<QString(const QString &tab)> folderOf;
    // The extension of the Video Source list's selected clip (".mkv" picks the Matroska form).
    std::function<QString()> selectedClipExtension;

    // The list stop flag (raised by a click in a list or a tab change, lowered when a build starts).
    std::function<bool()> listStop;
    // The row counts of the list being built, as set when the lists were filled.
    std::function<int()> videoListCount;
    std::function<int()> audioListCount;
    // The audio-build flag: the audio builder lowers it when it ends.
    std::function<void(bool)> setAudioBuild;
    std::function<bool()> testMode;

    // How many list-build probes of a kind run at once; 0: one per usable core (at most 6).
    int probeSlots = 0;
    // The probe helper (qm-probe): when set, the list builds' probes go to one helper process per
    // listing, fed the paths, instead of one probe tool run per row. Empty: a run per row, under
    // the "BuildListInfo" and "BuildAudioInfo" names.
    QString probeHelper;
    // How long the helper may take over one file before it is given up as unreadable.
    int probeTimeoutMs = 30000;

    // The remembered row items of files listed before (optional): a build writes a known file's
    // row from it without a probe, and remembers what it probes.
    ProbeCacheFile *cache = nullptr;

    // The records the window owns.
    ClipFacts *clipFacts = nullptr;
    AudioFacts *audioFacts = nullptr;
    PartialClipValues *partialClip = nullptr;
    // The texts of EditStartTime, EditEncodeTime and EditClipRuntime.
    std::function<QStringList()> partialTexts;

    // The log (MemoInfo), the clip information panel (MemoClipInfo), the status bar, messages.
    std::function<void()> clearMemoInfo;
    std::function<void(const QString &)> memoInfo;
    std::function<void()> clearMemoClipInfo;
    std::function<void(const QString &)> memoClipInfo;
    std::function<void(int panel, const QString &text)> status;
    std::function<void(const QString &)> message;

    // The hand-over to the pending-row steps of the conversion, the join and the audio work.
    std::function<void()> pendingRowStep;
    std::function<void()> joinPendingRowStep;
    std::function<void()> audioPendingRowStep;
};

class ClipProbes : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Clip, List, Audio };

    ClipProbes(ProbeHooks hooks, QObject *parent = nullptr);
    ~ClipProbes() override;

    const ProbeHooks &hooks() const { return m_hooks; }

    // The clip-information probe of the selected row of the showing list (Video Source or Join).
    // Without a selected row: "Please select a file in list to get info".
    void requestClipInformation();
    // The clip facts of one file, for work queued on several clips: probed as a pick is, under the
    // pick's name (after the probe that holds it, in the order asked), but nothing of the window
    // changes: no row, no log, no pending row. done gets the facts, or nothing when the probe
    // could not run or was stopped.
    void requestClipFacts(const QString &path, std::function<void(std::optional<ClipFacts>)> done);
    // The audio-information probe of the selected row of the showing audio list.
    // Without a selected row: "Please select an audio file in list to get info".
    void requestAudioInformation();

    // For the list builders: probes row `row` of `list` (folder + its caption) under a free name of
    // its kind. done() is called once the row was written (or skipped: its probe was stopped). A
    // build probe is refused (false, done not called) when no name of its kind is free or the job
    // could not start.
    bool startRowProbe(Kind kind, QTreeWidget *list, const QString &folder, int row,
                       std::function<void()> done);
    // How many more build probes of the kind could start now.
    int freeRowProbes(Kind kind) const;
    // Ends the running build probes of the kind; their rows are left as they are.
    void stopRowProbes(Kind kind);
    // True from a probe's start until its parse has run.
    bool inFlight(Kind kind) const;
    // The build probes of a kind that may run at once.
    int probeSlots() const;
    // A build has ended: the probe helper, when nothing of either kind waits for it, is ended too
    // (the next build starts a fresh one).
    void buildEnded();

private:
    struct Launch;
    bool launch(const std::shared_ptr<Launch> &l);
    bool launchOnHelper(const std::shared_ptr<Launch> &l);
    // The probe helper's threads: probeSlots when given, else every usable core.
    int helperThreads() const;
    void helperAnswered(quint64 ticket, const ProbeAnswer &answer);
    void completed(const std::shared_ptr<Launch> &l, bool canceled);
    QString freeName(Kind kind) const;
    void parseClip(Launch &l, const QStringList &report);
    // remember: the answer goes into the probe cache (not when the file was given up unread).
    void parseList(Launch &l, const QStringList &report, bool remember = true);
    void parseAudio(Launch &l, const QStringList &report, bool remember = true);
    void startQueuedPick(Kind kind);
    std::shared_ptr<Launch> pickOf(Kind kind, QTreeWidget *list, const QString &folder);
    static QString jobName(Kind kind, int k = 1);

    ProbeHooks m_hooks;
    QHash<QString, std::shared_ptr<Launch>> m_running; // by job name, until the parse has run
    QHash<int, std::shared_ptr<Launch>> m_queuedPick;
    QList<std::shared_ptr<Launch>> m_queuedFacts; // requestClipFacts waiting for the pick's name
    std::unique_ptr<ProbeHelper> m_helper;
    QHash<quint64, std::shared_ptr<Launch>> m_onHelper; // build probes the helper holds, by ticket
};

// Appends sub-items to a list row, after the columns it already holds (a second probe of the row
// appends again; the visible columns keep the first values).
void appendSubItems(QTreeWidget *list, int row, const QStringList &items);

} // namespace qm
