/*
 * Gives operations their common course: probe, progress, measuring and a single end. probeSource()
 * asks the shared helper and hands a readable source to the caller's next step, report() turns a
 * phase's fraction into progress with estimates, and verifyAndEnd() measures the outputs in the
 * background. Endings meet in end(), which sets m_ended; the first one wins, and what arrives
 * later is dropped. cancel() only marks the request and leaves the stopping to a queued
 * cancelNow().
 */
#include "engine/engineoperation.h"

#include "core/outputcheck.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "operations/backgroundwork.h"
#include "operations/outputprobe.h"
#include "runner/probehelper.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace qm
{

namespace
{

// Passed to each of measureOutput()'s two tool runs, 120 s apiece, so one file may take up to
// about 240 s.
constexpr int kMeasureTimeoutMs = 120000;

} // namespace

EngineOperation::EngineOperation(const EngineSetup &setup, QObject *parent)
    : Operation(parent), m_setup(setup)
{
}

EngineOperation::~EngineOperation()
{
    // The probe's callback holds this, so its ticket is forgotten before the object goes.
    dropProbe();
    // Destroyed while it ran (its queue went): what it wrote is unfinished.
    if (!m_ended)
        removeUnfinished();
}

ProbedSource probedSourceOf(const QString &path, const QStringList &report)
{
    ProbedSource s;
    s.path = path;
    s.size = QFileInfo(path).size();
    const ProbeLines lines = selectProbeLines(report, DurationTest::Trimmed);
    s.clip = parseClipFacts(lines, ClipFacts());
    s.hasVideo = !lines.video.isEmpty();
    const bool hasAudio = !lines.audio.isEmpty() && !s.clip.noAudio;
    s.readable = s.hasVideo || hasAudio;
    if (hasAudio)
        s.audio = parseAudioFacts(lines);
    if (s.readable)
        return s;
    // The tool's own words: its last line that is not its closing remark.
    for (auto it = report.crbegin(); it != report.crend() && s.problem.isEmpty(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty() && !line.contains(QLatin1String("At least one output file")))
            s.problem = line;
    }
    // Both texts go in through one arg() call, so a "%2" inside the tool's line is not taken for a
    // place to fill.
    s.problem =
        QStringLiteral("not a clip the tools can read (%1): %2")
            .arg(s.problem.isEmpty() ? QStringLiteral("no picture or sound stream") : s.problem, path);
    return s;
}

job::Measured measureOutput(const QString &toolFolder, const QString &path)
{
    job::Measured m;
    const check::StreamFacts f = check::parseStreamFacts(
        runProbeTool(check::streamFactsCommand(ffprobeProgram(toolFolder), path, true), kMeasureTimeoutMs));
    if (!f.read)
        return m;
    m.pictures = f.pictures;
    m.seconds = f.duration;
    // Set only when both starts are known. Picture at 0.50 s and sound at 0.52 s give 20 ms; sound
    // that starts first gives a negative value.
    if (f.videoStart >= 0 && f.audioStart >= 0)
        m.soundOffsetMs = (f.audioStart - f.videoStart) * 1000.0;
    Command sizeCommand(ffprobeProgram(toolFolder));
    sizeCommand
        .options(QStringLiteral(
            " -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "))
        .path(path);
    const QStringList size = runProbeTool(sizeCommand, kMeasureTimeoutMs);
    // The expected line looks like "1920x1080"; lines without an 'x' are passed over, and the last
    // match counts.
    for (const QString &line : size)
        if (line.contains(QLatin1Char('x')))
            m.frameSize = line.trimmed();
    return m;
}

void EngineOperation::probeSource(const QString &path, std::function<void(const ProbedSource &)> done)
{
    report(job::Phase::Probe, 0);
    const QString program = m_setup.toolFolder + QStringLiteral("qm-probe");
    if (!QFileInfo(program).isExecutable()) {
        fail(QStringLiteral("the probe helper is not installed: ") + program);
        return;
    }
    m_probe = sharedProbeHelper(program);
    if (!m_probe) {
        fail(QStringLiteral("the probe helper could not be started: ") + program);
        return;
    }
    m_probeTicket = m_probe->probe(path, [this, done = std::move(done)](const ProbeAnswer &a) {
        m_probeTicket = 0;
        if (m_ended)
            return;
        // A cancel may be marked while its queued cancelNow() has not run yet; ending here keeps
        // the run from starting.
        if (m_cancelRequested) {
            end({}, true);
            return;
        }
        report(job::Phase::Probe, 1);
        // A listener of the report just sent may have cancelled. The queued cancelNow() then ends
        // the job, so this only stops short of the next step.
        if (m_cancelRequested)
            return;
        const ProbedSource source = probedSourceOf(a.path, a.report);
        if (!source.readable)
            fail(source.problem);
        else
            done(source);
    });
}

void EngineOperation::report(job::Phase phase, double fraction, int step, int steps)
{
    if (m_ended)
        return;
    // The clock restarts only when the phase changes, so the estimates below use this phase's own
    // pace.
    if (phase != m_phase || !m_phaseClock.isValid()) {
        m_phase = phase;
        m_phaseClock.start();
    }
    job::Progress p = job::progressAt(phase, std::clamp(fraction, 0.0, 1.0), step, steps);
    const qint64 ms = m_phaseClock.elapsed();
    // A quarter done after 10 s gives 10 * 0.75 / 0.25 = 30 s left. No estimate is made in the
    // first 2% or half second, where the pace says too little, nor at the end.
    if (p.fraction > 0.02 && p.fraction < 1 && ms > 500)
        p.etaSeconds = qint64(std::ceil(ms * (1 - p.fraction) / p.fraction / 1000.0));
    const bool throughMedia =
        phase == job::Phase::Encode || phase == job::Phase::Segment || phase == job::Phase::Copy;
    if (throughMedia && m_mediaSeconds > 0) {
        // For 200 s of media at 0.25 after 10 s, 150 s remain and the speed is 200 * 0.25 / 10 = 5
        // times real time.
        p.remaining = timeText(qint64(std::ceil(m_mediaSeconds * (1 - p.fraction))));
        if (ms > 500)
            p.speed = m_mediaSeconds * p.fraction / (ms / 1000.0);
    }
    emit progressed(p);
}

void EngineOperation::verifyAndEnd(const QStringList &outputs, const QStringList &notes)
{
    // The outputs are whole now: what happens from here on leaves them.
    m_unfinished.clear();
    report(job::Phase::Verify, 0);
    // The measuring step captures copies and not this, so off the main thread it touches none of
    // the operation's members.
    const QString tools = m_setup.toolFolder;
    runInBackground<QList<job::Output>>(
        this,
        [tools, outputs] {
            QList<job::Output> measured;
            for (const QString &path : outputs)
                measured << job::Output{path, measureOutput(tools, path)};
            return measured;
        },
        [this, notes](QList<job::Output> measured) {
            // If the job has ended in the meantime, end() ignores this result.
            job::Result r;
            r.outputs = measured;
            r.notes = notes;
            end(r, false);
        });
}

void EngineOperation::end(job::Result result, bool canceled)
{
    if (m_ended)
        return;
    m_ended = true;
    dropProbe();
    // With this as the context, the signal is not sent if the operation is destroyed before the
    // queued turn.
    QTimer::singleShot(0, this, [this, result, canceled] { emit finished(result, canceled); });
}

void EngineOperation::dropProbe()
{
    if (m_probe && m_probeTicket)
        m_probe->forget(m_probeTicket);
    m_probeTicket = 0;
}

void EngineOperation::cancel()
{
    if (m_ended || m_cancelRequested)
        return;
    m_cancelRequested = true;
    QTimer::singleShot(0, this, [this] {
        // The job may have ended by itself between the request and this turn.
        if (!m_ended)
            cancelNow();
    });
}

void EngineOperation::endCanceled()
{
    // Must come before the removal, so that a late call leaves an ended job's files alone.
    if (m_ended)
        return;
    removeUnfinished();
    end({}, true);
}

void EngineOperation::endFailed(const QString &reason)
{
    if (m_ended)
        return;
    removeUnfinished();
    fail(reason);
}

// The list is emptied as it is taken, so a second call, such as the destructor's, finds nothing to
// remove.
void EngineOperation::removeUnfinished()
{
    // Each name was free (and taken) when the run started: what is there now is its unfinished work.
    for (const QString &path : std::exchange(m_unfinished, {}))
        if (!path.isEmpty() && QFileInfo::exists(path))
            QFile::remove(path);
}

void EngineOperation::fail(const QString &reason, bool refused)
{
    job::Result r;
    // A failure always says why, so it never reads as done.
    r.reason = !reason.isEmpty() ? reason
               : refused         ? QStringLiteral("the work could not start")
                                 : QStringLiteral("the work stopped without a result");
    r.refused = refused;
    end(r, false);
}

} // namespace qm
