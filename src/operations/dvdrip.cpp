// Get Info with both engines, the title list, the makemkv rip, Abort and the checks every rip
// passes first.
#include "operations/dvdrip.h"

#include "core/discrules.h"
#include "core/pathrules.h"
#include "core/ripcheck.h"
#include "core/sizetext.h"
#include "core/timerules.h"
#include "operations/clipframes.h"
#include "operations/dvdhost.h"
#include "operations/replaceableoutput.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/workjournalfile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

namespace qm
{

namespace
{

ToolPaths toolsIn(const QString &systemFolder)
{
    return ToolPaths{systemFolder};
}

// A DVD folder holds VIDEO_TS.IFO (copies made on other systems may spell it in lower case).
bool holdsVideoTsIfo(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral("VIDEO_TS.IFO")}, QDir::Files).isEmpty();
}

} // namespace

DvdRip::DvdRip(DvdWindow &window, JobTable &jobs, Monitors &monitors, DvdRipFolders folders, QObject *parent)
    : QObject(parent), m_window(window), m_jobs(jobs), m_monitors(monitors), m_folders(std::move(folders)),
      m_positions(std::make_shared<std::array<std::atomic<qint64>, 6>>()),
      m_ripInfoPosted(std::make_shared<std::atomic<int>>(0))
{
    freeSpace = [](const QString &path) { return driveFreeSpace(path); };
    m_monitors.define(
        monitor::ThreadDvDRipMon, [this] { ripMonitorStep(); }, 200, monitor::ThreadGroupDvD);
}

DvdRip::~DvdRip()
{
    m_monitors.stop(monitor::ThreadDvDRipMon);
    // The window goes while a rip runs: its jobs are ended with the job table; the pieces go now.
    if (m_encoding)
        deleteSegments();
}

bool DvdRip::busy() const
{
    return m_infoRunning || m_ripFlag || m_encoding || m_jobs.anyRunning();
}

void DvdRip::setBusy(bool on)
{
    m_window.busyChanged(on);
}

// ---------------------------------------------------------------------------------------------
// Checks

QString DvdRip::ripSource(const DvdInputs &in) const
{
    return in.fromHardDrive ? in.hardDriveFolder : in.discVideoFolder;
}

QString DvdRip::sourceProblem(const DvdInputs &in, const QString &source) const
{
    if (!in.fromHardDrive) {
        if (in.discRoot.isEmpty())
            return QStringLiteral(
                "No DVD drive was found: tick \"Rip From Hard Drive\" to rip a DVD folder.");
        if (!in.discPresent)
            return QStringLiteral("There is no disc in ") + in.discRoot +
                   QStringLiteral(": put a DVD in the drive and press Refresh Drive.");
        if (source.startsWith(QLatin1String("/dev/")))
            return {}; // an unmounted disc is read from its device
    }
    if (source.trimmed().isEmpty())
        return QStringLiteral("Choose a DVD folder first (Select Hard Drive Folder).");
    if (!QFileInfo(source).isDir())
        return QStringLiteral("The DVD folder does not exist: ") + source;
    if (!holdsVideoTsIfo(source))
        return QStringLiteral("No DVD in ") + source + QStringLiteral(": the folder holds no VIDEO_TS.IFO.");
    return {};
}

QString DvdRip::saveFolderProblem(const QString &folder, qint64 neededBytes) const
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("The save folder does not exist: ") + folder;
    if (!info.isWritable())
        return QStringLiteral("The save folder cannot be written: ") + folder;
    const qint64 free = freeSpace(folder);
    if (neededBytes > 0 && free >= 0 && free < neededBytes)
        return QStringLiteral("Not enough free space in ") + folder +
               QStringLiteral(": the rip needs about ") + sizeText(neededBytes) + QStringLiteral(", ") +
               sizeText(free) + QStringLiteral(" are free.");
    return {};
}

bool DvdRip::refuseWhileBusy()
{
    if (!busy())
        return false;
    if (m_infoRunning)
        m_window.showMessage(QStringLiteral("Get Info is still running: wait for it to end or press Abort."));
    else
        m_window.showMessage(QStringLiteral("A rip is running: wait for it to end or press Abort."));
    return true;
}

