/*
 * Drives a progress list without the converter window and reads back its cells, icons, bars and
 * time-left text. Rows are added by addRow, filled by updateRow and found again through rowOfId,
 * so the run ID and not the row number links these calls; addRow and updateRow do nothing until
 * startup is marked as done. Questions, messages and open requests go to callbacks that the
 * fixture points at its own string lists. Steps inside a test build on the rows left by the steps
 * before.
 */
#include "window/progressdelegate.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"

#include "platform/startupstate.h"
#include "testenv.h"

#include <QFile>
#include <QHeaderView>
#include <QImage>

#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace
{

class ProgressListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setStartupDone(true);
        // addRow asks for the context through this callback, so a test changes the icons of later
        // rows by changing the context member.
        list.setAddRowContext([this] { return context; });
        list.confirm = [this](const QString &q) {
            questions << q;
            return answer;
        };
        list.inform = [this](const QString &m) { messages << m; };
        list.openFile = [this](const QString &p) {
            opened << p;
            return true;
        };
    }

    // The pending-row step: the same caption and ID twice, then its PENDING update.
    void addPending(const QString &caption, int id, const QString &path)
    {
        // The first call makes the row without an icon; the second meets the same caption and ID
        // and gives it one instead of adding a row. The last argument, true, makes a row without a
        // bar.
        list.addRow(caption, id, 0, true);
        list.addRow(caption, id, 0, true);
        list.updateRow(QStringLiteral("PENDING"), QStringLiteral("-"), true, path, false, 0, 0, id,
                       QStringLiteral("Duration: [00:01:00] "), QStringLiteral("-"));
    }

    // Looks the row up by its ID, so a check does not depend on the order of the rows. The ID must
    // be in the list, since rowOfId gives -1 for one that is not.
    QString cell(int id, int column) { return list.cellText(list.rowOfId(id), column); }

    ProgressList list{nullptr};
    ProgressList::AddRowContext context{0, QStringLiteral(".mp4"), QStringLiteral(".avi")};
    bool answer = true;
    QStringList questions, messages, opened;
};

// An update as a running row gets it. The percentage goes both into the text and to the bar; move
// says whether the bar may follow it, and keep set to false ends the bar.
RowUpdate progressAt(int id, qint64 percent, bool move = true, bool keep = true)
{
    RowUpdate u;
    u.runId = id;
    u.remaining = QStringLiteral("00:00:10");
    u.progressText = QString::number(percent) + QLatin1Char('%');
    u.moveBar = move;
    u.keepBar = keep;
    u.percent = percent;
    u.size = 2048;
    return u;
}

} // namespace

TEST_F(ProgressListTest, ColumnsCaptionsWidthsAndHiddenId)
{
    const char *captions[] = {"Output (Click the Start button when ready)",
                              "Remaining",
                              "Size",
                              "Progress",
                              "ID",
                              "Elapsed Time",
                              "Output Info.",
                              "Full Path"};
    const int widths[] = {350, 80, 70, 90, 30, 90, 700, 900};
    auto *model = list.progressModel();
    for (int c = 0; c < ProgressModel::ColumnCount; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromLatin1(captions[c]));
        // A hidden column reports a width of 0 in Qt, so the ID column is left out here and
        // measured at the end, once test mode shows it.
        if (c != ProgressModel::Id) {
            EXPECT_EQ(list.columnWidth(c), widths[c]) << c;
        }
    }
    const auto align = [&](int c) {
        return Qt::Alignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    };
    EXPECT_TRUE(align(ProgressModel::Caption) & Qt::AlignLeft);
    EXPECT_TRUE(align(ProgressModel::Remaining) & Qt::AlignHCenter);
    EXPECT_TRUE(align(ProgressModel::OutputInfo) & Qt::AlignLeft);

    list.setTestMode(false);
    EXPECT_TRUE(list.isColumnHidden(ProgressModel::Id));
    list.setTestMode(true);
    EXPECT_FALSE(list.isColumnHidden(ProgressModel::Id));
    EXPECT_EQ(list.columnWidth(ProgressModel::Id), 30);
}

