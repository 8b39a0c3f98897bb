/*
 * Runs a sound extraction or a sound file conversion on the converter's kit. The source is probed
 * first; startRun() then fills two records, the conversion inputs and the audio inputs, and starts
 * the audio run with them. Progress comes back through rowChanged() and the end through
 * runEnded(), which may come while the start call is still on the stack. m_runEnded and m_started
 * tell these cases apart, so their order in startRun() matters.
 */
#include "engine/soundoperation.h"

#include "core/pathrules.h"
#include "engine/requestinputs.h"
#include "operations/audiorun.h"
#include "operations/conversionrun.h"
#include "runner/jobtable.h"

namespace qm
{

namespace
{

// The audio controls of a sound request ("Use Default" where it names no figure).
audio::AudioControls audioControlsOf(const req::SoundRequest &r)
{
    // The default sits at different places in the two lists: index 0 for the frequency, index 4
    // for the bitrate. A named figure takes the other index whatever its value, and the text
    // carries the figure itself.
    audio::AudioControls c;
    c.typeText = r.outputType;
    c.frequencyIndex = r.sampleRate.isEmpty() ? 0 : 1;
    c.frequencyText = r.sampleRate.isEmpty() ? QStringLiteral("Use Default") : r.sampleRate;
    c.bitrateIndex = r.bitrate.isEmpty() ? 4 : 0;
    c.bitrateText = r.bitrate.isEmpty() ? QStringLiteral("Use default") : r.bitrate;
    // Gains 1 to 4 become indexes 0 to 3; a gain of 0 gives 0 and one of 9 gives 3.
    c.volumeIndex = qBound(0, r.volumeGain - 1, 3);
    c.channels = r.channels;
    return c;
}

} // namespace

SoundOperation::SoundOperation(const EngineSetup &setup, req::SoundRequest request, QObject *parent)
    : KitOperation(setup, parent), m_request(std::move(request))
{
}

SoundOperation::~SoundOperation() = default;

void SoundOperation::start()
{
    probeSource(m_request.source, [this](const ProbedSource &source) { startRun(source); });
}

void SoundOperation::startRun(const ProbedSource &source)
{
    const bool extract = m_request.kind == req::SoundRequest::Kind::Extract;
    // Only an extraction needs sound in a clip; a sound file is described by source.audio instead.
    if (extract && source.clip.noAudio) {
        fail(QStringLiteral("the clip has no sound to extract: ") + m_request.source, true);
        return;
    }
    ConverterKit &kit = makeKit();
    // A conversion request with only source, folder and range set, so that the range is worked out
    // by the same code as for a real conversion. Its other fields keep their defaults.
    req::ConvertRequest asConversion;
    asConversion.source = m_request.source;
    asConversion.saveFolder = m_request.saveFolder;
    asConversion.range = m_request.range;
    conv::ConversionInputs &in = kit.host.in;
    in = conversionInputsOf(asConversion, source.clip, source.size, machine());
    AudioInputs &a = kit.host.audioIn;
    a.controls = audioControlsOf(m_request);
    // Replaces the text set from the borrowed request. The gain asked for here travels in the
    // audio controls.
    in.volumeText = QStringLiteral("1 (No gain)");
    if (extract) {
        in.operation = conv::AudioExtract;
    } else {
        in.operation = conv::AudioConvert;
        // A sound file is no clip, so it is named by folder and file in the audio inputs:
        // /music/a.wav gives /music/ and a.wav.
        in.hasSelectedClip = false;
        a.audioFolder = withTrailingSlash(folderPart(m_request.source));
        a.audioSaveFolder = withTrailingSlash(m_request.saveFolder);
        a.hasSelectedAudio = true;
        a.audioFileName = namePart(m_request.source);
        a.audioFacts = source.audio;
    }
    // The length of what is worked on: a range from 30 to 90 makes 60 seconds for an extraction,
    // not the clip's full length.
    setMediaSeconds(extract ? (in.partial ? in.partialValues.partialSeconds : source.clip.durationSeconds)
                            : source.audio.audioDurationSeconds);
    ConversionRun &run = kit.run();
    m_audio =
        std::make_unique<AudioRun>(kit.host, kit.host, run, kit.jobs(), kit.monitors(), m_setup.toolFolder);
    connect(&run, &ConversionRun::runEnded, this, &SoundOperation::runEnded);
    emit phasesPlanned(job::singleJobPlan());
    const bool running = extract ? m_audio->startExtract() : m_audio->startConvert();
    // runEnded() already ended the job from within the start call; going on would report on a
    // finished job or fail it twice.
    if (m_runEnded)
        return; // it failed at its start and said so
    if (!running) {
        m_runEnded = true;
        fail(kit.host.takeMessages(), true);
        return;
    }
    kit.host.busyOn();
    // Raised only once the run is going. Until then rowChanged() ignores rows, and runEnded()
    // takes a failure for a refusal.
    m_started = true;
    report(job::Phase::Encode, 0);
}

void SoundOperation::rowChanged(const RowUpdate &row)
{
    // Rows of other runs, and rows that do not both keep and move the bar, say nothing about this
    // job's progress.
    if (!m_started || row.runId != m_kit->run().runId() || !row.keepBar || !row.moveBar)
        return;
    if (!row.fullPath.isEmpty()) {
        setUnfinished({row.fullPath});
        emit outputNamed(row.fullPath);
    }
    report(job::Phase::Encode, double(row.percent) / 100.0);
}

void SoundOperation::runEnded(const conv::RunOutcome &outcome)
{
    m_runEnded = true;
    m_runOver = true;
    // A cancel may show in this operation's own flag or in the job table's, and either one ends
    // the job as canceled.
    if (m_cancelRequested || m_kit->jobs().cancelFlag()) {
        endCanceled();
        return;
    }
    if (outcome.failed) {
        // A job that failed at its start (no room for its output) refused before anything ran.
        fail(outcome.reason, !m_started);
        return;
    }
    emit outputNamed(outcome.runRow.fullPath);
    verifyAndEnd({outcome.runRow.fullPath}, outcome.notes);
}

} // namespace qm
