#pragma once
// What a command-line run shows of its jobs. On a terminal: one line per job, redrawn in place
// (percent, speed, the wall-clock time left), and a last line that stays ("Done" with the file, or
// "Failed!" with the reason). Otherwise, or with --json: one JSON object per event, one a line:
//   {"event":"progress","job":1,"output":"/v/a-Convert.mp4","percent":42,"remaining":"00:00:12","speed":2.5,"eta_s":5}
// "remaining" is the clip time still to encode; "eta_s" the seconds the job will still take on the
// wall clock, measured from the speed its percent moves at (absent until enough was measured).
//   {"event":"done","job":1,"output":"/v/a-Convert.mp4","percent":100}
//   {"event":"done","job":1,"output":"/v/b-Convert.mp4","notes":["the clip ends at 4.0 s of 10.0"],"percent":100}
//   {"event":"failed","job":1,"output":"/v/a-Convert.mp4","reason":"..."}
//   {"event":"host","job":1,"host":"me@desk:22","problem":"unreachable","segments_redone_here":2,
//    "message":"render host me@desk:22 could not be reached (...): 2 segments were encoded here"}
// Events of a job run through the queue also say where it stands and what it does, in the words of
// the job model ("state": pending, running, done, done_with_notes, failed, canceled; "phase":
// waiting, probe, encode, segment, join, copy, verify), and the last one of every job is its result:
//   {"event":"progress","job":1,"output":"","percent":0,"phase":"waiting","state":"pending"}
//   {"event":"progress","job":1,"output":"/v/a-Convert.mp4","percent":91,"phase":"join","state":"running"}
//   {"event":"done","job":1,"output":"/v/a-Convert.mp4","outputs":[{"frame_size":"640x360","path":"/v/a-Convert.mp4",
//    "pictures":250,"seconds":10.0}],"percent":100,"phase":"verify","state":"done"}
// A command that cannot run at all (a usage error) says so as job 0:
//   {"event":"failed","job":0,"output":"","reason":"--cores 8: this machine gives at most 2"}
// Jobs are numbered from 1 in the order they first show up.
//
// Main thread only.

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/timeleft.h"

#include <functional>
#include <optional>

namespace qm::cli
{

class ProgressPrinter
{
public:
    enum class Mode { Terminal, Json };
    // write receives whole lines (JSON) or redraws (terminal), as bytes for standard output.
    ProgressPrinter(Mode mode, std::function<void(const QByteArray &)> write);

    Mode mode() const { return m_mode; }
    // The job of a key (the caller's row ID or its own), numbered on first use. input: what the job
    // works on, shown in the terminal line until the output is known.
    int job(const QString &key, const QString &input = {});
    // A job's progress: percent 0 to 100, speed as media seconds per second (0: unknown), the
    // remaining clip time text. Terminal redraws are held to a few a second; JSON events go out when
    // the percent changes.
    void progress(int job, const QString &output, int percent, double speed, const QString &remaining);
    // Where a job stands and what it does, carried by its events from now on ("state", "phase"); a
    // change is an event of its own even when the percent stays.
    void setStage(int job, const QString &state, const QString &phase);
    // notes: what the output could not keep ("subtitles not kept: ...") and what its check says of
    // it ("the clip ends at 4.0 s of 10.0"), carried by the done event as "notes": [...] and shown
    // after the file on a terminal.
    // outputs: what the job wrote, as its check measured it ("outputs": [{"path":..., "pictures":...,
    // "seconds":..., "frame_size":...}]), when the front end has it.
    void done(int job, const QString &output, const QStringList &notes = {}, const QJsonArray &outputs = {});
    // outputs: what a failed job made and kept all the same (the parts of a split that were made).
    void failed(int job, const QString &output, const QString &reason, const QJsonArray &outputs = {});
    bool finished(int job) const;
    // A render host that did not take (all) its segments: a JSON event (on a terminal the front end
    // says it on standard error).
    void hostEvent(int job, const QString &host, const QString &problem, int segmentsRedoneHere,
                   const QString &message);
    // Before a line goes to standard error on the same terminal: the lines drawn so far stay where
    // they are, and the next redraw starts below that line.
    void detach() { m_drawn = 0; }

    // The failed event of a command that could not run at all (a usage error): job 0, no output.
    static QByteArray usageFailureLine(const QString &reason);

    // The JSON line of an event (tests read it back).
    static QByteArray eventLine(int job, const QString &event, const QString &output, int percent,
                                double speed, const QString &remaining, const QString &reason,
                                std::optional<qint64> etaSeconds = std::nullopt,
                                const QStringList &notes = {}, const QString &state = {},
                                const QString &phase = {});
    // The clock the time left is measured on, in milliseconds (steady by default; tests set one).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    struct Job {
        QString key, input, output, state;
        QString stage, phase; // the job model's state and phase names, once set
        bool stageChanged = false;
        int percent = -1;
        bool finished = false;
        TimeLeft left;
    };
    QString lineOf(int index) const;
    void redraw(bool force);

    Mode m_mode;
    std::function<void(const QByteArray &)> m_write;
    QList<Job> m_jobs;
    int m_frozen = 0; // terminal lines above this index are final and never redrawn
    int m_drawn = 0;  // lines drawn below the frozen ones
    qint64 m_lastDrawMs = -1; // on m_clock
    QElapsedTimer m_steady;
    std::function<qint64()> m_clock;
};

} // namespace qm::cli
