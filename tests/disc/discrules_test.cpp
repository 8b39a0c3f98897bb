// The ripper's rules: the range boxes, the segment plans, the drive box, the commands, and the
// readers of the tools' recorded text.
#include "core/discrules.h"
#include "testenv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

using namespace qm;
using namespace qm::disc;

// Each row gives two box texts and the expected span in seconds. One second apart counts as 0
// while two seconds gives 2, so the rows hold both sides of that limit. An end before the start
// also gives 0, not a negative number. Hours may pass 24, but 99 minutes is refused.
TEST(DiscRange, SpanOfTheRangeBoxes)
{
    // std::nullopt means that a text could not be read as a time. It is kept apart from 0, which
    // stands for two readable times with nothing to rip between them.
    struct Case {
        const char *start, *end;
        std::optional<qint64> span;
    } cases[] = {
        {"00:01:00", "00:01:25", 25},
        {"00:01:00", "00:01:01", 0},
        {"00:01:00", "00:01:02", 2},
        {"00:02:00", "00:01:00", 0},
        {"0:2:0", "0:2:30", 30},
        {"25:00:00", "25:00:10", 10},
        {"00:01:00", "abc", std::nullopt},
        {"", "00:00:10", std::nullopt},
        {"00:99:00", "01:00:00", std::nullopt},
    };
    // All rows share one EXPECT line, so the two texts are streamed to tell which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(ripSpan(QString::fromLatin1(c.start), QString::fromLatin1(c.end)), c.span)
            << c.start << " " << c.end;
}

// The proposed end is the start plus 30 s, carried into minutes and hours and written without
// padding.
TEST(DiscRange, StartPlusThirtySecondsWithoutLeadingZeros)
{
    // 120 s + 30 s = 150 s, which is 0 h, 2 min and 30 s. The next two rows carry further: 45 + 30
    // = 75 s becomes 0:1:15, and 01:59:40 rolls over into the next hour.
    EXPECT_EQ(endAfterStart(QStringLiteral("00:02:00")), QStringLiteral("0:2:30"));
    EXPECT_EQ(endAfterStart(QStringLiteral("00:00:45")), QStringLiteral("0:1:15"));
    EXPECT_EQ(endAfterStart(QStringLiteral("01:59:40")), QStringLiteral("2:0:10"));
    // The unpadded text goes back into a range box, so ripSpan must read it. The optional is
    // dereferenced here, which needs a start that is a valid time.
    EXPECT_EQ(ripSpan(QStringLiteral("00:02:00"), *endAfterStart(QStringLiteral("00:02:00"))), 30);
    EXPECT_EQ(endAfterStart(QStringLiteral("2 minutes")), std::nullopt);
    // A text that is not a time gets a message instead of a parser error.
    EXPECT_TRUE(rangeBoxMessage(QStringLiteral("00:01:00")).isEmpty());
    // The message quotes the text exactly as typed, and an empty message stands for a valid time.
    EXPECT_EQ(rangeBoxMessage(QStringLiteral("1m")),
              QStringLiteral("\"1m\" is not a time: write it as HH:MM:SS"));
}

// A segment is a start text and a length in seconds. The first segment keeps the start as typed,
// or "0" for ALL, and later ones start at plain seconds: 60 + 30 gives "90", then "120".
TEST(DiscSegments, PlansByTheSameRuleForOneToSixCores)
{
    // For 11 s in six, 11 / 6 = 1.83 rounds to 2. Five segments take 10 s, so the last gets 1 s,
    // and from 10 s the starts run 12, 14 and on to 20. For ALL of 100 s in four, the last gets 25
    // + 50 = 75.
    struct Case {
        qint64 length;
        int count;
        bool all;
        const char *start;
        QList<Segment> expected;
    } cases[] = {
        // ALL of 1001 s in two: the half goes to the even neighbour; the last gets 50 s more.
        {1001, 2, true, "00:00:00", {{"0", 500}, {"500", 551}}},
        // Partial from 00:01:00 (60 s) for 90 s in three.
        {90, 3, false, "00:01:00", {{"00:01:00", 30}, {"90", 30}, {"120", 30}}},
        // One core: one plain encode of the whole range.
        {25, 1, false, "00:01:00", {{"00:01:00", 25}}},
        {8, 1, true, "", {{"0", 58}}},
        // Four to six by the same rule; the last gets the rest.
        {100, 4, true, "", {{"0", 25}, {"25", 25}, {"50", 25}, {"75", 75}}},
        {11, 6, false, "0:0:10", {{"0:0:10", 2}, {"12", 2}, {"14", 2}, {"16", 2}, {"18", 2}, {"20", 1}}},
    };
    for (const Case &c : cases) {
        const QList<Segment> got = ripSegments(c.length, c.count, c.all, QString::fromLatin1(c.start));
        // The sizes must agree before the loop below indexes both lists by the same k. A failed
        // ASSERT leaves the whole test, so later rows are then not run.
        ASSERT_EQ(got.size(), c.expected.size()) << c.length << "/" << c.count;
        for (int k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].startText, c.expected[k].startText) << c.length << "/" << c.count << " k=" << k;
            EXPECT_EQ(got[k].length, c.expected[k].length) << c.length << "/" << c.count << " k=" << k;
        }
    }
}

