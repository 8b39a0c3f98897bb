#include "runner/probehelper.h"

#include "core/probereport.h"
#include "platform/startupstate.h"
#include "runner/childlauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace qm
{

namespace
{

// Helpers in a row that may die before answering anything before the probes are given up.
constexpr int kMaxFruitlessStarts = 3;

const QString kHungReason = QStringLiteral("The probe helper hung on this file: it cannot be read.");
const QString kDiedReason = QStringLiteral("The probe helper stopped on this file: it cannot be read.");
const QString kNoHelperReason = QStringLiteral("The probe helper could not be started.");

} // namespace

ProbeHelper::ProbeHelper(QString program, int jobs, int timeoutMs, QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_jobs(std::max(1, jobs)), m_timeoutMs(std::max(1, timeoutMs))
{
    m_clock.start();
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { checkDeadlines(); });
}

ProbeHelper::~ProbeHelper()
{
    m_queue.clear();
    m_suspects.clear();
    m_sent.clear();
    endHelper();
}

QString ProbeHelper::installedProgram()
{
    const QString program = startupState().systemFolder + QStringLiteral("qm-probe");
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? program : QString();
}

quint64 ProbeHelper::probe(const QString &path, Done done, ProbeKind kind, int timeoutMs)
{
    Request r;
    r.ticket = m_nextTicket++;
    r.path = path;
    r.done = std::move(done);
    r.kind = kind;
    r.timeoutMs = timeoutMs < 0 ? m_timeoutMs : std::max(1, timeoutMs);
    m_queue.push_back(std::move(r));
    // From the event loop, so a caller queueing many files sends them in one go.
    QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
    return m_queue.back().ticket;
}

void ProbeHelper::forget(quint64 ticket)
{
    const auto drop = [ticket](std::deque<Request> &list) {
        list.erase(std::remove_if(list.begin(), list.end(), [ticket](const Request &r) { return r.ticket == ticket; }),
                   list.end());
    };
    drop(m_queue);
    drop(m_suspects);
    // One in the helper's hands keeps its thread busy until it answers; only its callback goes.
    auto it = m_sent.find(ticket);
    if (it != m_sent.end())
        it->done = nullptr;
}

void ProbeHelper::forgetAll()
{
    m_queue.clear();
    m_suspects.clear();
    m_sent.clear();
    endHelper();
}

int ProbeHelper::pending() const
{
    int n = int(m_queue.size() + m_suspects.size());
    for (const Request &r : m_sent)
        n += r.done ? 1 : 0;
    return n;
}

qint64 ProbeHelper::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool ProbeHelper::ensureRunning()
{
    if (m_process)
        return true;
    if (m_fruitlessStarts >= kMaxFruitlessStarts)
        return false;
    m_reader.reset();
    m_process = new ChildLauncher(this);
    ChildLauncher *process = m_process;
    connect(process, &ChildLauncher::output, this, [this, process](const QByteArray &chunk) {
        if (process == m_process)
            readAnswers(chunk);
    });
    // Also when it could not be started.
    connect(process, &ChildLauncher::finished, this, [this, process] {
        if (process == m_process)
            helperEnded();
    });
    ++m_starts;
    ++m_fruitlessStarts;
    LaunchOptions options;
    options.writableInput = true;
    options.separateErrors = true; // what it says on standard error is no answer
    process->start(commandOf(m_program, {QStringLiteral("--jobs"), QString::number(m_jobs)}), options);
    return m_process != nullptr;
}

void ProbeHelper::pump()
{
    if (m_queue.empty() && m_suspects.empty())
        return;
    if (!ensureRunning()) {
        // No helper can be had: every file waiting is given up, with the reason.
        std::deque<Request> left;
        left.swap(m_suspects);
        for (Request &r : m_queue)
            left.push_back(std::move(r));
        m_queue.clear();
        for (Request &r : left)
            giveUp(std::move(r), kNoHelperReason);
        return;
    }
    // A file among those a helper died on is tried alone, so the one that kills it is known.
    if (!m_suspects.empty()) {
        if (m_sent.isEmpty()) {
            Request r = std::move(m_suspects.front());
            m_suspects.pop_front();
            send(std::move(r));
        }
        return;
    }
    while (m_sent.size() < m_jobs && !m_queue.empty()) {
        Request r = std::move(m_queue.front());
        m_queue.pop_front();
        if (r.done)
            send(std::move(r));
    }
}

void ProbeHelper::send(Request r)
{
    r.sentAtMs = m_clock.elapsed();
    m_process->write(probeRequestLine(r.ticket, r.path, r.kind));
    m_sent.insert(r.ticket, std::move(r));
    armDeadline();
}

void ProbeHelper::armDeadline()
{
    qint64 earliest = -1;
    for (const Request &r : std::as_const(m_sent))
        if (earliest < 0 || r.deadlineMs() < earliest)
            earliest = r.deadlineMs();
    if (earliest < 0) {
        m_deadline.stop();
        return;
    }
    m_deadline.start(int(std::clamp<qint64>(earliest - m_clock.elapsed(), 0, std::numeric_limits<int>::max())));
}

void ProbeHelper::readAnswers(const QByteArray &chunk)
{
    const QList<ProbeAnswerBlock> blocks = m_reader.feed(chunk);
    for (const ProbeAnswerBlock &b : blocks) {
        auto it = m_sent.find(b.id);
        if (it == m_sent.end())
            continue;
        Request r = std::move(*it);
        m_sent.erase(it);
        m_fruitlessStarts = 0;
        if (r.done) {
            ProbeAnswer a;
            a.path = r.path;
            a.report = splitReportLines(QString::fromUtf8(b.report));
            r.done(a);
        }
    }
    if (m_reader.damaged()) {
        // What it says can no longer be matched to the files: start afresh with them.
        for (Request &r : m_sent)
            m_queue.push_front(std::move(r));
        m_sent.clear();
        endHelper();
    }
    armDeadline();
    pump();
}

void ProbeHelper::checkDeadlines()
{
    const qint64 now = m_clock.elapsed();
    QList<Request> late;
    for (auto it = m_sent.begin(); it != m_sent.end();) {
        if (now >= it->deadlineMs()) {
            late << std::move(*it);
            it = m_sent.erase(it);
        } else {
            ++it;
        }
    }
    if (late.isEmpty()) {
        armDeadline();
        return;
    }
    // The helper is stuck on those files: the others it holds go to the next helper.
    for (Request &r : m_sent)
        m_queue.push_front(std::move(r));
    m_sent.clear();
    m_fruitlessStarts = 0;
    endHelper();
    for (Request &r : late)
        giveUp(std::move(r), kHungReason);
    pump();
}

void ProbeHelper::helperEnded()
{
    ChildLauncher *process = m_process;
    m_process = nullptr;
    if (process)
        process->deleteLater();
    m_deadline.stop();
    // Died on its own. With one file in hand that file killed it; with several, each is tried
    // again alone.
    QList<Request> inHand = m_sent.values();
    m_sent.clear();
    std::sort(inHand.begin(), inHand.end(), [](const Request &a, const Request &b) { return a.ticket < b.ticket; });
    if (inHand.size() == 1) {
        m_fruitlessStarts = 0;
        giveUp(std::move(inHand.first()), kDiedReason);
    } else {
        for (auto it = inHand.rbegin(); it != inHand.rend(); ++it)
            m_suspects.push_front(std::move(*it));
    }
    pump();
}

void ProbeHelper::giveUp(Request r, const QString &why)
{
    if (!r.done)
        return;
    ProbeAnswer a;
    a.path = r.path;
    a.report = {why};
    a.read = false;
    r.done(a);
}

void ProbeHelper::endHelper()
{
    if (!m_process)
        return;
    ChildLauncher *process = m_process;
    m_process = nullptr;
    m_deadline.stop();
    process->disconnect(this);
    process->abandon(); // SIGKILL to its group, and waits for it
    // Not deleted at once: this may run inside one of its own signals.
    process->deleteLater();
}

ProbeHelper *sharedProbeHelper(const QString &program)
{
    static QHash<QString, QPointer<ProbeHelper>> shared;
    QPointer<ProbeHelper> &helper = shared[program];
    if (!helper) {
        if (program.isEmpty() || !QCoreApplication::instance())
            return nullptr;
        helper = new ProbeHelper(program, startupState().usableCores, 30000, QCoreApplication::instance());
    }
    return helper.data();
}

ProbeHelper *sharedProbeHelper()
{
    const QString program = ProbeHelper::installedProgram();
    return program.isEmpty() ? nullptr : sharedProbeHelper(program);
}

bool probeWithSharedHelper(const QString &path, ProbeHelper::Done done, ProbeKind kind, int timeoutMs)
{
    ProbeHelper *shared = sharedProbeHelper();
    if (!shared)
        return false;
    shared->probe(path, std::move(done), kind, timeoutMs);
    return true;
}

} // namespace qm
