#pragma once
// The command-line front end: one command over the run classes of the converter and the
// slideshow, file after file, with the same command builders, naming, checks and result probe as
// the windows. It needs a QCoreApplication and no display; it takes no single-instance lock, so it
// may run beside the desktop program, and its intermediate files go to a work folder of its own.
//
//   QCoreApplication app(argc, argv);
//   qm::cli::Frontend cli(parsed.request);
//   qm::onTerminationSignals([&cli] { cli.cancel(); });
//   return cli.run();
//
// Main thread only, every member.

#include "cli/cliargs.h"
#include "cli/clifacts.h"
#include "core/renderhosts.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace qm
{
class ConversionRun;
class ConverterCancel;
class JobTable;
class JoinRun;
class Monitors;
class ProbeHelper;
class ImageVideoRun;
} // namespace qm

namespace qm::cli
{

class ConverterHost;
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
    int convert();
    int cut();
    int split();
    int join();
    int audio();
    int mp3Join();
    int slideshow();
    // hosts --check / --trust HOST (frontend_hosts.cpp)
    int hostKeys();
    int checkHostKeys(const QList<hosts::RenderHost> &list, const QString &identityFile);
    int trustHostKey(const QString &hostText);

    // The converter's parts, made on first use.
    void makeConverter();
    // The report of the clip-information probe of path (empty when the tool could not run).
    QStringList probeReport(const QString &path);
    // The facts of an input, or nothing after its failed event (missing, a folder, unreadable, not
    // media).
    std::optional<FileFacts> inputFacts(const QString &path);
    // Why a path is no readable file, or empty.
    static QString inputProblem(const QString &path);
    // The save folder (ending with '/'), or empty after the message when it cannot take files.
    QString saveFolder();
    bool writableFolder(const QString &folder, const QString &what);
    // Why outputs cannot go into folder ("the save folder does not exist: ..."), or empty.
    static QString folderProblem(const QString &folder, const QString &what);
    // A usage error found once the command runs: said on standard error (with the pointer to
    // --help) and, with JSON events, as a failed event of job 0. Returns kUsageError.
    int usageError(const QString &line);
    // The cores this process may use: the start-up state's count, less when it is pinned to fewer.
    static int usableCoreCount();
    // Starts the run through Start as the window does and waits for its end; false when Start
    // refused (with reason).
    bool startAndWait(const std::function<void()> &start, const int &finishedCount, QString *reason);
    // Keeps the event loop turning until done() (or a cancel that nothing answers any more).
    void waitUntil(const std::function<bool()> &done);
    // The output of a join: moved from the name the join gave it to --out (numbered when taken).
    QString moveToOut(const QString &made, const QString &out);
    void baseInputs(const QString &path, const FileFacts &facts, const QString &save);
    // --start and --end as the window's time marks ("Partial"); the seconds the run covers.
    qint64 applyRange(const QString &path, const FileFacts &facts);
    // Starts the conversion (or audio run) the inputs describe as Start does, waits for it and
    // reports its row. refusedKey: the job key of a refused start (empty: the run's, as a convert
    // numbers its jobs; a key also means the row names its own output).
    bool runConversion(const QString &path, qint64 seconds, const QString &refusedKey = {});

    // The messages the run showed meanwhile, on standard error.
    void sayMessages(const QString &input);
    void failJob(int job, const QString &input, const QString &output, const QString &reason);
    void error(const QString &line);
    int exitStatus() const;

    Request m_req;
    std::unique_ptr<ProgressPrinter> m_printer;
    std::unique_ptr<QTemporaryDir> m_work; // segment files and the slideshow's copies, deleted at the end
    QString m_workFolder;
    // --hosts: the render hosts the window keeps, and their ssh identity file.
    QList<hosts::RenderHost> m_renderHosts;
    QString m_renderHostsKey;

    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<Monitors> m_monitors;
    std::unique_ptr<ConverterHost> m_host;
    std::unique_ptr<ConversionRun> m_run;
    std::unique_ptr<ConverterCancel> m_cancel;
    JoinRun *m_join = nullptr;
    ImageVideoRun *m_slideshow = nullptr;
    QProcess *m_probe = nullptr;
    ProbeHelper *m_probeHelper = nullptr; // the probe command's, while it runs

    int m_runsFinished = 0;
    int m_failed = 0;
    bool m_canceled = false;
};

} // namespace qm::cli
