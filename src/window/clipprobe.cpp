/*
 * Runs probes on media files and turns their reports into list rows, fact records and log text. A
 * Launch carries one probe from request to parse: launch() starts it as a named job that ends in
 * completed(), while launchOnHelper() hands it to the helper process, whose answer reaches
 * helperAnswered(). m_running and m_onHelper hold the launches under way. Picks and fact requests
 * that find their job name busy wait in m_queuedPick and m_queuedFacts until startQueuedPick()
 * runs at the end of a job.
 */
#include "window/clipprobe.h"

#include "core/folderrules.h"
#include "core/probecommand.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "platform/probecachefile.h"
#include "platform/startupstate.h"
#include "runner/jobtable.h"
#include "runner/probehelper.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace qm
{

namespace
{

const QString kVideoSource = QStringLiteral("Video Source");
const QString kJoin = QStringLiteral("Join");

// Hooks may be left unset, and calling an empty std::function throws, so optional hooks without a
// result go through here.
template <typename F, typename... Args> void call(const F &f, Args &&...args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

// Keeps audio and video answers for the same path apart in the cache. Clip probes do not use the
// cache, so 'V' stands for list rows.
char cacheKind(ClipProbes::Kind kind)
{
    return kind == ClipProbes::Kind::Audio ? 'A' : 'V';
}

QTreeWidgetItem *selectedRow(QTreeWidget *list)
{
    if (!list)
        return nullptr;
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

} // namespace

// One run of a probe: what it was started for and the report it collects.
struct ClipProbes::Launch {
    Kind kind = Kind::Clip;
    // Becomes null when the list is destroyed while the probe runs.
    QPointer<QTreeWidget> list;
    // The index at the time of the request; rowStillThere() checks it against the caption before
    // the row is written.
    int row = -1;
    QString caption;
    QString path;
    bool matroska = false;
    QString name;               // the job's name
    bool pick = true;           // a pick of the user, not a list build
    bool stopped = false;       // a build probe ended by stopRowProbes: its row is left alone
    std::function<void()> done; // list builds: the row was written
    std::function<void(std::optional<ClipFacts>)> factsDone; // requestClipFacts
    QDateTime started;
    QMutex mutex; // guards report: filled on the runner's reader thread
    ProbeReport report;
};

void appendSubItems(QTreeWidget *list, int row, const QStringList &items)
{
    QTreeWidgetItem *item = list ? list->topLevelItem(row) : nullptr;
    if (!item)
        return;
    // columnCount() grows with each text set, so the texts go to successive columns: a row holding
    // just its caption gets two items in columns 1 and 2.
    for (const QString &text : items)
        item->setText(item->columnCount(), text);
}

ClipProbes::ClipProbes(ProbeHooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) {}

ClipProbes::~ClipProbes() = default;

// Clip has a single name and ignores k, so one clip probe runs at a time. The other kinds get a
// name for each k, counted from 1.
QString ClipProbes::jobName(Kind kind, int k)
{
    switch (kind) {
    case Kind::Clip:
        return jobname::LvInputInfo;
    case Kind::List:
        return jobname::buildListInfo(k);
    case Kind::Audio:
        break;
    }
    return jobname::buildAudioInfo(k);
}

bool ClipProbes::inFlight(Kind kind) const
{
    for (const std::shared_ptr<Launch> &l : m_running)
        if (l->kind == kind)
            return true;
    for (const std::shared_ptr<Launch> &l : m_onHelper)
        if (l->kind == kind)
            return true;
    return false;
}

int ClipProbes::probeSlots() const
{
    // A positive hook value overrides the core count. Either way the result stays between 1 and
    // the number of job names a kind has.
    const int cores = m_hooks.probeSlots > 0 ? m_hooks.probeSlots : startupState().usableCores;
    return qBound(1, cores, jobname::kListProbeJobs);
}

namespace
{

// Build probes handed to the helper per thread of it, so a thread never waits for the next path.
constexpr int kHelperProbesPerSlot = 2;

} // namespace

int ClipProbes::helperThreads() const
{
    // One process, so not bound by the job names: every usable core.
    return std::max(1, m_hooks.probeSlots > 0 ? m_hooks.probeSlots : startupState().usableCores);
}

void ClipProbes::buildEnded()
{
    // m_onHelper holds both kinds, so a list build that ends does not take the helper from an
    // audio build still waiting for answers.
    if (m_helper && m_onHelper.isEmpty())
        m_helper.reset();
}

QString ClipProbes::freeName(Kind kind) const
{
    const int names = kind == Kind::Clip ? 1 : probeSlots();
    for (int k = 1; k <= names; ++k) {
        const QString name = jobName(kind, k);
        if (!m_running.contains(name))
            return name;
    }
    return {};
}

int ClipProbes::freeRowProbes(Kind kind) const
{
    // Helper probes are limited by queue depth rather than by job names: 4 threads allow 4 * 2 = 8
    // probes, so with 5 held there is room for 3 more.
    if (kind != Kind::Clip && !m_hooks.probeHelper.isEmpty()) {
        int held = 0;
        for (const std::shared_ptr<Launch> &l : m_onHelper)
            held += l->kind == kind ? 1 : 0;
        return std::max(0, helperThreads() * kHelperProbesPerSlot - held);
    }
    // A pick under the first name of its kind takes one of these places while it runs.
    const int names = kind == Kind::Clip ? 1 : probeSlots();
    int free = 0;
    for (int k = 1; k <= names; ++k)
        free += m_running.contains(jobName(kind, k)) ? 0 : 1;
    return free;
}

void ClipProbes::stopRowProbes(Kind kind)
{
    // Probes the helper holds: their answers are no longer wanted, and their rows stay as they are.
    for (auto it = m_onHelper.begin(); it != m_onHelper.end();) {
        if (it.value()->kind != kind) {
            ++it;
            continue;
        }
        // The ticket is withdrawn from the helper as well as from m_onHelper; helperAnswered()
        // ignores a ticket it cannot find.
        if (m_helper)
            m_helper->forget(it.key());
        // Moved out before erase() drops the entry, then posted to the event loop, so a builder
        // that starts new probes from done() cannot change m_onHelper during this loop.
        std::function<void()> done = std::move(it.value()->done);
        it = m_onHelper.erase(it);
        if (done)
            QTimer::singleShot(0, this, std::move(done));
    }
    for (const std::shared_ptr<Launch> &l : std::as_const(m_running)) {
        // Picks and fact requests differ here: a pick is left running, while anything with pick
        // unset is stopped.
        if (l->kind != kind || l->pick || l->stopped)
            continue;
        // Set before the cancel, so completed() leaves the row alone even when the job had already
        // ended by itself and reports no cancel.
        l->stopped = true;
        if (m_hooks.jobs)
            m_hooks.jobs->cancelJob(l->name);
    }
}

// Records the selection as it is now, so a later click or refill does not change what the probe is
// for. Returns null without a selection; the caller still has to set the job name.
std::shared_ptr<ClipProbes::Launch> ClipProbes::pickOf(Kind kind, QTreeWidget *list, const QString &folder)
{
    QTreeWidgetItem *item = selectedRow(list);
    if (!item)
        return nullptr;
    auto l = std::make_shared<Launch>();
    l->kind = kind;
    l->list = list;
    l->row = list->indexOfTopLevelItem(item);
    l->caption = item->text(0);
    l->path = folder + l->caption;
    return l;
}

void ClipProbes::requestClipInformation()
{
    const QString tab = m_hooks.showingTab ? m_hooks.showingTab() : QString();
    if (tab != kVideoSource && tab != kJoin)
        return;
    QTreeWidget *list = m_hooks.listOf ? m_hooks.listOf(tab) : nullptr;
    std::shared_ptr<Launch> l =
        pickOf(Kind::Clip, list, m_hooks.folderOf ? m_hooks.folderOf(tab) : QString());
    if (!l) {
        call(m_hooks.message, QStringLiteral("Please select a file in list to get info"));
        return;
    }
    // The Matroska form follows the Video Source list's selected clip, also for a Join row.
    l->matroska =
        isMatroskaProbe(m_hooks.selectedClipExtension ? m_hooks.selectedClipExtension() : QString());
    l->name = jobName(Kind::Clip);
    if (m_running.contains(l->name)) {
        // insert() replaces a pick already waiting, so clicking A, B and C while A is probed runs
        // A and then C.
        m_queuedPick.insert(int(Kind::Clip), l);
        return;
    }
    launch(l);
}

void ClipProbes::requestClipFacts(const QString &path, std::function<void(std::optional<ClipFacts>)> done)
{
    auto l = std::make_shared<Launch>();
    l->kind = Kind::Clip;
    l->path = path;
    // There is no list or row behind this request; completed() answers through factsDone before it
    // reaches the code that writes rows.
    l->caption = path;
    l->matroska = isMatroskaProbe(dotExtension(path));
    l->name = jobName(Kind::Clip);
    l->pick = false;
    l->factsDone = std::move(done);
    // A request also waits when others are queued, even if the name is free, which keeps the
    // answers in the order asked.
    if (m_running.contains(l->name) || !m_queuedFacts.isEmpty()) {
        m_queuedFacts << l;
        return;
    }
    // The failure is posted rather than reported at once, so the caller's callback does not run
    // inside its own request.
    if (!launch(l))
        QTimer::singleShot(0, this, [l] { l->factsDone(std::nullopt); });
}

void ClipProbes::requestAudioInformation()
{
    const QString tab = m_hooks.showingTab ? m_hooks.showingTab() : QString();
    QTreeWidget *list = m_hooks.listOf ? m_hooks.listOf(tab) : nullptr;
    std::shared_ptr<Launch> l =
        pickOf(Kind::Audio, list, m_hooks.folderOf ? m_hooks.folderOf(tab) : QString());
    if (!l) {
        call(m_hooks.message, QStringLiteral("Please select an audio file in list to get info"));
        return;
    }
    l->name = jobName(Kind::Audio);
    // The first audio name may be held by a row of an audio list build; the pick then waits for
    // that probe.
    if (m_running.contains(l->name)) {
        m_queuedPick.insert(int(Kind::Audio), l);
        return;
    }
    launch(l);
}

bool ClipProbes::startRowProbe(Kind kind, QTreeWidget *list, const QString &folder, int row,
                               std::function<void()> done)
{
    QTreeWidgetItem *item = list ? list->topLevelItem(row) : nullptr;
    const QString name = freeName(kind);
    if (!item || name.isEmpty())
        return false;
    // A remembered file needs no probe. Its row is filled at once, but done() is still posted, so
    // the builder sees the same order of events as with a real probe: first true, later done().
    if (m_hooks.cache && kind != Kind::Clip) {
        const std::optional<QStringList> known = m_hooks.cache->find(cacheKind(kind), folder + item->text(0));
        if (known) {
            appendSubItems(list, row, *known);
            QTimer::singleShot(0, this, std::move(done));
            return true;
        }
    }
    auto l = std::make_shared<Launch>();
    l->kind = kind;
    l->list = list;
    l->row = row;
    l->caption = item->text(0);
    l->path = folder + l->caption;
    l->name = name;
    // With pick unset, stopRowProbes() may end this probe, and its facts do not replace those of
    // the picked audio file.
    l->pick = false;
    l->done = std::move(done);
    if (kind != Kind::Clip && !m_hooks.probeHelper.isEmpty())
        return launchOnHelper(l);
    return launch(l);
}

bool ClipProbes::launchOnHelper(const std::shared_ptr<Launch> &l)
{
    // Created by the first probe that needs it and shared by the following ones until buildEnded()
    // lets it go.
    if (!m_helper)
        m_helper = std::make_unique<ProbeHelper>(m_hooks.probeHelper, helperThreads(), m_hooks.probeTimeoutMs);
    l->started = QDateTime::currentDateTime();
    QPointer<ClipProbes> self(this);
    // The ticket is known when probe() returns, after the callback was made, so both share this
    // cell. The answer must arrive after the insert below; one delivered inside probe() would look
    // up 0.
    const std::shared_ptr<quint64> ticket = std::make_shared<quint64>(0);
    *ticket = m_helper->probe(l->path, [self, ticket](const ProbeAnswer &answer) {
        if (self)
            self->helperAnswered(*ticket, answer);
    });
    m_onHelper.insert(*ticket, l);
    return true;
}

void ClipProbes::helperAnswered(quint64 ticket, const ProbeAnswer &answer)
{
    // Nothing is found when stopRowProbes() has dropped the probe; its done() was posted there and
    // must not run twice.
    const std::shared_ptr<Launch> l = m_onHelper.take(ticket);
    if (!l)
        return;
    // For a file given up unread, the first report line is logged as the reason. The parse below
    // still fills the row, but passing read as false keeps that result out of the cache.
    if (!answer.read)
        call(m_hooks.memoInfo, l->path + QStringLiteral(": ") + answer.report.value(0));
    if (l->kind == Kind::List)
        parseList(*l, answer.report, answer.read);
    else
        parseAudio(*l, answer.report, answer.read);
    if (l->done)
        l->done();
}

bool ClipProbes::launch(const std::shared_ptr<Launch> &l)
{
    if (!m_hooks.jobs)
        return false;
    Command command;
    // Each kind has its own command form; the Matroska choice matters for clips alone.
    switch (l->kind) {
    case Kind::Clip:
        command = clipInfoCommand(m_hooks.ffmpegHead, l->path, l->matroska);
        break;
    case Kind::List:
        command = listInfoCommand(m_hooks.ffmpegHead, QString(), l->path);
        break;
    case Kind::Audio:
        command = audioInfoCommand(m_hooks.ffmpegHead, l->path);
        break;
    }
    JobHandlers handlers;
    // Called on the runner's reader thread, under its lock.
    handlers.onText = [l](const JobText &text) {
        QMutexLocker lock(&l->mutex);
        l->report.append(text.chunk);
    };
    QPointer<ClipProbes> self(this);
    // The handler shares ownership of the launch, which keeps the report alive until the job ends,
    // and the guarded pointer covers a ClipProbes destroyed before then.
    handlers.onComplete = [self, l](const JobEnd &end) {
        if (self)
            self->completed(l, end.canceled);
    };
    l->started = QDateTime::currentDateTime();
    if (!m_hooks.jobs->startJob(l->name, command, handlers))
        return false;
    // Entered after the job was accepted, so a refused start leaves the name free.
    m_running.insert(l->name, l);
    return true;
}

void ClipProbes::completed(const std::shared_ptr<Launch> &l, bool canceled)
{
    // The name is released before the parse and before done(), so a builder can start its next row
    // from done(). The comparison protects a different launch that holds the same name.
    if (m_running.value(l->name) == l)
        m_running.remove(l->name);
    QStringList report;
    {
        QMutexLocker lock(&l->mutex);
        report = l->report.takeLines();
    }
    if (l->factsDone) {
        // Stays empty for a canceled probe. The parse starts from blank facts, not from the
        // window's record.
        std::optional<ClipFacts> facts;
        if (!canceled)
            facts = parseClipFacts(selectProbeLines(report, DurationTest::Trimmed), ClipFacts());
        // The next waiting probe takes the name first, so a new request made inside factsDone
        // lines up behind those already waiting.
        startQueuedPick(l->kind);
        l->factsDone(facts);
        return;
    }
    // A build probe that was stopped or canceled read part of its file at most: its row and the
    // remembered facts are left alone rather than filled with the fallback of an unreadable file.
    if (!l->pick && (l->stopped || canceled)) {
        // The row stays unwritten, but done() still runs so the builder can account for it.
        startQueuedPick(l->kind);
        if (l->done)
            l->done();
        return;
    }
    switch (l->kind) {
    case Kind::Clip:
        parseClip(*l, report);
        break;
    case Kind::List:
        parseList(*l, report);
        break;
    case Kind::Audio:
        parseAudio(*l, report);
        break;
    }
    // Must follow the parse: parseClip() and parseAudio() look at m_queuedPick to decide on the
    // hand-over, and this call removes the entry.
    startQueuedPick(l->kind);
    if (l->done)
        l->done();
}

void ClipProbes::startQueuedPick(Kind kind)
{
    // Fact requests go ahead of a waiting clip pick. One that cannot start is answered with
    // nothing and the next is tried; the first that starts ends the loop, since it now holds the
    // name.
    while (kind == Kind::Clip && !m_queuedFacts.isEmpty()) {
        if (m_running.contains(jobName(Kind::Clip)))
            return;
        const std::shared_ptr<Launch> l = m_queuedFacts.takeFirst();
        if (launch(l))
            return;
        QTimer::singleShot(0, this, [l] { l->factsDone(std::nullopt); });
    }
    std::shared_ptr<Launch> next = m_queuedPick.value(int(kind));
    if (!next || m_running.contains(next->name))
        return; // its name is still busy: the probe holding it starts the pick when it ends
    m_queuedPick.remove(int(kind));
    // A pick whose list has been destroyed is dropped.
    if (next->list)
        launch(next);
}

// The row a probe was started for, when the list still shows that file there.
static bool rowStillThere(const QPointer<QTreeWidget> &list, int row, const QString &caption)
{
    // If row 3 was a.mp4 and a refill put b.mp4 there, the captions differ and the result is
    // discarded. A destroyed list or a row out of range also gives false.
    QTreeWidgetItem *item = list ? list->topLevelItem(row) : nullptr;
    return item && item->text(0) == caption;
}

void ClipProbes::parseClip(Launch &l, const QStringList &report)
{
    call(m_hooks.clearMemoInfo);
    const bool testMode = m_hooks.testMode && m_hooks.testMode();
    if (testMode)
        call(m_hooks.memoClipInfo, report.join(QLatin1Char('\n')));
    const ProbeLines lines = selectProbeLines(report, DurationTest::Trimmed);
    // The window's current facts are handed to the parser as its starting point and then replaced
    // by the result.
    if (m_hooks.clipFacts)
        *m_hooks.clipFacts = parseClipFacts(lines, *m_hooks.clipFacts);
    const ClipFacts facts = m_hooks.clipFacts ? *m_hooks.clipFacts : parseClipFacts(lines, ClipFacts());

    if (rowStillThere(l.list, l.row, l.caption))
        appendSubItems(l.list, l.row, clipRowItems(facts.frameSize, facts.durationText));

    if (m_hooks.partialClip && m_hooks.partialTexts) {
        const QStringList t = m_hooks.partialTexts();
        // All three texts are needed; with fewer, the partial-clip values keep their old contents.
        if (t.size() >= 3)
            *m_hooks.partialClip = partialClipValues(t.at(0), t.at(1), t.at(2));
    }
    if (testMode)
        call(m_hooks.memoClipInfo,
             clipInfoSummary(facts, elapsedText(QDateTime::currentDateTime(), l.started, true)));

    // A newer pick waits: its own probe hands over when it has read its clip.
    if (m_queuedPick.contains(int(Kind::Clip)))
        return;
    // The tab showing now, not the one of the request, decides which step continues.
    const QString tab = m_hooks.showingTab ? m_hooks.showingTab() : QString();
    if (tab == kJoin)
        call(m_hooks.joinPendingRowStep);
    else
        call(m_hooks.pendingRowStep);
}

void ClipProbes::parseList(Launch &l, const QStringList &report, bool remember)
{
    const QStringList items = parseListRow(selectProbeLines(report, DurationTest::Untrimmed));
    // Stored before the row check, so the answer is remembered even when the list has moved on.
    // The path is folder plus caption, the same key startRowProbe() looks up.
    if (m_hooks.cache && remember)
        m_hooks.cache->store(cacheKind(Kind::List), l.path, items);
    if (rowStillThere(l.list, l.row, l.caption))
        appendSubItems(l.list, l.row, items);
}

void ClipProbes::parseAudio(Launch &l, const QStringList &report, bool remember)
{
    call(m_hooks.clearMemoClipInfo);
    if (l.pick)
        call(m_hooks.memoClipInfo, report.join(QLatin1Char('\n')));
    const AudioFacts facts = parseAudioFacts(selectProbeLines(report, DurationTest::Untrimmed));
    // The audio facts are those of the picked file: a list build's rows do not replace them.
    if (m_hooks.audioFacts && l.pick)
        *m_hooks.audioFacts = facts;
    // Stored as a list of one text, the form in which startRowProbe() puts it back into a row.
    if (m_hooks.cache && remember)
        m_hooks.cache->store(cacheKind(Kind::Audio), l.path, {audioInfoText(facts)});
    if (rowStillThere(l.list, l.row, l.caption))
        appendSubItems(l.list, l.row, {audioInfoText(facts)});
    // Rows of a list build do not continue the audio work, and with a newer pick waiting, that
    // pick's probe does it instead.
    if (l.pick && !m_queuedPick.contains(int(Kind::Audio)))
        call(m_hooks.audioPendingRowStep);
}

} // namespace qm