JobHandlers DvdRip::linesToMain(std::function<void(const QString &line)> fn)
{
    JobHandlers h;
    // Called on the job's reader thread, under its runner's lock.
    h.onText = [this, fn](const JobText &text) {
        if (text.lines.isEmpty())
            return;
        const QStringList lines = text.lines;
        m_jobs.toMainThread([fn, lines] {
            for (const QString &line : lines)
                fn(line);
        });
    };
    return h;
}

// ---------------------------------------------------------------------------------------------
// Get Info

void DvdRip::btnGetTitleClick()
{
    if (refuseWhileBusy())
        return;
    const DvdInputs in = m_window.inputs();
    const QString source = ripSource(in);
    m_window.clearRipInfo();
    if (const QString problem = sourceProblem(in, source); !problem.isEmpty()) {
        m_window.showMessage(problem);
        return;
    }
    m_infoSource = source;
    if (in.mencoderEngine)
        readMplayerInfo(source);
    else
        readMakemkvInfo(source);
}

void DvdRip::readMplayerInfo(const QString &source)
{
    m_identifyText.clear();
    m_titleSeconds = 0;
    startInfoJob(
        jobname::DosDvDMPlayerInfo, disc::identifyCommand(toolsIn(m_folders.systemFolder), source),
        [this](const QString &line) { identifyLine(line); },
        [this](const JobEnd &end) { identifyDone(end); });
}

void DvdRip::readMakemkvInfo(const QString &source)
{
    m_window.clearTitles();
    startInfoJob(
        jobname::DosDVD, disc::makemkvInfoCommand(toolsIn(m_folders.systemFolder), source),
        [this](const QString &line) { m_window.titleLog(line); },
        [this](const JobEnd &end) { titleListStep(end); });
}

void DvdRip::startInfoJob(const QString &name, const Command &command,
                          std::function<void(const QString &)> onLine,
                          std::function<void(const JobEnd &)> onEnd)
{
    m_window.clearTitleLog();
    m_window.titleLog(command.displayText());
    JobHandlers h = linesToMain(std::move(onLine));
    h.onComplete = std::move(onEnd);
    m_infoRunning = true;
    m_infoAborted = false;
    setBusy(true);
    if (!m_jobs.startJob(name, command, h)) {
        m_infoRunning = false;
        setBusy(false);
        m_window.setResult(QStringLiteral("Failed! Get Info could not start ") + command.program());
    }
}

// The end of Get Info; what names what was not found ("No titles found", ...).
void DvdRip::infoEnded(const JobEnd &end, const QString &notFound)
{
    m_infoRunning = false;
    if (!notFound.isEmpty()) {
        const QString error = disc::firstRipError(end.text);
        m_window.setResult(QStringLiteral("Failed! ") + notFound + QStringLiteral(" in ") + m_infoSource +
                           (m_infoAborted     ? QStringLiteral(": Get Info was aborted")
                            : error.isEmpty() ? QString()
                                              : QStringLiteral(": ") + error));
    }
    setBusy(false);
    emit infoFinished();
}

void DvdRip::identifyLine(const QString &line)
{
    m_window.ripInfoLog(line);
    if (!m_identifyText.isEmpty())
        return;
    if (const std::optional<qint64> seconds = disc::titleOneLength(line)) {
        m_identifyText = line;
        m_titleSeconds = *seconds;
        m_window.setTitleLength(*seconds);
    }
}

void DvdRip::identifyDone(const JobEnd &end)
{
    m_window.titleLog(QStringLiteral("Done. DosDvDMPlayerInfo"));
    infoEnded(end, m_identifyText.isEmpty() ? QStringLiteral("No title length found") : QString());
}

// The completion of "DosDVD": the end of a makemkv rip, or the titles of Get Info.
void DvdRip::titleListStep(const JobEnd &end)
{
    if (m_ripFlag) {
        makemkvRipDone(end);
        return;
    }
    m_window.titleLog(QStringLiteral("DosDVDCmd done."));
    const QList<disc::TitleRow> rows = disc::titleRows(end.text);
    m_titleLengths.clear();
    for (const disc::TitleRow &row : rows) {
        m_window.addTitle(row);
        if (const std::optional<qint64> seconds = tryTimeSeconds(row.duration.trimmed()))
            m_titleLengths.insert(row.id, *seconds);
    }
    infoEnded(end, rows.isEmpty() ? QStringLiteral("No titles found") : QString());
}

