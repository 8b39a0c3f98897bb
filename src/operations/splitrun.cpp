/*
 * Plans a split of the selected clip, starts one cut job per part and follows each job until its
 * row holds an end state. Planning and starting share planSplit, which reads the window's inputs,
 * waits for the clip's packets when they are not cached, and on a Start hands over to launchParts.
 * From there each part lives in its own slot: the monitor's partStep turns progress lines into row
 * updates, and the cut's end callback, partFinished, judges the result and counts m_running down.
 * The run ends when that count reaches zero.
 */
#include "operations/splitrun.h"

#include "core/pathrules.h"
#include "core/timerules.h"
#include "core/toolresult.h"
#include "operations/clipframes.h"
#include "operations/conversionhost.h"
#include "operations/splitjoinhost.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace qm
{

namespace
{

constexpr int kPartMonitorMs = 150;

QString partMonitor(int k)
{
    return QStringLiteral("ThreadSplitIncName%1Mon").arg(k);
}

journal::Entry unfinishedPart(const QString &clip, const QString &part)
{
    journal::Entry e;
    e.what = QStringLiteral("split");
    e.source = clip;
    e.outputs << part;
    return e;
}

} // namespace

SplitRun::SplitRun(ConversionWindow &window, SplitWindow &split, JobTable &jobs, Monitors &monitors,
                   ToolPaths tools, QObject *parent)
    : QObject(parent), m_window(window), m_split(split), m_jobs(jobs), m_monitors(monitors),
      m_tools(std::move(tools)), m_slots(split::kMaxParts)
{
    // Cut runners, slots and monitors are all made for the largest part count, so a later change
    // of the count only decides how many are used. Part k uses index k - 1 in both lists.
    for (int k = 1; k <= split::kMaxParts; ++k) {
        m_cuts.push_back(std::make_unique<CutRun>(m_jobs, m_tools.folder));
        m_cuts.back()->log = [this](const QString &line) { m_window.logInfo(line); };
    }
    for (int k = 1; k <= split::kMaxParts; ++k)
        m_monitors.define(
            partMonitor(k), [this, k] { partStep(k); }, kPartMonitorMs, monitor::ThreadGroupSplitCancel);
}

SplitRun::~SplitRun()
{
    // The monitors' steps hold a pointer to this object, so they are stopped before its slots go.
    m_monitors.stopGroup(monitor::ThreadGroupSplitCancel);
}

bool SplitRun::btnStartClick()
{
    return planSplit(false);
}

void SplitRun::pendingRows()
{
    planSplit(true);
}

// With planOnly every path returns false, so false is not a sign of a refused plan. Without it,
// true means that parts were started or that the start is waiting for the packet read; the caller
// raises the busy flag for both.
bool SplitRun::planSplit(bool planOnly)
{
    const conv::ConversionInputs in = m_window.inputs();
    // 1. An empty list and log.
    m_split.clearRows();
    m_window.clearLog();
    // Until a new plan is made, plan() gives an empty one, also while the packets are being read.
    m_plan = {};
    m_testMode = in.testMode;
    // The frame-size text of the last conversion plan; a split planned before any shows the clip's.
    m_frameSizeText = m_window.builderState().outputFrameSizeText;
    if (m_frameSizeText.trimmed().isEmpty())
        m_frameSizeText = in.clip.frameSize;

    split::SplitInputs si;
    si.tools = m_tools;
    si.clipFileName = in.hasSelectedClip ? in.clipFileName : QString();
    si.clipPath = in.clipPath;
    si.saveFolder = in.saveFolder;
    si.durationSeconds = in.clip.durationSeconds;
    si.count = m_split.partCount();
    si.interleaved = in.clip.interleaved;
    si.noAudio = in.clip.noAudio;
    si.audioFrequencyOption = in.clip.audioFrequencyOption;
    si.audioBitrateOption = in.clip.audioBitrateOption;
    si.volumeOption = m_window.builderState().volumeOption;
    si.frameSize = in.clip.frameSize;
    si.workFolder = in.saveFolder;
    si.rotation = in.clip.rotation;
    si.carried = in.clip.carried;

    // The parts start on key frames or on the pictures of their shares: the clip's packets are
    // read first, once per clip, and the split is planned again when they are there.
    if (in.hasSelectedClip && si.clipFileName.contains(QLatin1Char('.'))) {
        if (const std::optional<cut::ClipFrames> frames = cachedClipFrames(in.clipPath)) {
            si.frames = *frames;
        } else {
            // A Start is remembered even when a planning call began the read, and a later planning
            // call does not take it back: pending rows, Start, pending rows leaves the flag true
            // until the read ends.
            m_startAfterRead = m_startAfterRead || !planOnly;
            if (in.startupDone) {
                m_window.addRow(m_split.runTimeMessage(), conv::kMessageRowId, true);
                m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Reading the key frames of ") +
                                                             in.clipFileName + QStringLiteral("..."));
            }
            if (!m_readingFrames) {
                m_readingFrames = true;
                const QString clip = in.clipPath;
                readClipFrames(this, m_tools.folder, clip, [this, clip](const cut::ClipFrames &) {
                    m_readingFrames = false;
                    const bool start = m_startAfterRead;
                    m_startAfterRead = false;
                    const conv::ConversionInputs now = m_window.inputs();
                    const bool same = now.hasSelectedClip && now.clipPath == clip;
                    // The cache is checked first because planning without it would begin the same
                    // read again, over and over for a clip that cannot be read. A waiting Start
                    // was already answered with true, so when the clip changed, the read failed or
                    // no part started, the busy flag is lowered below.
                    if (same && cachedClipFrames(clip) && planSplit(!start))
                        return;
                    if (start)
                        m_window.busyOff();
                });
            }
            return !planOnly;
        }
    }
    m_plan = split::planSplit(si, pathTaken);

    if (!m_plan.refusal.isEmpty()) {
        // No clip: the message alone. A clip too short for the part count (or with too few key
        // frames): said in the message row while planning, in a message box at Start.
        if (m_plan.refusal == split::kNoClipMessage || !planOnly)
            m_window.showMessage(m_plan.refusal);
        if (m_plan.refusal != split::kNoClipMessage && in.startupDone) {
            m_window.addRow(m_split.runTimeMessage(), conv::kMessageRowId, true);
            m_window.setRowInfo(conv::kMessageRowId, m_plan.refusal);
            m_window.logInfo(m_plan.refusal);
        }
        return false;
    }
    for (const QString &line : m_plan.log)
        m_window.logInfo(line);
    if (in.startupDone && in.hasSelectedClip)
        buildRows();
    if (planOnly)
        return false;

    // The parts go to the save folder: it must be there and writable.
    const QFileInfo save(in.saveFolder);
    if (!save.isDir() || !save.isWritable()) {
        const QString why = (save.isDir() ? QStringLiteral("The save folder cannot be written: ")
                                          : QStringLiteral("The save folder does not exist: ")) +
                            in.saveFolder;
        m_window.setRowInfo(conv::kMessageRowId, why);
        m_window.logInfo(why);
        m_window.showMessage(why);
        return false;
    }
    return launchParts() > 0;
}

