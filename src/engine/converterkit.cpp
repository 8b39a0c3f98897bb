/*
 * Builds one operation's run classes and ties them together through the host. Row updates go from
 * the job table to host.updateRow(), and the host's run counter reads and raises the conversion
 * run's. Cancelling and the running check pass straight on to the cancel object and the table.
 */
#include "engine/converterkit.h"

#include "operations/addsoundrun.h"
#include "operations/conversionrun.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QDir>

namespace qm
{

ConverterKit::ConverterKit(const EngineSetup &setup)
    : m_work(setup.workFolder + QStringLiteral("run-XXXXXX")), m_jobs(std::make_unique<JobTable>()),
      m_monitors(std::make_unique<Monitors>())
{
    // Without a temporary folder the runs write straight into the setup's work folder.
    m_workFolder =
        m_work.isValid() ? QDir(m_work.path()).absolutePath() + QLatin1Char('/') : setup.workFolder;
    m_jobs->setMonitors(m_monitors.get());
    m_jobs->setTestMode(setup.testMode);
    JobSinks sinks;
    sinks.updateRow = [this](const RowUpdate &u) { host.updateRow(u); };
    m_jobs->setSinks(sinks);
    // The fallback is the work folder's parent: "/a/work/" becomes "/a/work/..", is cleaned to
    // "/a" and gets its closing '/' back.
    const QString dataFolder =
        setup.dataFolder.isEmpty()
            ? QDir::cleanPath(setup.workFolder + QStringLiteral("..")) + QLatin1Char('/')
            : setup.dataFolder;
    m_run = std::make_unique<ConversionRun>(host, *m_jobs, *m_monitors,
                                            conv::RunFolders{setup.toolFolder, m_workFolder, dataFolder});
    // Set only now because both lambdas go through m_run.
    host.runCounter = [this] { return m_run->runId(); };
    host.raiseRunCounter = [this] { m_run->raiseRunId(); };
    m_addSound = std::make_unique<AddSoundRun>(host, *m_run, *m_jobs, *m_monitors, setup.toolFolder);
    m_addSound->install();
    m_cancel = std::make_unique<ConverterCancel>(*m_jobs, *m_monitors);
    m_cancel->setHooks(m_run->cancelHooks());
    m_cancel->setCleanupDelayMs(0);
}

ConverterKit::~ConverterKit()
{
    // The runs go before the table and the monitors they use; the table ends what still runs.
    m_cancel.reset();
    // Built on *m_run, so it goes first.
    m_addSound.reset();
    m_run.reset();
}

void ConverterKit::cancel()
{
    m_cancel->btnCancelClick();
}

bool ConverterKit::jobsRunning() const
{
    return m_jobs->anyRunning();
}

} // namespace qm
