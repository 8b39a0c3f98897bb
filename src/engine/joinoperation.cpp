/*
 * Joins clips of one type by driving a JoinRun as its page would. start() refuses unsuitable
 * requests, fills the run's inputs and has the clips compared; clipsChecked() then presses Start,
 * row changes become progress, and joinEnded() moves the result into place and has it verified.
 * The run may answer inside the call that triggers it, so m_checked, m_joinEnded and m_started
 * record how far the job has come.
 */
#include "engine/joinoperation.h"

#include "core/joinplan.h"
#include "core/pathrules.h"
#include "operations/joinclipcheck.h"
#include "operations/joinrun.h"
#include "runner/jobtable.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qm
{

QString moveIntoPlace(const QString &made, const QString &wanted)
{
    if (wanted.isEmpty() || made == wanted)
        return made;
    // The rename never replaces a file: the name is taken first (created empty, exclusively), then
    // the file moves over that empty claim of ours.
    for (int tries = 0; tries < 100; ++tries) {
        // Another program may take the name between the search and the open. NewOnly then fails
        // and the next round looks for a new name, at most 100 times.
        const QString target = nextFreeName(wanted);
        QFile claim(target);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        claim.close();
        if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        // The move failed, for example across file systems. The empty claim is removed so it does
        // not stay behind, and another name would not help, so the file keeps the name it was made
        // with.
        QFile::remove(target);
        break;
    }
    return made;
}

JoinOperation::JoinOperation(const EngineSetup &setup, req::JoinRequest request, QObject *parent)
    : KitOperation(setup, parent), m_request(std::move(request))
{
}

JoinOperation::~JoinOperation() = default;

void JoinOperation::start()
{
    report(job::Phase::Probe, 0);
    // value(0) gives an empty string for an empty clip list, where first() would be invalid.
    const QString ext = extensionOf(m_request.clips.value(0));
    const int family = join::familyOfExtension(ext);
    if (family < 0) {
        fail(QStringLiteral("no tool joins clips of this type: ") + namePart(m_request.clips.value(0)), true);
        return;
    }
    // Case does not matter: a.AVI and b.avi may be joined.
    for (const QString &clip : m_request.clips)
        if (extensionOf(clip).compare(ext, Qt::CaseInsensitive) != 0) {
            fail(QStringLiteral("the clips must be of one type: %1 and %2 differ")
                     .arg(namePart(m_request.clips.first()), namePart(clip)),
                 true);
            return;
        }
    if (!m_request.output.isEmpty() && extensionOf(m_request.output).compare(ext, Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("the joined file keeps the clips' type: the output must end with ") + ext, true);
        return;
    }
    // The run is given the wanted output's own folder, so the later rename need not cross file
    // systems.
    const QString save =
        withTrailingSlash(m_request.output.isEmpty() ? m_request.saveFolder : folderPart(m_request.output));
    ConverterKit &kit = makeKit();
    kit.host.in.startupDone = true;
    kit.host.in.operation = conv::Join;
    kit.host.in.saveFolder = save;
    kit.host.in.testMode = m_setup.testMode;
    join::JoinInputs &j = kit.host.joinIn;
    j.joinTabShowing = true;
    j.family = family;
    j.saveJoinFolder = save;
    // A missing folder is not created here; the run is told and decides.
    j.saveJoinExists = QFileInfo(save).isDir();
    j.rowSelected = true;
    // The rows' captions are whole paths: the join reads folder + caption, its folder left empty.
    for (const QString &clip : m_request.clips)
        j.rows.append({clip, QString::number(QFileInfo(clip).size()), true});
    // The run works on the kit's host and job table. It is a member of this class and the kit one
    // of the base, so it is destroyed before them.
    m_join = std::make_unique<JoinRun>(kit.host, kit.host, kit.jobs(), kit.monitors(),
                                       ToolPaths{m_setup.toolFolder});
    // Connected before pendingRows(), so a comparison that ends inside that call is not missed.
    connect(m_join.get(), &JoinRun::joinEnded, this, &JoinOperation::joinEnded);
    connect(&m_join->clipCheck(), &JoinClipCheck::checked, this, &JoinOperation::clipsChecked);
    emit phasesPlanned(job::copyPlan());
    m_join->pendingRows();
    // If no comparison is under way and none has answered, the join goes on as if the clips
    // matched.
    if (!m_join->clipCheck().busy() && !m_checked)
        clipsChecked({});
}

void JoinOperation::clipsChecked(const QString &difference)
{
    // Only the first answer counts; a second would press Start again.
    if (m_checked || ended())
        return;
    m_checked = true;
    if (m_cancelRequested) {
        end({}, true);
        return;
    }
    report(job::Phase::Probe, 1);
    // Most players stop at (or cannot open) a file whose frame size or codecs change inside it.
    if (!difference.isEmpty() && !m_request.force) {
        fail(QStringLiteral("the clips differ, most players could not play the joined file: ") + difference,
             true);
        return;
    }
    if (!difference.isEmpty()) {
        emit message(QStringLiteral("the clips differ, the joined file may not play through: ") + difference);
        // Must be told to the run before Start is pressed below.
        m_join->setDifferencesAccepted(true);
    }
    // The run can also end inside this call. joinEnded() has then already settled the job, so only
    // a Start that neither runs nor ended is reported here, with the host's messages as the
    // reason.
    const bool running = m_join->btnStartClick();
    if (!running && !m_joinEnded) {
        fail(m_kit->host.takeMessages(), true);
        return;
    }
    if (m_joinEnded)
        return;
    m_started = true;
    // Registered after Start was accepted, so a refused join lists no file as unfinished.
    setUnfinished({m_join->plan().joinedFile});
    emit outputNamed(m_join->plan().joinedFile);
    report(job::Phase::Copy, 0);
}

void JoinOperation::rowChanged(const RowUpdate &row)
{
    // Rows of another run, and rows that do not move the bar, are ignored. A row at 45 percent
    // reports 0.45.
    if (m_started && row.runId == m_kit->host.runId() && row.keepBar && row.moveBar)
        report(job::Phase::Copy, double(row.percent) / 100.0);
}

bool JoinOperation::workGoing() const
{
    // The base asks this when the busy flag drops, to tell a refused Start from a join that is
    // still working.
    return !m_joinEnded && m_join && m_join->running();
}

void JoinOperation::joinEnded(bool done, const QString &failure)
{
    m_joinEnded = true;
    // Keeps the base's delayed busy check from taking the time spent verifying for a refusal.
    m_runOver = true;
    // Tested before the result, so a join that completed after a cancel still ends canceled.
    if (m_cancelRequested || m_kit->jobs().cancelFlag()) {
        endCanceled();
        return;
    }
    if (!done) {
        // A join refused at its start said so before anything ran.
        if (!m_started)
            fail(failure, true);
        else
            endFailed(failure);
        return;
    }
    const QString made = m_join->plan().joinedFile;
    const QString output = moveIntoPlace(made, m_request.output);
    // Said only when the file kept its made name. If the wanted name was taken and a free one
    // used, the output path itself shows it.
    if (output != m_request.output && !m_request.output.isEmpty() && output == made)
        emit message(
            QStringLiteral("the joined file could not be moved to %1: it is %2").arg(m_request.output, made));
    verifyAndEnd({output}, m_join->notes());
}

void JoinOperation::cancelNow()
{
    // The join tools that the converter's Cancel leaves alone (flvbind) end too.
    if (m_join)
        m_join->cancelOwnJobs();
    KitOperation::cancelNow();
}

} // namespace qm
