/*
 * Turns the signals of a JobQueue into calls on a ProgressPrinter and into lines for the sayLine
 * callback. watch() connects the signals; show() passes on the stage and progress of a running job
 * and hands a final state to showEnd(), which counts the job and reports its result. m_ends
 * remembers the finished jobs, so the end and the counters come once per job id.
 */
#include "cli/jobpresenter.h"

#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "engine/jobqueue.h"

#include <QJsonObject>

#include <cmath>

namespace qm::cli
{

namespace
{

// The file a job's lines name: its output once known, else what it works on.
QString presentedName(const job::Job &job)
{
    const QString path = job.output.isEmpty() ? job.subject : job.output;
    // A folder such as /out/frames/ drops its closing slash first, so the name is taken from
    // /out/frames.
    return namePart(path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path);
}

// What each output holds, as far as its check measured it.
QJsonArray outputsJson(const QList<job::Output> &outputs)
{
    QJsonArray list;
    for (const job::Output &o : outputs) {
        QJsonObject entry;
        entry[QStringLiteral("path")] = o.path;
        const job::Measured &m = o.measured;
        // A negative figure leaves its key out, while a measured 0 is written; seconds are rounded
        // to milliseconds, 1.23456 giving 1.235.
        if (m.pictures >= 0)
            entry[QStringLiteral("pictures")] = m.pictures;
        if (m.seconds >= 0)
            entry[QStringLiteral("seconds")] = std::round(m.seconds * 1000) / 1000;
        if (!m.frameSize.isEmpty())
            entry[QStringLiteral("frame_size")] = m.frameSize;
        list.append(entry);
    }
    return list;
}

} // namespace

JobPresenter::JobPresenter(ProgressPrinter &printer, std::function<void(const QString &)> sayLine,
                           QObject *parent)
    : QObject(parent), m_printer(printer), m_say(std::move(sayLine))
{
}

QString JobPresenter::canceledReason()
{
    return conv::kCanceledReason;
}

void JobPresenter::watch(JobQueue &queue)
{
    connect(&queue, &JobQueue::jobChanged, this, &JobPresenter::show);
    connect(&queue, &JobQueue::jobMessage, this, &JobPresenter::message);
    connect(&queue, &JobQueue::jobHostEvent, this, &JobPresenter::hostEvent);
}

int JobPresenter::printerJob(const job::Job &job)
{
    return m_printer.job(QStringLiteral("job|%1").arg(job.id), job.subject);
}

void JobPresenter::show(const job::Job &job)
{
    if (m_ends.contains(job.id))
        return;
    const int number = printerJob(job);
    // The stage goes before the end: canceled and failed jobs both finish through failed(), and
    // the state set here tells them apart.
    m_printer.setStage(number, job::stateName(job.state), job::phaseName(job.progress.phase));
    if (job::isFinal(job.state)) {
        showEnd(job, number);
        return;
    }
    m_printer.progress(number, job.output, job.percent, job.progress.speed, job.progress.remaining);
}

void JobPresenter::showEnd(const job::Job &job, int number)
{
    // Recorded before the callbacks below run, so a show() they trigger for this job returns at
    // once.
    m_ends.insert(job.id, job.state);
    ++m_ended;
    const job::Result &r = job.result;
    switch (job.state) {
    case job::State::Done:
    case job::State::DoneWithNotes: {
        if (r.outputs.isEmpty()) {
            m_printer.done(number, job.output, r.notes);
            return;
        }
        m_printer.done(number, r.outputs.first().path, r.notes, outputsJson(r.outputs));
        // A job 7 with three outputs uses the keys job|7, job|7|1 and job|7|2; the notes and the
        // outputs list go with the first alone, and m_ended still grows by one.
        for (qsizetype k = 1; k < r.outputs.size(); ++k) {
            const QString path = r.outputs.at(k).path;
            const int more = m_printer.job(QStringLiteral("job|%1|%2").arg(job.id).arg(k), path);
            m_printer.setStage(more, job::stateName(job.state), job::phaseName(job.progress.phase));
            m_printer.done(more, path);
        }
        return;
    }
    case job::State::Canceled:
        ++m_canceled;
        break;
    default:
        ++m_failed;
        break;
    }
    QString reason = !r.reason.isEmpty() ? r.reason
                     : job.state == job::State::Canceled ? canceledReason()
                                                         : QStringLiteral("the job failed");
    // reasonWords gets a reason already filled in, and its result goes to both the spoken line and
    // the event.
    if (reasonWords)
        reason = reasonWords(job, reason);
    if (m_say)
        m_say(presentedName(job) + QStringLiteral(": ") + reason);
    m_printer.failed(number, job.output, reason, outputsJson(r.outputs));
}

void JobPresenter::message(const job::Job &job, const QString &text)
{
    // simplified() folds line breaks and runs of blanks into single blanks, so a message of
    // several lines is said as one.
    if (m_say && !text.trimmed().isEmpty())
        m_say(presentedName(job) + QStringLiteral(": ") +
              (messageWords ? messageWords(job, text.simplified()) : text.simplified()));
}

void JobPresenter::hostEvent(const job::Job &job, const hosts::HostEvent &event)
{
    if (m_say)
        m_say(presentedName(job) + QStringLiteral(": ") + event.text());
    m_printer.hostEvent(printerJob(job), event.host, hosts::problemWord(event.problem), event.segmentsRedoneHere,
                        event.text());
}

} // namespace qm::cli
