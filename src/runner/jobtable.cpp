/*
 * Runs the console jobs, at most one at a time under each known name, and keeps the text they
 * print. startJob puts a runner into the name's slot and starts it; output then arrives on the
 * runner's reader thread, is cut into lines, matched against the job's pattern and stored in a
 * buffer. The end arrives on the waiter thread, which empties the slot and queues the completion
 * handler to the main thread, where the runner is destroyed later. Slots, buffers and error texts
 * share one non-recursive mutex, so handlers and sinks are called without it. A generation number
 * ties each callback and delayed kill to the run it was made for.
 */
#include "runner/jobtable.h"

#include "runner/doscmdprocess.h"
#include "runner/linesplitter.h"
#include "runner/monitors.h"

#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <signal.h>

#include <atomic>
#include <map>
#include <vector>

namespace qm
{

// ---------------------------------------------------------------------------------------------
// Names

QString jobname::coreCmd(int k)
{
    return QStringLiteral("DosCoreCmd%1").arg(k);
}
QString jobname::splitCmd(int k)
{
    return QStringLiteral("DosSplitCmd%1").arg(k);
}
QString jobname::coreDvd(int k)
{
    return QStringLiteral("DosCoreDvD%1").arg(k);
}

// The first probe has the bare name and later ones add their number: 0 and 1 give BuildListInfo, 3
// gives BuildListInfo followed by "3".
QString jobname::buildListInfo(int k)
{
    return k <= 1 ? BuildListInfo : BuildListInfo + QString::number(k);
}
QString jobname::buildAudioInfo(int k)
{
    return k <= 1 ? BuildAudioInfo : BuildAudioInfo + QString::number(k);
}

QStringList jobNames(Launcher launcher)
{
    using namespace jobname;
    QStringList names;
    switch (launcher) {
    case Launcher::Single:
        names = {LvInputInfo,  BuildListInfo, BuildAudioInfo,      ShortClip,    RunTrim,
                 IndexTrim,    AddSound,      JoinALLAfterConvert, JoinFormList, MakeSeekable,
                 CaptureImage, AudioExtract,  AudioConvert};
        break;
    case Launcher::Core:
        for (int k = 1; k <= kCoreJobs; ++k)
            names << coreCmd(k);
        break;
    case Launcher::Split:
        for (int k = 1; k <= kSplitJobs; ++k)
            names << splitCmd(k);
        break;
    case Launcher::Disc:
        names << DosDvDMPlayerInfo << DosDVDMencoder << DosDVD;
        for (int k = 1; k <= kCoreDvdJobs; ++k)
            names << coreDvd(k);
        names << DosCoreJoin;
        break;
    case Launcher::Slideshow:
        names << DosImageVideo;
        break;
    // Counting starts at 2 because the bare names, which k = 1 would give, are already in the
    // Single list.
    case Launcher::ListProbes:
        for (int k = 2; k <= kListProbeJobs; ++k)
            names << buildListInfo(k) << buildAudioInfo(k);
        break;
    }
    return names;
}

QStringList jobNames()
{
    QStringList all;
    for (Launcher l : {Launcher::Single, Launcher::Core, Launcher::Split, Launcher::Disc, Launcher::Slideshow,
                       Launcher::ListProbes})
        all += jobNames(l);
    return all;
}

// The list is built at the first call and kept. startJob refuses a name that is not in it, so a
// new job needs its name in jobNames(Launcher) first.
bool isJobName(const QString &name)
{
    static const QStringList all = jobNames();
    return all.contains(name);
}

// Compares the bare file name, without folder and ".exe", as a whole and in any letter case.
// "/opt/x/QVFFmpeg.EXE" becomes "QVFFmpeg" and matches, while a plain "ffmpeg" does not, so
// cancelOwnJobs passes it over.
bool JobTable::isCancelableTool(const QString &program)
{
    static const QStringList tools = {QStringLiteral("qvffmpeg"),      QStringLiteral("qvmencoder"),
                                      QStringLiteral("ffmpeg24503"),   QStringLiteral("mencoder31950"),
                                      QStringLiteral("avidemux2_cli"), QStringLiteral("mkvmerge")};
    QString name = QFileInfo(program).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return tools.contains(name, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// State

namespace
{

const QString kProgressMarker = QStringLiteral("time=");

// The caller picks the case rule: applyPattern ignores case for short clip errors and demands the
// exact case for core errors.
bool holdsErrorMarker(const QString &line, Qt::CaseSensitivity cs)
{
    return line.contains(QLatin1String("Error while"), cs) ||
           line.contains(QLatin1String("Could not write"), cs);
}

// Runs f on the shared state under its mutex and returns what f returns.
template <typename S, typename F> auto underLock(S &shared, F f)
{
    QMutexLocker lock(&shared.mutex);
    return f(shared);
}

// The oldest lines go first, so the list holds the latest maxLines lines.
void appendBounded(QStringList &list, const QString &line, int maxLines)
{
    list.append(line);
    while (list.size() > maxLines)
        list.removeFirst();
}

} // namespace

// One name's text: its buffer, last progress line and done flag.
struct JobBuffer {
    QStringList lines;
    // Sum of the sizes of the lines held, without line ends. It has to change together with lines,
    // or append trims too early or too late.
    qsizetype chars = 0;
    QString lastProgressLine;
    // True from the beginning, so a name that has not run reads as done.
    bool done = true;

    // Leaves lastProgressLine alone: startJob empties the lines of a new run but drops the
    // progress line just when the job asks for it.
    void clearLines()
    {
        lines.clear();
        chars = 0;
    }
    void clear()
    {
        clearLines();
        lastProgressLine.clear();
    }
    // Drops the oldest lines until both limits hold. Were the character limit 100, lines of 60 and
    // 30 plus a new one of 50 would make 140; dropping the first leaves 80. The newest line stays
    // even if it alone is over the character limit.
    void append(const QString &line)
    {
        lines.append(line);
        chars += line.size();
        while (lines.size() > JobTable::kMaxBufferLines ||
               (chars > JobTable::kMaxBufferChars && lines.size() > 1)) {
            chars -= lines.first().size();
            lines.removeFirst();
        }
    }
};

// One name's current or last run. The slot stays in the map after the run; an empty runner is what
// marks the name as free.
struct JobTable::Slot {
    std::unique_ptr<TDosCmdProcess> runner; // set while the job runs
    // Number of the run that owns the slot; 0 until the first start. A callback carrying another
    // number is ignored.
    quint64 generation = 0;
    JobHandlers handlers;
    TextPattern pattern = TextPattern::None;
    QString bufferName; // where its lines go
    // The program as the command gave it, kept so that cancelOwnJobs can choose jobs by their
    // tool.
    QString program;
    LineSplitter splitter{JobTable::kMaxLineChars};
    // Set by cancelWhere and handed on in JobEnd, so the completion handler can tell a canceled
    // run from one that ended by itself.
    bool canceled = false;
};

// Everything a reader or waiter thread and the main thread share, under one mutex.
struct JobTable::Shared {
    mutable QMutex mutex;
    std::map<QString, Slot> jobSlots;
    QHash<QString, JobBuffer> buffers;
    QStringList errorBuffer, coreErrorBuffer;
    QString errorText, coreErrorText;
    // Runners whose job has ended but whose waiter thread may still be inside its completion
    // handler. Destroying one joins its threads, which a waiter cannot do for itself.
    std::vector<std::unique_ptr<TDosCmdProcess>> finished; // released on the main thread
    // Counts up over all names together, so no two runs share a number.
    quint64 nextGeneration = 0;
    bool testMode = false;

    // Atomic, so these two can be read and changed without the mutex.
    std::atomic<bool> cancelFlag{false};
    std::atomic<int> finishedSegments{0};

    QDateTime runStartTime; // main thread only
};

JobTable::JobTable(QObject *parent) : QObject(parent), m_shared(std::make_unique<Shared>()) {}

JobTable::~JobTable()
{
    // Runners are moved out under the mutex but destroyed without it. Their destructors join the
    // reader and waiter threads, and such a thread may be waiting for this same mutex in
    // deliverText. The join also has to come before m_shared goes, since the handlers use it.
    std::vector<std::unique_ptr<TDosCmdProcess>> runners;
    {
        QMutexLocker lock(&m_shared->mutex);
        for (auto &[name, slot] : m_shared->jobSlots)
            if (slot.runner)
                runners.push_back(std::move(slot.runner));
        for (auto &r : m_shared->finished)
            runners.push_back(std::move(r));
        m_shared->finished.clear();
    }
    // Each destructor kills a running child's process group and waits for its threads; no
    // completion is raised then.
    runners.clear();
}

// Takes no lock, because the sinks are read in calls queued to the main thread. Texts already
// queued go to the sinks set at the time they are delivered.
void JobTable::setSinks(JobSinks sinks)
{
    m_sinks = std::move(sinks);
}
// May be null; the uses in startJob and at completion check for it.
void JobTable::setMonitors(Monitors *monitors)
{
    m_monitors = monitors;
}

void JobTable::setTestMode(bool on)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->testMode = on;
}

// Queued even when called on the main thread, so fn does not run inside the caller. Calls still
// waiting when the table is destroyed are dropped, which keeps the captured this valid.
void JobTable::toMainThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Launch

bool JobTable::startJob(const QString &name, const Command &command, const JobHandlers &handlers,
                        const QString &workingFolder)
{
    if (!isJobName(name) || command.isEmpty())
        return false;
    TDosCmdProcess *runner = nullptr;
    quint64 generation = 0;
    {
        QMutexLocker lock(&m_shared->mutex);
        Slot &slot = m_shared->jobSlots[name];
        if (slot.runner)
            return false; // a running name is refused; nothing changes
        generation = ++m_shared->nextGeneration;
        slot.runner = std::make_unique<TDosCmdProcess>();
        runner = slot.runner.get();
        runner->CmdLine = command;
        runner->WorkingFolder = workingFolder;
        // The callbacks hold the name and generation, not the slot, and look the slot up again
        // under the mutex. The runner's own lock is taken before the table's, so code holding the
        // table's mutex must not call Lock() on a runner.
        runner->OnProcessText = [this, name, generation](TDosCmdProcess &sender, const QByteArray &text) {
            sender.Lock();
            handleText(name, generation, text);
            sender.Unlock();
        };
        runner->OnProcessComplete = [this, name, generation](TDosCmdProcess &) {
            handleComplete(name, generation);
        };
        slot.generation = generation;
        slot.handlers = handlers;
        slot.pattern = handlers.pattern;
        // With bufferOf set, the lines are added to another name's buffer, which is not emptied
        // here. The done flag and progress line reset below still concern this job's own name.
        slot.bufferName = handlers.bufferOf.isEmpty() ? name : handlers.bufferOf;
        slot.program = command.program();
        slot.splitter.reset();
        slot.canceled = false;

        JobBuffer &own = m_shared->buffers[name];
        if (slot.bufferName == name)
            own.clearLines();
        // A job that does not ask for this leaves its flag as it was, so the flag is no substitute
        // for isRunning.
        if (handlers.lowersDoneFlag)
            own.done = false;
        if (handlers.emptiesProgressLine)
            own.lastProgressLine.clear();
    }

    // True just when this call started the monitor, so a failed launch does not stop one that was
    // already watching other jobs.
    bool monitorStarted = false;
    if (handlers.startsShortMonitor && m_monitors && !m_monitors->isRunning(monitor::ThreadConvertALLShortMon))
        monitorStarted = m_monitors->start(monitor::ThreadConvertALLShortMon);
    // Runs before the child exists and without the mutex, so it may call the table. isRunning is
    // already true for the name, while processGroup still gives 0.
    if (handlers.onLaunch)
        handlers.onLaunch();

    // Called without the mutex: it waits until the child has started its program, and the reader
    // may want the mutex for the first text before this returns.
    if (runner->Execute())
        return true;

    // A job that could not start frees its name again, so the name is not refused for the rest of
    // the run, and the monitor its launch started does not watch a job that never runs.
    std::unique_ptr<TDosCmdProcess> failed;
    {
        QMutexLocker lock(&m_shared->mutex);
        Slot &slot = m_shared->jobSlots[name];
        if (slot.generation == generation)
            failed = std::move(slot.runner);
        m_shared->buffers[name].done = true;
    }
    if (monitorStarted)
        m_monitors->stop(monitor::ThreadConvertALLShortMon);
    return false;
}

// Turns false when handleComplete empties the slot, before the queued onComplete runs, so that
// handler can start the same name again.
bool JobTable::isRunning(const QString &name) const
{
    QMutexLocker lock(&m_shared->mutex);
    auto it = m_shared->jobSlots.find(name);
    return it != m_shared->jobSlots.end() && it->second.runner;
}

bool JobTable::anyRunning() const
{
    QMutexLocker lock(&m_shared->mutex);
    for (const auto &[name, slot] : m_shared->jobSlots)
        if (slot.runner)
            return true;
    return false;
}

// 0 when the name is free or its child has not been started yet.
pid_t JobTable::processGroup(const QString &name) const
{
    QMutexLocker lock(&m_shared->mutex);
    auto it = m_shared->jobSlots.find(name);
    return it != m_shared->jobSlots.end() && it->second.runner ? it->second.runner->ProcessId() : 0;
}

// ---------------------------------------------------------------------------------------------
// Text and completion

namespace
{

// The built-in patterns for one complete line. Runs under the table's mutex; the memo texts to add
// are collected in memo/clipMemo and posted by the caller.
template <typename SharedT>
void applyPattern(SharedT &s, TextPattern pattern, JobBuffer &buffer, const QString &line, QStringList &memo,
                  QStringList &clipMemo)
{
    // The memo shows the new error line first and then the whole list collected so far, which ends
    // with that same line.
    if (pattern == TextPattern::ProgressShortClipErrors && holdsErrorMarker(line, Qt::CaseInsensitive)) {
        appendBounded(s.errorBuffer, line, JobTable::kMaxErrorLines);
        s.errorText = line;
        memo << QLatin1Char('\n') + s.errorText + QLatin1Char('\n') + s.errorBuffer.join(QLatin1Char('\n'));
    } else if (pattern == TextPattern::ProgressCoreErrors && holdsErrorMarker(line, Qt::CaseSensitive)) {
        appendBounded(s.coreErrorBuffer, line, JobTable::kMaxErrorLines);
        const qsizetype n = s.coreErrorBuffer.size();
        // The new line is already in the list, so n - 2 is the error before it. After errors "A"
        // and "B" the text is "A B" in test mode and "B" otherwise; a first error stands alone in
        // both.
        s.coreErrorText = s.testMode && n >= 2 ? s.coreErrorBuffer[n - 2] + QLatin1Char(' ') + line : line;
        clipMemo << QLatin1Char('\n') + s.coreErrorText + QLatin1Char('\n') +
                        s.coreErrorBuffer.join(QLatin1Char('\n'));
    }
    // Error lines are stored like all others, so the buffer keeps the output in order.
    buffer.append(line);
    if (pattern != TextPattern::None && line.contains(kProgressMarker, Qt::CaseSensitive))
        buffer.lastProgressLine = line;
}

// Decodes the completed lines of a job, applies its pattern and stores them in its buffer.
template <typename SharedT, typename SlotT>
QStringList takeLines(SharedT &s, SlotT &slot, const QList<QByteArray> &raw, QStringList &memo,
                      QStringList &clipMemo)
{
    QStringList lines;
    // This reference holds through the loop because nothing is added to the hash meanwhile; an
    // insertion could move the entries.
    JobBuffer &buffer = s.buffers[slot.bufferName];
    for (const QByteArray &bytes : raw) {
        // Decoding waits for the whole line, so a multibyte character split between two reads is
        // not decoded in halves.
        const QString line = QString::fromLocal8Bit(bytes);
        applyPattern(s, slot.pattern, buffer, line, memo, clipMemo);
        lines << line;
    }
    return lines;
}

} // namespace

// Serves both the reader (endOfOutput false) and the waiter (true, with an empty chunk). Returns
// false when the slot belongs to another run, which makes handleComplete give up too.
bool JobTable::deliverText(const QString &name, quint64 generation, const QByteArray &chunk, bool endOfOutput)
{
    JobText event;
    event.name = name;
    event.chunk = chunk;
    event.endOfOutput = endOfOutput;
    std::function<void(const JobText &)> onText;
    QStringList memo, clipMemo;
    {
        QMutexLocker lock(&m_shared->mutex);
        auto it = m_shared->jobSlots.find(name);
        if (it == m_shared->jobSlots.end() || it->second.generation != generation)
            return false;
        Slot &slot = it->second;
        // At the end of the output an unfinished last line is a line too.
        const QList<QByteArray> raw = endOfOutput ? slot.splitter.finish() : slot.splitter.feed(chunk);
        event.lines = takeLines(*m_shared, slot, raw, memo, clipMemo);
        // Copied so that it can be called after the mutex is released; the handler may then ask
        // the table for buffers or flags.
        onText = slot.handlers.onText;
    }
    postMemos(memo, clipMemo);
    // A chunk without a complete line is still reported, for handlers that read the raw bytes. At
    // the end there is a call just if an unfinished line was left. It runs directly on the
    // runner's thread, not on the main thread.
    if (onText && (!endOfOutput || !event.lines.isEmpty()))
        onText(event);
    return true;
}

void JobTable::handleText(const QString &name, quint64 generation, const QByteArray &chunk)
{
    deliverText(name, generation, chunk, false);
}

void JobTable::handleComplete(const QString &name, quint64 generation)
{
    // The output was read to the end: flush what the splitter still holds.
    if (!deliverText(name, generation, {}, true))
        return;

    JobEnd end;
    end.name = name;
    std::function<void(const JobEnd &)> onComplete;
    bool countsSegment = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        Slot &slot = m_shared->jobSlots[name];
        // Checked again because the mutex was free while onText ran.
        if (slot.generation != generation)
            return;
        // The slot is emptied first, so the name can run again; the runner itself is released on
        // the main thread once its completion handler has returned.
        if (slot.runner)
            m_shared->finished.push_back(std::move(slot.runner));
        // The text comes from the buffer the job wrote to, which may be another name's and then
        // also holds that job's lines.
        const JobBuffer &buffer = m_shared->buffers[slot.bufferName];
        end.text = buffer.lines;
        end.lastProgressLine = buffer.lastProgressLine;
        end.canceled = slot.canceled;
        // The flag is raised under the job's own name, before onComplete has run on the main
        // thread.
        m_shared->buffers[name].done = true;
        onComplete = slot.handlers.onComplete;
        countsSegment = slot.handlers.countsSegment;
        // Lets go of whatever the handlers captured; the two members still needed were copied just
        // above.
        slot.handlers = {};
    }
    // Counted before the call below is queued, so onComplete and the monitors find this segment
    // included.
    if (countsSegment)
        m_shared->finishedSegments.fetch_add(1);
    // Queued after the memo texts of the same run, so those reach their sinks first.
    toMainThread([this, end, onComplete] {
        if (onComplete)
            onComplete(end);
        // The monitors watching the jobs see the end now, not at their next tick.
        if (m_monitors)
            m_monitors->stepJobWatchersNow();
        releaseFinishedRunners();
    });
}

void JobTable::postMemos(const QStringList &memo, const QStringList &clipMemo)
{
    for (const QString &m : memo)
        toMainThread([this, m] {
            if (m_sinks.memoInfo)
                m_sinks.memoInfo(m);
        });
    for (const QString &m : clipMemo)
        toMainThread([this, m] {
            if (m_sinks.memoClipInfo)
                m_sinks.memoClipInfo(m);
        });
}

// Main thread. Destroys the ended runners whose waiter has left its handler and tries again for
// the rest.
void JobTable::releaseFinishedRunners()
{
    std::vector<std::unique_ptr<TDosCmdProcess>> done;
    bool pending = false;
    {
        QMutexLocker lock(&m_shared->mutex);
        auto &list = m_shared->finished;
        for (auto it = list.begin(); it != list.end();) {
            // Running() stays true until the completion handler has returned.
            if ((*it)->Running()) {
                pending = true;
                ++it;
            } else {
                done.push_back(std::move(*it));
                it = list.erase(it);
            }
        }
    }
    // Destroyed after the mutex is released, because each destructor joins two threads.
    done.clear();
    // The completion is queued from inside the waiter's handler, so the main thread can get here
    // before that handler has returned. The short timer asks again instead of blocking.
    if (pending)
        QTimer::singleShot(20, this, [this] { releaseFinishedRunners(); });
}

// ---------------------------------------------------------------------------------------------
// Buffers and flags

QStringList JobTable::textBuffer(const QString &name) const
{
    // value() gives an empty buffer for an unknown name and adds no entry.
    return underLock(*m_shared, [&](auto &s) { return s.buffers.value(name).lines; });
}

QString JobTable::lastProgressLine(const QString &name) const
{
    return underLock(*m_shared, [&](auto &s) { return s.buffers.value(name).lastProgressLine; });
}

bool JobTable::doneFlag(const QString &name) const
{
    QMutexLocker lock(&m_shared->mutex);
    auto it = m_shared->buffers.constFind(name);
    // An unknown name counts as done, the same as a fresh JobBuffer.
    return it == m_shared->buffers.constEnd() || it->done;
}

void JobTable::setDoneFlag(const QString &name, bool done)
{
    underLock(*m_shared, [&](auto &s) { s.buffers[name].done = done; });
}

// Empties the lines and the progress line; the done flag stays as it is.
void JobTable::clearTextBuffer(const QString &name)
{
    underLock(*m_shared, [&](auto &s) { s.buffers[name].clear(); });
}

QStringList JobTable::errorBuffer() const
{
    return underLock(*m_shared, [&](auto &s) { return s.errorBuffer; });
}

QString JobTable::errorText() const
{
    return underLock(*m_shared, [&](auto &s) { return s.errorText; });
}

// Replaces the text alone; the collected lines in errorBuffer stay.
void JobTable::setErrorText(const QString &text)
{
    underLock(*m_shared, [&](auto &s) { s.errorText = text; });
}

QStringList JobTable::coreErrorBuffer() const
{
    return underLock(*m_shared, [&](auto &s) { return s.coreErrorBuffer; });
}

QString JobTable::coreErrorText() const
{
    return underLock(*m_shared, [&](auto &s) { return s.coreErrorText; });
}

// Adds to the same list and text as the short clip pattern does, for errors found outside a job's
// output. The memo is composed under the mutex and posted after it.
void JobTable::collectErrorLine(const QString &line)
{
    QString memo;
    {
        QMutexLocker lock(&m_shared->mutex);
        appendBounded(m_shared->errorBuffer, line, kMaxErrorLines);
        m_shared->errorText = line;
        memo = QLatin1Char('\n') + line + QLatin1Char('\n') + m_shared->errorBuffer.join(QLatin1Char('\n'));
    }
    postMemos({memo}, {});
}

bool JobTable::cancelFlag() const
{
    return m_shared->cancelFlag.load();
}
void JobTable::raiseCancelFlag()
{
    m_shared->cancelFlag.store(true);
}
void JobTable::lowerCancelFlag()
{
    m_shared->cancelFlag.store(false);
}

QDateTime JobTable::runStartTime() const
{
    return m_shared->runStartTime;
}
void JobTable::setRunStartTime(const QDateTime &when)
{
    m_shared->runStartTime = when;
}

int JobTable::finishedSegments() const
{
    return m_shared->finishedSegments.load();
}
void JobTable::setFinishedSegments(int count)
{
    m_shared->finishedSegments.store(count);
}

// Clears old text, errors, the segment count and the cancel flag. Done flags and slots are not
// touched, so it neither ends a job nor marks one as done, and names outside the list keep their
// text.
void JobTable::resetBeforeStart()
{
    QStringList names = {jobname::ShortClip, jobname::RunTrim, jobname::IndexTrim,
                         jobname::JoinALLAfterConvert};
    names += jobNames(Launcher::Core);
    {
        QMutexLocker lock(&m_shared->mutex);
        for (const QString &n : names)
            m_shared->buffers[n].clear();
        m_shared->errorBuffer.clear();
        m_shared->coreErrorBuffer.clear();
        m_shared->errorText.clear();
        m_shared->coreErrorText.clear();
    }
    m_shared->finishedSegments.store(0);
    m_shared->cancelFlag.store(false);
}

// ---------------------------------------------------------------------------------------------
// Cancel

QStringList JobTable::cancelOwnJobs(int killGraceMs)
{
    return cancelWhere([](const QString &, const QString &program) { return isCancelableTool(program); },
                       killGraceMs);
}

// Unlike cancelOwnJobs, this ends the named job whatever program it runs. True means the signal
// was sent, not that the job has ended.
bool JobTable::cancelJob(const QString &name, int killGraceMs)
{
    return !cancelWhere([&name](const QString &n, const QString &) { return n == name; }, killGraceMs)
                .isEmpty();
}

// Asks the picked jobs to end and returns their names at once. They still complete in the usual
// way, with canceled set, because the signal goes past the runner's Stop. pick runs under the
// mutex and must not call a table method that locks.
QStringList JobTable::cancelWhere(const std::function<bool(const QString &, const QString &)> &pick,
                                  int killGraceMs)
{
    QStringList names;
    QList<QPair<QString, quint64>> signalled;
    {
        QMutexLocker lock(&m_shared->mutex);
        for (auto &[name, slot] : m_shared->jobSlots) {
            if (!slot.runner || !slot.runner->Running() || !pick(name, slot.program))
                continue;
            const pid_t group = slot.runner->ProcessId();
            // Negated, 0 would signal the program's own group and 1 every process it may signal,
            // so neither may reach kill.
            if (group <= 1)
                continue;
            ::kill(-group, SIGTERM);
            slot.canceled = true;
            names << name;
            // The generation goes along because the name can be in use by a new run when the grace
            // time is over.
            signalled.append(qMakePair(name, slot.generation));
        }
    }
    if (!signalled.isEmpty())
        QTimer::singleShot(killGraceMs, this, [this, signalled] { killStillRunning(signalled); });
    return names;
}

// Sends SIGKILL to the runs that ignored SIGTERM. If run 7 was signalled, ended, and the name now
// runs as 8, the numbers differ and the new job is left alone.
void JobTable::killStillRunning(const QList<QPair<QString, quint64>> &signalled)
{
    QMutexLocker lock(&m_shared->mutex);
    for (const auto &[name, generation] : signalled) {
        auto it = m_shared->jobSlots.find(name);
        if (it == m_shared->jobSlots.end() || it->second.generation != generation || !it->second.runner ||
            !it->second.runner->Running())
            continue;
        const pid_t group = it->second.runner->ProcessId();
        if (group > 1)
            ::kill(-group, SIGKILL);
    }
}

} // namespace qm
