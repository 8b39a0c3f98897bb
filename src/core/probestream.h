#pragma once
// The conversation with the probe helper (tools/probe): a request line per clip on its input,
// "<id> <path>" with '%' and every byte below 0x20 written as %XX, and on its output, for each
// request, "@<id> <length>\n" followed by exactly <length> bytes of the report `ffmpeg -i` prints.
// A request "<id>/streams <path>" is answered instead with the streams and their packets counted,
// in the lines check::streamFactsCommand's ffprobe prints; "<id>/headers <path>" with the same lines
// read from the headers alone.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm
{

enum class ProbeKind {
    Report,  // the report `ffmpeg -i` prints
    Streams, // the streams' facts with their packets counted (ffprobe's compact lines)
    Headers, // the same lines from the headers alone (no count: nb_read_packets=N/A)
};

QByteArray probeRequestLine(quint64 id, const QString &path, ProbeKind kind = ProbeKind::Report);

struct ProbeAnswerBlock {
    quint64 id = 0;
    QByteArray report;
};

// Cuts the helper's output into answers, whatever the pieces it arrives in.
class ProbeAnswerReader
{
public:
    // The answers the bytes completed, in order. After a malformed header nothing more is read
    // (damaged() turns true): the helper is not to be trusted any more.
    QList<ProbeAnswerBlock> feed(const QByteArray &bytes);
    bool damaged() const { return m_damaged; }
    void reset();

private:
    QByteArray m_pending;
    bool m_damaged = false;
};

} // namespace qm
