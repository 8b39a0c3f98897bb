/*
 * Joins MP3 files by filling the audio inputs of a kit and pressing the join's button. start()
 * refuses a wrong output type or a join that did not get going; joinFinished() settles cancel,
 * failure or success, then moves the file and has it verified.
 */
#include "engine/mp3joinoperation.h"

#include "core/pathrules.h"
#include "engine/joinoperation.h"
#include "operations/conversionrun.h"
#include "operations/mp3join.h"

namespace qm
{

Mp3JoinOperation::Mp3JoinOperation(const EngineSetup &setup, req::Mp3JoinRequest request, QObject *parent)
    : KitOperation(setup, parent), m_request(std::move(request))
{
}

Mp3JoinOperation::~Mp3JoinOperation() = default;

void Mp3JoinOperation::start()
{
    if (!m_request.output.isEmpty() &&
        extensionOf(m_request.output).compare(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
        fail(QStringLiteral("an MP3 join writes an MP3 file: the output must end with .mp3"), true);
        return;
    }
    const QString save =
        withTrailingSlash(m_request.output.isEmpty() ? m_request.saveFolder : folderPart(m_request.output));
    ConverterKit &kit = makeKit();
    kit.host.in.startupDone = true;
    AudioInputs &a = kit.host.audioIn;
    // The count and the list come from the same files and must agree.
    a.addAudioRows = int(m_request.files.size());
    a.tickedAddAudio = m_request.files; // the join reads folder + caption: the captions are whole paths
    a.joinAudioFolder = save;
    a.audioSaveFolder = save;
    m_join = std::make_unique<Mp3JoinRun>(kit.host, kit.host, kit.run(), m_setup.toolFolder);
    connect(m_join.get(), &Mp3JoinRun::joinFinished, this, &Mp3JoinOperation::joinFinished);
    emit phasesPlanned(job::copyPlan());
    m_join->btnJoinMp3FileClick();
    // The join may have ended the job inside the click; nothing more may be reported then.
    if (ended())
        return;
    // Not busy and not ended means the join refused, and the host's messages say why.
    if (!m_join->busy()) {
        fail(kit.host.takeMessages(), true);
        return;
    }
    m_started = true;
    report(job::Phase::Copy, 0);
}

bool Mp3JoinOperation::workGoing() const
{
    return m_join && m_join->busy();
}

void Mp3JoinOperation::joinFinished(const QString &output, bool ok)
{
    // Registered before the branches below, so a canceled or failed end already knows which file
    // is unfinished.
    setUnfinished({output});
    m_runOver = true;
    if (m_cancelRequested) {
        endCanceled();
        return;
    }
    if (!ok) {
        endFailed(m_join->lastError());
        return;
    }
    const QString placed = moveIntoPlace(output, m_request.output);
    // Named only after the move, so listeners get the path where the file really is.
    emit outputNamed(placed);
    verifyAndEnd({placed}, {});
}

} // namespace qm
