/*
 * Turns mouse, keyboard, outside selection and file drops on a flat list into a few signals for
 * the window. The list's own mouse and key handlers set m_ownInput while the base class works; a
 * selection change seen without that flag is queued and handed to followOutsideSelection, which
 * makes the row current and reports it. Drops are resolved by two static functions, the folder
 * first and then the files lying in it, and are signalled in that order.
 */
#include "window/sourcelistview.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>

namespace qm
{

namespace
{

// Grid lines of a report view: a line under and right of every cell.
class GridLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The lines are drawn after the cell so its background cannot cover them. They stay inside it:
    // a 10 by 10 cell at 0,0 has its bottom right corner at 9,9. Save and restore keep the pen
    // from leaking into the next cell.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

SourceListView::SourceListView(const QStringList &columns, bool checkBoxes, QWidget *parent)
    : QTreeWidget(parent), m_checkBoxes(checkBoxes)
{
    setColumnCount(int(columns.size()));
    setHeaderLabels(columns);
    setRootIsDecorated(false);
    // Lets Qt take one row's height for all instead of measuring each.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The view does not take ownership of a delegate, so the parent is what gets it deleted.
    setItemDelegate(new GridLineDelegate(this));
    QHeaderView *h = header();
    // Otherwise the last column would stretch as well and share the spare width with column 0.
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    h->setMinimumSectionSize(1);
    for (int c = 1; c < columns.size(); ++c)
        h->setSectionResizeMode(c, QHeaderView::Interactive);
    // Checked after the change has settled: a row made current by the program or the mouse is
    // selected and current by then; only a selection from outside leaves the two apart.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection &added) {
        // The list's own handlers emit their signals themselves; following here too would be
        // double work.
        if (m_ownInput)
            return;
        // Persistent indexes, because rows may be removed or moved before the queued call runs. A
        // selected row adds one index per column, so keeping column 0 leaves one entry per row.
        QList<QPersistentModelIndex> rows;
        for (const QModelIndex &index : added.indexes())
            if (index.column() == 0)
                rows << QPersistentModelIndex(index);
        QMetaObject::invokeMethod(this, [this, rows] { followOutsideSelection(rows); }, Qt::QueuedConnection);
    });
}

void SourceListView::setPickSeveral(bool on)
{
    // The key handling and followOutsideSelection read this flag, so it must change together with
    // the selection mode.
    m_several = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QList<QTreeWidgetItem *> SourceListView::pickedRows() const
{
    QList<QTreeWidgetItem *> rows = selectedItems();
    // Qt promises no order for the selected items: rows 5 and 2 may come in the order they were
    // picked, and leave here as 2, 5.
    std::sort(rows.begin(), rows.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return indexOfTopLevelItem(a) < indexOfTopLevelItem(b);
    });
    return rows;
}

QTreeWidgetItem *SourceListView::followedRow() const
{
    // The current row can be unpicked, for example after Ctrl+click took it out of the selection.
    if (currentItem() && currentItem()->isSelected())
        return currentItem();
    const QList<QTreeWidgetItem *> rows = pickedRows();
    return rows.isEmpty() ? nullptr : rows.first();
}

QString SourceListView::folderOfDrop(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    // The first local entry that exists decides and the rest are not looked at. The file /v/a.mp4
    // and the folder /v both give "/v/".
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        QString folder;
        if (info.isDir())
            folder = info.absoluteFilePath();
        else if (info.isFile())
            folder = info.absolutePath();
        else
            continue;
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }
    return {};
}

QStringList SourceListView::filesOfDrop(const QMimeData *data)
{
    const QString folder = folderOfDrop(data);
    QStringList names;
    if (folder.isEmpty())
        return names;
    for (const QUrl &url : data->urls()) {
        const QFileInfo info(url.toLocalFile());
        // Files from other folders, folders and repeated names are left out: /v/a.mp4, /w/b.mp4,
        // /v/c.mp4 give a.mp4 and c.mp4.
        if (url.isLocalFile() && info.isFile() && info.absolutePath() + QLatin1Char('/') == folder &&
            !names.contains(info.fileName()))
            names << info.fileName();
    }
    return names;
}

