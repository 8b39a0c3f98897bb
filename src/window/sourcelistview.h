#pragma once
// One file list of the converter window (Video Source, Join, Audio, Add Audio): a report view with
// grid lines whose first column takes the width the others leave. It reports the mouse button's
// release over the list, reports a row chosen without the mouse (keyboard or assistive technology)
// so the window runs the same pick, and accepts a dropped folder (or a file, meaning its folder) as
// the list's new source folder; the files dropped with it are named so the window can pick them.

#include <QPersistentModelIndex>
#include <QTreeWidget>

namespace qm
{

class SourceListView : public QTreeWidget
{
    Q_OBJECT
public:
    // columns: the captions in order; the first one stretches.
    SourceListView(const QStringList &columns, bool checkBoxes, QWidget *parent = nullptr);

    bool hasCheckBoxes() const { return m_checkBoxes; }
    // Several rows may be picked at once (Shift or Ctrl with the mouse or the arrow keys, Ctrl+A);
    // the current row stays the one the window shows. Off by default: one row at a time.
    void setPickSeveral(bool on);
    bool picksSeveral() const { return m_several; }
    // The picked rows in list order.
    QList<QTreeWidgetItem *> pickedRows() const;
    // The row the window follows: the current row when it is picked, else the first picked row.
    QTreeWidgetItem *followedRow() const;
    // The folder a drop names: the dropped folder, or the folder of a dropped file ('/' at the
    // end); empty when the drop names no local folder.
    static QString folderOfDrop(const QMimeData *data);
    // The names of the dropped files that lie in that folder, in the order they were dropped.
    static QStringList filesOfDrop(const QMimeData *data);

signals:
    // The mouse button was released over the list (after the list handled the press and release).
    void mouseUp(const QPoint &pos, Qt::MouseButton button);
    // The current row was chosen without the mouse: moved to with the arrow, Home, End or page
    // keys, Enter pressed on it, Space pressed on it (which also ticks or clears its box in a list
    // with boxes), or selected by assistive technology (then it becomes the current row too).
    void rowChosen();
    // A folder (or a file of it) was dropped on the list.
    void folderDropped(const QString &folder);
    // Right after folderDropped: the files of that folder that were dropped (none for a folder).
    void filesDropped(const QStringList &names);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A selection made from outside the list's own input (assistive technology selects a row
    // without moving the current row): the selected row (in a list of several picks, the row
    // added) becomes current and is chosen.
    void followOutsideSelection(const QList<QPersistentModelIndex> &added);

    bool m_checkBoxes = false;
    bool m_several = false;
    bool m_ownInput = false; // inside the list's own mouse or key handling
};

} // namespace qm