TEST_F(ProgressListTest, NothingChangesBeforeStartupDone)
{
    list.setStartupDone(false);
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    EXPECT_EQ(list.rowCount(), 0);

    list.setStartupDone(true);
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    list.setStartupDone(false);
    list.updateRow(progressAt(7, 40));
    // Row 7 was added while the flag was on, so the empty cell comes from the flag and not from an
    // unknown ID.
    EXPECT_EQ(cell(7, ProgressModel::Progress), QString());
    EXPECT_EQ(list.barPosition(0), 0);
}

TEST_F(ProgressListTest, SecondAddOfACaptionGivesTheIcon)
{
    struct Case {
        int operation;
        const char *ext;
        int id;
        int icon;
    };
    // With operation 0 the extension decides, in upper or lower case: .mp4 and .m4v give 1, .MKV
    // and .webm give 3, and .ogv gives none, -1. Operation 3 gives 7 for the same .mp4, and ID 101
    // gives 8.
    const Case cases[] = {{0, ".mp4", 8, 1},
                          {0, ".MKV", 8, 3},
                          {0, ".webm", 8, 3},
                          {0, ".m4v", 8, 1},
                          {0, ".ogv", 8, -1},
                          {3, ".mp4", 8, 7},
                          {1, ".mp4", 8, 6} /* SPLIT takes the source's .avi */,
                          {0, ".mp4", 101, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ext << " op " << c.operation << " id " << c.id);
        // Without the clear, the first add of a case could meet the caption and ID of the case
        // before and count as the second.
        list.clearRows();
        context.operation = c.operation;
        context.outputExtension = QString::fromLatin1(c.ext);
        list.addRow(QStringLiteral("clip"), c.id, 0, true);
        EXPECT_EQ(list.iconIndex(0), -1);
        list.addRow(QStringLiteral("clip"), c.id, 0, true);
        EXPECT_EQ(list.rowCount(), 1);
        EXPECT_EQ(list.iconIndex(0), c.icon);
    }
}

TEST_F(ProgressListTest, APlanOfAFreedNameLeavesTheFinishedRowAloneAndEveryRowHasItsIcon)
{
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);  // nothing to scroll yet
    context.outputExtension = QStringLiteral("(Device) iPhone");  // what a device type hands over
    addPending(QStringLiteral("clip-Convert.webm"), 8, QStringLiteral("/save/clip-Convert.webm"));
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    list.addRow(QStringLiteral("clip-Convert.webm"), 8, 0, false);
    RowUpdate failed;
    failed.runId = 8;
    failed.remaining = QStringLiteral("Failed!");
    failed.keepBar = false;
    list.updateRow(failed);

    // The failed output was deleted, so the next plan takes the same name under the next ID.
    addPending(QStringLiteral("clip-Convert.webm"), 9, QStringLiteral("/save/clip-Convert.webm"));
    // Both rows have the same caption, so a match on the caption alone would have put PENDING over
    // the "Failed!" of ID 8.
    EXPECT_EQ(cell(8, ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_EQ(cell(9, ProgressModel::Remaining), QStringLiteral("PENDING"));
    // The context holds a device name instead of an extension here, so the icon has to come from
    // the caption's own ending: .webm gives 3, and .m4v below gives 1.
    EXPECT_EQ(list.iconIndex(list.rowOfId(9)), 3);
    addPending(QStringLiteral("clip-Convert01.m4v"), 10, QStringLiteral("/save/clip-Convert01.m4v"));
    EXPECT_EQ(list.iconIndex(list.rowOfId(10)), 1);
}

TEST_F(ProgressListTest, AFileNoProgramCanOpenIsSaidInTheStatusBar)
{
    const QString path = qmtest::newDir(QStringLiteral("open")) + QStringLiteral("clip.mp4");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    addPending(QStringLiteral("clip.mp4"), 8, path);
    QString status;
    list.status = [&](const QString &s) { status = s; };
    list.openFile = [](const QString &) { return false; };
    // The file exists, so the refusal comes from openFile returning false and not from the check
    // for a missing file.
    list.openRowFile(0);
    EXPECT_TRUE(status.startsWith(QStringLiteral("No program is set up to open \"") + path)) << status.toStdString();
}

TEST_F(ProgressListTest, RowsAreKeyedByTheirId)
{
    addPending(QStringLiteral("clip-Convert.mp4"), 8, QStringLiteral("/save/clip-Convert.mp4"));
    EXPECT_EQ(cell(8, ProgressModel::Remaining), QStringLiteral("PENDING"));
    EXPECT_FALSE(list.barVisible(0));

    // Start: the run row takes over the pending row of the same ID, keeps its icon, gets a bar and
    // loses its PENDING.
    list.addRow(QStringLiteral("clip-Convert.mp4"), 8, 0, false);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.iconIndex(0), 1);
    EXPECT_TRUE(list.barVisible(0));
    EXPECT_EQ(cell(8, ProgressModel::Remaining), QString());

    // Same ID, other caption: renamed, still one row.
    list.addRow(QStringLiteral("clip-Convert01.mp4"), 8, 0, false);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cellText(0, ProgressModel::Caption), QStringLiteral("clip-Convert01.mp4"));
    EXPECT_EQ(cell(8, ProgressModel::Id), QStringLiteral("8"));

    list.addRow(QStringLiteral("other.mp4"), 9, 0, true);
    EXPECT_EQ(list.rowOfId(9), 1);
}

