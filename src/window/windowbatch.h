#pragma once
// Several clips picked in the Video Source list, converted with one Start: one convert request per
// clip, with the options the widgets show at Start, run one after another on the window's job queue.
//
// Start reads each clip's facts (the pick's probe, nothing shown), writes one pending row per clip
// under the run ID its run will get, then queues the clips. Each job runs the window's own
// conversion run for its clip, so its rows and log lines are the ones a single Start writes; the
// run's job table has one slot per job name, so the window runs one clip at a time. The busy flag
// stays up from Start until the last clip ended, and one desktop notice tells the whole batch.
// Cancel ends the running clip as it ends a single run and clears the clips still waiting: their
// pending rows stay, marked "Canceled", so the user sees what was not converted.
//
//   if (batch.wanted()) batch.start(); else conversion.btnStartClick();
//
// Main thread only.

#include "core/conversionrules.h"
#include "core/folderrules.h"
#include "core/requests.h"
#include "engine/jobqueue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qm
{

class ConversionRun;
class TConvertForm;

// What a canceled clip's pending row says.
inline const QString kBatchCanceledWord = QStringLiteral("Canceled");
inline const QString kBatchCanceledInfo = QStringLiteral("Canceled ! This clip was not converted");

class WindowBatch : public QObject
{
    Q_OBJECT
public:
    // windowInputs: the window's inputs as its widgets show them now.
    WindowBatch(TConvertForm &form, ConversionRun &run, std::function<conv::ConversionInputs()> windowInputs,
                QObject *parent = nullptr);
    ~WindowBatch() override;

    // Start converts the picked clips as a batch: Convert on the Video Source tab with two or more
    // clips picked (one clip: the single run, as always).
    bool wanted() const;
    // Start with several clips picked: the checks every clip shares (its message once, nothing
    // queued), then the pending rows and the queue.
    void start();
    // Cancel: the clips still waiting are cleared; the running one ends through the window's Cancel.
    void cancelWaiting();

    // From Start until the last clip ended (or Cancel stopped the planning).
    bool active() const { return m_active; }
    // The inputs and the picked-row record of the clip being planned or run, in place of the
    // window's; null between clips and outside a batch.
    const conv::ConversionInputs *inputsNow() const;
    const SelectedClip *clipNow() const;

    // What the conversion run tells the window, seen by the batch first.
    // busyOff belongs to the batch while it runs (true: the run's busy off is not the window's).
    bool holdsBusy() const { return m_active && !m_canceled; }
    void runWentBusy();
    void noteMessage(const QString &text);
    // A pending-row step asked while the batch runs would write over a queued clip's row: it waits
    // for the batch's end (true: deferred).
    bool deferPendingRow();

    JobQueue &queue() { return *m_queue; }
    // The pending row ID of each clip of the last batch, in list order.
    QList<int> rowIds() const;

signals:
    // The batch ended: every clip done, failed or canceled.
    void batchEnded();

private:
    struct Clip;
    class ClipOperation;
    void planNext();
    void planned(int index, std::optional<ClipFacts> facts);
    void queueAll();
    // The run of clip index; the operation ends when its run ends.
    void startClip(int index, ClipOperation *op);
    void cancelClip(int index);
    void clipEnded(int index, const QString &result);
    void markCanceled(int index);
    void jobChanged(const job::Job &job);
    void end();
    void notifyEnd();

    TConvertForm &m_form;
    ConversionRun &m_run;
    std::function<conv::ConversionInputs()> m_windowInputs;
    std::unique_ptr<JobQueue> m_queue;
    QList<Clip> m_clips;
    int m_current = -1;  // the clip whose inputs stand in for the window's
    int m_planning = -1; // the clip being probed, -1 when none
    bool m_active = false;
    bool m_canceled = false;
    bool m_closing = false;
    bool m_wentBusy = false;
    bool m_pendingDeferred = false;
    bool m_startWhenEnded = false;
    QString m_lastMessage;
};

} // namespace qm
