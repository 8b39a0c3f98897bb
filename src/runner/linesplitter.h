#pragma once
// Turns a tool's output, read in chunks cut anywhere, into lines. CR, LF and CR LF each end a line
// (a CR LF cut between two chunks still ends one line); the unfinished tail waits for the next
// chunk or for finish(). A line longer than the limit keeps its first maxLineBytes bytes, the rest
// up to its line break is dropped, so endless output without a line break needs bounded memory.
//
// Not thread-safe: one splitter per job, used under that job's lock.

#include <QByteArray>
#include <QList>

namespace qm
{

class LineSplitter
{
public:
    explicit LineSplitter(qsizetype maxLineBytes = 16384);

    // The lines this chunk completed, without their line breaks.
    QList<QByteArray> feed(const QByteArray &chunk);
    // The unfinished tail as a last line (none when the output ended with a line break); the
    // splitter is empty afterwards.
    QList<QByteArray> finish();
    void reset();
    bool hasTail() const { return !m_tail.isEmpty() || m_dropping; }

private:
    void append(const char *begin, const char *end);
    QByteArray takeLine();

    qsizetype m_max;
    QByteArray m_tail;
    bool m_afterCR = false;  // the last byte seen was a CR (a following LF belongs to it)
    bool m_dropping = false; // the current line passed the limit
};

} // namespace qm
