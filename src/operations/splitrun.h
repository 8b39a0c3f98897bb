#pragma once
// The SPLIT operation: plan split (from Start, a change of the part count and the pending-row step)
// fills the part slots and the split rows (IDs 201 to 212); Start launches every part at once as
// its own ffmpeg job ("DosSplitCmd1" on) with its own monitor (ThreadSplitIncName1Mon on, group
// ThreadGroupSplitCancel). The clip's key frames are read first (once per clip, on a worker
// thread): the parts start on the picture of their equal share where the clip allows an exact cut,
// else on key frames, and a part's commands run one after another under its job name. Each part
// ends "Done" with its file or "Failed!" with the reason (an unfinished part file is deleted, a
// part that holds fewer pictures than its range fails); the busy flag is lowered when the last
// part has ended.
//
//   qm::SplitRun split(window, splitWindow, jobs, monitors, qm::ToolPaths{systemFolder});
//   conversionRun.startSplit = [&] { return split.btnStartClick(); };
//   conversionRun.splitPendingRows = [&] { split.pendingRows(); };
//
// Main thread only, every member.

#include "core/splitplan.h"
#include "operations/cutrun.h"

#include <QDateTime>
#include <QObject>
#include <QVector>

#include <memory>

namespace qm
{

class ConversionWindow;
class SplitWindow;
class JobTable;
class Monitors;
struct JobEnd;

class SplitRun : public QObject
{
    Q_OBJECT
public:
    SplitRun(ConversionWindow &window, SplitWindow &split, JobTable &jobs, Monitors &monitors,
             ToolPaths tools, QObject *parent = nullptr);
    ~SplitRun() override;

    // Start with operation SPLIT: plans and launches the parts. False (with a message) when nothing
    // started; the caller raises the busy flag on true.
    bool btnStartClick();
    // Plans and shows the split rows without starting anything.
    void pendingRows();

    bool running() const { return m_running > 0; }
    const split::SplitPlan &plan() const { return m_plan; }

signals:
    // The last running part has ended; failed: how many parts failed.
    void splitFinished(int parts, int failed);
    // Part k (from 1) ended: its file, and why it failed (empty when it is done); note: where a
    // part cut at a key frame really starts.
    void partEnded(int part, const QString &path, const QString &failure, const QString &note);

private:
    struct Slot {
        split::SplitPart part;
        QDateTime started;
        ProgressRecord record;
        bool done = true;
    };
    // Plans; launches the parts unless planOnly. False when the plan was refused or nothing started.
    bool planSplit(bool planOnly);
    void buildRows();
    int launchParts();
    void partStep(int k);
    void partFinished(int k, const CutOutcome &outcome);

    ConversionWindow &m_window;
    SplitWindow &m_split;
    JobTable &m_jobs;
    Monitors &m_monitors;
    ToolPaths m_tools;
    split::SplitPlan m_plan;
    QVector<Slot> m_slots;                       // 12 slots, index k - 1
    std::vector<std::unique_ptr<CutRun>> m_cuts; // one per slot
    bool m_readingFrames = false;                // the clip's key frames are being read
    bool m_startAfterRead = false;               // Start came while they were read
    QString m_frameSizeText;
    bool m_testMode = false;
    int m_running = 0;
    int m_failed = 0;
    int m_launched = 0;
    int m_partCount = 0;
};

} // namespace qm
