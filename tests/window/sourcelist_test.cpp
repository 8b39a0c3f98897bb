// Picking several rows of a source list with the keys: the picked rows grow and shrink, and the
// row the window follows (rowChosen) is always one the user just moved to or added.
#include "window/sourcelistview.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;

namespace
{

QStringList pickedNames(const SourceListView &list)
{
    QStringList names;
    for (const QTreeWidgetItem *row : list.pickedRows())
        names << row->text(0);
    return names;
}

} // namespace

TEST(SourceListPicks, ShiftCtrlAndCtrlAKeepThePicksAndTheFollowedRow)
{
    SourceListView list({"Name", "Size"}, false);
    list.setPickSeveral(true);
    for (const char *name : {"a.mp4", "b.mkv", "c.mov", "d.avi"})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{name, "1 KB"}));
    list.show();
    list.setFocus();
    QSignalSpy chosen(&list, &SourceListView::rowChosen);

    list.setCurrentItem(list.topLevelItem(0), 0,
                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(pickedNames(list), (QStringList{"a.mp4", "b.mkv"}));
    EXPECT_EQ(list.followedRow()->text(0), "b.mkv");
    EXPECT_EQ(chosen.count(), 1);

    // Ctrl+Down moves without picking; Ctrl+Space adds the row and the others stay picked.
    QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pickedNames(list), (QStringList{"a.mp4", "b.mkv", "d.avi"}));
    EXPECT_EQ(list.followedRow()->text(0), "d.avi");
    // Ctrl+Space again takes it out: the window then follows the first picked row.
    const int before = chosen.count();
    QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pickedNames(list), (QStringList{"a.mp4", "b.mkv"}));
    EXPECT_EQ(chosen.count(), before); // a row taken out is not chosen
    EXPECT_EQ(list.followedRow()->text(0), "a.mp4");

    // Ctrl+A picks all and leaves the current row where it is.
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pickedNames(list).size(), 4);
    EXPECT_EQ(list.currentItem()->text(0), "d.avi");
    EXPECT_EQ(chosen.count(), before);

    // A list of one pick at a time stays so.
    SourceListView single({"Name"}, false);
    EXPECT_EQ(single.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(single.picksSeveral());
}
