#include "window/windowbatch.h"

#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/progress.h"
#include "core/timerules.h"
#include "engine/requestinputs.h"
#include "operations/conversionrun.h"
#include "platform/files.h"
#include "runner/monitors.h"
#include "window/clipprobe.h"
#include "window/conversionformhost.h"
#include "window/convertform.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace qm
{

// The queue's operation for one clip: the window's conversion run of that clip.
class WindowBatch::ClipOperation : public Operation
{
public:
    ClipOperation(WindowBatch &batch, int index) : m_batch(batch), m_index(index) {}
    void start() override { m_batch.startClip(m_index, this); }
    void cancel() override { m_batch.cancelClip(m_index); }
    // Ends the job, after the call that ends it returned.
    void end(const job::Result &result, bool canceled)
    {
        if (m_ended)
            return;
        m_ended = true;
        QTimer::singleShot(0, this, [this, result, canceled] { emit finished(result, canceled); });
    }
    QMetaObject::Connection runEnd;

private:
    WindowBatch &m_batch;
    int m_index;
    bool m_ended = false;
};

// One clip of the batch: what its run reads in place of the window, and how it stands.
struct WindowBatch::Clip {
    SelectedClip picked;
    conv::ConversionInputs in;
    int rowId = 0;        // its pending row, then its run row
    job::JobId job = 0;   // 0 until queued
    bool started = false; // its run was asked to start
    QString result;       // "Done" or "Failed!" once its run ended
    QString outputName;
    QPointer<ClipOperation> op; // while its job runs
};

WindowBatch::WindowBatch(TConvertForm &form, ConversionRun &run,
                         std::function<conv::ConversionInputs()> windowInputs, QObject *parent)
    : QObject(parent), m_form(form), m_run(run), m_windowInputs(std::move(windowInputs))
{
    // One clip at a time: the run and its named jobs serve one conversion at once.
    m_queue = std::make_unique<JobQueue>([this](const job::Job &job) -> std::unique_ptr<Operation> {
        for (int i = 0; i < m_clips.size(); ++i)
            if (m_clips.at(i).job == job.id)
                return std::make_unique<ClipOperation>(*this, i);
        return nullptr;
    });
    m_queue->setMaxRunning(1);
    connect(m_queue.get(), &JobQueue::jobChanged, this, &WindowBatch::jobChanged);
    connect(m_queue.get(), &JobQueue::busyChanged, this, [this](bool busy) {
        if (!busy)
            end();
    });
}

WindowBatch::~WindowBatch()
{
    // The window goes: its jobs are ended by the window itself, nothing here reports any more.
    m_closing = true;
    m_queue.reset();
}

bool WindowBatch::wanted() const
{
    return m_form.operation() == ConverterOperation::Convert &&
           m_form.showingTab() == QLatin1String("Video Source") &&
           m_form.ui().LvInput->pickedRows().size() >= 2;
}

const conv::ConversionInputs *WindowBatch::inputsNow() const
{
    return m_current >= 0 && m_current < m_clips.size() ? &m_clips.at(m_current).in : nullptr;
}

const SelectedClip *WindowBatch::clipNow() const
{
    return m_current >= 0 && m_current < m_clips.size() ? &m_clips.at(m_current).picked : nullptr;
}

void WindowBatch::runWentBusy()
{
    m_wentBusy = true;
}

void WindowBatch::noteMessage(const QString &text)
{
    m_lastMessage = text;
}

bool WindowBatch::deferPendingRow()
{
    if (!m_active)
        return false;
    m_pendingDeferred = true;
    return true;
}

QList<int> WindowBatch::rowIds() const
{
    QList<int> ids;
    for (const Clip &c : m_clips)
        ids << c.rowId;
    return ids;
}

void WindowBatch::start()
{
    if (m_active) {
        // Start after Cancel, while the canceled clip still ends: it starts once that one ended.
        m_startWhenEnded = m_canceled;
        return;
    }
    const conv::ConversionInputs base = m_windowInputs();
    // What would refuse every clip is said once, before anything is queued.
    switch (folderAccess(base.saveFolder)) {
    case FolderAccess::Missing:
        m_form.showMessage(conv::saveFolderMissingMessage(base.saveFolder));
        return;
    case FolderAccess::NotWritable:
        m_form.showMessage(conv::saveFolderNotWritableMessage(base.saveFolder));
        return;
    case FolderAccess::Writable:
        break;
    }
    if (base.partial && conv::clockSpan(base.startText, base.endText) == 0) {
        m_form.showMessage(conv::kTimeOrderMessage);
        m_form.lvInput()->setFocus();
        return;
    }
    m_clips.clear();
    const QString folder = m_form.folders().convert;
    int id = m_run.runId();
    for (const QTreeWidgetItem *row : m_form.ui().LvInput->pickedRows()) {
        Clip c;
        const QString name = row->text(0);
        c.picked = selectedClipFor(folder, name, QFileInfo(folder + name).size());
        c.in = base;
        c.in.hasSelectedClip = true;
        c.in.clipPath = c.picked.fullPath;
        c.in.clipFileName = c.picked.fileName;
        c.in.clipSize = c.picked.sizeBytes;
        c.in.controls.selectedClip = c.picked.fileName;
        id = conv::nextRunId(id);
        c.rowId = id;
        m_clips << c;
    }
    m_active = true;
    m_canceled = false;
    m_pendingDeferred = false;
    m_startWhenEnded = false;
    m_planning = 0;
    m_form.busyOn();
    m_form.lvInput()->setFocus();
    planNext();
}

void WindowBatch::planNext()
{
    const int index = m_planning;
    QPointer<WindowBatch> self(this);
    m_form.probes().requestClipFacts(m_clips.at(index).picked.fullPath,
                                     [self, index](std::optional<ClipFacts> facts) {
                                         if (self)
                                             self->planned(index, std::move(facts));
                                     });
}

void WindowBatch::planned(int index, std::optional<ClipFacts> facts)
{
    // A probe that answers after Cancel (or for an earlier batch) changes nothing.
    if (m_closing || !m_active || m_canceled || index != m_planning)
        return;
    Clip &c = m_clips[index];
    c.in.clip = facts.value_or(ClipFacts());
    // The clip's pending row, under the run ID its run will get.
    m_current = index;
    m_run.pendingRowStep(index + 1);
    m_current = -1;
    m_form.setPlanOnly(m_run.planOnly());
    if (++m_planning < m_clips.size()) {
        planNext();
        return;
    }
    m_planning = -1;
    queueAll();
}

void WindowBatch::queueAll()
{
    for (Clip &c : m_clips)
        c.job = m_queue->add(convertRequestOf(c.in), c.picked.fileName);
}

void WindowBatch::startClip(int index, ClipOperation *op)
{
    Clip &c = m_clips[index];
    c.started = true;
    c.op = op;
    m_current = index;
    m_wentBusy = false;
    m_lastMessage.clear();
    op->runEnd = connect(&m_run, &ConversionRun::runFinished, op, [this, index, op](const QString &result) {
        disconnect(op->runEnd);
        clipEnded(index, result);
        job::Result r;
        if (result == conv::kDoneWord) {
            r.outputs << job::Output{m_run.plan().outputPath, {}};
            r.notes = m_run.lastNotes();
        } else {
            r.reason = conv::kFailedWord + QLatin1Char(' ') + m_clips.at(index).outputName;
        }
        op->end(r, m_canceled);
    });
    m_run.btnStartClick();
    m_form.setPlanOnly(m_run.planOnly());
    if (m_wentBusy)
        return;
    // The run refused this clip with its own message (too little room for it, ...): the clip's
    // pending row says why, and the next clip keeps the run ID its row shows.
    disconnect(op->runEnd);
    m_current = -1;
    m_run.raiseRunId();
    RowUpdate u;
    u.runId = c.rowId;
    u.remaining = conv::kFailedWord;
    u.progressText = QStringLiteral("0%");
    u.outputInfo = m_lastMessage;
    u.elapsed = QStringLiteral("-");
    m_form.lvProgress()->updateRow(u);
    c.result = conv::kFailedWord;
    job::Result r;
    r.reason = m_lastMessage;
    r.refused = true;
    op->end(r, false);
}

void WindowBatch::cancelClip(int index)
{
    if (m_closing || index < 0 || index >= m_clips.size())
        return;
    // A run still between Start and its first step has no job to end: it ends here.
    if (m_run.running() || !m_form.monitors().isRunning(monitor::ThreadSelectProcess))
        return;
    m_form.monitors().stop(monitor::ThreadSelectProcess);
    m_current = -1;
    markCanceled(index);
    if (ClipOperation *op = m_clips.at(index).op) {
        disconnect(op->runEnd);
        op->end({}, true);
    }
}

void WindowBatch::clipEnded(int index, const QString &result)
{
    Clip &c = m_clips[index];
    c.result = result;
    c.outputName = namePart(m_run.plan().outputPath);
    m_current = -1;
}

void WindowBatch::markCanceled(int index)
{
    RowUpdate u;
    u.runId = m_clips.at(index).rowId;
    u.remaining = kBatchCanceledWord;
    u.progressText = QStringLiteral("-");
    u.outputInfo = kBatchCanceledInfo;
    u.elapsed = QStringLiteral("-");
    m_form.lvProgress()->updateRow(u);
}

void WindowBatch::jobChanged(const job::Job &job)
{
    if (job.state != job::State::Canceled)
        return;
    for (int i = 0; i < m_clips.size(); ++i) {
        if (m_clips.at(i).job != job.id || m_clips.at(i).started)
            continue;
        markCanceled(i);
    }
}

void WindowBatch::cancelWaiting()
{
    if (!m_active || m_canceled)
        return;
    m_canceled = true;
    if (m_planning >= 0) {
        // Still reading the clips: nothing runs yet, every pending row written so far is cleared.
        for (int i = 0; i < m_clips.size(); ++i)
            markCanceled(i);
        m_planning = -1;
        end();
        return;
    }
    m_queue->cancelAll();
}

void WindowBatch::end()
{
    if (!m_active)
        return;
    m_active = false;
    m_current = -1;
    // The rows of clips that never ran keep their IDs: the next run gets the one after the last.
    // (Raised only now: a run that is still ending writes its result under the run ID.)
    if (!m_clips.isEmpty())
        while (m_run.runId() < m_clips.last().rowId)
            m_run.raiseRunId();
    m_form.busyOff();
    notifyEnd();
    if (m_pendingDeferred) {
        m_pendingDeferred = false;
        m_form.pendingRowStep();
    }
    emit batchEnded();
    if (std::exchange(m_startWhenEnded, false))
        QTimer::singleShot(0, this, [this] {
            if (wanted())
                start();
        });
}

void WindowBatch::notifyEnd()
{
    QStringList done, failed;
    for (const Clip &c : m_clips) {
        if (c.result == conv::kDoneWord)
            done << c.outputName;
        else if (!c.result.isEmpty())
            failed << (c.outputName.isEmpty() ? c.picked.fileName : c.outputName);
    }
    if (done.isEmpty() && failed.isEmpty())
        return;
    const bool ok = failed.isEmpty() && !m_canceled;
    const QString body =
        ok ? QStringLiteral("%1 clips: %2").arg(done.size()).arg(done.join(QStringLiteral(", ")))
           : QStringLiteral("%1 of %2 clips failed: %3")
                 .arg(failed.size())
                 .arg(m_clips.size())
                 .arg(failed.join(QStringLiteral(", ")));
    m_form.conversion().notify(ok ? conv::kDoneWord : conv::kFailedWord, body);
}

} // namespace qm
