#pragma once
// The command-line front end: the command's requests go to one job queue over the engine's
// operations, file after file, and the queue's events become progress lines or JSON events. It needs
// a QCoreApplication and no display; it takes no single-instance lock, so it may run beside the
// desktop program, and its intermediate files go to a work folder of its own.
//
//   QCoreApplication app(argc, argv);
//   qm::cli::Frontend cli(parsed.request);
//   qm::onTerminationSignals([&cli] { cli.cancel(); });
//   return cli.run();
//
// Files: frontend.cpp (set-up, probe, Cancel), frontend_jobs.cpp (the commands that run jobs),
// frontend_hosts.cpp (hosts --check / --trust). Main thread only, every member.

#include "cli/cliargs.h"
#include "cli/clifacts.h"
#include "core/renderhosts.h"
#include "core/requests.h"
#include "engine/engineoperations.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace qm
{
class ProbeHelper;
} // namespace qm

namespace qm::cli
{

class JobPresenter;
class ProgressPrinter;

// The render hosts as the converter window keeps them ("RenderHosts", one host a line, and the ssh
// identity file "RenderHostsKey"); read only, never written.
struct StoredHosts {
    hosts::HostList list;
    QString identityFile;
};
StoredHosts storedRenderHosts();

class Frontend : public QObject
{
    Q_OBJECT
public:
    explicit Frontend(Request request, QObject *parent = nullptr);
    ~Frontend() override;

    // Runs the command; returns the exit status (kAllDone, kSomeFailed, kUsageError, kCanceled).
    int run();
    // SIGINT / SIGTERM: stops the work as Cancel does; run() then returns kCanceled.
    void cancel();

private:
    int probe();
    // Every command that runs jobs (frontend_jobs.cpp).
    int runJobs();
    // The queue over the engine's operations, with the presenter watching it.
    void makeQueue();
    // hosts --check / --trust HOST (frontend_hosts.cpp)
    int hostKeys();
    int checkHostKeys(const QList<hosts::RenderHost> &list, const QString &identityFile);
    int trustHostKey(const QString &hostText);

    // The facts of each file, read side by side by the probe helper (nothing when canceled).
    QHash<QString, FileFacts> probeFiles(const QStringList &paths);
    // Why a path is no readable file, or empty.
    static QString inputProblem(const QString &path);
    // Why a request may not start, said in the command line's words where it knows more than the
    // request's check (a clip the tools cannot read, a start past its end).
    std::optional<QString> refusal(const req::Request &request) const;
    // What the file system and the machine tell the requests' checks.
    req::RequestContext requestContext() const;
    // Lines said once a job ended well (the sound tracks an extraction could not keep).
    void sayAfterJob(const req::Request &request);
    // A usage error found once the command runs: said on standard error (with the pointer to
    // --help) and, with JSON events, as a failed event of job 0. Returns kUsageError.
    int usageError(const QString &line);
    // The cores this process may use: the start-up state's count, less when it is pinned to fewer.
    static int usableCoreCount();
    // Keeps the event loop turning until done() (or a cancel that nothing answers any more).
    void waitUntil(const std::function<bool()> &done);

    void error(const QString &line);
    int exitStatus() const;

    Request m_req;
    std::unique_ptr<ProgressPrinter> m_printer;
    std::unique_ptr<QTemporaryDir> m_work; // segment files and the slideshow's copies, deleted at the end
    QString m_workFolder;
    // --hosts: the render hosts the window keeps, and their ssh identity file.
    QList<hosts::RenderHost> m_renderHosts;
    QString m_renderHostsKey;

    // What the engine's operations are given, and the facts of the inputs that were probed, by path.
    EngineSetup m_engine;
    QHash<QString, FileFacts> m_facts;
    std::unique_ptr<JobPresenter> m_presenter;
    std::unique_ptr<JobQueue> m_queue;
    ProbeHelper *m_probeHelper = nullptr; // while a probe runs

    int m_failed = 0; // failures outside the queue's jobs (the probe command's files)
    bool m_canceled = false;
};

} // namespace qm::cli