// ---------------------------------------------------------------------------------------------
// Rip

void DvdRip::btnRipClick()
{
    if (refuseWhileBusy())
        return;
    const DvdInputs in = m_window.inputs();
    if (const QString problem = sourceProblem(in, ripSource(in)); !problem.isEmpty()) {
        m_window.showMessage(problem);
        return;
    }
    if (in.mencoderEngine)
        ripWithMencoder(in);
    else
        ripWithMakemkv(in);
}

void DvdRip::ripWithMakemkv(const DvdInputs &in)
{
    if (in.chosenTitle.trimmed().isEmpty()) {
        m_window.showMessage(QStringLiteral("Please select a title in list to rip!"));
        return;
    }
    if (const QString problem = saveFolderProblem(in.saveFolder, 0); !problem.isEmpty()) {
        m_window.showMessage(problem);
        return;
    }
    const QString title = disc::twoDigitTitle(in.chosenTitle);
    const QString output = disc::makemkvOutput(in.saveFolder, title);
    m_replacing = {};
    m_ripWork.clear();
    QString ripInto = in.saveFolder;
    if (pathTaken(output)) {
        if (!m_window.confirm(output + QStringLiteral(" already exists! Replace now?")))
            return;
        // The old file stays until a whole rip takes its place: the rip is written apart, beside it,
        // and moved over it only while the name still holds the file the user agreed to replace.
        QString why;
        m_replacing = replaceableFile(output, &why);
        if (!m_replacing.claimed()) {
            m_window.showMessage(why + QStringLiteral(": the rip was not started."));
            return;
        }
        QTemporaryDir work(withTrailingSlash(in.saveFolder) + QStringLiteral(".rip-XXXXXX"));
        if (!work.isValid()) {
            m_replacing = {};
            m_window.showMessage(QStringLiteral("Could not make a folder for the rip in ") + in.saveFolder +
                                 QStringLiteral(": the rip was not started."));
            return;
        }
        work.setAutoRemove(false);
        m_ripWork = withTrailingSlash(work.path());
        ripInto = m_ripWork;
    }
    const QString made = disc::makemkvOutput(ripInto, title);
    // The name is taken now: a rip of the same title elsewhere meanwhile finds it taken.
    QString claimError;
    ClaimedFile claim;
    if (!createExclusive(made, &claim, &claimError)) {
        if (!m_ripWork.isEmpty())
            QDir().rmdir(m_ripWork);
        m_ripWork.clear();
        m_window.showMessage(QStringLiteral("Could not create ") + output + QStringLiteral(": ") +
                             claimError + QStringLiteral(": the rip was not started."));
        return;
    }
    m_claim = claim;
    m_ripOutput = made;
    m_finalOutput = output;
    m_ripTitleSeconds = m_titleLengths.value(in.chosenTitle.trimmed(), 0);
    m_aborted = false;
    m_window.clearTitleLog();
    m_window.setResult(QStringLiteral("Ripping title ") + title + QStringLiteral(" into ") + output);
    const Command c = disc::makemkvRipCommand(toolsIn(m_folders.systemFolder), in.fromHardDrive,
                                              ripSource(in), title, ripInto);
    m_window.titleLog(c.displayText());
    JobHandlers h = linesToMain([this](const QString &line) { m_window.titleLog(line); });
    h.onComplete = [this](const JobEnd &end) { titleListStep(end); };
    m_ripFlag = true;
    setBusy(true);
    journal::Entry unfinished;
    unfinished.what = QStringLiteral("rip");
    unfinished.source = ripSource(in);
    unfinished.outputs << m_ripOutput;
    unfinished.claims << journal::Claim{m_claim.path, m_claim.device, m_claim.inode};
    recordUnfinished(this, unfinished);
    if (!m_jobs.startJob(jobname::DosDVD, c, h)) {
        m_ripFlag = false;
        finishRip(false, QStringLiteral("Failed! The rip could not start ") + c.program());
    }
}