TEST_F(ProgressListTest, UpdateRowWritesEveryCell)
{
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    RowUpdate u = progressAt(7, 20);
    u.size = 1048576;
    u.fullPath = QStringLiteral("/save/clip.mp4");
    u.outputInfo = QStringLiteral("Processing: [00:01:00] - Frame size: 160x120");
    u.elapsed = QStringLiteral("00:00:02:500");
    list.updateRow(u);
    EXPECT_EQ(cell(7, ProgressModel::Remaining), QStringLiteral("00:00:10"));
    // Units step by 1024: 1048576 is 1024 * 1024, hence 1.00 MB.
    EXPECT_EQ(cell(7, ProgressModel::Size), QStringLiteral("1.00 MB"));
    EXPECT_EQ(cell(7, ProgressModel::Progress), QStringLiteral("20%"));
    EXPECT_EQ(cell(7, ProgressModel::Elapsed), QStringLiteral("00:00:02:500"));
    EXPECT_EQ(cell(7, ProgressModel::OutputInfo), u.outputInfo);
    EXPECT_EQ(cell(7, ProgressModel::FullPath), u.fullPath);

    // Sizes past 4 GiB keep their true value; 0 and empty texts clear their cells.
    u.size = 5LL * 1024 * 1024 * 1024;
    list.updateRow(u);
    // 5 GiB needs more than 32 bits. Cut to 32 bits it would leave 1 GiB and show as 1.00 GB.
    EXPECT_EQ(cell(7, ProgressModel::Size), QStringLiteral("5.00 GB"));
    RowUpdate cleared;
    cleared.runId = 7;
    // This update carries nothing but the ID. Empty values are written too and do not keep the old
    // ones, so a caller has to fill in the fields that are to stay. The ID cell is left alone.
    list.updateRow(cleared);
    EXPECT_EQ(cell(7, ProgressModel::Size), QString());
    EXPECT_EQ(cell(7, ProgressModel::FullPath), QString());
    EXPECT_EQ(cell(7, ProgressModel::Id), QStringLiteral("7"));
}

TEST_F(ProgressListTest, UnknownIdsAndEmptyListsAreIgnored)
{
    list.updateRow(progressAt(7, 40)); // empty list
    EXPECT_EQ(list.rowCount(), 0);
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    // An update does not create rows: ID 8 is unknown, so no row appears and row 7 does not take
    // the 40.
    list.updateRow(progressAt(8, 40));
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(cell(7, ProgressModel::Progress), QString());
    EXPECT_EQ(list.barPosition(0), 0);
}

