// A join's room: mkvmerge into another type than Matroska needs the clips twice over.
#include "core/joinroom.h"

#include <gtest/gtest.h>

using namespace qm;

// Runs joinRoomEstimate on join commands that differ in program and output extension, with the
// clips' size held at 1000 bytes, then once with a size of zero.
TEST(JoinRoom, MkvmergeIntoAnotherTypeCountsItsMatroskaFileToo)
{
    struct Case {
        const char *program, *joined;
        qint64 bytes;
    };
    // 1100 is the 1000 bytes plus a tenth; 2200 is that twice. Upper-case .MKV and .webm count
    // once, and so does flvbind's .flv: another extension doubles the room only under mkvmerge.
    const Case cases[] = {
        {"/opt/q/tools/mkvmerge", "/s/a b.MKV", 1100}, {"/opt/q/tools/mkvmerge", "/s/a.webm", 1100},
        {"/opt/q/tools/mkvmerge", "/s/ab.mp4", 2200},  {"/opt/q/tools/mkvmerge", "/s/ab.avi", 2200},
        {"/opt/q/tools/flvbind", "/s/ab.flv", 1100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joined);
        Command command{QString::fromLatin1(c.program)};
        command.arg(QStringLiteral("-o")).path(QString::fromLatin1(c.joined));
        EXPECT_EQ(conv::joinRoomEstimate(command, QString::fromLatin1(c.joined), 1000).bytes, c.bytes);
    }
    // A size of 0 gives nothing to scale, so the origin must read Unknown even for an .mp4 that
    // would count double.
    EXPECT_EQ(conv::joinRoomEstimate(Command{QStringLiteral("mkvmerge")}, QStringLiteral("x.mp4"), 0).from,
              conv::OutputEstimate::From::Unknown);
}
