// Text search, pattern and marker rules: the positions and cut points the parsers of tool output
// depend on.
#include "core/textrules.h"

#include <gtest/gtest.h>

using namespace qm;

// Positions count from 1, and 0 means not found, so a result can be used directly as a condition.
// An empty needle also gives 0; QString's indexOf plus one would give 1 there. In the sample line
// "time=" begins at the eleventh character.
TEST(TextRules, TextPosition)
{
    const QString line = QStringLiteral("frame= 14 time=0.56");
    struct Case {
        QString needle, haystack;
        bool caseSensitive;
        int expected;
    } cases[] = {
        {QStringLiteral("time="), line, false, 11},
        {QStringLiteral("TIME="), line, true, 0},
        {QStringLiteral("TIME="), line, false, 11},
        {QStringLiteral("frame"), line, true, 1},
        {QStringLiteral("0.56"), line, true, 16},
        {QStringLiteral("."), QStringLiteral("a.b"), true, 2}, // no pattern syntax
        {QStringLiteral("x"), line, false, 0},
        {QString(), line, false, 0},
        {QStringLiteral("a"), QString(), false, 0},
        {QStringLiteral("ÄNDERN"), QStringLiteral("Video ändern"), false, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textPosition(c.needle, c.haystack, c.caseSensitive), c.expected)
            << c.needle.toStdString() << " in " << c.haystack.toStdString();
}

// The "(?i)" at the front covers the alternatives after it as well, and "$" ties each one to the
// end, so "a.mp4.part" is no match. A dot here is pattern syntax and stands for any character. A
// pattern that does not compile matches nothing, even text identical to it.
TEST(TextRules, PatternMatchAndReplace)
{
    struct Case {
        QString pattern, text;
        bool expected;
    } cases[] = {
        {QStringLiteral("(?i).mp4$|.mov$"), QStringLiteral("a.MP4"), true},
        {QStringLiteral(".mp4$|.mov$"), QStringLiteral("a.MP4"), false},
        {QStringLiteral("(?i).mp4$|.mov$"), QStringLiteral("a.mp4.part"), false},
        {QStringLiteral("(?i).png$|.gif$|.bmp$|.jpg$|.jpeg$"), QStringLiteral("My Photo $1.JPEG"), true},
        {QStringLiteral("Duration: \\d+"), QStringLiteral("  Duration: 00:00:02.00"), true},
        {QStringLiteral("(unclosed"), QStringLiteral("(unclosed"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(patternMatch(c.pattern, c.text), c.expected) << c.pattern.toStdString();

    // Each occurrence is replaced, and "$1" and "$2" refer to the groups of that occurrence.
    EXPECT_EQ(patternReplace(QStringLiteral("(\\d+)x(\\d+)"), QStringLiteral("320x200 or 640x480"),
                             QStringLiteral("$2 by $1")),
              QStringLiteral("200 by 320 or 480 by 640"));
    // With a broken pattern the text comes back unchanged, so a caller does not lose it.
    EXPECT_EQ(patternReplace(QStringLiteral("[("), QStringLiteral("same"), QStringLiteral("x")),
              QStringLiteral("same"));
}

TEST(TextRules, LastDelimiterCuts)
{
    // The delimiters are a set of single characters, not one string: the last of either is the dot
    // at position 9, counted from 1.
    EXPECT_EQ(lastDelimiter(QStringLiteral("./"), QStringLiteral("/a.b/c.d.avi")), 9);
    EXPECT_EQ(lastDelimiter(QStringLiteral("."), QStringLiteral("noext")), 0);
    // The flag keeps the delimiter in the result. Blanks at the end are removed, so the extension
    // can be compared directly.
    EXPECT_EQ(textAfterLastDelimiter(QStringLiteral("."), QStringLiteral("/my clips/a.b.MP4 "), true),
              QStringLiteral(".MP4"));
    EXPECT_EQ(textAfterLastDelimiter(QStringLiteral("+"), QStringLiteral("a.avi+b.avi+ c.avi"), false),
              QStringLiteral("c.avi"));
    // Text comes first and delimiters second here, the reverse of textAfterLastDelimiter. Both are
    // strings, so the compiler does not notice a swap.
    EXPECT_EQ(textUpToLastDelimiter(QStringLiteral("a.avi+b.avi+c.avi"), QStringLiteral("+"), false),
              QStringLiteral("a.avi+b.avi"));
    EXPECT_EQ(textUpToLastDelimiter(QStringLiteral("/x/y.avi"), QStringLiteral("/"), true),
              QStringLiteral("/x/"));
    // Without a delimiter nothing is returned rather than the whole text, so a bare file name
    // yields an empty folder.
    EXPECT_EQ(textUpToLastDelimiter(QStringLiteral("y.avi"), QStringLiteral("/"), true), QString());
}

// Markers are found without regard to case, and blanks at the cut are removed. With the flag set,
// the text after begins one character before the marker, and the text before runs through the
// marker's end: " fps" gives "5 fps" on one side and the whole line on the other.
TEST(TextRules, TextAfterAndBeforeMarker)
{
    const QString stream = QStringLiteral("Stream #0:0: Video: h264, yuv420p, 160x120, 25 fps");
    // The value handed in comes back when the marker is absent, so a parser can keep an earlier
    // find while it goes through further lines. Empty text is different: it gives an empty result.
    const QString before = QStringLiteral("kept");
    struct Case {
        QString text, marker;
        bool flag;
        QString after, beforeMarker;
    } cases[] = {
        {stream, QStringLiteral("video:"), false, QStringLiteral("h264, yuv420p, 160x120, 25 fps"),
         QStringLiteral("Stream #0:0:")},
        {stream, QStringLiteral(" fps"), true, QStringLiteral("5 fps"), stream},
        {QStringLiteral("Duration: 00:01:02.00, start"), QStringLiteral("Duration:"), false,
         QStringLiteral("00:01:02.00, start"), QString()},
        // the marker first: there is no character before it
        {QStringLiteral("time=5"), QStringLiteral("TIME="), true, QStringLiteral("time=5"),
         QStringLiteral("time=")},
        {stream, QStringLiteral("absent"), false, before, before},
        {QString(), QStringLiteral("x"), false, QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textAfterMarker(c.text, c.marker, c.flag, before), c.after) << c.marker.toStdString();
        EXPECT_EQ(textBeforeMarker(c.text, c.marker, c.flag, before), c.beforeMarker)
            << c.marker.toStdString();
    }
    // An empty marker is where the two functions differ: the text after it is empty, while the
    // text before it is the value handed in.
    EXPECT_EQ(textAfterMarker(stream, QString(), false, before), QString());
    EXPECT_EQ(textBeforeMarker(stream, QString(), false, before), before);
}

TEST(TextRules, IntegerTextAndIsEven)
{
    EXPECT_EQ(integerText(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(integerText(-5), QStringLiteral("-5"));
    // Five billion does not fit into 32 bits, so a narrower parameter would change it.
    EXPECT_EQ(integerText(5000000000LL), QStringLiteral("5000000000"));
    EXPECT_TRUE(isEven(0));
    EXPECT_TRUE(isEven(-120));
    // In C++ the remainder of -121 by 2 is -1, so a check for a remainder of 1 would take this odd
    // number for an even one.
    EXPECT_FALSE(isEven(-121));
    EXPECT_FALSE(isEven(119));
}
