/*
 * Gathers a check's facts from helper probes and two background decodes; each answer lands in a
 * member and then calls doneIfComplete(), which delivers once nothing is outstanding. The output's
 * count leads on to the tail decode. Every callback compares the serial it captured with m_serial,
 * so cancel() makes late answers void by raising it. Call cancel() between two checks, as delivery
 * leaves the clips, facts and error counts in place.
 */
#include "operations/outputcheckreader.h"

#include "operations/backgroundwork.h"
#include "runner/probehelper.h"

namespace qm
{

namespace
{

// A count reads the whole file (nothing decoded): a long one takes its time.
constexpr int kReaderCountTimeoutMs = 10 * 60 * 1000;

} // namespace

OutputCheckReader::OutputCheckReader(QString toolFolder, ProbeHelper &helper, QObject *parent)
    : QObject(parent), m_toolFolder(std::move(toolFolder)), m_helper(&helper)
{
}

OutputCheckReader::~OutputCheckReader()
{
    cancel();
}

void OutputCheckReader::cancel()
{
    // A decode already running is not stopped: it ends on its own and its result no longer
    // matches.
    ++m_serial;
    if (m_helper)
        for (const quint64 ticket : std::as_const(m_tickets))
            m_helper->forget(ticket);
    m_tickets.clear();
    m_done = nullptr;
    m_clips.clear();
    m_waiting = 0;
    m_output.clear();
    m_facts = {};
    m_outputCounted = false;
    m_headErrors = m_tailErrors = -1;
}

void OutputCheckReader::ask(const QString &path, ProbeKind kind, int timeoutMs,
                            std::function<void(const check::StreamFacts &)> take)
{
    // The helper goes with its owner; what is asked then is never answered.
    if (!m_helper)
        return;
    const quint64 serial = m_serial;
    m_tickets << m_helper->probe(
        path,
        [this, serial, take = std::move(take)](const ProbeAnswer &a) {
            if (serial == m_serial)
                take(check::parseStreamFacts(a.report));
        },
        kind, timeoutMs);
}

void OutputCheckReader::readSource(const QString &source)
{
    ++m_waiting;
    ask(source, ProbeKind::Headers, -1, [this](const check::StreamFacts &f) {
        m_facts.source = f;
        --m_waiting;
        doneIfComplete();
    });
}

void OutputCheckReader::countClips(const QStringList &clips)
{
    // Slots go on after earlier calls: with 2 clips held and 3 added, first is 2 and the answers
    // fill slots 2 to 4, in whatever order they arrive.
    const qsizetype first = m_clips.size();
    m_clips << QList<check::StreamFacts>(clips.size());
    // Raised before the first ask, so an early answer cannot bring it to zero while clips are
    // still unasked.
    m_waiting += int(clips.size());
    for (qsizetype i = first; i < m_clips.size(); ++i)
        ask(clips.at(i - first), ProbeKind::Streams, kReaderCountTimeoutMs, [this, i](const check::StreamFacts &f) {
            m_clips[i] = f;
            --m_waiting;
            doneIfComplete();
        });
}

void OutputCheckReader::checkOutput(const QString &output, Done done)
{
    m_output = output;
    m_done = std::move(done);
    countOutput();
    decodeHead();
}

void OutputCheckReader::countOutput()
{
    ask(m_output, ProbeKind::Streams, kReaderCountTimeoutMs, [this](const check::StreamFacts &f) {
        m_facts.output = f;
        m_outputCounted = true;
        if (m_facts.output.read) {
            decodeTail();
        } else {
            // No tail decode runs for an unreadable output; left at -1, this would hold back done
            // for good.
            m_tailErrors = 0;
            doneIfComplete();
        }
    });
}

void OutputCheckReader::decodeHead()
{
    const quint64 serial = m_serial;
    // The decode gets its own copies, because cancel() may clear m_output while it runs.
    const QString tools = m_toolFolder, output = m_output;
    runInBackground<int>(
        this, [tools, output] { return outputHeadDecodeErrors(tools, output); },
        [this, serial](int errors) {
            if (serial != m_serial)
                return;
            m_headErrors = errors;
            doneIfComplete();
        });
}

void OutputCheckReader::decodeTail()
{
    const quint64 serial = m_serial;
    const QString tools = m_toolFolder, output = m_output;
    const check::StreamFacts facts = m_facts.output;
    runInBackground<int>(
        this, [tools, output, facts] { return outputTailDecodeErrors(tools, output, facts); },
        [this, serial](int errors) {
            if (serial != m_serial)
                return;
            m_tailErrors = errors;
            doneIfComplete();
        });
}

void OutputCheckReader::doneIfComplete()
{
    // The head decode may end before the count: with head 2 and tail still -1 this returns, and
    // tail 1 later gives 3.
    if (!m_done || m_waiting > 0 || !m_outputCounted || m_headErrors < 0 || m_tailErrors < 0)
        return;
    // The decodes count only for a file whose streams could be read.
    m_facts.decodeErrors = m_facts.output.read ? m_headErrors + m_tailErrors : 0;
    m_tickets.clear();
    // Moved out first, so a cancel() inside done does not destroy the function being run.
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(m_facts, m_clips);
}

} // namespace qm