void DvdRip::makemkvRipDone(const JobEnd &end)
{
    const disc::RipResult r = disc::ripResult(m_ripOutput, fileSize(m_ripOutput),
                                              disc::firstRipError(end.text), m_aborted || end.canceled);
    const auto fail = [this](const QString &line) {
        m_ripFlag = false;
        // Whatever a failed rip left behind is not a rip: the name was this rip's claim.
        if (QFileInfo::exists(m_ripOutput))
            QFile::remove(m_ripOutput);
        finishRip(false, line);
    };
    if (!r.ok) {
        fail(r.line);
        return;
    }
    verifyRip(m_ripOutput, double(m_ripTitleSeconds), [this, fail, r](const QString &failure) {
        if (!failure.isEmpty()) {
            fail(QStringLiteral("Failed! ") + failure);
            return;
        }
        QString line = r.line;
        if (m_replacing.claimed()) {
            if (const QString problem = placeReplacingRip(&line); !problem.isEmpty()) {
                fail(QStringLiteral("Failed! ") + problem);
                return;
            }
        }
        m_ripFlag = false;
        m_window.titleLog(QStringLiteral("Done: ") + m_ripOutput);
        finishRip(true, line);
    });
}

QString DvdRip::placeReplacingRip(QString *line)
{
    QString placed = m_finalOutput, note;
    ClaimedFile free;
    if (!moveIntoClaim(m_ripOutput, m_replacing)) {
        // The agreed file went, or another took its name meanwhile: that one stays, the rip takes
        // the next free name.
        free = claimFreeName(m_finalOutput);
        if (!free.claimed() || !moveIntoClaim(m_ripOutput, free)) {
            releaseClaim(free);
            return QStringLiteral("the rip could not be put in place of ") + m_finalOutput;
        }
        placed = free.path;
        note = QStringLiteral(" - ") + m_finalOutput + QStringLiteral(" changed meanwhile and was kept");
    }
    m_ripOutput = placed;
    m_claim = {};
    *line = disc::ripResult(placed, fileSize(placed), {}, false).line + note;
    return {};
}

void DvdRip::verifyRip(const QString &made, double seconds, std::function<void(const QString &failure)> then)
{
    const quint64 serial = ++m_ripSerial;
    readClipFrames(this, m_folders.systemFolder, made,
                   [this, serial, seconds, then = std::move(then)](const cut::ClipFrames &frames) {
                       if (serial != m_ripSerial)
                           return;
                       then(m_aborted ? QStringLiteral("the rip was aborted")
                                      : disc::judgeRip(seconds, frames));
                   });
}

void DvdRip::finishRip(bool ok, const QString &line)
{
    // A rip that ends without a file leaves no empty claimed name behind.
    if (!ok)
        releaseClaim(m_claim);
    m_claim = {};
    m_replacing = {};
    // The folder a replacing rip was written in holds nothing of it any more.
    if (!m_ripWork.isEmpty())
        QDir().rmdir(m_ripWork);
    m_ripWork.clear();
    forgetUnfinished(this);
    m_window.setResult(line);
    if (!ok)
        m_window.titleLog(line);
    setBusy(false);
    emit ripFinished(ok, line);
}

// ---------------------------------------------------------------------------------------------
// Abort

void DvdRip::btnCancelClick()
{
    if (m_ripFlag || m_encoding)
        m_aborted = true;
    if (m_infoRunning)
        m_infoAborted = true;
    killOwnJobs();
    m_window.titleLog(QStringLiteral("Aborted."));
}

// Only the jobs of this window's table: the process groups of the adapters and their tools.
void DvdRip::killOwnJobs()
{
    QList<pid_t> groups;
    for (const QString &name : jobNames(Launcher::Disc))
        if (const pid_t group = m_jobs.processGroup(name); group > 1) {
            ::kill(-group, SIGTERM);
            groups << group;
        }
    if (groups.isEmpty())
        return;
    // A tool that ignores SIGTERM is ended for good a moment later, unless its group is gone (a
    // process group id is not reused while its members live).
    QTimer::singleShot(m_killGraceMs, this, [this, groups] {
        for (const QString &name : jobNames(Launcher::Disc))
            if (const pid_t group = m_jobs.processGroup(name); groups.contains(group))
                ::kill(-group, SIGKILL);
    });
}

} // namespace qm
