#pragma once
// The slideshow run: Start with its checks, the renumbering of the ffmpeg engine, the one-line
// script that win-bash runs, the MEncoder engine over its picture list, the job "DosImageVideo"
// with its progress line and its result, Cancel, and the clean-up of the numbered copies 4 s later.
// It talks to the window through ImageVideoWindow, so tests drive it without widgets.
//
//   qm::ImageVideoRun run(window, jobs, qm::ImageVideoFolders::fromStartup());
//   connect(btnStart, &QPushButton::clicked, &run, &qm::ImageVideoRun::btnStartClick);
//
// Main thread only, every member: the job table hands text and completion to the main thread, the
// renumber step is a main-thread timer and the pictures are converted on the renumberer's worker.

#include "core/slideshowrules.h"
#include "core/timeleft.h"
#include "core/workjournal.h"
#include "platform/files.h"
#include "operations/picturerenumber.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/types.h>

#include <functional>

namespace qm
{

class JobTable;
struct JobEnd;
struct JobText;

// The window's state as a run reads it when Start is pressed.
struct ImageVideoInputs {
    QString imageFolder;  // ends with '/'
    QString saveFolder;   // ends with '/'
    QStringList pictures; // the rows of the picture list, in order
    QString extension;    // ".avi", ...
    bool mencoderEngine = false;
    slideshow::SlideshowOptions options;
};

// Where the run finds its tools and writes its files.
struct ImageVideoFolders {
    QString systemFolder;    // the tools
    QString tempFolder;      // the script file
    QString extraToolFolder; // the picture list file
    QString imageWorkFolder; // the numbered copies
    bool testMode = false;
    static ImageVideoFolders fromStartup();
};

class ImageVideoWindow
{
public:
    virtual ~ImageVideoWindow() = default;
    virtual ImageVideoInputs inputs() const = 0;
    // lblOutputImageClip.
    virtual void setOutputLine(const QString &text) = 0;
    virtual void setStartEnabled(bool on) = 0;
    // A message box (tests collect them).
    virtual void showMessage(const QString &text) = 0;
    // The output log: every line of the job, and the pictures that were skipped.
    virtual void addLog(const QString &line) = 0;
    // The wall-clock time left of the job ("about 0:28 left"); empty when not known or not running.
    virtual void setTimeLeft(const QString &) {}
};

class ImageVideoRun : public QObject
{
    Q_OBJECT
public:
    ImageVideoRun(ImageVideoWindow &window, JobTable &jobs, ImageVideoFolders folders,
                  QObject *parent = nullptr);
    ~ImageVideoRun() override;

    void btnStartClick();
    void btnCancelClick();
    // StartRenumbering without Start's checks (the test-mode "Test" button).
    void startRenumbering();

    // True from Start until the result line (or Cancel).
    bool busy() const { return m_phase != Phase::Idle; }
    bool renumbering() const { return m_phase == Phase::Renumbering; }
    const QString &outputFile() const { return m_outputFile; }
    QString scriptFile() const { return m_folders.tempFolder + QStringLiteral("ffmpegrun.txt"); }
    QString listFile() const { return m_folders.extraToolFolder + QStringLiteral("img.txt"); }
    const ImageVideoFolders &folders() const { return m_folders; }

    // Free bytes on the save folder's drive (tests stand in a small drive).
    std::function<qint64(const QString &folder)> freeSpace;
    // The delay before the numbered copies are deleted, and the grace before Cancel's SIGKILL.
    void setDeleteDelayMs(int ms) { m_deleteFolderTimer.setInterval(ms); }
    void setKillGraceMs(int ms) { m_killGraceMs = ms; }
    bool cleanupPending() const { return m_deleteFolderTimer.isActive(); }

    // Why the last run failed, without the result line's "Failed! ", its file and its time.
    QString lastFailure() const { return m_lastFailure; }

signals:
    // The run ended: its result line and whether it made a video.
    void runFinished(bool ok, const QString &resultLine);
    // The renumbered copies were deleted (the 4 s clean-up).
    void workFolderCleaned();

private:
    enum class Phase { Idle, Renumbering, Job };

    void renumberStep();
    void renumberDone();
    void runFfmpegSlideshow();
    void runMencoderSlideshow();
    bool startImageJob(const Command &command);
    void jobText(const QStringList &lines);
    void jobComplete(const JobEnd &end);
    // reason: why a failed run failed, in plain words; empty: the line after its "Failed! ".
    void endRun(bool ok, const QString &line, const QString &reason = {});
    void deleteFolderTimerTimer();
    QString elapsed() const;
    // What the run writes, for the journal of unfinished work.
    journal::Entry unfinishedWork() const;
    // The refusal of a start whose video cannot fit in freeBytes (empty when it fits or is not known).
    QString roomRefusal(qint64 freeBytes) const;
    // Names the output with `next free name` and claims it (created empty, so no other run is given
    // it); false (after a result line) when the save folder or the output cannot be made.
    bool nameOutput();
    // The claimed output goes when the run made nothing of it (or failed), unless something else
    // has taken its place meanwhile.
    void dropClaim(bool failed);

    ImageVideoWindow &m_window;
    JobTable &m_jobs;
    ImageVideoFolders m_folders;
    PictureRenumber m_renumber;
    QTimer m_threadProcessImage; // the 40 ms renumber step
    QTimer m_deleteFolderTimer;  // 4000 ms, once
    int m_killGraceMs = 3000;

    Phase m_phase = Phase::Idle;
    ImageVideoInputs m_inputs;
    QString m_outputFile;
    ClaimedFile m_claim;
    QDateTime m_startTime;
    int m_pictureCount = 0; // pictures the job encodes
    TimeLeft m_timeLeft;    // from the pace the job's frames come at
    QElapsedTimer m_jobClock;
    QStringList m_skipped;
    bool m_canceled = false;
    pid_t m_canceledGroup = 0;
    quint64 m_runNumber = 0; // ignores text of a job of an earlier run
    QString m_lastFailure;
};

} // namespace qm
