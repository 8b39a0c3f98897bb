// The update check's version file and the processor meter's figures.
#include "core/cpuusage.h"
#include "core/versionfile.h"

#include <gtest/gtest.h>

using namespace qm;

// A version of 0 means that no usable number was found. The second line is skipped whatever it
// holds, so notes start at the third, and they are kept even when the first line has no digits.
TEST(VersionFile, FirstLineNamesTheVersionLaterLinesAreNotes)
{
    struct Case {
        QByteArray contents;
        int version;
        QStringList notes;
    };
    const Case cases[] = {
        {"5\r\nignored\r\nFaster joins\r\nNew profiles\r\n",
         5,
         {QStringLiteral("Faster joins"), QStringLiteral("New profiles")}},
        {"build 5", 5, {}}, // one line: no notes
        {"4\n\n", 4, {}},
        {"v1.0.0.12\nx\nnote", 10012, {QStringLiteral("note")}},
        {"no digits\nx\nnote", 0, {QStringLiteral("note")}},
        {"", 0, {}},
        {"  \n \n", 0, {}},
        {QByteArray("5\0\1\2", 4), 0, {}},                  // binary
        {QByteArray(kMaxVersionFileBytes + 1, '5'), 0, {}}, // huge
        {"99999999999999999999", 0, {}},                    // no integer
    };
    for (const Case &c : cases) {
        // Shortened because one of the cases is longer than kMaxVersionFileBytes.
        SCOPED_TRACE(c.contents.left(20).toStdString());
        const VersionFile f = readVersionFile(c.contents);
        EXPECT_EQ(f.newerVersion, c.version);
        EXPECT_EQ(f.releaseNotes, c.notes);
    }
    // An equal version is no update; the number must be higher.
    EXPECT_FALSE(updateAvailable(4, 4));
    EXPECT_TRUE(updateAvailable(4, 5));
    EXPECT_EQ(newerVersionText(4, 5), QStringLiteral("Current Version: 1.0.0.4\nNewer Version:  1.0.0.5\n"
                                                     "Click here to upgrade to this newer version!"));
}

TEST(VersionFile, AddressUnderTheSite)
{
    EXPECT_EQ(versionFileAddress(QStringLiteral("http://127.0.0.1:8080")),
              QStringLiteral("http://127.0.0.1:8080/update/QuillmoorVersion.txt"));
    // Spaces around the base and its closing slash are dropped, but its own path, here /q, stays
    // in front of the file's path.
    EXPECT_EQ(versionFileAddress(QStringLiteral(" https://example.org/q/ ")),
              QStringLiteral("https://example.org/q/update/QuillmoorVersion.txt"));
    // Only http and https with a host give an address; the rest give an empty text.
    for (const char *base : {"", "file:///etc/passwd", "ftp://example.org/", "example.org", "http://"})
        EXPECT_TRUE(versionFileAddress(QString::fromLatin1(base)).isEmpty()) << base;
}

namespace
{

// Two processors; fields: user nice system idle iowait irq softirq steal guest guest_nice.
CpuTimes sample(const char *text)
{
    // A failed parse is noted as a test failure, then zeroed times are returned, so the optional
    // is never read while empty.
    const std::optional<CpuTimes> t = parseProcStat(QByteArray(text));
    EXPECT_TRUE(t.has_value());
    return t.value_or(CpuTimes{});
}

} // namespace

TEST(CpuUsage, FigureFromTwoReadings)
{
    // Waiting for I/O counts as idle: 8000 + 500 = 8500 of 10000 ticks. Processors are counted
    // from the numbered cpu lines, while the sums come from the first line, which is why later
    // samples can carry dummy figures there.
    const CpuTimes first = sample("cpu  1000 0 500 8000 500 0 0 0 0 0\n"
                                  "cpu0 500 0 250 4000 250 0 0 0 0 0\n"
                                  "cpu1 500 0 250 4000 250 0 0 0 0 0\nintr 1 2 3\nctxt 5\n");
    EXPECT_EQ(first.processors, 2);
    EXPECT_EQ(first.idle, 8500u);
    EXPECT_EQ(first.total, 10000u);
    // One second (100 ticks) on two processors: 200 ticks, half of them idle.
    const CpuTimes half = sample("cpu  1080 0 520 8090 510 0 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\n");
    EXPECT_NEAR(cpuUsage(first, half), 50.0, 0.01);
    // The total grows by 200 ticks and so does idle, which leaves 0 % busy.
    const CpuTimes idle = sample("cpu  1000 0 500 8200 500 0 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\n");
    EXPECT_NEAR(cpuUsage(first, idle), 0.0, 0.01);
    EXPECT_EQ(cpuBar(cpuUsage(first, idle)).text, QStringLiteral("0%"));
    // No time passed, counters that went back, or a processor that came or went: no figure.
    EXPECT_EQ(cpuUsage(first, first), -1);
    EXPECT_EQ(cpuUsage(half, first), -1);
    // The same sums as the half-busy sample, but with one processor line instead of two, so the
    // readings cannot be compared.
    EXPECT_EQ(cpuUsage(first, sample("cpu  1080 0 520 8090 510 0 0 0 0 0\ncpu0 1 1 1 1\n")), -1);
    EXPECT_FALSE(parseProcStat("intr 1\n").has_value());
    EXPECT_FALSE(parseProcStat("cpu  a b c d\n").has_value());
}

TEST(CpuUsage, BarShowsPercentBelowAHundred)
{
    struct Case {
        double figure;
        int position;
        const char *text;
    };
    // The figure is rounded to the nearest whole number and held within 0 to 100. At 100 the text
    // loses its percent sign.
    const Case cases[] = {{49.6, 50, "50%"},   {0.2, 0, "0%"},      {99.4, 99, "99%"},
                          {100.0, 100, "100"}, {130.0, 100, "100"}, {-0.5, 0, "0%"}};
    for (const Case &c : cases) {
        const CpuBar bar = cpuBar(c.figure);
        EXPECT_EQ(bar.position, c.position) << c.figure;
        EXPECT_EQ(bar.text, QString::fromLatin1(c.text)) << c.figure;
    }
}
