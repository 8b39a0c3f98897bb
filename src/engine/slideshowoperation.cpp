/*
 * Gathers the pictures and options of a slideshow request, then hands them to the slideshow run,
 * for which this object plays the window. The run reads m_in through inputs() and speaks back
 * through showMessage() and addLog(); the log lines are where the output's name and the encode's
 * progress are picked up. Everything the request can get wrong is checked before the run is made,
 * so those refusals leave no output. The end comes through runFinished(), or straight from start()
 * when nothing got going.
 */
#include "engine/slideshowoperation.h"

#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "platform/folderlister.h"
#include "runner/jobtable.h"

#include <QDir>
#include <QFileInfo>

namespace qm
{

SlideshowOperation::SlideshowOperation(const EngineSetup &setup, req::SlideshowRequest request,
                                       QObject *parent)
    : EngineOperation(setup, parent), m_request(std::move(request)),
      m_work(setup.workFolder + QStringLiteral("slideshow-XXXXXX")), m_jobs(std::make_unique<JobTable>())
{
    m_jobs->setTestMode(setup.testMode);
}

SlideshowOperation::~SlideshowOperation()
{
    // The run goes before the table it uses.
    m_run.reset();
}

void SlideshowOperation::start()
{
    report(job::Phase::Probe, 0);
    const QString folder = withTrailingSlash(QDir::cleanPath(m_request.pictureFolder));
    if (!QFileInfo(folder).isDir()) {
        fail(QStringLiteral("no such folder: ") + m_request.pictureFolder, true);
        return;
    }
    m_in.imageFolder = folder;
    m_in.saveFolder = withTrailingSlash(m_request.saveFolder);
    m_in.pictures = m_request.pictures;
    // The folder is listed only when the request names no pictures. A folder that cannot be listed
    // gives an empty list, so it ends at the check below with the same message as a folder without
    // pictures.
    if (m_in.pictures.isEmpty()) {
        // Every picture kind the slideshow reads, as its "All" filter lists them.
        for (const FolderRow &row :
             folderLister(folder, slideshow::imageTypePattern(0)).value_or(QList<FolderRow>()))
            m_in.pictures << row.name;
    }
    if (m_in.pictures.isEmpty()) {
        fail(QStringLiteral("no pictures (.jpg .jpeg .png .bmp .gif) in ") + folder, true);
        return;
    }
    m_in.extension = m_request.outputType;
    m_in.mencoderEngine = m_request.mencoderEngine;
    m_in.options.frameRateText = m_request.frameRate;
    m_in.options.customFrameTicked = !m_request.frameSize.isEmpty();
    m_in.options.customFrameSize = m_request.frameSize;
    m_in.options.musicFile = m_request.musicFile;
    m_in.options.musicExists = !m_request.musicFile.isEmpty() && QFileInfo(m_request.musicFile).isFile();
    m_in.options.addMusic = !m_request.musicFile.isEmpty();
    // A music file that was asked for but is missing refuses the job, rather than giving a video
    // without its music.
    if (m_in.options.addMusic && !m_in.options.musicExists) {
        fail(QStringLiteral("no such music file: ") + m_request.musicFile, true);
        return;
    }
    // A folder of this job's own keeps its renumbered pictures apart from those of other
    // slideshows; the shared work folder serves only when it could not be made.
    const QString work =
        m_work.isValid() ? QDir(m_work.path()).absolutePath() + QLatin1Char('/') : m_setup.workFolder;
    m_run = std::make_unique<ImageVideoRun>(static_cast<ImageVideoWindow &>(*this), *m_jobs,
                                            ImageVideoFolders{m_setup.toolFolder, work, work,
                                                              work + QStringLiteral("ImageProcessing/"),
                                                              m_setup.testMode});
    m_run->setDeleteDelayMs(0);
    // The connection must stand before the click, because the run can end inside it; the ended()
    // check after the click is for that case.
    connect(m_run.get(), &ImageVideoRun::runFinished, this, &SlideshowOperation::runFinished);
    emit phasesPlanned(job::singleJobPlan());
    m_run->btnStartClick();
    if (ended())
        return;
    // Neither ended nor busy means the run turned the job down, and the messages it showed are the
    // only account of why.
    if (!m_run->busy()) {
        const QString said = m_messages.join(QStringLiteral("; "));
        fail(said.isEmpty() ? QStringLiteral("the slideshow could not start") : said, true);
        return;
    }
    report(job::Phase::Probe, 1);
}

// Turns log lines into progress: with 40 pictures, a line telling of frame 10 reports 10 / 40 =
// 0.25. start() refuses an empty picture list, so the division is never by zero.
void SlideshowOperation::addLog(const QString &line)
{
    // Lines can still come in while a canceled run winds down; they must not move the bar or name
    // an output.
    if (ended() || m_cancelRequested)
        return;
    // The run has no output name at first, so each line looks for it until it is there. m_named
    // makes the announcement happen once.
    if (!m_named && !m_run->outputFile().isEmpty()) {
        m_named = true;
        setUnfinished({m_run->outputFile()});
        emit outputNamed(m_run->outputFile());
    }
    // The video holds one frame per picture.
    if (const std::optional<QString> frames = slideshow::framesOfLine(line))
        report(job::Phase::Encode, frames->toDouble() / double(m_in.pictures.size()));
}

void SlideshowOperation::runFinished(bool ok, const QString &line)
{
    // A canceled run is sorted out first, so its broken-off encode is not told as a failure.
    if (m_cancelRequested) {
        endCanceled();
        return;
    }
    // A failed run drops what it claimed itself.
    setUnfinished({});
    if (!ok) {
        const QString said = m_messages.join(QStringLiteral("; "));
        const QString why = m_run->lastFailure().simplified();
        // The most exact reason wins: the run's last failure, then its closing line, then the
        // messages gathered on the way.
        fail(why.isEmpty() ? (line.simplified().isEmpty() ? said : line.simplified()) : why);
        return;
    }
    // After a success the same messages go along as notes to the result.
    verifyAndEnd({m_run->outputFile()}, m_messages);
}

void SlideshowOperation::cancelNow()
{
    if (m_run && m_run->busy()) {
        m_run->btnCancelClick();
        return;
    }
    end({}, true);
}

} // namespace qm
