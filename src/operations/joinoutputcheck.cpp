/*
 * Gathers the facts for judging a joined file: stream counts of the clips and the output from the
 * probe helper, and decode errors at the output's head and tail from background work. countClips
 * comes first, as it resets all state; checkOutput then sets the callback and starts the output's
 * part. Answers may come in any order, and doneIfComplete reports once when none is outstanding.
 */
#include "operations/joinoutputcheck.h"

#include "operations/backgroundwork.h"
#include "runner/probehelper.h"

namespace qm
{

namespace
{

// A count reads the whole file (nothing decoded): a long one takes its time.
constexpr int kJoinCountTimeoutMs = 10 * 60 * 1000;

} // namespace

JoinOutputCheck::JoinOutputCheck(QString toolFolder, ProbeHelper &helper, QObject *parent)
    : QObject(parent), m_toolFolder(std::move(toolFolder)), m_helper(helper)
{
}

JoinOutputCheck::~JoinOutputCheck()
{
    cancel();
}

// Probes are withdrawn by ticket; a background decode runs on, and the raised serial makes its
// result stale. The pending callback is dropped without being called.
void JoinOutputCheck::cancel()
{
    ++m_serial;
    for (const quint64 ticket : std::as_const(m_tickets))
        m_helper.forget(ticket);
    m_tickets.clear();
    m_done = nullptr;
}

void JoinOutputCheck::countClips(const QStringList &clips)
{
    cancel();
    const quint64 serial = m_serial;
    m_clips = QList<check::StreamFacts>(clips.size());
    m_clipsLeft = int(clips.size());
    m_output.clear();
    m_facts = {};
    m_outputCounted = false;
    // -1 means not decoded yet, since 0 is a real result.
    m_headErrors = m_tailErrors = -1;
    for (qsizetype i = 0; i < clips.size(); ++i)
        m_tickets << m_helper.probe(
            clips.at(i),
            [this, serial, i](const ProbeAnswer &a) {
                if (serial != m_serial)
                    return;
                // Stored by index, so the facts keep the clips' order whichever answer comes
                // first.
                m_clips[i] = check::parseStreamFacts(a.report);
                --m_clipsLeft;
                doneIfComplete();
            },
            ProbeKind::Streams, kJoinCountTimeoutMs);
}

void JoinOutputCheck::checkOutput(const QString &output, Done done)
{
    m_output = output;
    m_done = std::move(done);
    countOutput();
    // The head needs no stream facts and runs beside the count; the tail waits for them.
    decodeHead();
}

void JoinOutputCheck::countOutput()
{
    const quint64 serial = m_serial;
    m_tickets << m_helper.probe(
        m_output,
        [this, serial](const ProbeAnswer &a) {
            if (serial != m_serial)
                return;
            m_facts.output = check::parseStreamFacts(a.report);
            m_outputCounted = true;
            if (m_facts.output.read) {
                decodeTail();
            } else {
                // An unreadable output has no tail to decode; 0 keeps the completion from waiting
                // for one.
                m_tailErrors = 0;
                doneIfComplete();
            }
        },
        ProbeKind::Streams, kJoinCountTimeoutMs);
}

void JoinOutputCheck::decodeHead()
{
    const quint64 serial = m_serial;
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

void JoinOutputCheck::decodeTail()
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

void JoinOutputCheck::doneIfComplete()
{
    // Clips may all be counted before checkOutput has set a callback; nothing is reported until
    // then.
    if (!m_done || m_clipsLeft > 0 || !m_outputCounted || m_headErrors < 0 || m_tailErrors < 0)
        return;
    // The decodes count only for a file whose streams could be read.
    m_facts.decodeErrors = m_facts.output.read ? m_headErrors + m_tailErrors : 0;
    m_tickets.clear();
    // Taken out of the member before the call, so the callback can cancel or begin another check.
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(m_facts, m_clips);
}

} // namespace qm