TEST_F(ProgressListTest, BarMovesOnlyFrom1To98AndFinishesAt100Hidden)
{
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    struct Step {
        qint64 percent;
        bool move, keep;
        bool visible;
        int position;
    };
    // The bar keeps its position from step to step, so the order matters. After 20, the values 0,
    // 99 and 100 leave it at 20; 98 moves it; 50 without move leaves it at 98; 1 shows that it may
    // also go back. The last step drops keep: the bar ends hidden at 100, though the update says
    // 30.
    const Step steps[] = {
        {20, true, true, true, 20},  {0, true, true, true, 20},  {99, true, true, true, 20},
        {100, true, true, true, 20}, {98, true, true, true, 98}, {50, false, true, true, 98},
        {1, true, true, true, 1},    {51, true, true, true, 51}, {30, true, false, false, 100},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.percent << " move " << s.move << " keep " << s.keep);
        list.updateRow(progressAt(7, s.percent, s.move, s.keep));
        EXPECT_EQ(list.barVisible(0), s.visible);
        EXPECT_EQ(list.barPosition(0), s.position);
    }
    // A row without a bar never gets one from updates.
    list.addRow(QStringLiteral("pending.mp4"), 8, 0, true);
    list.updateRow(progressAt(8, 40));
    EXPECT_FALSE(list.barVisible(1));
    EXPECT_EQ(ProgressDelegate::textColour(50), QColor(Qt::red));
    EXPECT_EQ(ProgressDelegate::textColour(51), QColor(Qt::yellow));
    EXPECT_EQ(ProgressDelegate::barText(51), QStringLiteral("51%"));
}

TEST_F(ProgressListTest, BarIsPaintedOverTheProgressCell)
{
    list.addRow(QStringLiteral("clip.mp4"), 7, 0, false);
    list.updateRow(progressAt(7, 60));
    // The columns before Progress take 350 + 80 + 70 = 500 pixels and Progress itself 90, so a
    // width of 1400 has the cell in view.
    list.resize(1400, 200);
    const QRect cellRect = list.visualRect(list.progressModel()->index(0, ProgressModel::Progress));
    ASSERT_TRUE(cellRect.isValid());
    // visualRect is given in viewport coordinates, so the viewport is grabbed and not the whole
    // list with its header.
    const QImage shot = list.viewport()->grab().toImage();
    const QColor start = shot.pixelColor(cellRect.left() + 4, cellRect.top() + 3);
    // The fill takes 60 % of about 90 pixels and ends near 54, so 4 pixels from the right edge
    // lies well past it.
    const QColor trough = shot.pixelColor(cellRect.right() - 4, cellRect.top() + 3);
    EXPECT_GT(start.blue(), 200); // the fill starts blue
    EXPECT_LT(start.red(), 80);
    EXPECT_EQ(trough, ProgressDelegate::troughColour()); // beyond 60 % the sky-blue trough shows
}

TEST_F(ProgressListTest, ClearThisListLeavesTheMessageRow)
{
    addPending(QStringLiteral("a.mp4"), 8, QStringLiteral("/save/a.mp4"));
    list.addRow(QStringLiteral("b.mp4"), 9, 0, false);

    answer = false;
    list.clearThisList();
    EXPECT_EQ(questions, QStringList{QStringLiteral("Confirm of Clearing all items in list?")});
    EXPECT_EQ(list.rowCount(), 2);

    answer = true;
    list.clearThisList();
    // A yes removes even the row with a bar and puts one message row with ID 101 in place of the
    // two.
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cellText(0, ProgressModel::Caption), QStringLiteral("Run time message"));
    EXPECT_EQ(cell(101, ProgressModel::Id), QStringLiteral("101"));
    EXPECT_EQ(cell(101, ProgressModel::OutputInfo), QStringLiteral("Idle"));
    EXPECT_EQ(list.iconIndex(0), 8);
    EXPECT_FALSE(list.barVisible(0));

    // A run that goes on after the clear finds no row.
    list.updateRow(progressAt(9, 50));
    EXPECT_EQ(list.rowCount(), 1);

    // The current run-time message renames the row.
    list.setRunTimeMessage(
        [] { return QStringLiteral("WARNING: webm encoding is extremely slow for this build !"); });
    // The message is handed over as a function, and the row has its text after this clear; its ID
    // stays 101.
    list.clearThisList();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cellText(0, ProgressModel::Caption),
              QStringLiteral("WARNING: webm encoding is extremely slow for this build !"));
    EXPECT_EQ(cell(101, ProgressModel::OutputInfo), QStringLiteral("Idle"));
}

