// The segments of a multi-core run that go to render hosts: they run beside the local segment jobs
// as one more unit of work, and their end counts as one more ended segment job.
#include "operations/conversionrun.h"

#include "operations/conversionhost.h"
#include "operations/remotesegments.h"
#include "runner/jobtable.h"

#include <QDir>

namespace qm
{

using namespace conv;

namespace
{
const QString kRenderHostsJob = QStringLiteral("RenderHosts");
}

// Segment numbers start at 1 with the local ones: with localSegments 4, segment 4 reads its own
// job's line and segment 5 asks m_remote. When localSegments is 0, each number goes to the job
// table.
QString ConversionRun::segmentProgressLine(int k) const
{
    if (m_plan.localSegments > 0 && k > m_plan.localSegments)
        return m_remote ? m_remote->progressLine(k) : QString();
    return m_jobs.lastProgressLine(jobname::coreCmd(k));
}

void ConversionRun::startRemoteSegments()
{
    // Made once and kept for later runs, so the signals are connected a single time; connecting
    // again per run would call remoteSegmentsDone twice for one end.
    if (!m_remote) {
        m_remote = new RemoteSegments(this);
        connect(m_remote, &RemoteSegments::logLine, this,
                [this](const QString &line) { m_window.logInfo(line); });
        connect(m_remote, &RemoteSegments::hostEvent, this,
                [this](const hosts::HostEvent &e) { m_window.renderHostEvent(e); });
        connect(m_remote, &RemoteSegments::finished, this,
                [this](bool ok, const QString &message) { remoteSegmentsDone(ok, message); });
    }
    RemoteSegmentsInput in;
    in.numbers = m_plan.remoteSegments;
    in.segments = m_plan.segments;
    in.localCommands = m_plan.segmentCommands;
    in.segmentPaths = m_plan.segmentPaths;
    in.clipPath = m_in.clipPath;
    in.outputExtension = m_plan.segmentExtension;
    in.hosts = m_in.renderHosts;
    in.identityFile = m_in.renderHostsKey;
    // The data folder holds pxtemp/ and the program's own known-hosts file.
    const QString dataFolder =
        !m_folders.dataFolder.isEmpty()
            ? m_folders.dataFolder
            : QDir::cleanPath(m_folders.extraToolFolder + QStringLiteral("..")) + QLatin1Char('/');
    // Without a data folder, an extraToolFolder of "/d/pxtemp/" gives "/d/known_hosts": cleanPath
    // drops the trailing slash, so it is added back.
    in.knownHostsFile = dataFolder + QStringLiteral("known_hosts");
    in.workFolder = m_folders.extraToolFolder + QStringLiteral("renderhosts/");
    in.localSlots = std::max(1, m_in.coreCount);
    in.answerMs = m_in.renderHostsAnswerMs;
    // Raised before start(), so the count already includes this unit whenever its end reaches
    // segmentDone.
    ++m_segmentsStarted;
    const QString split = m_plan.coreUseMessage;
    m_window.setConvertString(split);
    m_window.setRowInfo(kMessageRowId, split);
    m_window.logInfo(split);
    m_remote->start(in);
}

void ConversionRun::remoteSegmentsDone(bool ok, const QString &message)
{
    if (!message.isEmpty()) {
        m_window.logInfo(message);
        if (ok)
            m_window.setConvertString(message);
    }
    JobEnd end;
    end.name = kRenderHostsJob;
    end.text = QStringList{message};
    end.canceled = m_jobs.cancelFlag();
    // The first reason recorded stays, and a canceled run gets none. It must be set before
    // segmentDone takes over.
    if (!ok && !end.canceled && m_abortReason.isEmpty())
        m_abortReason = QStringLiteral("The render host segments could not be encoded: ") + message;
    segmentDone(end);
}

QString ConversionRun::renderHostsNote() const
{
    // m_remote outlives a run, so the plan is checked too: a run with local segments only must not
    // show an earlier run's note.
    return m_remote && !m_plan.remoteSegments.isEmpty() ? m_remote->resultNote() : QString();
}

// Reached through the stopOtherWork cancel hook, also for runs that never used a render host; then
// it does nothing.
void ConversionRun::stopRemoteSegments()
{
    if (m_remote && m_remote->running())
        m_remote->cancel();
}

} // namespace qm
