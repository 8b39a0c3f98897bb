/*
 * Splits a clip by driving the split run on the converter's kit and adding up what its parts
 * report. After the probe, startRun() starts the run; rows and part ends then arrive for each
 * part, and splitFinished() settles the job from the lists of made and failed parts. The parts'
 * paths may not be known at the start, so each of these entry points calls partsRunning(), which
 * does its work once.
 */
#include "engine/splitoperation.h"

#include "core/pathrules.h"
#include "core/splitplan.h"
#include "engine/requestinputs.h"
#include "operations/conversionrun.h"
#include "operations/splitrun.h"

namespace qm
{

SplitOperation::SplitOperation(const EngineSetup &setup, req::SplitRequest request, QObject *parent)
    : KitOperation(setup, parent), m_request(std::move(request))
{
}

SplitOperation::~SplitOperation() = default;

void SplitOperation::start()
{
    probeSource(m_request.source, [this](const ProbedSource &source) { startRun(source); });
}

void SplitOperation::startRun(const ProbedSource &source)
{
    ConverterKit &kit = makeKit();
    req::ConvertRequest asConversion;
    asConversion.source = m_request.source;
    asConversion.saveFolder = m_request.saveFolder;
    // The borrowed request names no range, so the record describes the whole clip; only the
    // operation is then changed to a split.
    kit.host.in = conversionInputsOf(asConversion, source.clip, source.size, machine());
    kit.host.in.operation = conv::Split;
    setMediaSeconds(source.clip.durationSeconds);
    kit.host.parts = m_request.parts;
    m_split = std::make_unique<SplitRun>(kit.host, kit.host, kit.jobs(), kit.monitors(),
                                         ToolPaths{m_setup.toolFolder});
    connect(m_split.get(), &SplitRun::partEnded, this, &SplitOperation::partEnded);
    connect(m_split.get(), &SplitRun::splitFinished, this, &SplitOperation::splitFinished);
    emit phasesPlanned(job::copyPlan());
    if (!m_split->btnStartClick()) {
        fail(kit.host.takeMessages(), true);
        return;
    }
    kit.host.busyOn();
    // If the plan is still waiting for key frames, this finds no parts and does nothing; the first
    // row or part end calls it again.
    if (m_split->running())
        partsRunning();
    report(job::Phase::Copy, 0, 1, m_request.parts);
}

void SplitOperation::rowChanged(const RowUpdate &row)
{
    // A part's row id is the base plus its number, counted from 1. Any other row is dropped here,
    // and so is every row while the plan is empty, which keeps the division by parts below from
    // being one by zero.
    const int k = row.runId - split::kRowBase;
    const int parts = int(m_split->plan().parts.size());
    if (k < 1 || k > parts || !row.keepBar || !row.moveBar)
        return;
    partsRunning();
    m_fractions[k] = double(row.percent) / 100.0;
    double sum = 0;
    for (double f : m_fractions)
        sum += f;
    // Parts that have not reported yet count as 0: with four parts at 1, 0.5, 0.5 and none, the
    // phase stands at 2 / 4 = 0.5.
    report(job::Phase::Copy, sum / parts, k, parts);
}

bool SplitOperation::workGoing() const
{
    return !m_finished && m_split && m_split->running();
}

void SplitOperation::partsRunning()
{
    // Does nothing until the plan has parts, and leaves m_started down so that a later call can
    // still do it.
    if (m_started || m_split->plan().parts.isEmpty())
        return;
    m_started = true;
    // The parts run now (their plan waited for the clip's key frames): until the split ends they
    // are unfinished, and a canceled split leaves none of them.
    QStringList parts;
    for (const split::SplitPart &part : m_split->plan().parts)
        parts << part.path;
    setUnfinished(parts);
}

void SplitOperation::partEnded(int part, const QString &path, const QString &failure, const QString &note)
{
    // A short part can end before any row of it came.
    partsRunning();
    // A failed part counts as full too, since no more work is to come from it.
    m_fractions[part] = 1;
    if (failure.isEmpty()) {
        m_made << path;
        if (!note.isEmpty())
            m_notes << namePart(path) + QStringLiteral(": ") + note;
    } else {
        m_failures << namePart(path) + QStringLiteral(": ") + failure;
    }
}

void SplitOperation::splitFinished()
{
    m_finished = true;
    m_runOver = true;
    // Comes before the failures are looked at, because parts cut off by a cancel would otherwise
    // make the job a failed one.
    if (m_cancelRequested || m_kit->jobs().cancelFlag()) {
        endCanceled();
        return;
    }
    if (!m_failures.isEmpty()) {
        // The parts that were made stay: each is whole, and the reason names the ones that failed.
        job::Result r;
        r.reason = m_failures.join(QStringLiteral("; "));
        // The parts made are listed without measurements, as this way out skips verifyAndEnd().
        for (const QString &path : m_made)
            r.outputs << job::Output{path, {}};
        end(r, false);
        return;
    }
    verifyAndEnd(m_made, m_notes);
}

} // namespace qm
