/*
 * Turns what the run classes write into window rows, logs and message boxes into jobs of a
 * ProgressPrinter. Updates for one run ID are merged into a stored row, and those that move the
 * bar also go out as progress; reportRow later judges the merged row and ends the job as done or
 * failed. The front end has to set currentInput before rows are written, because the job number
 * depends on it. Messages wait until takeMessage fetches them, and the log is a second source for
 * a failure reason. SlideshowHost plays the same part for picture runs, but reads its progress out
 * of log lines.
 */
#include "cli/clihost.h"

#include "core/carryrules.h"
#include "core/conversionresults.h"
#include "core/pathrules.h"
#include "core/slideshowrules.h"
#include "core/timerules.h"

namespace qm::cli
{

namespace
{

// A run counter's rows that are no job of their own: the message row.
bool isJobRow(int runId)
{
    return runId != conv::kMessageRowId && runId > 0;
}

// Row texts as one line: the progress list shows them in a cell, a terminal in a line.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

} // namespace

ConverterHost::ConverterHost(ProgressPrinter &printer) : m_printer(printer) {}

// The key joins run ID and input, so run ID 3 on a.avi and run ID 3 on b.avi are two jobs.
// Changing currentInput while a row is still being written would open a new job for it.
int ConverterHost::jobOf(int runId)
{
    return m_printer.job(QString::number(runId) + QLatin1Char('|') + currentInput, currentInput);
}

void ConverterHost::addRow(const QString &caption, int runId, bool)
{
    if (!isJobRow(runId))
        return;
    Row &r = m_rows[runId];
    r.caption = caption;
}

void ConverterHost::updateRow(const RowUpdate &u)
{
    if (!isJobRow(u.runId))
        return;
    Row &r = m_rows[u.runId];
    r.remaining = u.remaining;
    r.progressText = u.progressText;
    // An empty path or info leaves the earlier value standing, so a late update that brings just a
    // status word does not wipe the file name and notes reportRow needs.
    if (!u.fullPath.isEmpty())
        r.fullPath = u.fullPath;
    if (!u.outputInfo.isEmpty())
        r.outputInfo = u.outputInfo;
    r.finished = !u.keepBar;
    // The update that takes the bar away sends no progress: the row is stored, and reportRow gives
    // the job its last event.
    if (!u.moveBar || u.percent <= 0 || !u.keepBar)
        return;
    const int job = jobOf(u.runId);
    if (!m_started.contains(u.runId))
        m_started.insert(u.runId, QDateTime::currentDateTime());
    double speed = 0;
    const qint64 seconds = jobSeconds ? jobSeconds(u.runId) : 0;
    const qint64 wallMs = m_started.value(u.runId).msecsTo(QDateTime::currentDateTime());
    // Media seconds done per wall second: a 120 s clip at 50% after 20 s gives 120 * 0.5 / 20 =
    // 3.0. The first half second is left out, as so short a span would give wild values.
    if (seconds > 0 && wallMs > 500)
        speed = seconds * (u.percent / 100.0) / (wallMs / 1000.0);
    // At the end the row shows the whole run's time again: nothing is left then.
    const QString remaining =
        u.remaining.contains(QLatin1Char(':')) && u.percent < 100 ? u.remaining : QString();
    m_printer.progress(job, r.fullPath, int(u.percent), speed, remaining);
}

void ConverterHost::setRowInfo(int runId, const QString &text)
{
    if (isJobRow(runId))
        m_rows[runId].outputInfo = text;
}

void ConverterHost::logInfo(const QString &line)
{
    m_log << line;
    if (m_log.size() > 200)
        m_log.removeFirst();
}

void ConverterHost::showMessage(const QString &text)
{
    // Said once: as the reason of a refused start, or by the front end after the job.
    m_message = m_message.isEmpty() ? oneLine(text) : m_message + QStringLiteral("; ") + oneLine(text);
}

void ConverterHost::renderHostEvent(const hosts::HostEvent &e)
{
    if (sayLine)
        sayLine(namePart(currentInput) + QStringLiteral(": ") + e.text());
    // Without a run counter the event belongs to job 0, and the printer then leaves the job field
    // out.
    const int job = runCounter ? jobOf(runCounter()) : 0;
    m_printer.hostEvent(job, e.host, hosts::problemWord(e.problem), e.segmentsRedoneHere, e.text());
}

QString ConverterHost::takeMessage()
{
    return std::exchange(m_message, QString());
}

bool ConverterHost::rowDone(const Row &row, QString *reason)
{
    // The failed word outweighs a bar that reached 100%, so a run that broke at the very end still
    // counts as failed.
    const bool done = row.remaining != conv::kFailedWord &&
                      (row.remaining == conv::kDoneWord || row.progressText == QLatin1String("100%"));
    if (!done && reason)
        *reason = oneLine(row.outputInfo);
    return done;
}

QString ConverterHost::keyFrameNoteOf(const QString &outputInfo)
{
    const int at = outputInfo.indexOf(QLatin1String("Cut at the key frame at "));
    if (at < 0)
        return {};
    const QString note = outputInfo.mid(at);
    // Without a " - " indexOf gives -1, and left(-1) returns the whole text, so the note is then
    // kept to its end.
    return oneLine(note.left(note.indexOf(QLatin1String(" - "))));
}

// The reason pointer must not be null here, though rowDone accepts null. On failure the row's info
// comes first, then the newest failure line of the log, then a general sentence, so the failed
// event has a reason even when the run gave none.
bool ConverterHost::reportRow(int runId, const QString &output, QString *reason, const QStringList &notes)
{
    const Row r = m_rows.value(runId);
    const int job = jobOf(runId);
    const QString path = r.fullPath.isEmpty() ? output : r.fullPath;
    if (rowDone(r, reason)) {
        QStringList all = notes;
        for (const QString &more : {keyFrameNoteOf(r.outputInfo), carry::lostNoteIn(r.outputInfo)})
            if (!more.isEmpty() && !all.contains(more))
                all << more;
        m_printer.done(job, path, all);
        return true;
    }
    if (reason->isEmpty())
        *reason = lastFailureLog();
    if (reason->isEmpty())
        *reason = QStringLiteral("the tool did not make the file");
    m_printer.failed(job, path, *reason);
    return false;
}

QString ConverterHost::lastFailureLog() const
{
    // Searched from the newest line back, so an earlier failure does not hide the latest one;
    // mid(8) drops the "Failed: " prefix.
    for (auto it = m_log.crbegin(); it != m_log.crend(); ++it)
        if (it->startsWith(QLatin1String("Failed: ")))
            return oneLine(it->mid(8));
    return {};
}

SlideshowHost::SlideshowHost(ProgressPrinter &printer) : m_printer(printer) {}

void SlideshowHost::showMessage(const QString &text)
{
    m_message = m_message.isEmpty() ? oneLine(text) : m_message + QStringLiteral("; ") + oneLine(text);
}

QString SlideshowHost::takeMessage()
{
    return std::exchange(m_message, QString());
}

void SlideshowHost::addLog(const QString &line)
{
    const std::optional<QString> frames = slideshow::framesOfLine(line);
    if (!frames || in.pictures.isEmpty() || job <= 0)
        return;
    if (!m_started.isValid())
        m_started = QDateTime::currentDateTime();
    // The video holds one frame per picture.
    const int count = int(in.pictures.size());
    const int done = qBound(0, frames->toInt(), count);
    // Held at 99 even when the last picture is in, because the file may still be being finished;
    // done() sets 100.
    const int percent = qMin(99, done * 100 / count);
    const qint64 wallMs = m_started.msecsTo(QDateTime::currentDateTime());
    QString remaining;
    if (done > 0 && wallMs > 500) {
        // Assumes the coming pictures take as long as the past ones: 30 of 120 after 10000 ms
        // gives 10000 * 90 / 30 / 1000 = 30 s. The done > 0 test above also keeps this from
        // dividing by zero.
        const qint64 left = wallMs * (count - done) / done / 1000;
        remaining = timeText(left);
    }
    m_printer.progress(job, output ? output() : QString(), percent, 0, remaining);
}

} // namespace qm::cli
