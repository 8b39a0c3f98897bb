#pragma once
// The segments of a multi-core run that go to render hosts. In order:
//  1. each host is asked first (ssh, a time limit per host): this program's leftovers there older
//     than a day (or named by a killed session's journal) go, and it says whether ffmpeg, rsync,
//     the output's encoders and the room for the pieces are there. A host that cannot take its
//     share (unreachable, refused, an unknown or changed host key, no ffmpeg, a full disk, no
//     answer) is left out, said in a host event, and its share is encoded here at once;
//  2. on a thread of its own: the clip's own start time, then each host segment's piece cut out of
//     the clip by stream copy (from the key frame before the segment's start to a little past its
//     end, keeping the clip's time stamps);
//  3. one GNU parallel process spreads the pieces over the hosts' slots: each piece is sent, ffmpeg
//     encodes the segment out of it there, the result comes back and both are removed from the host;
//     a failed segment is tried twice more (on another host where there is one);
//  4. every segment that did not come back whole is encoded here from the clip, as a local segment
//     would be, and the host that failed it is named in a host event;
//  5. the run's work folder is removed on every host that took part, and finished() reports.
// Cancel ends parallel with everything it started here, ends the local encodes, and has every
// host end what works in the run's folder and remove it, within 5 s; what a host did not confirm
// stays in the journal of unfinished work (HostLeftovers) for a later run or start to remove. The
// run's folders are in the journal from the start, so a killed program leaves them named there.
//
// Files: remotesegments.cpp (the asking, the pieces, parallel, the local encodes),
// remotesegments_end.cpp (cancel, the clean-up on the hosts, the shared connections, the finish).
// Main thread only, except where a function says otherwise.

#include "core/command.h"
#include "core/knownhosts.h"
#include "core/renderhosts.h"
#include "core/segmentplan.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace qm
{

class HostCall;
struct HostCallEnd;
class TDosCmdProcess;

struct RemoteSegmentsInput {
    QList<int> numbers;           // the segments for the hosts (1-based, ascending)
    QList<Segment> segments;      // every segment of the run, segment 1 first
    QList<Command> localCommands; // every segment's local command (the fall-back)
    QStringList segmentPaths;     // every segment's output path
    QString clipPath;
    QString outputExtension;
    QList<hosts::RenderHost> hosts;
    QString identityFile;   // empty: the user's agent and default keys
    QString knownHostsFile; // the program's own
    QString workFolder;     // a folder of this run's own (pieces, returned outputs, job log, ssh settings)
    int localSlots = 1;     // fall-back encodes that run here at once
    int answerMs = 30000;   // how long a host may take to answer the first call (connecting included)
    QString parallelProgram = QStringLiteral("parallel");
    QString sshProgram = QStringLiteral("ssh");
};

class RemoteSegments : public QObject
{
    Q_OBJECT
public:
    explicit RemoteSegments(QObject *parent = nullptr);
    ~RemoteSegments() override;

    // Starts the work; finished() follows in every case (also when it cannot start).
    void start(const RemoteSegmentsInput &input);
    // Stops everything; finished(false, ...) follows once every process has ended and the hosts
    // were cleaned (5 s at most).
    void cancel();
    bool running() const { return m_running; }

    // The last progress of segment k as a progress line ("<size> time=<seconds>"), empty before
    // its first. Thread-safe.
    QString progressLine(int k) const;
    // The segments that were encoded here after their hosts failed them.
    QList<int> fellBack() const { return m_fallback; }
    // The hosts that did not take (all) their segments in the last run.
    QList<hosts::HostEvent> events() const { return m_events; }
    // The result row's note of the last run ("2 of 4 render host segments were encoded here: ..."),
    // empty when every host did its share.
    QString resultNote() const;

signals:
    void logLine(const QString &line);
    // A host that did not take (all) its segments, said once per host and run.
    void hostEvent(const qm::hosts::HostEvent &event);
    // ok: every host segment's output is in its segment path.
    void finished(bool ok, const QString &message);

private:
    // A cancel gives the hosts this long to end their encodes and remove the run's folder.
    static constexpr int kCancelCleanupMs = 5000;

    struct Prepared;
    struct HostState {
        hosts::HostProblem problem = hosts::HostProblem::None;
        QString detail;
        bool used = false; // took part in the parallel run
        QList<int> share;  // its segments by slot
        int redone = 0;    // its segments encoded here
        bool said = false; // its event went out
    };
    // 1. the hosts asked first
    void startPreflight();
    void preflightEnded(int i, const HostCallEnd &e);
    void keyProblem(int i, hosts::HostProblem sshSaid);
    void hostAnswered(int i);
    void preflightDone();
    // 2., 3. the pieces and parallel
    void prepared(const Prepared &p);
    void startParallel();
    void parallelEnded();
    // 4. here
    void startNextLocal();
    void localEnded(int k);
    // 5. the hosts' folders
    void startCleanup();
    void closeSharedConnections();
    void maybeFinish();
    void emitFinished();

    QStringList remoteArgs() const;
    qint64 bytesNeeded(int slotCount) const;
    void fallBack(int k);
    void sayEvent(int i);
    HostCall *call(int i);
    static QString sharedConnectionFolder();
    void setProgress(int k, qint64 seconds, qint64 size);
    // Called on a runner's reader thread.
    void parallelText(const QByteArray &chunk);

    RemoteSegmentsInput m_in;
    bool m_running = false;
    bool m_canceled = false;
    bool m_ok = true;
    QString m_message;
    QString m_remoteWorkDir;
    QString m_sshConfig;
    QString m_controlFolder; // the shared ssh connections' sockets; empty when not shared
    qint64 m_clipStartMs = 0;
    QHash<int, QString> m_pieces;
    QList<int> m_remote; // the segments sent to parallel, in its sequence order
    QList<HostState> m_hosts;
    QList<HostCall *> m_calls; // one a host (asked first, then the clean-up)
    QList<HostCall *> m_closing;
    int m_pendingCalls = 0;
    bool m_asking = false;    // the hosts are being asked
    bool m_preparing = false; // pieces are being cut
    bool m_parallelStarted = false;
    bool m_cleaning = false;
    bool m_cleaned = false;
    bool m_finishing = false;
    std::unique_ptr<TDosCmdProcess> m_parallel;
    QHash<int, std::shared_ptr<TDosCmdProcess>> m_local; // fall-back encodes by segment
    QList<int> m_fallback;
    QList<int> m_waiting; // fall-back segments not started yet
    QList<hosts::HostEvent> m_events;
    QTimer m_killTimer;
    QTimer m_cancelLimit;

    mutable QMutex m_mutex; // guards the members below (reader threads write them)
    QHash<int, QString> m_progress;
    QHash<int, QStringList> m_lastLines; // the last lines each segment printed (errors)
    QStringList m_untagged;              // parallel's own last lines
    QByteArray m_tail;
};

} // namespace qm
