// `size text`: the figures users know from the file dialogs, three significant digits, cut.
#include "core/sizetext.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(SizeText, Figures)
{
    const qint64 KB = 1024, MB = KB * KB, GB = MB * KB;
    struct Case {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10 * KB - 1, "9.99 KB"}, // cut, not rounded up to 10.0
        {10 * KB, "10.0 KB"},
        {100 * KB, "100 KB"},
        {1000 * KB - 1, "999 KB"},
        {1000 * KB, "0.97 MB"},
        {57252250, "54.6 MB"},
        {57252249, "54.5 MB"},
        {700 * MB, "700 MB"},
        {4 * GB + 300 * MB, "4.29 GB"},
        {5 * GB * KB, "5.00 TB"},
        {std::numeric_limits<qint64>::max(), "7.99 EB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sizeText(c.bytes), QLatin1String(c.text)) << c.bytes;
}