TEST(DiscChoices, FoldersCoresAndTitles)
{
    // With false the folder gets VIDEO_TS added; with true it is taken as it is and only loses its
    // closing slash. The root must not end up as "//VIDEO_TS".
    EXPECT_EQ(videoTsFolder(QStringLiteral("/v/My DVD/"), false), QStringLiteral("/v/My DVD/VIDEO_TS"));
    EXPECT_EQ(videoTsFolder(QStringLiteral("/v/My DVD/VIDEO_TS/"), true),
              QStringLiteral("/v/My DVD/VIDEO_TS"));
    EXPECT_EQ(videoTsFolder(QStringLiteral("/"), false), QStringLiteral("/VIDEO_TS"));

    EXPECT_EQ(coreUseItems(3), (QStringList{"1 (Default)", "2 (Faster)", "3 (Faster)"}));
    EXPECT_EQ(coreUseItems(1), QStringList{"1 (Default)"});
    // The number is read back from the item's text, so the wording made by coreUseItems and this
    // reader must change together. A text without a number counts as one core.
    EXPECT_EQ(coreUseOf(QStringLiteral("3 (Faster)")), 3);
    EXPECT_EQ(coreUseOf(QStringLiteral("1 (Default)")), 1);
    EXPECT_EQ(coreUseOf(QStringLiteral("(none)")), 1);

    // Padding goes up to two digits and leaves longer numbers alone. The padded text then becomes
    // part of the output file name.
    EXPECT_EQ(twoDigitTitle(QStringLiteral("3")), QStringLiteral("03"));
    EXPECT_EQ(twoDigitTitle(QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(makemkvOutput(QStringLiteral("/s/"), QStringLiteral("03")), QStringLiteral("/s/title03.mkv"));
    EXPECT_EQ(bitrateItems().size(), 8);
    EXPECT_EQ(chapterItems().size(), 26);
}

TEST(DiscDrives, TheLastDriveDecides)
{
    // With no drive at all the view is empty, so the code must not reach for a last drive that
    // does not exist.
    EXPECT_TRUE(driveView({}).items.isEmpty());
    EXPECT_TRUE(driveView({}).discRoot.isEmpty());

    // The list item holds only the device and its mount folder. The disc's label is added to the
    // shown text alone.
    const DriveView mounted = driveView({{"/dev/sr0", "/media/cdrom0/", "MY_MOVIE"}});
    EXPECT_EQ(mounted.items, QStringList{"/dev/sr0 [/media/cdrom0/]"});
    EXPECT_EQ(mounted.shownText, QStringLiteral("/dev/sr0 [/media/cdrom0/] - MY_MOVIE"));
    EXPECT_EQ(mounted.discRoot, QStringLiteral("/media/cdrom0/"));
    EXPECT_EQ(mounted.discVideoFolder, QStringLiteral("/media/cdrom0/VIDEO_TS"));
    EXPECT_TRUE(mounted.discPresent);

    // A disc nobody mounted is read from its device.
    const DriveView unmounted = driveView({{"/dev/sr0", "", "MY_MOVIE"}});
    EXPECT_EQ(unmounted.discVideoFolder, QStringLiteral("/dev/sr0"));

    // With two drives the view is mixed: the first item stays current and lends its text, while
    // the state, root and video folder come from the last drive. So discPresent is false although
    // the first drive holds FILM.
    const DriveView two = driveView({{"/dev/sr0", "/media/a/", "FILM"}, {"/dev/sr1", "", kNoCdPresent}});
    EXPECT_EQ(two.current, 0);
    EXPECT_EQ(two.shownText, QStringLiteral("/dev/sr0 [/media/a/] No CD Present"));
    EXPECT_EQ(two.discRoot, QStringLiteral("/dev/sr1"));
    EXPECT_EQ(two.discVideoFolder, QStringLiteral("/dev/sr1"));
    EXPECT_FALSE(two.discPresent);
}

// The source path holds a space, double quotes and a dollar sign, which a shell would split or
// expand. Each command must carry it unchanged inside one argument.
TEST(DiscCommands, PathsStaySingleArguments)
{
    const ToolPaths tools{QStringLiteral("/t/")};
    const QString src = QStringLiteral("/v/My \"DVD\" $x/VIDEO_TS");

    const Command info = makemkvInfoCommand(tools, src);
    // The display text puts quotes around the path for the reader. The argument list below has no
    // added quotes, as they would become part of the file name.
    EXPECT_EQ(info.displayText(), QStringLiteral("makemkvcon info file:\"") + src + QStringLiteral("\""));
    EXPECT_EQ(info.arguments(), (QStringList{"info", QStringLiteral("file:") + src}));

    // The true flag adds --noscan and --progress=-same, and the false one leaves both out. The
    // argument order is otherwise the same: source, title, save folder.
    const Command hd = makemkvRipCommand(tools, true, src, QStringLiteral("03"), QStringLiteral("/s a/"));
    EXPECT_EQ(hd.arguments(), (QStringList{"--noscan", "-r", "--progress=-same", "mkv",
                                           QStringLiteral("file:") + src, "03", "/s a/"}));
    const Command drive = makemkvRipCommand(tools, false, src, QStringLiteral("00"), QStringLiteral("/s/"));
    EXPECT_EQ(drive.arguments(), (QStringList{"-r", "mkv", QStringLiteral("file:") + src, "00", "/s/"}));

    // Zero frames makes the player print its ID_ lines and stop without playing; titleOneLength
    // reads the title's length from such lines.
    EXPECT_EQ(identifyCommand(tools, src).arguments(),
              (QStringList{"dvd://1", "-dvd-device", src, "-identify", "-frames", "0"}));

    // The segment's start text goes to -ss as written and its length to -endpos, which counts from
    // the -ss position. That is why segments carry lengths and not end times.
    const Command seg = segmentRipCommand(tools, src, {QStringLiteral("00:01:00"), 30}, QStringLiteral("876"),
                                          QStringLiteral("/x/01.avi"));
    EXPECT_EQ(seg.program(), QStringLiteral("/t/mencoder31950"));
    EXPECT_EQ(seg.arguments(),
              (QStringList{"dvd://1", "-dvd-device", src, "-ss", "00:01:00", "-endpos", "30", "-ovc", "lavc",
                           "-lavcopts", "vcodec=mpeg4:mbd=2:trell:vhq:vbitrate=876", "-oac", "copy", "-o",
                           "/x/01.avi"}));

    // Sound and picture are both copied, so joining does not encode again. The parts must be
    // passed in playing order, since they are appended as listed.
    const Command join = segmentJoinCommand(tools, {QStringLiteral("/x/01.avi"), QStringLiteral("/x/02.avi")},
                                            QStringLiteral("/s/dvdrip.avi"));
    EXPECT_EQ(join.displayText(), QStringLiteral("mencoder31950 -oac copy -ovc copy -forceidx \"/x/01.avi\" "
                                                 "\"/x/02.avi\" -o \"/s/dvdrip.avi\""));
}

// The tool's lines count titles from 1, but the rows count from 0: "Title #1" gets id "0", the
// number the rip command is given. Upper and lower case both match, and other lines are skipped.
TEST(DiscText, TitleLinesOfTheInfoCommand)
{
    const QStringList lines = {
        QStringLiteral("Title #1 was added (1 cell(s), 0:00:08)"), QStringLiteral("noise"),
        QStringLiteral("Title #2 was added (3 CELL(S), 1:02:03)"), QStringLiteral("Total 2 titles")};
    const QList<TitleRow> rows = titleRows(lines);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].caption, QStringLiteral("Title 0"));
    EXPECT_EQ(rows[0].duration, QStringLiteral("0:00:08"));
    EXPECT_EQ(rows[0].id, QStringLiteral("0"));
    EXPECT_EQ(rows[1].caption, QStringLiteral("Title 1"));
    EXPECT_EQ(rows[1].duration, QStringLiteral("1:02:03"));
    EXPECT_EQ(rows[1].id, QStringLiteral("1"));
}

