/*
 * Gives a converted video a new sound after the conversion itself is done. The conversion run
 * calls in through a hook; a tool writes video and sound into a temporary file, that file and the
 * video are probed for their streams, and only a good verdict puts the file in the video's place.
 * Findings collect in m_end from step to step, and judge() decides from them. Problems before the
 * tool runs take the same road through judge() and finish(), which hands the run back with its
 * outcome.
 */
#include "operations/addsoundrun.h"

#include "core/conversionplan.h"
#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "operations/backgroundwork.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "operations/mp3join.h"
#include "platform/files.h"
#include "runner/childlauncher.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm
{

using namespace addsound;

namespace
{

constexpr int kAddSoundMonitorPeriodMs = 100;

// Puts the file at from in place of the file at to: one rename on the same file system; across file
// systems a copy beside the target first, then a rename, so the target is never half written.
// Returns the reason when it could not, with the target untouched. Runs on a worker thread.
QString replaceFile(const QString &from, const QString &to)
{
    // The C rename takes bytes, so both names are put into the file system's encoding first.
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    // On the same file system this swaps the file in one step, and whoever opens the target sees
    // either the old video or the new one.
    if (std::rename(src.constData(), dst.constData()) == 0)
        return {};
    // errno must be read before any other call can change it. EXDEV means two file systems, the
    // one failure that copying can get round.
    if (errno != EXDEV)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The copy lies in the target's own folder, so the second rename stays within one file system.
    // For /v/film.mp4 it is /v/.film.mp4.addsound-part.
    const QString part =
        folderPart(to) + QStringLiteral(".") + namePart(to) + QStringLiteral(".addsound-part");
    // QFile::copy does not overwrite, so a leftover of that name would make it fail.
    QFile::remove(part);
    if (!QFile::copy(from, part)) {
        QFile::remove(part);
        return QStringLiteral("The new file could not be copied beside the video");
    }
    if (std::rename(QFile::encodeName(part).constData(), dst.constData()) != 0) {
        // The reason is taken before the removal, which could set errno anew.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(part);
        return reason;
    }
    // A rename would have moved the source, but the copy left it where it was.
    QFile::remove(from);
    return {};
}

} // namespace

AddSoundRun::AddSoundRun(ConversionWindow &window, ConversionRun &run, JobTable &jobs, Monitors &monitors,
                         QString toolFolder, QObject *parent)
    : QObject(parent), m_window(window), m_run(run), m_jobs(jobs), m_monitors(monitors),
      m_toolFolder(std::move(toolFolder))
{
    // Only registers the step; it begins to run when startAddSound() starts the monitor.
    m_monitors.define(
        monitor::ThreadAudioAdd, [this] { threadAudioAddStep(); }, kAddSoundMonitorPeriodMs);
}

AddSoundRun::~AddSoundRun()
{
    // The monitor's step calls into this object, so it has to stop before the object is gone.
    m_monitors.stop(monitor::ThreadAudioAdd);
    if (m_probe)
        m_probe->abandon();
}

void AddSoundRun::install()
{
    // The hook holds this object's address, so the object must live as long as the run may call
    // it.
    m_run.startAddSound = [this](const QString &output) { return startAddSound(output); };
}

// Returns true on every path, even when the tool never started: the run is taken over either way,
// and its outcome comes through finishTakenOverRun().
bool AddSoundRun::startAddSound(const QString &convertedOutput)
{
    const conv::ConversionPlan &plan = m_run.plan();
    m_active = true;
    // Cleared for each pass, since the stream flags and subtitle counts are added to and would
    // otherwise carry over from the pass before.
    m_end = {};
    m_end.runId = m_run.runId();
    m_end.outputPath = convertedOutput;
    m_end.clipRuntimeText = plan.runDurationText;
    m_end.frameSizeText = plan.frameSizeText;
    m_tempPath = plan.addSoundTempPath;

    // A file left by an earlier pass must never be taken for this one's.
    QFile::remove(m_tempPath);
    // The removal is checked by looking for the file. If it is still there the pass stops, because
    // its size and streams would be judged as the tool's work.
    if (QFileInfo::exists(m_tempPath)) {
        m_end.started = false;
        m_end.startProblem = QStringLiteral("The old temporary file could not be deleted: ") + m_tempPath;
        judge();
        return true;
    }
    const QString sound = m_window.inputs().addSoundFile; // set only when it holds more than 100 bytes
    if (sound.isEmpty()) {
        m_end.started = false;
        m_end.startProblem = QStringLiteral(
            "There is no sound to add: apply MP3 files in the \"Add Audio/Join MP3\" tab first");
        judge();
        return true;
    }
    const Command command = addSoundCommand(ToolPaths{m_toolFolder}, plan.outputExtension, convertedOutput, sound,
                                            m_tempPath, mp3::untrimmedLeadMs(mp3LayoutOfFile(sound)));
    // Lowered before the monitor starts, as the step stops the monitor once it finds this raised.
    // A failed start below has to undo both.
    m_done = false;
    m_monitors.start(monitor::ThreadAudioAdd);
    JobHandlers h;
    h.pattern = TextPattern::None;
    h.lowersDoneFlag = true;
    h.onComplete = [this](const JobEnd &end) { soundJobDone(end); };
    if (!m_jobs.startJob(jobname::AddSound, command, h)) {
        m_done = true;
        m_monitors.stop(monitor::ThreadAudioAdd);
        m_end.started = false;
        m_end.startProblem = QStringLiteral("The sound tool could not be started: ") + command.displayText();
        judge();
        return true;
    }
    m_window.logInfo(command.displayText());
    return true;
}

void AddSoundRun::threadAudioAddStep()
{
    // After a cancel the row is left alone, so no size or time is written over what the cancel
    // shows.
    if (m_jobs.cancelFlag())
        return;
    const QDateTime start = m_jobs.runStartTime();
    const QDateTime now = QDateTime::currentDateTime();
    // With no valid start time, now stands in for it and the elapsed time comes out as zero.
    const QString elapsed = elapsedText(now, start.isValid() ? start : now, true);
    m_window.setRowInfo(conv::kMessageRowId, kCompetingText);
    m_window.updateRow(soundMonitorRow(m_end.runId, fileSize(m_tempPath), elapsed));
    if (m_done)
        m_monitors.stop(monitor::ThreadAudioAdd);
}

void AddSoundRun::soundJobDone(const JobEnd &end)
{
    m_done = true;
    m_monitors.stop(monitor::ThreadAudioAdd);
    m_end.canceled = end.canceled;
    m_end.jobText = end.text;
    m_end.tempSize = fileSize(m_tempPath);
    // A canceled job or a file of less than 2 bytes has no streams worth probing, so the verdict
    // is made at once.
    if (end.canceled || m_end.tempSize < 2) {
        judge();
        return;
    }
    probeTemp();
}

void AddSoundRun::probeTemp()
{
    // The two probes run one after the other, and judge() is called only from the inner one, when
    // both files' streams are known. A temporary file with one video, two audio and one subtitle
    // stream sets both flags and counts 1 subtitle.
    probeStreams(m_tempPath, [this](const QStringList &streams) {
        for (const QString &line : streams) {
            m_end.tempHasVideo = m_end.tempHasVideo || line.contains(QLatin1String("Video:"));
            m_end.tempHasAudio = m_end.tempHasAudio || line.contains(QLatin1String("Audio:"));
            m_end.tempSubtitles += line.contains(QLatin1String("Subtitle:")) ? 1 : 0;
        }
        // Then the subtitle tracks of the video it is to replace.
        probeStreams(m_end.outputPath, [this](const QStringList &videoStreams) {
            for (const QString &line : videoStreams)
                m_end.videoSubtitles += line.contains(QLatin1String("Subtitle:")) ? 1 : 0;
            judge();
        });
    });
}

void AddSoundRun::probeStreams(const QString &path, std::function<void(const QStringList &)> done)
{
    // The probe report names every stream: "Stream #0:0: Video: ..." and "Stream #0:1: Audio: ...".
    auto *probe = new ChildLauncher(this);
    // Keeps the probe now running within the destructor's reach; the second probe takes the first
    // one's place here.
    m_probe = probe;
    connect(probe, &ChildLauncher::finished, this, [probe, done](const LaunchEnd &end) {
        QStringList streams;
        for (const QString &line : splitReportLines(QString::fromUtf8(end.output)))
            if (line.contains(QLatin1String("Stream #")))
                streams << line;
        // The probe is still sending its signal, so it may not be deleted on the spot. This comes
        // before done(), which may start the next probe.
        probe->deleteLater();
        done(streams);
    });
    // Given an input and no output, ffmpeg lists the streams and then exits with an error, so the
    // exit status is not looked at. A file it cannot open simply yields no stream lines.
    probe->start(commandOf(m_toolFolder + QStringLiteral("ffmpeg24503"), {QStringLiteral("-i"), path}));
}

void AddSoundRun::judge()
{
    const SoundVerdict verdict = judgeSound(m_end);
    if (!verdict.replace) {
        finish(verdict);
        return;
    }
    // The paths are copied so that the worker thread touches no member. The work goes there
    // because a copy across file systems can take long for a big video.
    const QString from = m_tempPath, to = m_end.outputPath;
    runInBackground<QString>(
        this, [from, to] { return replaceFile(from, to); },
        [this, verdict](const QString &error) { finish(verdict, error); });
}

void AddSoundRun::finish(const SoundVerdict &verdict, const QString &replaceError)
{
    const QDateTime start = m_jobs.runStartTime();
    const QDateTime now = QDateTime::currentDateTime();
    // Set before either row is built, since both rows are made from m_end.
    m_end.elapsed = elapsedText(now, start.isValid() ? start : now, true);
    conv::RunOutcome o;
    if (verdict.replace && replaceError.isEmpty()) {
        m_window.logInfo(m_tempPath + QStringLiteral(" deleted - DosCmdAddSound done."));
        o.result = conv::kDoneWord;
        o.messageInfo = QStringLiteral("Idle");
        // The size is read again after the swap, so it is that of the new file.
        o.runRow = soundDoneRow(m_end, fileSize(m_end.outputPath));
    } else {
        // Without a replacement error it was the verdict that turned the file down, and its reason
        // is the one to tell.
        const QString reason = replaceError.isEmpty()
                                   ? verdict.reason
                                   : QStringLiteral("The video could not be replaced: ") + replaceError;
        m_window.logInfo(QStringLiteral("AddAudio failed."));
        // What the tool left is no use to anyone, and must never be taken for a later pass's.
        QFile::remove(m_tempPath);
        o.result = conv::kFailedWord;
        o.failed = true;
        o.reason = reason;
        o.messageInfo = reason;
        o.runRow = soundFailedRow(m_end, reason);
    }
    // Lowered before the hand-back, so that whatever the run does within that call finds this pass
    // over.
    m_active = false;
    m_run.finishTakenOverRun(o);
}

} // namespace qm
