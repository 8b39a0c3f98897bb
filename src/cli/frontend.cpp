// The front end's frame: set-up, the input checks, the probe command, waiting and Cancel. The
// commands that run jobs are in frontend_jobs.cpp.
#include "cli/frontend.h"

#include "cli/cliprogress.h"
#include "cli/jobpresenter.h"
#include "core/pathrules.h"
#include "engine/jobqueue.h"
#include "platform/eventwait.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/probehelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace qm::cli
{

namespace
{

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// How long a canceled run may take to end through its own completion before the front end stops
// waiting for it.
constexpr int kCancelGraceMs = 15000;

} // namespace

StoredHosts storedRenderHosts()
{
    StoredHosts stored;
    RegistryKey key;
    if (key.open(Hive::LocalMachine, QString::fromLatin1(kQuillmoorKey))) {
        stored.list = hosts::parseRenderHosts(key.readText(QStringLiteral("RenderHosts")));
        stored.identityFile = key.readText(QStringLiteral("RenderHostsKey"));
    }
    return stored;
}

Frontend::Frontend(Request request, QObject *parent) : QObject(parent), m_req(std::move(request))
{
    const bool json = m_req.json || !::isatty(STDOUT_FILENO);
    m_printer = std::make_unique<ProgressPrinter>(
        json ? ProgressPrinter::Mode::Json : ProgressPrinter::Mode::Terminal, writeOut);
    // Segment files and the slideshow's copies go to a folder of this run, so a run beside the
    // desktop program (or another command line) never meets their files.
    const StartupState &s = initStartupState();
    for (const QString &parent : {s.extraToolFolder, s.tempFolder}) {
        m_work = std::make_unique<QTemporaryDir>(parent + QStringLiteral("commandline-XXXXXX"));
        if (m_work->isValid()) {
            m_workFolder = withTrailingSlash(m_work->path());
            break;
        }
    }
}

Frontend::~Frontend()
{
    // The queue's operations go before the presenter that hears of them.
    m_queue.reset();
}

void Frontend::error(const QString &line)
{
    m_printer->detach();
    std::fprintf(stderr, "quillmoor: %s\n", qPrintable(line));
    std::fflush(stderr);
}

int Frontend::exitStatus() const
{
    if (m_canceled)
        return kCanceled;
    const int jobsFailed = m_presenter ? m_presenter->failedCount() + m_presenter->canceledCount() : 0;
    return m_failed + jobsFailed > 0 ? kSomeFailed : kAllDone;
}

int Frontend::run()
{
    if (m_req.verb == Verb::Convert && m_req.hosts) {
        const StoredHosts stored = storedRenderHosts();
        // Lines the window's dialog would have flagged are left out, as the window leaves them.
        for (const QString &e : stored.list.errors)
            error(QStringLiteral("render hosts: ") + e + QStringLiteral(" (left out)"));
        if (stored.list.hosts.isEmpty())
            return usageError(QStringLiteral("--hosts: no render hosts are set up; add them with \"Render "
                                             "Hosts...\" in the converter window, or use --cores N."));
        m_renderHosts = stored.list.hosts;
        m_renderHostsKey = stored.identityFile;
    }
    if (const int usable = usableCoreCount(); m_req.verb == Verb::Convert && m_req.cores > usable)
        return usageError(
            QStringLiteral("--cores %1: this machine gives at most %2.").arg(m_req.cores).arg(usable));
    switch (m_req.verb) {
    case Verb::Probe:
        return probe();
    case Verb::Hosts:
        return hostKeys();
    default:
        return runJobs();
    }
}

int Frontend::usageError(const QString &line)
{
    error(line + QLatin1Char(' ') + helpPointer(commandWord(m_req.verb)));
    if (m_printer->mode() == ProgressPrinter::Mode::Json)
        writeOut(ProgressPrinter::usageFailureLine(line));
    return kUsageError;
}

int Frontend::usableCoreCount()
{
    // The cores this process may run on (a machine pinned with taskset gives fewer than it has),
    // never more than the start-up state counts.
    cpu_set_t set;
    CPU_ZERO(&set);
    int usable = startupState().coreCount;
    if (::sched_getaffinity(0, sizeof(set), &set) == 0)
        usable = std::min(usable, std::max(1, CPU_COUNT(&set)));
    return usable;
}

void Frontend::cancel()
{
    if (m_canceled)
        return;
    m_canceled = true;
    error(QStringLiteral("canceled: stopping the work and deleting unfinished outputs"));
    if (m_probeHelper)
        m_probeHelper->forgetAll();
    if (m_queue)
        m_queue->cancelAll();
}

void Frontend::waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer sinceCancel;
    runEventsUntil([&] {
        if (m_canceled && !sinceCancel.isValid())
            sinceCancel.start();
        // A canceled job ends through its operation; one that never answers is left.
        const bool givenUp = sinceCancel.isValid() && sinceCancel.elapsed() > kCancelGraceMs;
        return done() || givenUp;
    });
}

