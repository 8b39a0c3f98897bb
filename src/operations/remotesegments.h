#pragma once
// The segments of a multi-core run that go to render hosts. In order:
//  1. on a thread of its own: the clip's own start time, then each host segment's piece cut out of
//     the clip by stream copy (from the key frame before the segment's start to a little past its
//     end, keeping the clip's time stamps), and the ssh settings file of the run;
//  2. one GNU parallel process spreads the pieces over the hosts' slots: each piece is sent, ffmpeg
//     encodes the segment out of it there, the result comes back and both are removed from the host;
//     a failed segment is tried twice more (on another host where there is one);
//  3. every segment that did not come back whole (an unreachable host, a failed encode) is encoded
//     here from the clip, as a local segment would be;
//  4. the outputs are moved to the run's segment paths and finished() reports.
// Cancel sends parallel SIGTERM twice (it then stops its remote jobs itself), ends the local
// encodes, and removes the run's work folder on every host.
//
// Main thread only, except where a function says otherwise.

#include "core/command.h"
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
    // Stops everything; finished(false, ...) follows once every process has ended.
    void cancel();
    bool running() const { return m_running; }

    // The last progress of segment k as a progress line ("<size> time=<seconds>"), empty before
    // its first. Thread-safe.
    QString progressLine(int k) const;
    // The segments that were encoded here after their hosts failed them.
    QList<int> fellBack() const { return m_fallback; }

signals:
    void logLine(const QString &line);
    // ok: every host segment's output is in its segment path.
    void finished(bool ok, const QString &message);

private:
    struct Prepared;
    void prepared(const Prepared &p);
    void startParallel();
    void parallelEnded();
    void startFallback();
    void startNextLocal();
    void localEnded(int k);
    void finish(bool ok, const QString &message);
    void cleanHosts();
    void closeSharedConnections();
    void startSsh(const QStringList &args, const std::function<void()> &ended = {});
    static QString sharedConnectionFolder();
    void setProgress(int k, qint64 seconds, qint64 size);
    // Called on a runner's reader thread.
    void parallelText(const QByteArray &chunk);

    RemoteSegmentsInput m_in;
    bool m_running = false;
    bool m_canceled = false;
    QString m_remoteWorkDir;
    QString m_sshConfig;
    QString m_controlFolder; // the shared ssh connections' sockets; empty when not shared
    qint64 m_clipStartMs = 0;
    QHash<int, QString> m_pieces;
    std::unique_ptr<TDosCmdProcess> m_parallel;
    QHash<int, std::shared_ptr<TDosCmdProcess>> m_local; // fall-back encodes by segment
    QList<int> m_fallback;
    QList<int> m_waiting; // fall-back segments not started yet
    QStringList m_failures;
    QTimer m_secondTerm;
    QTimer m_killTimer;

    mutable QMutex m_mutex; // guards the members below (reader threads write them)
    QHash<int, QString> m_progress;
    QHash<int, QStringList> m_lastLines; // the last lines each segment printed (errors)
    QByteArray m_tail;
};

} // namespace qm