TEST_F(ProgressListTest, DoubleClickOpensTheFileOrSaysItIsNotThere)
{
    const QString dir = qmtest::newDir(QStringLiteral("open"));
    const QString file = dir + QStringLiteral("done.mp4");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    addPending(QStringLiteral("done.mp4"), 8, file);
    addPending(QStringLiteral("gone.mp4"), 9, dir + QStringLiteral("gone.mp4"));

    // Enter on a row opens it, as the double click does.
    list.setCurrentIndex(list.model()->index(0, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{file});
    opened.clear();

    list.openRowFile(0);
    EXPECT_EQ(opened, QStringList{file});
    list.openRowFile(1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The requested file: ") + dir +
                                    QStringLiteral("gone.mp4\n either not exist or still being processed!")});

    // A row still running (its bar showing) is being written: not opened yet.
    messages.clear();
    opened.clear();
    list.addRow(QStringLiteral("done.mp4"), 8, 0, false);
    list.openRowFile(0);
    // The file is on disk here, so it is the bar that keeps it from being opened; the user gets
    // the same message as for a missing file.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("The requested file: ") + file +
                                    QStringLiteral("\n either not exist or still being processed!")});

    // No program to open it with: said in the status bar.
    messages.clear();
    QString status;
    list.status = [&](const QString &s) { status = s; };
    // With keep false the bar goes again and the row counts as finished. The path has to be set
    // once more, because an update with an empty path clears that cell and leaves nothing to open.
    RowUpdate finished = progressAt(8, 100, false, false);
    finished.fullPath = file;
    list.updateRow(finished);
    list.openFile = [](const QString &) { return false; };
    list.openRowFile(0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(status.startsWith(QStringLiteral("No program is set up to open \"") + file));
}

