// Clock texts: long runs keep counting (no 16-bit wrap), long durations read back, and non-times are
// refused with a clear error instead of a wrong number.
#include "core/timerules.h"

#include <gtest/gtest.h>

using namespace qm;

// The hours field is padded to two digits and then simply grows, so 90000 s reads 25:00:00 and
// never turns into days.
TEST(TimeRules, TimeTextKeepsCountingHours)
{
    // 5000000000 does not fit in 32 bits: 1388888 * 3600 = 4999996800, and the remaining 3200 s
    // give 53:20. A negative value gets one minus sign in front of the whole text.
    struct Case {
        qint64 seconds;
        const char *text, *long_;
    } cases[] = {
        {0, "00:00:00", "00 Hrs 00 Mins 00 Secs"},
        {3725, "01:02:05", "01 Hrs 02 Mins 05 Secs"},
        {65535, "18:12:15", "18 Hrs 12 Mins 15 Secs"},
        {65536, "18:12:16", "18 Hrs 12 Mins 16 Secs"}, // no wrap to 00:00:00
        {90000, "25:00:00", "25 Hrs 00 Mins 00 Secs"},
        {360000, "100:00:00", "100 Hrs 00 Mins 00 Secs"},
        {5000000000LL, "1388888:53:20", "1388888 Hrs 53 Mins 20 Secs"},
        {-65, "-00:01:05", "-00 Hrs 01 Mins 05 Secs"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timeText(c.seconds), QLatin1String(c.text)) << c.seconds;
        EXPECT_EQ(timeTextHrsMinsSecs(c.seconds), QLatin1String(c.long_)) << c.seconds;
    }
}

TEST(TimeRules, TimeSecondsReadsClockTexts)
{
    // Two fields are hours and minutes, so 01:30 is 5400 s, not 90. A fraction of a second is cut
    // off, not rounded: 2.96 gives 2.
    struct Case {
        const char *text;
        qint64 seconds;
    } cases[] = {
        {"00:01:00", 60},    {"00:00:23", 23},    {"0:0:8", 8},          {"23:59:59", 86399},
        {"24:00:00", 86400}, {"25:30:01", 91801}, {"100:00:00", 360000}, {" 01:02:05 ", 3725},
        {"00:00:02.96", 2},  {"01:30", 5400},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(timeSeconds(QLatin1String(c.text)), c.seconds) << c.text;
        EXPECT_EQ(timeText(c.seconds), timeText(timeSeconds(timeText(c.seconds))));
    }
    // Round trip of what timeText writes.
    for (qint64 s : {0LL, 59LL, 3600LL, 65536LL, 359999LL})
        EXPECT_EQ(timeSeconds(timeText(s)), s);
}

TEST(TimeRules, TimeSecondsRefusesNonTimes)
{
    // Minutes and seconds must stay below 60, while hours may pass 24. A lone number is refused,
    // and so is a minus sign, although timeText writes one: the round trip holds only from zero
    // up.
    for (const char *bad : {"", "abc", "N/A", "12", "00:60:00", "00:00:60", "-1:00:00", "1:2:3:4", "1::2",
                            "01:02:x5", "00:00:05.x"}) {
        EXPECT_FALSE(tryTimeSeconds(QLatin1String(bad)).has_value()) << bad;
        try {
            timeSeconds(QLatin1String(bad));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const TimeTextError &e) {
            EXPECT_EQ(QString::fromStdString(e.what()),
                      QStringLiteral("'%1' is not a valid time").arg(QLatin1String(bad)));
        }
    }
}

TEST(TimeRules, ElapsedTextAddsDaysToHours)
{
    // Two seconds before midnight, so the later ends fall on another date and the clock times
    // alone could not give the difference.
    const QDateTime start(QDate(2024, 12, 14), QTime(23, 59, 58, 250));
    EXPECT_EQ(elapsedText(start.addMSecs(3725123), start, false), QStringLiteral("01:02:05"));
    EXPECT_EQ(elapsedText(start.addMSecs(3725123), start, true), QStringLiteral("01:02:05:123"));
    EXPECT_EQ(elapsedText(start.addDays(2).addSecs(61), start, false), QStringLiteral("48:01:01"));
    // With the end before the start, the text is the same length of time behind a minus sign.
    EXPECT_EQ(elapsedText(start, start.addMSecs(1500), true), QStringLiteral("-00:00:01:500"));
}

TEST(TimeRules, StampsUseTheProgramsOwnNames)
{
    const QDateTime monday(QDate(2024, 12, 16), QTime(13, 14, 55));
    EXPECT_EQ(stamp(monday), QStringLiteral("Dec16Mon131455"));
    EXPECT_EQ(shortStamp(monday), QStringLiteral("Dec16c"));
    // January and Sunday, after December and Monday, cover both ends of the month and weekday
    // names; the early hour shows that zeros are kept.
    const QDateTime sunday(QDate(2023, 1, 1), QTime(0, 0, 5));
    EXPECT_EQ(stamp(sunday), QStringLiteral("Jan01Sun000005"));
}