TEST(DiscText, RecordedIdentifyAndPositions)
{
    const QString identify = qmtest::readFixture(QStringLiteral("mplayer/identify-dvd-two-titles.txt"));
    EXPECT_EQ(titleOneLength(identify), 2);
    // The number of titles alone gives no length, so the result is empty and not 0. In the next
    // line the fraction is dropped: 5423.120 becomes 5423.
    EXPECT_EQ(titleOneLength(QStringLiteral("ID_DVD_TITLES=2\n")), std::nullopt);
    EXPECT_EQ(titleOneLength(QStringLiteral("ID_DVD_TITLE_1_LENGTH=5423.120")), 5423);

    // MEncoder separates its Pos: records with bare carriage returns.
    const QString encode = qmtest::readFixture(QStringLiteral("mencoder/dvd-segment-pos.txt"));
    std::optional<qint64> last;
    int read = 0;
    for (const QString &line : encode.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (const auto pos = readPosition(line)) {
            last = pos;
            ++read;
        }
    // A split that missed the bare carriage returns would leave many records in one line and give
    // far fewer readings. The count guards against that, which the last value alone would not.
    EXPECT_GT(read, 20);
    EXPECT_EQ(last, 1);

    // Fractions are cut, so 57.3 gives 57, and case does not matter. The refused rows lack a
    // colon, lack a digit before the point, hold no number, or hold a value of nine digits.
    struct Case {
        const char *line;
        std::optional<qint64> pos;
    } cases[] = {
        {"Pos:  57.3s   1432f (12%)  95.12fps Trem:   3min  40mb  A-V:0.010 [876:448]", 57},
        {"pos: 7.0s", 7},
        {"Pos:123456789.0s", std::nullopt},
        {"Pos: .5s", std::nullopt},
        {"Position unknown", std::nullopt},
        {"Pos:   abc.0s", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readPosition(QString::fromLatin1(c.line)), c.pos) << c.line;
}

TEST(DiscText, ErrorLinesAndResults)
{
    EXPECT_TRUE(isRipErrorLine(QStringLiteral("Cannot open file/device.")));
    EXPECT_TRUE(isRipErrorLine(QStringLiteral("makemkvcon: title 07 not found: the disc has 2 titles")));
    EXPECT_TRUE(isRipErrorLine(QStringLiteral("Can't open VMG info!")));
    // The player can print this line about remote controls at startup while the rip goes on, so
    // "Failed to open" alone must not count as an error.
    EXPECT_FALSE(isRipErrorLine(
        QStringLiteral("Failed to open LIRC support. You will not be able to use your remote control.")));
    EXPECT_FALSE(isRipErrorLine(QStringLiteral("Pos:   0.9s     23f (67%)")));
    EXPECT_EQ(
        firstRipError(qmtest::readFixture(QStringLiteral("mencoder/join-missing-input.txt")).split('\n'))
            .isEmpty(),
        false);

    // 30 of 90 s is 33%. The second row has a zero length, which must not lead to a division by
    // zero. In the third, 1 of 8 is 12.5% and shows as 13, so halves go up here, unlike in the
    // segment plan.
    EXPECT_EQ(remainText(90, 30), QStringLiteral("Remain: 60 [33%]"));
    EXPECT_EQ(remainText(0, 0), QStringLiteral("Remain: 0 [0%]"));
    EXPECT_EQ(remainText(8, 1), QStringLiteral("Remain: 7 [13%]"));

    const RipResult ok = ripResult(QStringLiteral("/s/dvdrip.avi"), 1536, {}, false);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.line, QStringLiteral("Output: /s/dvdrip.avi [1.50 KB]"));
    // A missing or one-byte output, a tool's error and Abort are failures, never "Output".
    EXPECT_EQ(ripResult(QStringLiteral("/s/x.mkv"), 0, {}, false).line,
              QStringLiteral("Failed! no output was written to /s/x.mkv"));
    EXPECT_FALSE(ripResult(QStringLiteral("/s/x.mkv"), 1, {}, false).ok);
    // A file of 5000 bytes would pass on size, so this row and the next show that a tool's error
    // or an abort outranks the output.
    EXPECT_EQ(ripResult(QStringLiteral("/s/x.mkv"), 5000, QStringLiteral("Error: disk full"), false).line,
              QStringLiteral("Failed! Error: disk full"));
    EXPECT_EQ(ripResult(QStringLiteral("/s/x.mkv"), 5000, {}, true).line,
              QStringLiteral("Failed! the rip was aborted"));

    // Worked through: 876 + 448 = 1324 kbit/s, or 165500 bytes a second. Over 100 s that is
    // 16550000, and a tenth more makes 18205000.
    EXPECT_EQ(mencoderRipBytes(100, 876), qint64(100) * (876 + 448) * 1000 / 8 * 11 / 10);
    // Found by fuzzing: an identify text giving title 1 a length of 35555555555555555 s made the
    // figure wrap around. A length or bitrate too large for any folder needs all the room there is.
    const qint64 most = std::numeric_limits<qint64>::max();
    EXPECT_EQ(mencoderRipBytes(*titleOneLength(QStringLiteral("ID_DVD_TITLE_1_LENGTH=35555555555555555")), 876),
              most);
    // Here the bitrate is the largest int, so even adding 448 to it must be done in a wider type.
    // The product is beyond 64 bits and has to stop at the maximum.
    EXPECT_EQ(mencoderRipBytes(std::numeric_limits<qint32>::max(), std::numeric_limits<int>::max()), most);
    EXPECT_EQ(mencoderRipBytes(0, 876), 0);
}
