#pragma once
// The client of the probe helper (tools/probe, "qm-probe"): one long-lived process that reads many
// clips with libavformat on several threads and answers each with the report `ffmpeg -i` prints.
// One helper serves one listing or one command, so a damaged file can only take that helper down.
//
// Requests queue here and are fed to the helper as its threads free up (never more at once than
// it has threads, so each one sent is being worked on). An answer is handed to its callback as soon
// as it arrives. A file the helper has not answered within the time limit is given up as unread;
// the helper, stuck on it, is ended and another takes the rest. When the helper dies with several
// files in hand, those are tried again one at a time, so only the file that kills it is given up.
//
//   ProbeHelper helper(startupState().systemFolder + "qm-probe", 2);
//   helper.probe(path, [](const ProbeAnswer &a) { rowFrom(a.report); });
//
// Main thread only.

#include "core/probestream.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>



namespace qm
{

class ChildLauncher;

struct ProbeAnswer {
    QString path;
    QStringList report; // the report's lines; for an unread file one line saying why
    bool read = true;   // false: the helper hung on the file, died on it or could not start
};

class ProbeHelper : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const ProbeAnswer &)>;

    // program: the helper; jobs: its threads (at least 1); timeoutMs: how long one file may take.
    ProbeHelper(QString program, int jobs, int timeoutMs = 30000, QObject *parent = nullptr);
    ~ProbeHelper() override;

    // The helper beside the adapters in the system folder, empty when it is not there.
    static QString installedProgram();

    // Queues a probe; done runs later, on the main thread, once. Returns a ticket for forget().
    // kind: the report or the streams with their packets counted; timeoutMs: how long this file may
    // take (< 0: the helper's own limit; a count reads the whole file).
    quint64 probe(const QString &path, Done done, ProbeKind kind = ProbeKind::Report, int timeoutMs = -1);
    // The answer of that probe is no longer wanted: its callback will not run.
    void forget(quint64 ticket);
    // Forgets every probe and ends the helper.
    void forgetAll();

    // Probes asked for whose answer has not been handed over yet.
    int pending() const;
    int jobs() const { return m_jobs; }
    // The running helper's process id, 0 when none runs (tests end it to see the restart).
    qint64 processId() const;
    // Helpers started so far.
    int starts() const { return m_starts; }

private:
    struct Request {
        quint64 ticket = 0;
        QString path;
        Done done;
        ProbeKind kind = ProbeKind::Report;
        int timeoutMs = 30000;
        qint64 sentAtMs = -1;
        qint64 deadlineMs() const { return sentAtMs + timeoutMs; }
    };
    void pump();
    bool ensureRunning();
    void send(Request r);
    void readAnswers(const QByteArray &chunk);
    void helperEnded();
    void checkDeadlines();
    void armDeadline();
    void giveUp(Request r, const QString &why);
    void endHelper();

    QString m_program;
    int m_jobs = 1;
    int m_timeoutMs = 30000;
    ChildLauncher *m_process = nullptr;
    int m_starts = 0;
    int m_fruitlessStarts = 0; // helpers in a row that died before answering anything
    quint64 m_nextTicket = 1;
    std::deque<Request> m_queue;
    std::deque<Request> m_suspects; // in hand when a helper died: tried one at a time
    QHash<quint64, Request> m_sent; // by ticket, sent to the running helper
    ProbeAnswerReader m_reader;
    QTimer m_deadline;
    QElapsedTimer m_clock;
};

// One probe through a helper kept for the program's life (started on first use, ended with the
// application object), for the checks of finished outputs: cheaper than a probe tool run per file.
// False, and done never called, when no helper is installed. Main thread only.
bool probeWithSharedHelper(const QString &path, ProbeHelper::Done done, ProbeKind kind = ProbeKind::Report,
                           int timeoutMs = -1);
// That helper itself, nullptr when none is installed.
ProbeHelper *sharedProbeHelper();
// The helper kept for the program's life for one helper program (the installed one, or another
// tool folder's), made on first use; nullptr without an application object. Main thread only.
ProbeHelper *sharedProbeHelper(const QString &program);

} // namespace qm
