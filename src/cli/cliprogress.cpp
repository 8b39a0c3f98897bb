/*
 * Keeps a numbered list of jobs and shows each change either as a JSON line or as a block of
 * terminal lines redrawn in place. A caller gets its number from job(), then reports through
 * progress and setStage, and ends with done or failed; after that, further reports for the job are
 * dropped. The job's stored fields feed both outputs, but JSON is held back by what changed and
 * the terminal by the clock. All bytes leave through the one write callback. Redrawing relies on
 * the cursor standing just below the last drawn line, so other output to the same terminal has to
 * be preceded by detach().
 */
#include "cli/cliprogress.h"

#include "core/pathrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace qm::cli
{

namespace
{
constexpr int kRedrawMs = 250;

// An event line with the job's "outputs" added, when it has any.
QByteArray withOutputs(const QByteArray &line, const QJsonArray &outputs)
{
    // Without outputs the line passes through untouched; otherwise it is parsed and written again,
    // newline included, so that eventLine needs no parameter for them.
    if (outputs.isEmpty())
        return line;
    QJsonObject o = QJsonDocument::fromJson(line).object();
    o[QStringLiteral("outputs")] = outputs;
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

ProgressPrinter::ProgressPrinter(Mode mode, std::function<void(const QByteArray &)> write)
    : m_mode(mode), m_write(std::move(write))
{
    m_steady.start();
    // The default clock reads m_steady through this, so the printer has to stay at one address for
    // as long as that clock is in use.
    m_clock = [this] { return m_steady.elapsed(); };
}

int ProgressPrinter::job(const QString &key, const QString &input)
{
    // The number is the list position plus one, so jobs must not be removed or reordered. For a
    // known key the input argument is ignored and the first one stays.
    for (int i = 0; i < m_jobs.size(); ++i)
        if (m_jobs.at(i).key == key)
            return i + 1;
    Job j;
    j.key = key;
    j.input = input;
    j.state = QStringLiteral("starting");
    m_jobs << j;
    return int(m_jobs.size());
}

bool ProgressPrinter::finished(int job) const
{
    return job >= 1 && job <= m_jobs.size() && m_jobs.at(job - 1).finished;
}

QByteArray ProgressPrinter::eventLine(int job, const QString &event, const QString &output, int percent,
                                      double speed, const QString &remaining, const QString &reason,
                                      std::optional<qint64> etaSeconds, const QStringList &notes,
                                      const QString &state, const QString &phase)
{
    QJsonObject o;
    o[QStringLiteral("job")] = job;
    o[QStringLiteral("event")] = event;
    o[QStringLiteral("output")] = output;
    // A negative percent means "not given" and leaves the field out, while 0 is a real value and
    // is written. The other optional fields are likewise left out when empty, or when the speed is
    // 0.
    if (percent >= 0)
        o[QStringLiteral("percent")] = percent;
    // Rounded to two decimals: 2.456 becomes 2.46.
    if (speed > 0)
        o[QStringLiteral("speed")] = std::round(speed * 100) / 100;
    if (!remaining.isEmpty())
        o[QStringLiteral("remaining")] = remaining;
    if (!reason.isEmpty())
        o[QStringLiteral("reason")] = reason;
    if (etaSeconds)
        o[QStringLiteral("eta_s")] = qint64(*etaSeconds);
    if (!notes.isEmpty())
        o[QStringLiteral("notes")] = QJsonArray::fromStringList(notes);
    if (!state.isEmpty())
        o[QStringLiteral("state")] = state;
    if (!phase.isEmpty())
        o[QStringLiteral("phase")] = phase;
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray ProgressPrinter::usageFailureLine(const QString &reason)
{
    return eventLine(0, QStringLiteral("failed"), QString(), -1, 0, {}, reason);
}

void ProgressPrinter::progress(int job, const QString &output, int percent, double speed,
                               const QString &remaining)
{
    if (job < 1 || job > m_jobs.size() || m_jobs.at(job - 1).finished)
        return;
    Job &j = m_jobs[job - 1];
    // One percent per job for all its phases (encoding, then joining): it never goes back.
    percent = std::max(qBound(0, percent, 100), j.percent);
    const bool changed = percent != j.percent;
    j.output = output;
    j.percent = percent;
    // Has to come before secondsLeft() below, which answers from the points measured so far. It is
    // fed the held percent, not the raw one, so the estimate sees no step back either.
    j.left.update(percent / 100.0, m_clock());
    // "left" is the wait on the wall clock; the clip time still to encode is no measure of it.
    const std::optional<qint64> eta = j.left.secondsLeft();
    // A job still in the queue says so rather than a percent it has not begun.
    QString state = j.stage == QLatin1String("pending") ? QStringLiteral("waiting")
                                                        : QStringLiteral("%1%").arg(percent, 3);
    if (speed > 0)
        state += QStringLiteral("  %1x").arg(speed, 0, 'f', 1);
    if (eta)
        state += QStringLiteral("  ") + timeLeftText(*eta);
    j.state = state;
    if (m_mode == Mode::Json) {
        // Reports that repeat the percent are swallowed, unless setStage changed something since
        // the last event. A new speed or remaining text alone sends nothing.
        if (changed || j.stageChanged)
            m_write(eventLine(job, QStringLiteral("progress"), output, percent, speed, remaining, {}, eta, {},
                              j.stage, j.phase));
        j.stageChanged = false;
        return;
    }
    redraw(false);
}

void ProgressPrinter::setStage(int job, const QString &state, const QString &phase)
{
    if (job < 1 || job > m_jobs.size() || m_jobs.at(job - 1).finished)
        return;
    Job &j = m_jobs[job - 1];
    if (j.stage == state && j.phase == phase)
        return;
    j.stage = state;
    j.phase = phase;
    // Writes nothing by itself: the flag makes the next progress call send an event even at the
    // same percent, and done or failed carry the new stage too.
    j.stageChanged = true;
}

void ProgressPrinter::done(int job, const QString &output, const QStringList &notes, const QJsonArray &outputs)
{
    if (job < 1 || job > m_jobs.size() || m_jobs.at(job - 1).finished)
        return;
    Job &j = m_jobs[job - 1];
    // Must be set before the redraw, which freezes finished lines once they are drawn with their
    // final text.
    j.finished = true;
    j.output = output;
    j.percent = 100;
    j.state = QStringLiteral("Done  ") + output;
    if (!notes.isEmpty())
        j.state += QStringLiteral("  (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
    if (m_mode == Mode::Json) {
        m_write(withOutputs(eventLine(job, QStringLiteral("done"), output, 100, 0, {}, {}, std::nullopt, notes,
                                      j.stage, j.phase),
                            outputs));
    } else {
        redraw(true);
    }
}

void ProgressPrinter::failed(int job, const QString &output, const QString &reason, const QJsonArray &outputs)
{
    if (job < 1 || job > m_jobs.size() || m_jobs.at(job - 1).finished)
        return;
    Job &j = m_jobs[job - 1];
    j.finished = true;
    j.output = output;
    j.state = QStringLiteral("Failed!  ") + reason;
    if (m_mode == Mode::Json)
        m_write(withOutputs(eventLine(job, QStringLiteral("failed"), output, -1, 0, {}, reason, std::nullopt, {},
                                      j.stage, j.phase),
                            outputs));
    else
        redraw(true);
}

void ProgressPrinter::hostEvent(int job, const QString &host, const QString &problem, int segmentsRedoneHere,
                                const QString &message)
{
    if (m_mode != Mode::Json)
        return;
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("host");
    if (job > 0)
        o[QStringLiteral("job")] = job;
    o[QStringLiteral("host")] = host;
    o[QStringLiteral("problem")] = problem;
    o[QStringLiteral("segments_redone_here")] = segmentsRedoneHere;
    o[QStringLiteral("message")] = message;
    // An event for a finished job still goes out, unlike progress. State and phase are added when
    // the job is known and has had a stage set.
    if (job >= 1 && job <= m_jobs.size() && !m_jobs.at(job - 1).stage.isEmpty()) {
        o[QStringLiteral("state")] = m_jobs.at(job - 1).stage;
        o[QStringLiteral("phase")] = m_jobs.at(job - 1).phase;
    }
    m_write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

QString ProgressPrinter::lineOf(int index) const
{
    const Job &j = m_jobs.at(index);
    const QString name = namePart(j.output.isEmpty() ? j.input : j.output);
    // Name and state go into one arg() call on purpose: chained calls would replace a "%3" that
    // happens to stand in a file name.
    return QStringLiteral("[%1] %2  %3").arg(index + 1).arg(name, j.state);
}

void ProgressPrinter::redraw(bool force)
{
    const qint64 now = m_clock();
    // Calls within 250 ms of the last drawing are skipped, but the job's state is already stored,
    // so the next drawing shows it. done and failed force their way past, as no later call may
    // come to show the final text.
    if (!force && m_lastDrawMs >= 0 && now - m_lastDrawMs < kRedrawMs)
        return;
    m_lastDrawMs = now;
    QByteArray out;
    // Back to the first line that may still change, then every line from there down.
    if (m_drawn > 0)
        out += "\x1b[" + QByteArray::number(m_drawn) + 'A';
    for (int i = m_frozen; i < m_jobs.size(); ++i)
        out += "\r\x1b[K" + lineOf(i).toUtf8() + '\n';
    m_drawn = int(m_jobs.size()) - m_frozen;
    // Only finished lines at the top are let go, after their last drawing. With three lines drawn
    // and job 1 finished, m_frozen becomes 1 and m_drawn 2, so the next redraw goes up two lines.
    // If job 2 finishes first, its line stays in the block until job 1 ends.
    while (m_frozen < m_jobs.size() && m_jobs.at(m_frozen).finished) {
        ++m_frozen;
        --m_drawn;
    }
    m_write(out);
}

} // namespace qm::cli