void SplitRun::buildRows()
{
    m_window.addRow(m_split.runTimeMessage(), conv::kMessageRowId, true);
    m_window.addRow(split::kNamesCaption, conv::kMessageRowId, true);
    m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Idle"));
    for (int k = 1; k <= m_plan.parts.size(); ++k) {
        m_window.addRow(namePart(m_plan.parts.at(k - 1).path), split::kRowBase + k, true);
        m_window.updateRow(split::plannedRow(m_plan, k));
    }
}

int SplitRun::launchParts()
{
    int started = 0;
    m_failed = 0;
    // m_launched is lowered for skipped parts and for parts that fail to start, while m_partCount
    // stays at the planned number. With 4 parts of which one cannot start, they are 3 and 4, and
    // the closing message reads 1 of 4 parts failed when the rest succeed.
    m_launched = int(m_plan.parts.size());
    m_partCount = m_launched;
    for (int k = 1; k <= m_plan.parts.size(); ++k) {
        const split::SplitPart &part = m_plan.parts.at(k - 1);
        const QString name = jobname::splitCmd(k);
        // A part of an earlier split still running keeps its slot; this part is skipped.
        if (m_jobs.isRunning(name) || m_cuts[k - 1]->running()) {
            m_window.logInfo(name + QStringLiteral(" still running: part skipped."));
            --m_launched;
            continue;
        }
        JobHandlers h;
        h.pattern = TextPattern::Progress;
        h.lowersDoneFlag = h.emptiesProgressLine = true;
        Slot &slot = m_slots[k - 1];
        slot.part = part;
        slot.record = {};
        slot.started = QDateTime::currentDateTime();
        // Recorded before the job starts, so the part file is named there before ffmpeg can create
        // it. The key is the slot's address, which forgetUnfinished needs again: m_slots must not
        // be resized while parts run, or entries would stay under old addresses.
        recordUnfinished(&slot, unfinishedPart(m_window.inputs().clipPath, part.path));
        if (!m_cuts[k - 1]->start(name, part.cut, part.fallback, h,
                                  [this, k](const CutOutcome &o) { partFinished(k, o); })) {
            // A failed start never enters m_running, so its entry, counts, row and signal are
            // settled here.
            forgetUnfinished(&slot);
            --m_launched;
            ++m_failed;
            m_window.updateRow(
                split::failedRow(part, k, name + QStringLiteral(" could not start"), QStringLiteral("-")));
            emit partEnded(k, part.path, name + QStringLiteral(" could not start"), QString());
            continue;
        }
        slot.done = false;
        ++started;
        ++m_running;
        m_window.addRow(namePart(part.path), split::kRowBase + k, false);
        m_monitors.start(partMonitor(k));
        m_window.logInfo(name + QStringLiteral(" running..."));
    }
    if (started > 0)
        m_window.setRowInfo(conv::kMessageRowId, QStringLiteral("Running..."));
    return started;
}

