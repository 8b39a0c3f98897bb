#pragma once
// What every operation of the engine shares: its setup, the probe of its source before the run
// starts, progress reports with the time left, the check of what a finished output holds, and one
// end, said once and never from inside start().
//
// Main thread only, every member.

#include "core/clipfacts.h"
#include "engine/engineoperations.h"
#include "engine/operation.h"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>

namespace qm
{

class ProbeHelper;

// A source as the probe read it.
struct ProbedSource {
    QString path;
    bool readable = false; // the report names a picture or a sound stream
    QString problem;       // why not, when not readable
    bool hasVideo = false;
    ClipFacts clip;
    AudioFacts audio;
    qint64 size = 0;
};

class EngineOperation : public Operation
{
    Q_OBJECT
public:
    explicit EngineOperation(const EngineSetup &setup, QObject *parent = nullptr);
    ~EngineOperation() override;

    // Takes the cancel at once and carries it out on the next turn of the event loop, so a cancel
    // asked for inside one of this job's own reports never cuts into the step that made it.
    void cancel() final;

protected:
    // Reads path; done runs later on the main thread for a source the tools can read (not after the
    // job ended). A source they cannot read fails the job with the probe's words.
    void probeSource(const QString &path, std::function<void(const ProbedSource &)> done);
    // A report of the phase's progress; the time left is estimated from the phase's own pace, and
    // in the phases that work through the media the clip time still to go and the speed come from
    // the media seconds (setMediaSeconds).
    void report(job::Phase phase, double fraction, int step = 0, int steps = 0);
    // The seconds of media the run works through (0: unknown).
    void setMediaSeconds(qint64 seconds) { m_mediaSeconds = seconds; }
    // Measures each written output (pictures counted, sound start against picture start), then
    // ends the job with them and the notes.
    void verifyAndEnd(const QStringList &outputs, const QStringList &notes);
    // Ends the job (once; later calls do nothing). Queued, so it never ends inside start().
    void end(job::Result result, bool canceled);
    void fail(const QString &reason, bool refused = false);
    // The files the run writes under names it took, while they are unfinished: removed when the job
    // ends canceled or failed through these, and when it is destroyed before its end (its run's
    // tools ended first).
    void setUnfinished(const QStringList &paths) { m_unfinished = paths; }
    void endCanceled();
    void endFailed(const QString &reason);
    bool ended() const { return m_ended; }
    // Ends the job canceled, through whatever the run must do to stop (a job that has nothing
    // running yet just ends).
    virtual void cancelNow() { end({}, true); }

    EngineSetup m_setup;
    bool m_cancelRequested = false;

private:
    // The source's probe goes through the helper every job of the program shares; the ticket is
    // forgotten when the job ends, so a late answer finds nobody.
    void dropProbe();
    QPointer<ProbeHelper> m_probe;
    quint64 m_probeTicket = 0;
    job::Phase m_phase = job::Phase::Waiting;
    qint64 m_mediaSeconds = 0;
    QElapsedTimer m_phaseClock;
    void removeUnfinished();

    QStringList m_unfinished;
    bool m_ended = false;
};

// What a probe report says of a file.
ProbedSource probedSourceOf(const QString &path, const QStringList &report);
// What a written file holds: its pictures (counted), seconds, frame size and sound start against
// picture start. Blocking: call it off the main thread.
job::Measured measureOutput(const QString &toolFolder, const QString &path);

} // namespace qm