TEST_F(ProgressListTest, DeleteThisFile)
{
    const QString dir = qmtest::newDir(QStringLiteral("delete"));
    // Writes a small file and gives back its path. The QFile closes when the lambda returns, so
    // the data is on disk before the list is asked to delete it.
    const auto make = [&](const QString &name) {
        QFile f(dir + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return dir + name;
    };
    const QString finished = make(QStringLiteral("finished.mp4"));
    const QString running = make(QStringLiteral("running.mp4"));
    addPending(QStringLiteral("finished.mp4"), 8, finished);
    list.addRow(QStringLiteral("running.mp4"), 9, 0, false);
    RowUpdate u = progressAt(9, 40);
    u.fullPath = running;
    list.updateRow(u);
    addPending(QStringLiteral("missing.mp4"), 10, dir + QStringLiteral("missing.mp4"));

    // A file still being written is refused like a missing one.
    list.setCurrentIndex(list.progressModel()->index(list.rowOfId(9), 0));
    // Works on the current row, so the current index is set before each delete.
    list.deleteThisFile();
    EXPECT_TRUE(QFile::exists(running));
    list.setCurrentIndex(list.progressModel()->index(list.rowOfId(10), 0));
    list.deleteThisFile();
    EXPECT_EQ(messages,
              (QStringList{running + QStringLiteral(" either not exist or still being processed!"),
                           dir + QStringLiteral("missing.mp4 either not exist or still being processed!")}));
    // A refusal removes no row, not even that of the missing file.
    EXPECT_EQ(list.rowCount(), 3);

    list.setCurrentIndex(list.progressModel()->index(list.rowOfId(8), 0));
    list.deleteThisFile();
    EXPECT_FALSE(QFile::exists(finished));
    EXPECT_EQ(list.rowOfId(8), -1);
    EXPECT_EQ(list.rowCount(), 2);
}

TEST_F(ProgressListTest, ColumnColoursFollowImhome)
{
    addPending(QStringLiteral("a.mp4"), 8, QStringLiteral("/save/a.mp4"));
    const QString marker = startupState().systemRoot + QStringLiteral("imhome.txt");
    auto *model = list.progressModel();
    const auto background = [&](int c) { return model->data(model->index(0, c), Qt::BackgroundRole); };
    list.refreshColours();
    EXPECT_FALSE(background(0).isValid());

    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    list.refreshColours();
    // The $ values are written blue, green, red, so $FFCCCC is red CC, green CC and blue FF.
    // QColor takes red first.
    EXPECT_EQ(background(0).value<QColor>(), QColor(0xCC, 0xCC, 0xFF)); // $FFCCCC
    EXPECT_EQ(background(1).value<QColor>(), QColor(0x66, 0xFF, 0x66));
    EXPECT_EQ(background(5).value<QColor>(), QColor(0xFF, 0xFF, 0x99)); // $99FFFF
    EXPECT_EQ(background(7).value<QColor>(), QColor(0xCC, 0xCC, 0xFF));
    // Removing the marker shows that the colours go again, and keeps it from reaching tests that
    // run later.
    QFile::remove(marker);
    list.refreshColours();
    EXPECT_FALSE(background(0).isValid());
}

// The wall-clock time left of the running rows, beside the "Remaining" cells, which keep the clip time.
TEST_F(ProgressListTest, TimeLeftFollowsTheSlowestRunningRowAndEndsWithIt)
{
    qint64 now = 0;
    // The list reads its time from this variable, so the test covers five seconds of progress
    // without waiting for them.
    list.clock = [&now] { return now; };
    QStringList told;
    QObject::connect(&list, &ProgressList::timeLeftChanged, [&told](const QString &t) { told << t; });
    list.addRow(QStringLiteral("slow.mp4"), 7, 0, false);
    list.addRow(QStringLiteral("fast.mp4"), 9, 0, false);
    for (now = 0; now <= 5000; now += 250) {
        // The percentages start at 1, since the bar does not take 0. At 5000 the slow row stands
        // at 1 + 25 = 26 and the fast one at 1 + 50 = 51.
        list.updateRow(progressAt(7, 1 + now / 200)); // 5 % a second
        list.updateRow(progressAt(9, 1 + now / 100)); // 10 % a second
        if (now < TimeLeft::kMinMeasureMs) {
            EXPECT_EQ(list.timeLeft(), QString()) << "told before enough was measured, at " << now;
        }
    }
    // The slow row has 74 % to go: 74 / 5 = 14.8 seconds, shown as 0:15. The fast row needs 49 /
    // 10 = 4.9 seconds; the longer time is the one told.
    EXPECT_EQ(list.timeLeft(), QStringLiteral("about 0:15 left")); // 26 % done, 5 % a second
    EXPECT_EQ(cell(7, ProgressModel::Remaining), QStringLiteral("00:00:10"));
    // A row that is not moving its bar (a pending row, an update without moveBar) says nothing.
    list.updateRow(progressAt(7, 27, false));
    EXPECT_EQ(list.timeLeft(), QStringLiteral("about 0:15 left"));

    list.updateRow(progressAt(7, 100, true, false)); // the slow row is done
    // With the slow row out, the fast row's 4.9 seconds remain and show as 0:05.
    EXPECT_EQ(list.timeLeft(), QStringLiteral("about 0:05 left"));
    list.clearRows();
    EXPECT_EQ(list.timeLeft(), QString());
    // last() must not be called on an empty list, so this check stops the test first. The final
    // signal has to carry the empty text, or a listener would go on showing a time for rows that
    // are gone.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), QString());
}
