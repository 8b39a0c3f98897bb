// The front end's frame: set-up, the input and folder checks, the probe, waiting, Cancel, and the
// probe and convert commands. The other commands are in frontend_ops.cpp.
#include "cli/frontend.h"

#include "cli/clihost.h"
#include "cli/cliprogress.h"
#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/probecommand.h"
#include "core/probereport.h"
#include "runner/probehelper.h"
#include "core/renderhosts.h"
#include "core/timerules.h"
#include "core/toolcommands.h"
#include "core/videocodecs.h"
#include "operations/conversionrun.h"
#include "operations/joinrun.h"
#include "platform/eventwait.h"
#include "platform/files.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "runner/videoencoders.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "operations/imagevideorun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace qm::cli
{

namespace
{

// Flushes after every write. Standard output into a pipe is buffered in blocks, so without the
// flush a program reading the JSON would get its events late and in bursts.
void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// How long a canceled run may take to end through its own completion before the front end stops
// waiting for it.
constexpr int kCancelGraceMs = 15000;

} // namespace

// A key that cannot be opened gives an empty list and an empty identity file, the same as no hosts
// set up; run() turns that into its usage error.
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
    // JSON is also chosen when standard output is a pipe or a file: a convert piped into another
    // program prints events without --json, and no redraw bytes end up in a log.
    const bool json = m_req.json || !::isatty(STDOUT_FILENO);
    m_printer = std::make_unique<ProgressPrinter>(
        json ? ProgressPrinter::Mode::Json : ProgressPrinter::Mode::Terminal, writeOut);
    // Segment files and the slideshow's copies go to a folder of this run, so a run beside the
    // desktop program (or another command line) never meets their files.
    const StartupState &s = initStartupState();
    // The first folder that can take a temporary folder wins; the second is tried only when the
    // first fails. QTemporaryDir fills in the XXXXXX, so runs side by side get different names,
    // and it deletes the folder with its content when m_work goes.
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
    // The runs go before the job table and the monitors they use.
    m_run.reset();
    m_cancel.reset();
    // The host goes after the run, which holds a reference to it. The monitors and the job table
    // follow by themselves, since members are destroyed in reverse order of declaration, and the
    // printer the host writes to is declared earlier still.
    m_host.reset();
}