void SourceListView::mousePressEvent(QMouseEvent *event)
{
    // The guard puts back the earlier value on leaving, so nested handlers do not clear the flag
    // too soon.
    const QScopedValueRollback guard(m_ownInput, true);
    QTreeWidget::mousePressEvent(event);
}

void SourceListView::mouseReleaseEvent(QMouseEvent *event)
{
    {
        // The inner block ends the guard before mouseUp is emitted, so a selection made by a slot
        // is not taken for the list's own input.
        const QScopedValueRollback guard(m_ownInput, true);
        QTreeWidget::mouseReleaseEvent(event);
    }
    emit mouseUp(event->position().toPoint(), event->button());
}

void SourceListView::keyPressEvent(QKeyEvent *event)
{
    // Kept only to compare addresses after the base class has handled the key; it is not
    // dereferenced.
    const QTreeWidgetItem *before = currentItem();
    {
        const QScopedValueRollback guard(m_ownInput, true);
        QTreeWidget::keyPressEvent(event);
    }
    if (!currentItem())
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        event->accept();
        // Ctrl+Space adds the row to the picked ones or takes it out: the others stay picked, and
        // the row is chosen only when it is picked now.
        if (m_several && (event->modifiers() & Qt::ControlModifier)) {
            if (currentItem()->isSelected())
                emit rowChosen();
            return;
        }
        // The row the focus landed on (Tab into the list makes the first row current without
        // selecting it) is chosen as it stands, as a click would choose it.
        if (!currentItem()->isSelected()) {
            // Guarded so that this selection does not queue a call to followOutsideSelection;
            // rowChosen is emitted just below.
            const QScopedValueRollback guard(m_ownInput, true);
            setCurrentItem(currentItem(), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        emit rowChosen();
        return;
    default:
        // Other keys count only when they moved the current row: Down on the last row emits
        // nothing.
        if (currentItem() != before)
            emit rowChosen();
    }
}

void SourceListView::followOutsideSelection(const QList<QPersistentModelIndex> &added)
{
    QTreeWidgetItem *chosen = nullptr;
    if (m_several) {
        // A row added to the picked ones from outside is the one the window follows now.
        for (const QPersistentModelIndex &index : added) {
            // By the time of this queued call the row may have been removed, which makes its index
            // invalid, or unselected again.
            QTreeWidgetItem *item = index.isValid() ? itemFromIndex(index) : nullptr;
            if (item && item->isSelected()) {
                chosen = item;
                break;
            }
        }
    } else if (const QList<QTreeWidgetItem *> selected = selectedItems(); selected.size() == 1) {
        chosen = selected.first();
    }
    // The usual end for rows made current by the program: selection and current row already agree,
    // so nothing is emitted.
    if (!chosen || chosen == currentItem())
        return;
    // NoUpdate moves the current row alone; the selection, including other picked rows, stays as
    // the outside caller left it.
    setCurrentItem(chosen, 0, QItemSelectionModel::NoUpdate);
    emit rowChosen();
}

void SourceListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!folderOfDrop(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SourceListView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class is not asked, so the row under the pointer plays no part and the whole list
    // is one target.
    if (!folderOfDrop(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void SourceListView::dropEvent(QDropEvent *event)
{
    const QString folder = folderOfDrop(event->mimeData());
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Both results are taken from the drop before any slot runs. The folder is signalled first, so
    // a receiver can switch to it before the names arrive; for a dropped folder alone the list is
    // empty but still sent.
    const QStringList names = filesOfDrop(event->mimeData());
    emit folderDropped(folder);
    emit filesDropped(names);
}

} // namespace qm
