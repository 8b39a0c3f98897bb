/*
 * Bytes of the current line gather in m_tail across calls; feed() scans for breaks, adds the
 * stretch before each one and lets takeLine() hand the line out and end any dropping. The CR flag
 * is the only other state carried from chunk to chunk.
 */
#include "runner/linesplitter.h"

#include <algorithm>

namespace qm
{

// A limit below 1 becomes 1, so the room computed in append() cannot be negative.
LineSplitter::LineSplitter(qsizetype maxLineBytes) : m_max(std::max<qsizetype>(1, maxLineBytes)) {}

void LineSplitter::reset()
{
    m_tail.clear();
    m_afterCR = false;
    m_dropping = false;
}

void LineSplitter::append(const char *begin, const char *end)
{
    if (m_dropping || begin == end)
        return;
    const qsizetype room = m_max - m_tail.size();
    const qsizetype n = end - begin;
    // With a limit of 4, "abc" followed by "def" has room 1 and keeps "abcd"; exactly 4 bytes
    // still fit without dropping.
    if (n <= room) {
        m_tail.append(begin, n);
    } else {
        m_tail.append(begin, room);
        m_dropping = true;
    }
}

QByteArray LineSplitter::takeLine()
{
    QByteArray line;
    line.swap(m_tail);
    m_dropping = false;
    return line;
}

QList<QByteArray> LineSplitter::feed(const QByteArray &chunk)
{
    QList<QByteArray> lines;
    const char *p = chunk.constData();
    const char *end = p + chunk.size();
    if (p != end && m_afterCR && *p == '\n')
        ++p; // the LF of a CR LF cut between two chunks
    m_afterCR = false;
    const char *start = p;
    while (p != end) {
        const char c = *p;
        if (c != '\r' && c != '\n') {
            ++p;
            continue;
        }
        append(start, p);
        lines.append(takeLine());
        ++p;
        if (c == '\r') {
            if (p == end)
                m_afterCR = true;
            else if (*p == '\n')
                ++p;
        }
        start = p;
    }
    append(start, end);
    return lines;
}

QList<QByteArray> LineSplitter::finish()
{
    QList<QByteArray> lines;
    if (hasTail())
        lines.append(takeLine());
    reset();
    return lines;
}

} // namespace qm
