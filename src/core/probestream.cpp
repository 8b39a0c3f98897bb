/*
 * Writes requests for the probe helper and cuts its output back into answers. The reader keeps
 * unfinished bytes between calls to feed, and a malformed header stops it until reset.
 */
#include "core/probestream.h"

#include <QFile>

namespace qm
{

namespace
{

// A report longer than this is not one: the header is damaged.
constexpr qint64 kMaxReportBytes = 16 * 1024 * 1024;
// "@<id> <length>" is never longer than this.
constexpr qsizetype kMaxHeaderBytes = 48;

} // namespace

QByteArray probeRequestLine(quint64 id, const QString &path, ProbeKind kind)
{
    const QByteArray bytes = QFile::encodeName(path);
    QByteArray line = QByteArray::number(id) + (kind == ProbeKind::Streams   ? "/streams "
                                                 : kind == ProbeKind::Headers ? "/headers "
                                                                              : " ");
    // "100%.mp4" is sent as "100%25.mp4". The unsigned cast keeps UTF-8 bytes from comparing as
    // negative, which would escape them too.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '%')
            line += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            line += c;
    }
    return line + '\n';
}

QList<ProbeAnswerBlock> ProbeAnswerReader::feed(const QByteArray &bytes)
{
    QList<ProbeAnswerBlock> blocks;
    if (m_damaged)
        return blocks;
    m_pending += bytes;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n', at);
        if (end < 0) {
            // No line end yet: wait for more, unless the bytes already exceed any header.
            if (m_pending.size() - at > kMaxHeaderBytes) {
                m_damaged = true;
                m_pending.clear();
                return blocks;
            }
            break;
        }
        const QByteArray header = m_pending.mid(at, end - at);
        const qsizetype blank = header.indexOf(' ');
        bool idOk = false, lengthOk = false;
        // The id needs at least one character between "@" and the blank.
        const quint64 id = blank > 1 ? header.mid(1, blank - 1).toULongLong(&idOk) : 0;
        const qint64 length = blank > 1 ? header.mid(blank + 1).toLongLong(&lengthOk) : -1;
        if (!header.startsWith('@') || !idOk || !lengthOk || length < 0 || length > kMaxReportBytes) {
            m_damaged = true;
            m_pending.clear();
            return blocks;
        }
        // The position stays at the header, so the next feed reads it again with more of its
        // report.
        if (m_pending.size() - (end + 1) < length)
            break;
        blocks.append({id, m_pending.mid(end + 1, length)});
        at = end + 1 + length;
    }
    m_pending.remove(0, at);
    return blocks;
}

// Call it before reading a new helper's output, or old bytes would run into it.
void ProbeAnswerReader::reset()
{
    m_pending.clear();
    m_damaged = false;
}

} // namespace qm
