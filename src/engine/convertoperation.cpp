/*
 * Takes a convert request from the probe to its result. start() probes the source, then startRun()
 * fills the host's inputs, refuses a range outside the clip and starts the conversion run. From
 * there the run's signals drive stageChanged() and runEnded(), while row updates come in through
 * rowChanged() and turn into progress. runEnded() settles the job as canceled, failed with its
 * file kept, failed with its file removed, or handed on for measuring. Cut and sound requests
 * become convert requests through conversionOf().
 */
#include "engine/convertoperation.h"

#include "core/pathrules.h"
#include "engine/requestinputs.h"
#include "platform/files.h"
#include "runner/jobtable.h"

namespace qm
{

namespace
{

job::Phase phaseOf(ConversionRun::Stage stage)
{
    switch (stage) {
    case ConversionRun::Stage::Encoding:
        return job::Phase::Encode;
    case ConversionRun::Stage::Copying:
        return job::Phase::Copy;
    case ConversionRun::Stage::Segments:
        return job::Phase::Segment;
    case ConversionRun::Stage::Joining:
        return job::Phase::Join;
    case ConversionRun::Stage::Checking:
        return job::Phase::Verify;
    }
    // Reached only by a value that matches no enumerator.
    return job::Phase::Encode;
}

} // namespace

req::ConvertRequest conversionOf(const req::CutRequest &cut)
{
    req::ConvertRequest r;
    r.source = cut.source;
    r.saveFolder = cut.saveFolder;
    // A conversion into the clip's own type (its extension as it is written) on several cores is
    // the stream-copy trim.
    r.outputType = extensionOf(cut.source);
    r.range = cut.range;
    r.cores = 2;
    r.exactCut = cut.exact;
    return r;
}

req::ConvertRequest conversionOf(const req::AddSoundRequest &addSound)
{
    req::ConvertRequest r;
    r.source = addSound.clip;
    r.saveFolder = addSound.saveFolder;
    r.outputType = extensionOf(addSound.clip);
    // One core keeps this off the several-core path, which for a clip's own type is the
    // stream-copy trim used by the cut above.
    r.cores = 1;
    r.sound = req::SoundChoice::Replace;
    r.replacementSound = addSound.sound;
    return r;
}

ConvertOperation::ConvertOperation(const EngineSetup &setup, req::ConvertRequest request, QObject *parent)
    : KitOperation(setup, parent), m_request(std::move(request))
{
}

ConvertOperation::~ConvertOperation() = default;

void ConvertOperation::start()
{
    probeSource(m_request.source, [this](const ProbedSource &source) { startRun(source); });
}

void ConvertOperation::startRun(const ProbedSource &source)
{
    if (!source.hasVideo) {
        fail(QStringLiteral("no picture to convert (a sound file): ") + m_request.source);
        return;
    }
    EngineHost &host = makeKit().host;
    host.in = conversionInputsOf(m_request, source.clip, source.size, machine());
    // A key already in the inputs wins; the setup's fills in only for an empty one.
    if (host.in.renderHostsKey.isEmpty())
        host.in.renderHostsKey = m_setup.renderHostsKey;
    // A range that starts past the clip's end converts nothing: refused before anything runs. One
    // that ends past it runs to the clip's end, and the result says so.
    if (const std::optional<QString> outside = conv::rangeOutsideClip(host.in)) {
        fail(*outside, true);
        return;
    }
    if (conv::clampRangeToClip(host.in)) {
        // Sent as a message now and kept as well, because runEnded() puts it first among the
        // result's notes.
        m_rangeNote = conv::rangeClampedMessage(host.in.endText, source.clip.durationText);
        emit message(m_rangeNote);
    }
    ConversionRun &run = m_kit->run();
    // Connected before the start click, so that a stage or an end signalled inside that click is
    // not missed.
    connect(&run, &ConversionRun::stageChanged, this, &ConvertOperation::stageChanged);
    connect(&run, &ConversionRun::runEnded, this, &ConvertOperation::runEnded);
    run.pendingRowStep();
    // A run may begin and end within this call and leave the host not busy. m_runEnded then keeps
    // the check below from taking it for a refusal.
    run.btnStartClick();
    // Start refused before anything ran: its message says why.
    if (!host.busy() && !m_runEnded)
        fail(host.takeMessages(), true);
}

void ConvertOperation::stageChanged(ConversionRun::Stage stage)
{
    const ConversionRun &run = m_kit->run();
    // The first stage alone decides which phases are announced: Segments gives the segmented plan,
    // Copying the copy plan, anything else the single job plan. Later stages only move the
    // progress on.
    if (!m_started) {
        m_started = true;
        emit phasesPlanned(stage == ConversionRun::Stage::Segments  ? job::segmentedPlan()
                           : stage == ConversionRun::Stage::Copying ? job::copyPlan()
                                                                    : job::singleJobPlan());
        m_output = run.plan().outputPath;
        setMediaSeconds(run.plan().durationSeconds);
        // From here on a cancel, a failure or the operation's destruction removes the output.
        setUnfinished({m_output});
        if (!m_output.isEmpty())
            emit outputNamed(m_output);
        if (!run.plan().codecNote.isEmpty())
            emit message(run.plan().codecNote);
    }
    m_stage = stage;
    if (stage == ConversionRun::Stage::Joining) {
        // Summed when the join starts, as the measure for joinFraction(). A negative size counts
        // as 0: sizes of 300, 100 and -1 give 400, so 100 joined bytes read as 0.25.
        m_segmentBytes = 0;
        for (const QString &path : run.plan().segmentPaths)
            m_segmentBytes += qMax<qint64>(0, fileSize(path));
    }
    const int segments = int(run.plan().segmentCommands.size());
    // Segments start as step 1 of their count; the other stages carry no steps (0 of 0).
    report(phaseOf(stage), 0, stage == ConversionRun::Stage::Segments ? 1 : 0,
           stage == ConversionRun::Stage::Segments ? segments : 0);
}

double ConvertOperation::joinFraction(qint64 joinedBytes) const
{
    // With no segment bytes the fraction stays 0 instead of dividing by zero. A joined file larger
    // than its segments gives more than 1, which report() clamps.
    return m_segmentBytes > 0 ? double(joinedBytes) / double(m_segmentBytes) : 0;
}

void ConvertOperation::rowChanged(const RowUpdate &row)
{
    // Rows that come before the first stage, or that carry another run's id, must not move this
    // job's progress.
    if (!m_started || row.runId != m_kit->run().runId())
        return;
    if (!row.keepBar || !row.moveBar)
        return;
    if (m_stage == ConversionRun::Stage::Joining) {
        // The join is judged by the bytes written so far, not by the row's percent.
        report(job::Phase::Join, joinFraction(row.size));
        return;
    }
    if (m_stage == ConversionRun::Stage::Segments) {
        const int segments = int(m_kit->run().plan().segmentCommands.size());
        // The step is the segment being worked on: with 4 segments, 1 finished gives step 2, and 4
        // finished stays at 4 instead of 5.
        const int step = qMin(segments, m_kit->jobs().finishedSegments() + 1);
        report(job::Phase::Segment, double(row.percent) / 100.0, step, segments);
        return;
    }
    // Rows during the check are skipped, so Verify stays where stageChanged() put it.
    if (m_stage != ConversionRun::Stage::Checking)
        report(phaseOf(m_stage), double(row.percent) / 100.0);
}

void ConvertOperation::runEnded(const conv::RunOutcome &outcome)
{
    m_runEnded = true;
    m_runOver = true;
    // Tested before the failure, so an outcome marked failed still ends as canceled when a cancel
    // was asked for.
    if (m_cancelRequested || m_kit->jobs().cancelFlag()) {
        endCanceled();
        return;
    }
    // A failed outcome with no path, or with deleteOutput set, goes on to the next branch, where
    // endFailed() removes the output.
    if (outcome.failed && !outcome.runRow.fullPath.isEmpty() && !outcome.deleteOutput) {
        // The pictures and sound are there but not all the run promised: the run keeps the file
        // and names it, and so does the job.
        setUnfinished({});
        job::Result r;
        r.reason = outcome.reason;
        r.outputs << job::Output{outcome.runRow.fullPath, {}};
        end(r, false);
        return;
    }
    if (outcome.failed) {
        endFailed(outcome.reason.isEmpty() ? QStringLiteral("the conversion did not make the file")
                                           : outcome.reason);
        return;
    }
    const QString output = m_kit->run().plan().outputPath;
    QStringList notes = outcome.notes;
    if (!m_rangeNote.isEmpty())
        notes.prepend(m_rangeNote);
    // The tool printed errors but wrote a file the check holds whole: kept, and said.
    if (!outcome.reason.isEmpty())
        notes << outcome.reason;
    if (!m_kit->run().plan().codecNote.isEmpty())
        notes << m_kit->run().plan().codecNote;
    verifyAndEnd({output}, notes);
}

bool ConvertOperation::workGoing() const
{
    // False as soon as runEnded() has been called, whatever the run itself still says.
    return !m_runEnded && m_kit->run().running();
}

} // namespace qm
