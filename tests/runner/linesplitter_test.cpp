/*
 * Checks how bytes that arrive cut at arbitrary places become lines again. The split helper sends
 * all chunks of a case through one LineSplitter, so what it carries over between chunks is part of
 * the result, and then calls finish for text that had no break.
 */
#include "runner/linesplitter.h"

#include <gtest/gtest.h>

using qm::LineSplitter;

namespace
{

// Feeds the chunks and returns every line, with the finishing tail marked by a leading '|'.
QList<QByteArray> split(const QList<QByteArray> &chunks, qsizetype max = 16384)
{
    LineSplitter s(max);
    QList<QByteArray> lines;
    for (const QByteArray &c : chunks)
        lines += s.feed(c);
    for (const QByteArray &tail : s.finish())
        lines << "|" + tail;
    return lines;
}

} // namespace

TEST(LineSplitter, LineBreaksAndChunkBorders)
{
    struct Case {
        const char *name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
    };
    // CR LF ends one line even when cut between chunks, but CR CR LF gives two: "a" and an empty
    // one.
    const Case cases[] = {
        {"LF", {"a\nb\n"}, {"a", "b"}},
        {"CR LF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"bare CR redraws", {"10 time=1\r20 time=2\r"}, {"10 time=1", "20 time=2"}},
        {"CR LF cut between chunks", {"a\r", "\nb\n"}, {"a", "b"}},
        {"line cut mid-word", {"1048", "576 ti", "me=12\n"}, {"1048576 time=12"}},
        {"unfinished tail at the end", {"x\nlast"}, {"x", "|last"}},
        {"empty lines kept", {"a\n\nb\n"}, {"a", "", "b"}},
        {"CR CR LF", {"a\r\r\n"}, {"a", ""}},
        {"nothing", {}, {}},
        {"empty chunks", {"", "a", "", "\n"}, {"a"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(LineSplitter, EndlessLineKeepsItsStartOnly)
{
    const QByteArray big(100000, 'z');
    const QList<QByteArray> lines = split({big, big, "\nnext\n"}, 1000);
    // Of the 200000 bytes the first 1000 are kept; the rest is dropped up to the break, not passed
    // on as further lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray(1000, 'z'));
    EXPECT_EQ(lines[1], "next");

    const QList<QByteArray> tail = split({big}, 10);
    EXPECT_EQ(tail, QList<QByteArray>{"|" + QByteArray(10, 'z')});
}
