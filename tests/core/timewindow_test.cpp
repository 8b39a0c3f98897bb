// The time window of an encode: where the seek goes and where the window is cut, by container.
#include "core/conversionrules.h"
#include "core/segmentplan.h"
#include "core/timewindow.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{
const ToolPaths windowTools{QStringLiteral("/t/")};

// The arguments between the command head ("-cb -threads 2") and the conversion options.
QString inputPart(const Command &c)
{
    const QStringList a = c.arguments();
    const qsizetype options = a.indexOf(QStringLiteral("-vcodec"));
    return a.mid(3, options - 3).join(QLatin1Char(' '));
}
} // namespace

TEST(TimeWindow, ClipsWithoutAnIndexAreCutAtTheMarkAfterTheInput)
{
    struct Case {
        const char *clip;
        const char *start; // as a segment or the partial clip option carries it
        const char *length;
        const char *expected;
    };
    const Case cases[] = {
        // An index: the seek is exact, the plain form stays.
        {"/v/a.mp4", "62", "30", "-ss 62 -t 30 -async 1 -i /v/a.mp4"},
        {"/v/a.avi", "28.02", "27.98", "-ss 28.02 -t 27.98 -async 1 -i /v/a.avi"},
        // Within the pre-roll: the clip is read from its start and cut at the mark.
        {"/v/cam.ts", "3", "12", "-async 1 -i /v/cam.ts -ss 3 -t 12"},
        {"/v/cam.ts", "0", "36", "-async 1 -i /v/cam.ts -t 36"},
        // Further in: the seek stays the pre-roll ahead of the mark.
        {"/v/cam.MTS", "62", "30", "-ss 52 -async 1 -i /v/cam.MTS -ss 10 -t 30"},
        {"/v/dvd.vob", "28.02", "27.98", "-ss 18.02 -async 1 -i /v/dvd.vob -ss 10 -t 27.98"},
        {"/v/old.mpg", "00:01:00", "60", "-ss 50 -async 1 -i /v/old.mpg -ss 10 -t 60"},
        {"/v/cam.m2ts", "10.5", "5", "-ss 0.5 -async 1 -i /v/cam.m2ts -ss 10 -t 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + c.start);
        const QString clip = QString::fromUtf8(c.clip);
        Segment s{QString::fromUtf8(c.start), 0, QString::fromUtf8(c.length)};
        const Command seg = segmentCommand(windowTools, s, clip, QStringLiteral(" -vcodec libx264 "),
                                           QStringLiteral("/x/s.02.mp4"));
        EXPECT_EQ(inputPart(seg), QString::fromUtf8(c.expected));
        // A partial conversion of the same window composes the same input.
        const QString option = QStringLiteral(" -ss %1 -t %2 ").arg(QString::fromUtf8(c.start), QString::fromUtf8(c.length));
        const Command single = conv::singleCommand(windowTools, true, option, clip, QStringLiteral(" -vcodec libx264 "),
                                                   QStringLiteral("/x/out.mp4"));
        EXPECT_EQ(inputPart(single), QString::fromUtf8(c.expected));
        EXPECT_EQ(single.arguments().last(), QStringLiteral("/x/out.mp4"));
    }
    // A whole-clip conversion takes no window at all.
    const Command whole = conv::singleCommand(windowTools, false, QStringLiteral(" -ss 00:00:03 -t 12 "),
                                              QStringLiteral("/v/cam.ts"), QStringLiteral(" -vcodec libx264 "),
                                              QStringLiteral("/x/out.mp4"));
    EXPECT_EQ(inputPart(whole), QStringLiteral("-i /v/cam.ts"));
    // Texts that name no time are not taken for one.
    for (const char *bad : {"", "abc", "-3", "1:75:99x"})
        EXPECT_FALSE(windowSeconds(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(windowOfPartialOption(QStringLiteral(" -t 12 ")));
}
