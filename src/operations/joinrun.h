#pragma once
// The JOIN operation: the pending rows of the ticked clips of the join list (with a check that
// their streams agree), Start with its checks, the join job "JoinFormList" and its monitor
// ThreadJoinListFileMon, and for the MEncoder families the re-mux "MakeSeekable" whose copy takes
// the joined file's place. The run row ends "100%" with the joined file or "Failed!" with the
// reason; a failed or canceled join leaves no unfinished file behind, and the busy flag is lowered
// when the join (and its re-mux) has ended.
//
//   qm::JoinRun join(window, joinWindow, jobs, monitors, qm::ToolPaths{systemFolder});
//   conversionRun.startJoin = [&] { return join.btnStartClick(); };
//
// Main thread only, every member.

#include "core/joinplan.h"

#include "platform/files.h"

#include <QDateTime>
#include <QObject>

namespace qm
{

class ConversionWindow;
class JoinClipCheck;
class OutputCheckReader;
class JoinWindow;
class JobTable;
class Monitors;
struct JobEnd;

class JoinRun : public QObject
{
    Q_OBJECT
public:
    JoinRun(ConversionWindow &window, JoinWindow &joinWindow, JobTable &jobs, Monitors &monitors,
            ToolPaths tools, QObject *parent = nullptr);
    ~JoinRun() override;

    // Start while the Join tab shows or the operation is JOIN. False when it refused or could not
    // start (the busy flag is down then).
    bool btnStartClick();
    // Composes the command and writes the message row and the pending row (Check ALL, the clip
    // probe of the Join tab); then checks that the ticked clips agree.
    void pendingRows();
    // Cancel: ends the join tools that the converter's Cancel leaves alone (flvbind).
    void cancelOwnJobs();

    bool running() const { return m_active; }
    // The user asked for clips that differ to be joined all the same: the joined file's decode errors
    // (where its frame size or codecs change) are then what was asked for, not a failure.
    void setDifferencesAccepted(bool accepted) { m_differencesAccepted = accepted; }
    const join::JoinPlan &plan() const { return m_plan; }
    // What the last join's result row says beside Done ("subtitles not kept: ...").
    const QStringList &notes() const { return m_notes; }
    JoinClipCheck &clipCheck() { return *m_check; }

signals:
    // The join ended: "Done" or "Failed!", and the joined file's name.
    void joinFinished(const QString &result, const QString &outputName);
    // The same end: whether the joined file was made, and why not.
    void joinEnded(bool done, const QString &failure);

private:
    join::JoinPlan compose();
    void monitorStep();
    // The rest of a join whose file held what it should.
    void joinChecked(qint64 size);
    void joinDone(const JobEnd &end);
    void makeSeekable();
    void seekableDone(const JobEnd &end);
    // The run row says why; deleteOutput: the join job ran, so what is at the joined file's name
    // (free when the join started) is its unfinished work.
    void fail(const QString &reason, bool deleteOutput = false);
    void finish(const QString &result);
    QString elapsedNow() const;

    ConversionWindow &m_window;
    JoinWindow &m_join;
    JobTable &m_jobs;
    Monitors &m_monitors;
    ToolPaths m_tools;
    ClaimedFile m_claim; // the joined file's name, taken when the join starts
    JoinClipCheck *m_check;
    OutputCheckReader *m_outputCheck; // the joined file's check, on m_check's probe helper
    join::JoinPlan m_plan;    // the last composed plan
    join::JoinPlan m_running; // the plan of the join under way
    int m_family = -1;
    int m_runId = 0;
    QDateTime m_started;
    bool m_active = false;
    bool m_differencesAccepted = false;
    QStringList m_notes;
    QString m_failure; // why the join under way failed
};

} // namespace qm