void SplitRun::partStep(int k)
{
    if (m_jobs.cancelFlag())
        return;
    Slot &slot = m_slots[k - 1];
    const QString elapsed = elapsedText(QDateTime::currentDateTime(), slot.started, true);
    const QString line = m_jobs.lastProgressLine(jobname::splitCmd(k));
    if (!line.contains(QLatin1String("time=")))
        return;
    parseProgressLine(line, slot.record);
    const split::PartStep step = split::partStep(slot.record, slot.part, k, m_frameSizeText, elapsed);
    if (!step.show)
        return;
    // Whichever part is being stepped, the message row shows the raw line of part 1.
    if (m_testMode)
        m_window.setRowInfo(conv::kMessageRowId, m_jobs.lastProgressLine(jobname::splitCmd(1)));
    // A step that comes after the part has ended must not write progress over its end state.
    if (!slot.done)
        m_window.updateRow(step.row);
}

void SplitRun::partFinished(int k, const CutOutcome &outcome)
{
    Slot &slot = m_slots[k - 1];
    slot.done = true;
    forgetUnfinished(&slot);
    m_monitors.stop(partMonitor(k));
    // A part that fell back to its key-frame cut starts where that cut starts.
    if (outcome.job.start != slot.part.start && outcome.job.kind != cut::CutKind::Time) {
        slot.part.lengthSeconds += std::llround(slot.part.start - outcome.job.start);
        slot.part.lengthText = timeText(slot.part.lengthSeconds);
        slot.part.start = outcome.job.start;
    }
    if (!outcome.job.note.isEmpty())
        slot.part.note = outcome.job.note;
    const QString path = slot.part.path;
    const qint64 size = QFileInfo::exists(path) ? fileSize(path) : -1;
    const QString elapsed = elapsedText(QDateTime::currentDateTime(), slot.started, true);
    const QString name = jobname::splitCmd(k);
    // The first failure found gives the reason: a failed step, then the tool's text and the file's
    // size, then the cut's shortfall, then what was lost of the carried content. The later ones
    // are applied only to a part that still counts as good, so they never hide an earlier reason.
    ToolResult result = outcome.stepFailure.isEmpty()
                            ? judgeToolResult(outcome.end.text, size, outcome.canceled || m_jobs.cancelFlag())
                            : ToolResult{true, outcome.stepFailure};
    if (!result.failed && !outcome.shortfall.isEmpty())
        result = {true, outcome.shortfall};
    if (const QString lost = carry::carryShortfall(slot.part.carried, outcome.carried); !result.failed && !lost.isEmpty())
        result = {true, lost};
    if (result.failed) {
        ++m_failed;
        m_window.updateRow(split::failedRow(slot.part, k, result.reason, elapsed));
        m_window.logInfo(name + QStringLiteral(" failed: ") + result.reason);
        // The part file was free when planned: what is there now is this job's unfinished work.
        if (QFileInfo::exists(path) && QFile::remove(path))
            m_window.logInfo(QStringLiteral("Deleted: ") + path);
    } else {
        m_window.updateRow(split::doneRow(slot.part, k, size, m_frameSizeText, elapsed));
        m_window.logInfo(name + QStringLiteral(" done."));
    }
    // Sent before m_running is lowered, so running() is still true for a listener of the last
    // part; busyOff and splitFinished come after it has turned false.
    emit partEnded(k, path, result.failed ? result.reason : QString(), slot.part.note);
    if (m_running > 0 && --m_running == 0) {
        m_window.setRowInfo(
            conv::kMessageRowId,
            m_failed == 0
                ? QStringLiteral("Split done: %1 parts").arg(m_launched)
                : QStringLiteral("Split ended: %1 of %2 parts failed").arg(m_failed).arg(m_partCount));
        m_window.busyOff();
        emit splitFinished(m_launched, m_failed);
    }
}

} // namespace qm