// ---------------------------------------------------------------------------------------------
// Inputs and folders

QString Frontend::inputProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file: ") + path;
    if (info.isDir())
        return QStringLiteral("a folder, not a file: ") + path;
    if (!info.isFile())
        return QStringLiteral("not a plain file: ") + path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (") + f.errorString() + QStringLiteral("): ") + path;
    return {};
}

namespace
{

FileFacts unprobed(const QString &path, const QString &why)
{
    FileFacts f;
    f.path = path;
    f.error = why;
    return f;
}

const QString kNoProbeHelper = QStringLiteral("the probe helper (qm-probe) is not installed beside the tools");

} // namespace

QHash<QString, FileFacts> Frontend::probeFiles(const QStringList &paths)
{
    QHash<QString, FileFacts> facts;
    const QString program = ProbeHelper::installedProgram();
    ProbeHelper helper(program, std::max(1, startupState().usableCores));
    m_probeHelper = &helper;
    int waiting = 0;
    for (const QString &path : paths) {
        if (facts.contains(path))
            continue;
        facts.insert(path, unprobed(path, kNoProbeHelper));
        if (program.isEmpty())
            continue;
        ++waiting;
        helper.probe(path, [&facts, &waiting](const ProbeAnswer &a) {
            facts[a.path] = fileFactsOf(a.path, a.report);
            --waiting;
        });
    }
    waitUntil([&] { return waiting == 0 || m_canceled; });
    m_probeHelper = nullptr;
    return m_canceled ? QHash<QString, FileFacts>() : facts;
}

int Frontend::probe()
{
    const QString program = ProbeHelper::installedProgram();
    ProbeHelper helper(program, std::max(1, startupState().usableCores));
    m_probeHelper = &helper;
    // The files as the command names them, each with its facts once known: printed in this order,
    // each as soon as it and those before it are known.
    QList<std::optional<FileFacts>> facts(m_req.files.size());
    qsizetype printed = 0;
    const auto print = [&] {
        for (; printed < facts.size() && facts.at(printed); ++printed) {
            const FileFacts &f = *facts.at(printed);
            if (!f.readable) {
                ++m_failed;
                error(namePart(f.path) + QStringLiteral(": ") + f.error);
            }
            if (m_req.json)
                writeOut(QJsonDocument(factsJson(f)).toJson(QJsonDocument::Compact) + '\n');
            else
                writeOut(factsBlock(f).toUtf8());
        }
    };
    for (qsizetype i = 0; i < m_req.files.size(); ++i) {
        const QString path = QDir::current().absoluteFilePath(m_req.files.at(i));
        if (const QString problem = inputProblem(path); !problem.isEmpty())
            facts[i] = unprobed(path, problem);
        else if (program.isEmpty())
            facts[i] = unprobed(path, kNoProbeHelper);
        else
            helper.probe(path, [&facts, i](const ProbeAnswer &a) { facts[i] = fileFactsOf(a.path, a.report); });
    }
    waitUntil([&] {
        print();
        return printed == facts.size() || m_canceled;
    });
    m_probeHelper = nullptr;
    return exitStatus();
}

} // namespace qm::cli
