/*
 * Pins down how one line of encoder progress text becomes a row update. A line is parsed into a
 * ProgressRecord, the record's seconds and the run's total give percent and remaining time, and a
 * single step combines these with the run's details. Parsing writes into a record the caller owns
 * and reports separately whether it stored something and whether it met an error, so many cases
 * check what stays unchanged. The rounding rule and the choice of row icon are tested on their
 * own.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// The third argument is kept as the raw time text, while the second field is derived from the
// seconds. The two can differ: rec(0, 99, "123456789") holds "0" beside the nine-digit text.
ProgressRecord rec(qint64 seconds, qint64 size, const QString &timeText)
{
    return ProgressRecord{timeText, QString::number(seconds), seconds, size};
}

// Its values differ from those of every stored case below, so an untouched record can't be
// mistaken for a freshly written one.
const ProgressRecord kEarlier = rec(3, 4096, QStringLiteral("3"));

// With stored and error both false, the line was passed over silently, which is the normal outcome
// for text that isn't progress.
struct ParseCase {
    const char *name;
    QByteArray line;
    bool stored;
    bool error;
    ProgressRecord expected; // the record afterwards
};

} // namespace

TEST(ProgressParse, Table)
{
    // The length of the time text decides first: eight digits are converted, nine are stored with
    // 0 seconds, and ten or more are ignored without an error. That is why "00:00:12.34" is silent
    // while the short "1.5" is an error. The explicit length on the last case keeps the bytes
    // after the embedded zero, where a plain C string would end.
    const ParseCase cases[] = {
        {"adapter line", "1048576 time=12", true, false, rec(12, 1048576, "12")},
        {"blanks trimmed", "   2048   time=  7  ", true, false, rec(7, 2048, "7")},
        {"sizes past 4 GiB stay whole", "6000000000 time=30", true, false, rec(30, 6000000000LL, "30")},
        {"eight-character time", "99 time=12345678", true, false, rec(12345678, 99, "12345678")},
        {"nine characters give 0 seconds", "99 time=123456789", true, false, rec(0, 99, "123456789")},
        {"one-character size reads as 1", "7 time=5", true, false, rec(5, 1, "5")},
        {"no size reads as 1", "time=5", true, false, rec(5, 1, "5")},
        {"ten characters change nothing", "1048576 time=1234567890", false, false, kEarlier},
        {"long clock text changes nothing", "1048576 time=00:00:12.34", false, false, kEarlier},
        {"no marker", "frame=   25 fps=0.0 q=-1.0", false, false, kEarlier},
        {"marker case counts", "1048576 TIME=12", false, false, kEarlier},
        {"empty line", "", false, false, kEarlier},
        {"decimal seconds", "1048576 time=1.5", false, true, kEarlier},
        {"empty time text", "1048576 time=", false, true, kEarlier},
        {"words before the marker", "size= 1024kB time=12", false, true, kEarlier},
        {"binary garbage", QByteArray("\x01\xfe\x00zz time=\x7f", 13), false, true, kEarlier},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing writes through a reference, so each case needs its own copy or a stored line
        // would leak into the next.
        ProgressRecord record = kEarlier;
        const ProgressParse result = parseProgressLine(QString::fromLatin1(c.line), record);
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(!result.error.isEmpty(), c.error) << result.error.toStdString();
        // Compares the whole record, so a failed line may not store half of itself: "1048576
        // time=1.5" has a good size, yet 4096 must remain.
        EXPECT_EQ(record, c.expected);
    }
}

TEST(ProgressParse, ErrorNamesTheText)
{
    ProgressRecord record;
    // The size 12 is valid, so the error can only come from the time text, which it must quote.
    const ProgressParse r = parseProgressLine(QStringLiteral("12 time=1.5"), record);
    EXPECT_EQ(r.error, QStringLiteral("'1.5' is not a valid integer value"));
}

TEST(SingleJobProgress, Table)
{
    struct Case {
        qint64 seconds, total;
        bool show;
        qint64 percent;
        const char *text, *remaining;
    };
    // Remaining is total minus seconds: 60 - 12 = 48, and 400000 - 1 = 399999 seconds is
    // 111:06:39. Percent isn't capped at 100, but once nothing is left the remaining text falls
    // back to the total. Whenever show is false, both texts are empty.
    const Case cases[] = {
        {12, 60, true, 20, "20%", "00:00:48"},
        {60, 60, true, 100, "100%", "00:01:00"}, // nothing left: the total is shown
        {90, 60, true, 150, "150%", "00:01:00"},
        {1, 8, true, 12, "12%", "00:00:07"},     // 12.5 rounds to even
        {3, 8, true, 38, "38%", "00:00:05"},     // 37.5 rounds to even
        {1, 400000, true, 0, "0%", "111:06:39"}, // long runs keep their hours
        {0, 60, false, 0, "", ""},
        {-4, 60, false, 0, "", ""},
        {5, 0, false, 0, "", ""}, // no total, no percent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " of " << c.total);
        const SingleJobProgress p = singleJobProgress(c.seconds, c.total);
        EXPECT_EQ(p.show, c.show);
        EXPECT_EQ(p.percent, c.percent);
        EXPECT_EQ(p.progressText, QString::fromLatin1(c.text));
        EXPECT_EQ(p.remaining, QString::fromLatin1(c.remaining));
    }
}

TEST(SingleJobProgress, RoundsHalvesToEven)
{
    // These halves are exact in binary, so they are true ties; 2.49 and 2.51 show that other
    // values go to the nearest integer.
    const std::pair<double, qint64> cases[] = {{0.5, 0},  {1.5, 2},    {2.5, 2}, {2.49, 2},
                                               {2.51, 3}, {99.5, 100}, {-0.5, 0}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(roundHalfEven(value), expected) << value;
}

TEST(SingleJobStep, RunRowForTheAdapterLine)
{
    ProgressRecord record;
    ASSERT_TRUE(parseProgressLine(QStringLiteral("1048576 time=12"), record).stored);
    SingleJobRun run;
    run.runId = 7;
    run.totalSeconds = 60;
    run.outputPath = QStringLiteral("/save/clip-Convert.mp4");
    run.runDurationText = QStringLiteral("00:01:00");
    run.frameSizeText = QStringLiteral("320x240");

    const SingleJobStep step = singleJobStep(record, run, QStringLiteral("00:00:03:250"));
    ASSERT_TRUE(step.show);
    // Fields not set here keep their defaults, so the comparison also fails if the step fills in
    // something extra.
    RowUpdate expected;
    expected.remaining = QStringLiteral("00:00:48");
    expected.progressText = QStringLiteral("20%");
    expected.keepBar = true;
    expected.fullPath = run.outputPath;
    expected.moveBar = true;
    expected.percent = 20;
    expected.size = 1048576;
    expected.runId = 7;
    expected.outputInfo = QStringLiteral("Processing: [00:01:00] - Frame size: 320x240");
    expected.elapsed = QStringLiteral("00:00:03:250");
    EXPECT_EQ(step.row, expected);

    // Zero seconds hides the step even with a valid total, as in the table for singleJobProgress.
    record.seconds = 0;
    EXPECT_FALSE(singleJobStep(record, run, QString()).show);
}

TEST(ProgressRowIcon, Table)
{
    struct Case {
        int runId, reuse, operation;
        const char *ext;
        int icon;
    };
    // The rules apply in order. Run 101 without reuse gives 8 whatever the operation, then
    // operations 3 and 4 give 7, and only then does the extension decide, in either letter case.
    // With reuse set, 101 falls through to its extension, so ".avi" gives 6. No match is -1,
    // because 0 is a real icon.
    const Case cases[] = {
        {101, 0, 0, ".avi", 8}, {101, 0, 3, ".mp3", 8}, {7, 0, 3, ".mp3", 7},   {7, 0, 4, ".avi", 7},
        {7, 0, 0, ".mp4", 1},   {7, 0, 0, ".MOV", 1},   {7, 0, 0, ".flv", 2},   {7, 0, 0, ".MKV", 3},
        {7, 0, 0, ".rmvb", 4},  {7, 0, 0, ".rm", 4},    {7, 0, 0, ".mpeg", 5},  {7, 0, 0, ".avi", 6},
        {7, 0, 0, ".wmv", 0},   {7, 0, 0, ".asf", 0},   {7, 0, 0, ".webm", 3}, {7, 0, 0, ".ogv", -1}, {7, 0, 1, "", -1},
        {101, 1, 0, ".avi", 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progressRowIcon(c.runId, c.reuse, c.operation, QString::fromLatin1(c.ext)), c.icon)
            << c.runId << " " << c.operation << " " << c.ext;
}
