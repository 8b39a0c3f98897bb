#pragma once
// Carries out one cut (a trim or a split part): its commands one after another under one job
// name, so Cancel and the part's monitor see it as one job; the files a step needs written before
// it, the pieces deleted afterwards. A frame-exact cut whose pieces do not join cleanly (a step
// that failed, timestamps the join had to mend, picture and sound not starting together, pictures
// missing, or across an HEVC seam pictures that do not decode in order) is replaced by the
// key-frame cut, which says where it starts. At the end the output's pictures are counted (by the
// program's probe helper where one is installed), so the caller can refuse a "Done" for a file that
// lost some.
//
//   CutRun run(jobs, toolFolder);
//   run.start(name, job, fallback, handlers, [this](const CutOutcome &o) { ... });
//
// Main thread only, every member.

#include "core/carryrules.h"
#include "core/keyframecut.h"
#include "runner/jobtable.h"

#include <QObject>

#include <functional>
#include <optional>

namespace qm
{

struct CutOutcome {
    bool canceled = false;
    QString stepFailure; // a step before the last failed: why (the cut was given up)
    JobEnd end;          // the end of the last job that ran
    cut::CutJob job;     // the cut that made the output (the fallback when it was used)
    int pictures = -1;   // the output's pictures, -1 when not counted
    QString shortfall;   // why the output holds too few pictures; empty when it holds them all
    carry::OutputCarry carried; // the output's subtitle tracks and creation time (read with the count)
};

class CutRun : public QObject
{
    Q_OBJECT
public:
    CutRun(JobTable &jobs, QString toolFolder, QObject *parent = nullptr);
    ~CutRun() override;

    // Starts the first step. fallback: the key-frame cut used when the exact one fails. False when
    // the first step could not start (nothing runs then and done is not called).
    bool start(const QString &jobName, const cut::CutJob &job, std::optional<cut::CutJob> fallback,
               const JobHandlers &handlers, std::function<void(const CutOutcome &)> done);
    bool running() const { return m_running; }
    // Told every command it starts and every fall-back (for the log); may be unset.
    std::function<void(const QString &line)> log;

private:
    // What the output's check read of it.
    struct OutputSeen {
        cut::StreamPictures pictures;
        carry::OutputCarry carried;
        bool inOrder = true;
    };
    bool runStep(int i);
    void stepDone(int i, const JobEnd &end);
    void lastStepDone(const JobEnd &end);
    void outputSeen(CutOutcome o, bool exact, const OutputSeen &seen);
    void fallBack();
    void finish(CutOutcome outcome);
    void deletePieces();

    JobTable &m_jobs;
    QString m_toolFolder;
    QString m_name;
    cut::CutJob m_job;
    std::optional<cut::CutJob> m_fallback;
    JobHandlers m_handlers;
    std::function<void(const CutOutcome &)> m_done;
    bool m_running = false;
    quint64 m_serial = 0;
};

} // namespace qm
