#pragma once
// The disc rip of the ripper window: Get Info and Rip with either engine, Abort, and the rip monitor.
//
// makemkv engine: Get Info runs makemkvcon's info command ("DosDVD") and lists its titles; Rip saves
// the chosen title as titleNN.mkv ("DosDVD" again, with the rip flag raised).
// mencoder engine: Get Info reads the length of title 1 from MPlayer's identify output
// ("DosDvDMPlayerInfo"); Rip encodes title 1, whole or a time window, in 1 to 6 time segments at
// once ("DosCoreDvD1" on; 1 is one plain encode straight into the output), ThreadDvDRipMon shows
// their positions, and "DosCoreJoin" joins the segments into dvdrip.avi (numbered when taken).
//
// Every rip ends with a result line: "Output: <file> [<size>]" for a real file, "Failed! <reason>"
// otherwise (nothing written, a tool's error, Abort). The segments live in a folder of their own in
// the extra tool folder and are deleted after the join, after a failed segment and after Abort; a
// failed join keeps them and says where. Abort ends only this window's own jobs.
//
//   qm::DvdRip rip(host, jobs, monitors, {state.systemFolder, state.extraToolFolder});
//   connect(btnRip, &QPushButton::clicked, &rip, &qm::DvdRip::btnRipClick);
//
// Files: dvdrip.cpp (Get Info, the makemkv engine, Abort), dvdripencode.cpp (the mencoder engine,
// its monitor and the join). Main thread only, every member.

#include "platform/files.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace qm
{

class Command;
class DvdWindow;
class JobTable;
class Monitors;
struct DvdInputs;
struct JobEnd;
struct JobHandlers;

namespace monitor
{
inline const QString ThreadDvDRipMon = QStringLiteral("ThreadDvDRipMon");
inline const QString ThreadGroupDvD = QStringLiteral("ThreadGroupDvD");
} // namespace monitor

struct DvdRipFolders {
    QString systemFolder;    // the tools
    QString extraToolFolder; // where the segment folders are made
};

class DvdRip : public QObject
{
    Q_OBJECT
public:
    DvdRip(DvdWindow &window, JobTable &jobs, Monitors &monitors, DvdRipFolders folders,
           QObject *parent = nullptr);
    ~DvdRip() override;

    // Get Info (ReadDiscInfo), Rip, Abort.
    void btnGetTitleClick();
    void btnRipClick();
    void btnCancelClick();

    // True while Get Info or a rip runs (until its result).
    bool busy() const;
    // The last rip's output (Play opens it).
    QString ripOutput() const { return m_ripOutput; }
    // Title 1's length from the last mencoder Get Info (0 until then).
    qint64 titleTotalSeconds() const { return m_titleSeconds; }
    // The folder of the running (or last) rip's segments; empty for a one-segment rip.
    QString segmentFolder() const { return m_segmentFolder; }
    QStringList segmentFiles() const { return m_segmentFiles; }

    // Free bytes for a path (tests replace it); driveFreeSpace by default.
    std::function<qint64(const QString &path)> freeSpace;
    // The grace between SIGTERM and SIGKILL of Abort.
    void setKillGraceMs(int ms) { m_killGraceMs = ms; }

signals:
    // A rip ended with its result line ("Output: ..." or "Failed! ...").
    void ripFinished(bool ok, const QString &resultLine);
    // Get Info ended (titles listed or title length read, or not).
    void infoFinished();

private:
    // dvdrip.cpp
    QString ripSource(const DvdInputs &in) const;
    // An empty text when the source can be read, else the message that says why not.
    QString sourceProblem(const DvdInputs &in, const QString &source) const;
    QString saveFolderProblem(const QString &folder, qint64 neededBytes) const;
    bool refuseWhileBusy();
    void readMakemkvInfo(const QString &source);
    void readMplayerInfo(const QString &source);
    void startInfoJob(const QString &name, const Command &command,
                      std::function<void(const QString &)> onLine, std::function<void(const JobEnd &)> onEnd);
    void infoEnded(const JobEnd &end, const QString &notFound);
    void identifyLine(const QString &line);
    void identifyDone(const JobEnd &end);
    void titleListStep(const JobEnd &end);
    void ripWithMakemkv(const DvdInputs &in);
    void makemkvRipDone(const JobEnd &end);
    // Puts a makemkv rip written apart (over a file the user agreed to replace) under its name;
    // the result line, or the failure.
    QString placeReplacingRip(QString *line);
    // Holds a rip the tool called made to the title's length (seconds, 0: not known) and its
    // pictures, then calls then with why it is no result (empty when it is one), on the main thread.
    void verifyRip(const QString &made, double seconds, std::function<void(const QString &failure)> then);
    void setBusy(bool on);
    void finishRip(bool ok, const QString &line);
    // Handlers that hand each line of the job's output to fn on the main thread.
    JobHandlers linesToMain(std::function<void(const QString &line)> fn);
    void killOwnJobs();

    // dvdripencode.cpp
    void ripWithMencoder(const DvdInputs &in);
    bool makeSegmentFolder();
    void segmentLine(int k, const QString &line, bool showCmd);
    void segmentFinished(const JobEnd &end);
    void joinSegments();
    void joinDone(const JobEnd &end);
    void ripMonitorStep();
    void endEncoding(const QString &failure);
    // The seconds a MEncoder rip must hold (0 when the title's length is not known).
    double expectedRipSeconds() const;
    void deleteSegments();

    DvdWindow &m_window;
    JobTable &m_jobs;
    Monitors &m_monitors;
    DvdRipFolders m_folders;
    int m_killGraceMs = 3000;

    bool m_infoRunning = false;
    bool m_infoAborted = false;
    QString m_infoSource;
    QString m_identifyText;
    qint64 m_titleSeconds = 0;

    // The rip in progress (or the last one).
    bool m_ripFlag = false;  // a makemkv rip runs
    bool m_encoding = false; // a mencoder rip runs (segments or join)
    bool m_aborted = false;
    QString m_ripOutput;
    ClaimedFile m_claim;                   // the rip's name, taken before the tool starts
    ClaimedFile m_replacing;               // the file the user agreed to replace (makemkv), by its identity
    QString m_ripWork;                     // where a rip that replaces a file is written first
    QString m_finalOutput;                 // the name such a rip goes to
    qint64 m_ripTitleSeconds = 0;          // the chosen title's length (0: not known)
    QHash<QString, qint64> m_titleLengths; // the titles' lengths of the last makemkv Get Info, by ID
    quint64 m_ripSerial = 0;               // ignores a check of an earlier rip
    QString m_failure;                     // why a mencoder rip cannot go on
    qint64 m_ripLength = 0;
    int m_segments = 0;
    int m_started = 0;
    int m_finished = 0;
    QDateTime m_ripStart;
    QString m_segmentFolder;
    QStringList m_segmentFiles;
    QStringList m_joinFiles; // the segments that hold pictures
    QStringList m_segmentErrors;
    QString m_joinError;
    // Written on the segment jobs' reader threads, read by the monitor.
    std::shared_ptr<std::array<std::atomic<qint64>, 6>> m_positions;
    std::shared_ptr<std::atomic<int>> m_ripInfoPosted; // segment 1's lines handed to MemoRipInfo
};

} // namespace qm