// Detaching first keeps the next terminal redraw from moving up over this message. The text goes
// in as an argument of the format, so a percent sign in a file name prints as it is.
void Frontend::error(const QString &line)
{
    m_printer->detach();
    std::fprintf(stderr, "quillmoor: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// For a run that did start: when Start refuses, startAndWait() takes the message itself and hands
// it back as the reason. Before makeConverter() there is no host and nothing is said.
void Frontend::sayMessages(const QString &input)
{
    if (const QString said = m_host ? m_host->takeMessage() : QString(); !said.isEmpty())
        error(namePart(input) + QStringLiteral(": ") + said);
}

// One failure goes three ways: the count behind exitStatus(), a readable line on standard error,
// and the job's failed event or line. Callers must not raise m_failed again for it.
void Frontend::failJob(int job, const QString &input, const QString &output, const QString &reason)
{
    ++m_failed;
    error(namePart(input) + QStringLiteral(": ") + reason);
    m_printer->failed(job, output, reason);
}

// Cancel outranks failures: two failed files followed by Ctrl+C give kCanceled, not kSomeFailed.
int Frontend::exitStatus() const
{
    if (m_canceled)
        return kCanceled;
    return m_failed > 0 ? kSomeFailed : kAllDone;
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
    case Verb::Convert:
        return convert();
    case Verb::Cut:
        return cut();
    case Verb::Split:
        return split();
    case Verb::Join:
        return join();
    case Verb::Audio:
        return audio();
    case Verb::Mp3Join:
        return mp3Join();
    case Verb::Slideshow:
        return slideshow();
    case Verb::Hosts:
        return hostKeys();
    }
    return kUsageError;
}

int Frontend::usageError(const QString &line)
{
    error(line + QStringLiteral(" Try 'quillmoor --help'."));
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
    if (m_cancel)
        m_cancel->btnCancelClick();
    if (m_join)
        m_join->cancelOwnJobs();
    if (m_slideshow)
        m_slideshow->btnCancelClick();
    if (m_probe)
        m_probe->kill();
    if (m_probeHelper)
        m_probeHelper->forgetAll();
}

void Frontend::waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer sinceCancel;
    runEventsUntil([&] {
        // The clock starts at the first check after Cancel, not when the wait began, so a long
        // conversion does not use up the grace time beforehand.
        if (m_canceled && !sinceCancel.isValid())
            sinceCancel.start();
        // A canceled run ends through its completion handlers; one that never answers is left.
        const bool givenUp = sinceCancel.isValid() && sinceCancel.elapsed() > kCancelGraceMs &&
                             !(m_jobs && m_jobs->anyRunning());
        // Giving up takes both the elapsed time and an idle job table. With a job still running 20
        // seconds after Cancel the wait goes on; once the table is idle it ends, even if no
        // completion came. Without a job table, as in a plain probe, the time alone decides.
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
    // Must come before the open below: opening a named pipe for reading blocks until something
    // writes to it, which would hang the command.
    if (!info.isFile())
        return QStringLiteral("not a plain file: ") + path;
    QFile f(path);
    // Really opens the file instead of looking at its permission bits, so the system's own reason
    // can go into the message.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (") + f.errorString() + QStringLiteral("): ") + path;
    return {};
}

QStringList Frontend::probeReport(const QString &path)
{
    const StartupState &s = startupState();
    const Command c = clipInfoCommand(ToolPaths{s.systemFolder}.ffmpeg24503Head(), path,
                                      isMatroskaProbe(extensionOf(path)));
    QProcess process;
    // Lets cancel() kill the probe. The process lives on this stack frame, so the pointer has to
    // be cleared before the method returns.
    m_probe = &process;
    // ffmpeg writes its clip information to standard error, while readAll() below reads standard
    // output; merging the two brings the report there.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // ffmpeg takes key presses from standard input; the null device keeps it from swallowing what
    // is typed at the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(s.programFolder);
    bool ended = false;
    connect(&process, &QProcess::finished, this, [&ended] { ended = true; });
    // A process that fails to start never emits finished, so without this the wait would not end.
    // Other errors, such as a crash, are still followed by finished and are left to it.
    connect(&process, &QProcess::errorOccurred, this, [&ended](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            ended = true;
    });
    process.start(c.program(), c.arguments());
    waitUntil([&ended] { return ended; });
    m_probe = nullptr;
    return splitReportLines(QString::fromUtf8(process.readAll()));
}

std::optional<FileFacts> Frontend::inputFacts(const QString &path)
{
    const QString problem = inputProblem(path);
    if (!problem.isEmpty()) {
        failJob(m_printer->job(QStringLiteral("input|") + path, path), path, QString(), problem);
        return std::nullopt;
    }
    const QStringList report = probeReport(path);
    // A canceled probe gives no facts and no failed event either: the cut-off report says nothing
    // about the file, and m_canceled already sets the exit status.
    if (m_canceled)
        return std::nullopt;
    const FileFacts facts = fileFactsOf(path, report);
    if (!facts.readable) {
        failJob(m_printer->job(QStringLiteral("input|") + path, path), path, QString(),
                QStringLiteral("not a clip the tools can read (") + facts.error + QLatin1Char(')'));
        return std::nullopt;
    }
    return facts;
}

QString Frontend::folderProblem(const QString &folder, const QString &what)
{
    switch (folderAccess(folder)) {
    case FolderAccess::Missing:
        return what + QStringLiteral(" does not exist: ") + folder;
    case FolderAccess::NotWritable:
        return what + QStringLiteral(" cannot be written: ") + folder;
    case FolderAccess::Writable:
        break;
    }
    return {};
}

bool Frontend::writableFolder(const QString &folder, const QString &what)
{
    const QString problem = folderProblem(folder, what);
    if (!problem.isEmpty())
        error(problem);
    return problem.isEmpty();
}

QString Frontend::saveFolder()
{
    const QString folder = withTrailingSlash(QDir::cleanPath(QDir::current().absoluteFilePath(
        m_req.saveFolder.isEmpty() ? QStringLiteral(".") : m_req.saveFolder)));
    const QString problem = folderProblem(folder, QStringLiteral("the save folder"));
    if (problem.isEmpty())
        return folder;
    // Every input fails for it, each with its event.
    for (const QString &file : m_req.files) {
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(file));
        ++m_failed;
        m_printer->failed(m_printer->job(QStringLiteral("input|") + path, path), QString(), problem);
    }
    error(problem);
    return {};
}

// ---------------------------------------------------------------------------------------------
// The converter

void Frontend::makeConverter()
{
    if (m_run)
        return;
    const StartupState &s = startupState();
    m_jobs = std::make_unique<JobTable>();
    m_monitors = std::make_unique<Monitors>();
    m_jobs->setMonitors(m_monitors.get());
    m_jobs->setTestMode(s.testMode);
    m_host = std::make_unique<ConverterHost>(*m_printer);
    m_host->sayLine = [this](const QString &line) { error(line); };
    // The render hosts' known-hosts file is the window's: a host key accepted there holds here.
    const QString dataFolder = QDir::cleanPath(s.extraToolFolder + QStringLiteral("..")) + QLatin1Char('/');
    JobSinks sinks;
    sinks.memoInfo = [this](const QString &line) { m_host->logInfo(line); };
    sinks.updateRow = [this](const RowUpdate &u) { m_host->updateRow(u); };
    sinks.setRowInfo = [this](int id, const QString &text) { m_host->setRowInfo(id, text); };
    m_jobs->setSinks(sinks);
    m_run = std::make_unique<ConversionRun>(*m_host, *m_jobs, *m_monitors,
                                            conv::RunFolders{s.systemFolder, m_workFolder, dataFolder});
    m_host->runCounter = [this] { return m_run->runId(); };
    m_host->raiseRunCounter = [this] { m_run->raiseRunId(); };
    m_cancel = std::make_unique<ConverterCancel>(*m_jobs, *m_monitors);
    m_cancel->setHooks(m_run->cancelHooks());
    m_cancel->setCleanupDelayMs(0);
    connect(m_run.get(), &ConversionRun::runFinished, this, [this] { ++m_runsFinished; });
}

void Frontend::baseInputs(const QString &path, const FileFacts &facts, const QString &save)
{
    const StartupState &s = startupState();
    conv::ConversionInputs &in = m_host->in;
    in = {};
    in.startupDone = true;
    in.hasSelectedClip = true;
    in.clipPath = path;
    in.clipFileName = namePart(path);
    in.clipSize = QFileInfo(path).size();
    in.saveFolder = save;
    in.controls.startupDone = true;
    in.controls.selectedClip = in.clipFileName;
    in.volumeText = QStringLiteral("1 (No gain)");
    in.sharpnessText = QStringLiteral("N/A");
    in.soundText = QStringLiteral("Included");
    in.coreCount = s.coreCount;
    in.usableCores = s.usableCores;
    in.affinityCores = s.affinityCores;
    in.deleteTempFiles = true;
    in.clip = facts.clip;
    in.testMode = s.testMode;
    m_host->currentInput = path;
}

bool Frontend::startAndWait(const std::function<void()> &start, const int &finishedCount, QString *reason)
{
    const int before = finishedCount;
    start();
    // A run that refuses after reading something first (a split whose key frames are too few)
    // lowers the busy flag without an end of its own: that is a refusal too.
    // (A cancel lowers the busy flag at once: the run's own end, which deletes its output, is
    // waited for then.)
    waitUntil([&] {
        return finishedCount != before ||
               (!m_host->busy() && !m_canceled && !(m_jobs && m_jobs->anyRunning()));
    });
    if (finishedCount == before) {
        *reason = m_host->takeMessage();
        if (reason->isEmpty())
            *reason = m_canceled ? conv::kCanceledReason : QStringLiteral("the work could not start");
        return false;
    }
    return true;
}

int Frontend::probe()
{
    const QString helperProgram = ProbeHelper::installedProgram();
    // The files as the command names them, each with its facts once known: printed in this order,
    // each as soon as it and those before it are known.
    QList<std::optional<FileFacts>> facts(m_req.files.size());
    std::unique_ptr<ProbeHelper> helper;
    if (!helperProgram.isEmpty())
        helper = std::make_unique<ProbeHelper>(helperProgram, startupState().usableCores);
    m_probeHelper = helper.get();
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
    for (qsizetype i = 0; i < m_req.files.size() && !m_canceled; ++i) {
        const QString path = QDir::current().absoluteFilePath(m_req.files.at(i));
        const QString problem = inputProblem(path);
        if (!problem.isEmpty()) {
            FileFacts f;
            f.path = path;
            f.error = problem;
            facts[i] = f;
        } else if (helper) {
            helper->probe(path, [&facts, i](const ProbeAnswer &a) { facts[i] = fileFactsOf(a.path, a.report); });
            continue;
        } else {
            const QStringList report = probeReport(path);
            if (m_canceled)
                break;
            facts[i] = fileFactsOf(path, report);
        }
        print();
    }
    if (helper)
        waitUntil([&] {
            print();
            return printed == facts.size() || m_canceled;
        });
    m_probeHelper = nullptr;
    return exitStatus();
}

qint64 Frontend::applyRange(const QString &path, const FileFacts &facts)
{
    if (!m_req.startSeconds && !m_req.endSeconds)
        return facts.clip.durationSeconds;
    conv::ConversionInputs &in = m_host->in;
    const qint64 start = m_req.startSeconds.value_or(0);
    const qint64 end = m_req.endSeconds.value_or(facts.clip.durationSeconds);
    const qint64 seconds = end - start;
    in.partial = true;
    in.startText = timeText(start);
    in.endText = timeText(end);
    in.partialValues = partialClipValues(in.startText, QString::number(seconds), timeText(seconds));
    if (start < facts.clip.durationSeconds && end > facts.clip.durationSeconds)
        error(namePart(path) + QStringLiteral(": ") +
              conv::rangeClampedMessage(in.endText, facts.clip.durationText));
    return seconds;
}

int Frontend::convert()
{
    const QString save = saveFolder();
    if (save.isEmpty())
        return kSomeFailed;
    const VideoCodec codec = codecOfWord(m_req.codec).value_or(VideoCodec::TypeDefault);
    if (codec != VideoCodec::TypeDefault && codec != VideoCodec::H264 &&
        !installedEncoders().contains(encoderOf(codec))) {
        error(missingEncoderMessage(codec));
        return kSomeFailed;
    }
    // The hardware encoders run on the first render node; one that cannot encode falls back to the
    // software encoder in the ffmpeg adapter, which the result says.
    const QString renderDevice = isHardwareCodec(codec) ? renderNodes().value(0) : QString();
    if (isHardwareCodec(codec) && renderDevice.isEmpty()) {
        error(QStringLiteral("--codec %1 needs a VA-API device: there is no render node in %2")
                  .arg(m_req.codec, renderNodeFolder()));
        return kSomeFailed;
    }
    makeConverter();
    for (const QString &file : m_req.files) {
        if (m_canceled)
            break;
        const QString path = QDir::current().absoluteFilePath(file);
        const std::optional<FileFacts> facts = inputFacts(path);
        if (!facts)
            continue;
        baseInputs(path, *facts, save);
        conv::ConversionInputs &in = m_host->in;
        in.controls.convertType = m_req.convertType;
        in.controls.sizeFavor = m_req.sizeFavor;
        in.controls.framePreset = m_req.framePreset;
        in.controls.videoCodec = codec;
        in.controls.renderDevice = renderDevice;
        in.chosenCoreCount = m_req.cores;
        if (m_req.hosts) {
            // As the core choice "All cores + render hosts (N slots)": every core here and every
            // host slot.
            in.renderHosts = m_renderHosts;
            in.renderHostsKey = m_renderHostsKey;
            in.chosenCoreCount = hosts::renderHostSegments(in.coreCount, m_renderHosts);
        }
        runConversion(path, applyRange(path, *facts));
    }
    return exitStatus();
}

bool Frontend::runConversion(const QString &path, qint64 seconds, const QString &refusedKey)
{
    m_host->jobSeconds = [seconds](int) { return seconds; };
    QString reason;
    const bool started = startAndWait(
        [this] {
            m_run->pendingRowStep();
            m_run->btnStartClick();
        },
        m_runsFinished, &reason);
    if (!started) {
        const QString key =
            refusedKey.isEmpty() ? QString::number(m_run->runId()) + QLatin1Char('|') + path : refusedKey;
        failJob(m_printer->job(key, path), path, QString(), reason);
        return false;
    }
    if (refusedKey.isEmpty())
        m_printer->job(QString::number(m_run->runId()) + QLatin1Char('|') + path, path);
    sayMessages(path);
    if (refusedKey.isEmpty() && !m_run->plan().codecNote.isEmpty())
        error(namePart(path) + QStringLiteral(": ") + m_run->plan().codecNote);
    const QString output = refusedKey.isEmpty() ? m_run->plan().outputPath : QString();
    // What the output check said of a conversion's file (an audio job's run keeps none).
    const QStringList notes = refusedKey.isEmpty() ? m_run->lastNotes() : QStringList();
    if (!m_host->reportRow(m_run->runId(), output, &reason, notes)) {
        ++m_failed;
        error(namePart(path) + QStringLiteral(": ") + reason);
        return false;
    }
    return true;
}

} // namespace qm::cli
