// The probe helper's requests and answers as bytes: names that hold line breaks or percent signs
// stay one request, and answers come out whole whatever pieces they arrive in.
#include "core/probestream.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(ProbeStream, RequestsStayOneLineAndAnswersSurviveAnyCut)
{
    EXPECT_EQ(probeRequestLine(7, QStringLiteral("/v/a b.mp4")), QByteArray("7 /v/a b.mp4\n"));
    // An escape is a percent sign and the byte's two hex digits: % becomes 25, the line feed 0A,
    // the tab 09. The percent sign needs it too, or a name that really holds the characters %0A
    // would read the same as one with a line break.
    EXPECT_EQ(probeRequestLine(8, QStringLiteral("/v/50%\nnew\tline.mkv")),
              QByteArray("8 /v/50%25%0Anew%09line.mkv\n"));
    EXPECT_EQ(probeRequestLine(9, QStringLiteral("/v/été.mp4")), QByteArray("9 /v/\xc3\xa9t\xc3\xa9.mp4\n"));
    EXPECT_EQ(probeRequestLine(10, QStringLiteral("/v/a b.mkv"), ProbeKind::Streams),
              QByteArray("10/streams /v/a b.mkv\n"));
    EXPECT_EQ(probeRequestLine(11, QStringLiteral("/v/a.mp4"), ProbeKind::Headers), QByteArray("11/headers /v/a.mp4\n"));

    // An answer is "@id length", a line feed, then exactly that many bytes: "Input #0, x" with its
    // line feed makes 12. Only the length ends a report, so the blank line in the last one belongs
    // to it.
    const QByteArray stream = "@3 12\nInput #0, x\n@1 0\n@12 5\na\nb\n\n";
    for (qsizetype piece : {1, 2, 5, 100}) {
        SCOPED_TRACE(piece);
        ProbeAnswerReader reader;
        QList<ProbeAnswerBlock> blocks;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            blocks += reader.feed(stream.mid(at, piece));
        ASSERT_EQ(blocks.size(), 3);
        EXPECT_EQ(blocks[0].id, 3u);
        EXPECT_EQ(blocks[0].report, QByteArray("Input #0, x\n"));
        EXPECT_EQ(blocks[1].report, QByteArray());
        EXPECT_EQ(blocks[2].id, 12u);
        EXPECT_EQ(blocks[2].report, QByteArray("a\nb\n\n"));
        EXPECT_FALSE(reader.damaged());
    }
    // "@1 2" is a header still waiting for its line feed, so it is no damage. The run of @ signs
    // is, even without a line feed.
    for (const char *bad : {"garbage\n", "@x 3\nabc", "@1 -4\n", "@1 99999999999\n", "@1 2", "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@"}) {
        SCOPED_TRACE(bad);
        ProbeAnswerReader reader;
        const QList<ProbeAnswerBlock> blocks = reader.feed(bad);
        EXPECT_TRUE(blocks.isEmpty());
        EXPECT_EQ(reader.damaged(), QByteArray(bad) != "@1 2");
    }
}
