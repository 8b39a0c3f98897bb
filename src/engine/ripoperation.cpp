/*
 * Checks a rip request, puts it into the inputs the disc rip reads, then drives that rip by the
 * same clicks a window would make. The object is itself the rip's window, so the rip's questions
 * and messages land in m_messages and become the reason when nothing starts. The MEncoder engine
 * passes through Get Info before startRip(), the other engine goes there at once. After a click
 * the code asks whether the rip is busy, since a click that started nothing brings no later signal
 * to end the job.
 */
#include "engine/ripoperation.h"

#include "core/discrules.h"
#include "core/pathrules.h"
#include "operations/dvdrip.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QDir>
#include <QFileInfo>

namespace qm
{

RipOperation::RipOperation(const EngineSetup &setup, req::RipRequest request, QObject *parent)
    : EngineOperation(setup, parent), m_request(std::move(request)),
      m_work(setup.workFolder + QStringLiteral("rip-XXXXXX")), m_jobs(std::make_unique<JobTable>()),
      m_monitors(std::make_unique<Monitors>())
{
    m_jobs->setMonitors(m_monitors.get());
    m_jobs->setTestMode(setup.testMode);
}

RipOperation::~RipOperation()
{
    // The rip goes before the table and the monitors it uses.
    m_rip.reset();
}

// The answer is no, which makes the rip give up; the question is kept so that refuse() can tell
// the user what stood in the way.
bool RipOperation::confirm(const QString &question)
{
    m_messages << question.simplified() + QStringLiteral(" (nothing is replaced: move it away first)");
    return false;
}

void RipOperation::start()
{
    report(job::Phase::Probe, 0);
    // The cleaned path has no trailing slash, which the file name joined to it further down relies
    // on.
    const QString disc = QDir::cleanPath(m_request.disc);
    if (!QFileInfo(disc).isDir()) {
        fail(QStringLiteral("a disc is ripped from its folder (one holding VIDEO_TS, or VIDEO_TS itself); "
                            "mount the disc or its image and name that folder: ") +
                 m_request.disc,
             true);
        return;
    }
    const bool mencoder = m_request.engine == req::RipRequest::Engine::Mencoder;
    // Both title checks come before the title is turned into a list number: title 3 becomes "2",
    // and title 0 would become "-1".
    if (m_request.title < 1) {
        fail(QStringLiteral("a disc's titles count from 1, not %1").arg(m_request.title), true);
        return;
    }
    if (mencoder && m_request.title != 1) {
        fail(QStringLiteral("the MEncoder engine rips title 1 only; the makemkv engine rips any title"),
             true);
        return;
    }
    m_in.mencoderEngine = mencoder;
    m_in.ripAll = true;
    m_in.fromHardDrive = true;
    // The second argument tells whether the named folder holds VIDEO_TS.IFO directly, that is,
    // whether it is the VIDEO_TS folder itself and not its parent.
    m_in.hardDriveFolder =
        disc::videoTsFolder(disc, QFileInfo::exists(disc + QStringLiteral("/VIDEO_TS.IFO")));
    m_in.saveFolder = withTrailingSlash(m_request.saveFolder);
    // The disc's titles count from 1; the makemkv engine's list names them from 0 ("Title 0").
    m_in.chosenTitle = QString::number(m_request.title - 1);
    m_in.bitrate = disc::kDefaultBitrate;
    m_in.coreUse = 1;
    // Without a temporary folder of its own the job works in the shared work folder.
    const QString work =
        m_work.isValid() ? QDir(m_work.path()).absolutePath() + QLatin1Char('/') : m_setup.workFolder;
    m_rip = std::make_unique<DvdRip>(static_cast<DvdWindow &>(*this), *m_jobs, *m_monitors,
                                     DvdRipFolders{m_setup.toolFolder, work});
    // Connected before any click, so an end that comes from within the click is heard too.
    connect(m_rip.get(), &DvdRip::ripFinished, this, &RipOperation::ripFinished);
    emit phasesPlanned(job::singleJobPlan());
    if (!mencoder) {
        startRip();
        return;
    }
    // The MEncoder engine needs the title's length first.
    connect(m_rip.get(), &DvdRip::infoFinished, this, [this] {
        // A cancel during Get Info arrives here. No rip has begun, so there is no output to drop.
        if (m_cancelRequested) {
            end({}, true);
            return;
        }
        if (m_rip->titleTotalSeconds() <= 0) {
            fail(QStringLiteral("the disc's title 1 could not be read in ") + m_in.hardDriveFolder, true);
            return;
        }
        startRip();
    });
    m_rip->btnGetTitleClick();
    if (!m_rip->busy())
        refuse();
}

void RipOperation::startRip()
{
    report(job::Phase::Probe, 1);
    m_rip->btnRipClick();
    // The click may already have ended the job through ripFinished(); nothing more may be reported
    // then.
    if (ended())
        return;
    if (!m_rip->busy()) {
        refuse();
        return;
    }
    m_ripping = true;
    // The output's name is known only once the rip runs. From here on it counts as unfinished,
    // until ripFinished() clears that.
    setUnfinished({m_rip->ripOutput()});
    emit outputNamed(m_rip->ripOutput());
    report(job::Phase::Encode, 0);
}

void RipOperation::refuse()
{
    const QString said = m_messages.join(QStringLiteral("; "));
    fail(said.isEmpty() ? QStringLiteral("the rip could not start") : said, true);
}

void RipOperation::ripFinished(bool ok, const QString &line)
{
    m_ripping = false;
    // Asked before ok is looked at, so that a rip stopped by the user ends as canceled and not as
    // failed.
    if (m_cancelRequested) {
        endCanceled();
        return;
    }
    // A failed rip removes what it wrote itself.
    setUnfinished({});
    if (!ok) {
        QString reason = line.simplified();
        // The prefix is 8 characters long: "Failed! disc full" becomes "disc full".
        if (reason.startsWith(QLatin1String("Failed! ")))
            reason = reason.mid(8);
        fail(reason);
        return;
    }
    verifyAndEnd({m_rip->ripOutput()}, {});
}

void RipOperation::cancelNow()
{
    // Get Info or the rip ends through its own end (which deletes what it wrote); before either ran
    // there is nothing to end.
    if (m_rip && m_rip->busy()) {
        m_rip->btnCancelClick();
        return;
    }
    end({}, true);
}

} // namespace qm
