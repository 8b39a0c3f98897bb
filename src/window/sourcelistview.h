#pragma once
// One file list of the converter window (Video Source, Join, Audio, Add Audio): a report view with
// grid lines whose first column takes the width the others leave. It reports the mouse button's
// release over the list and accepts a dropped folder (or a file, meaning its folder) as the list's
// new source folder.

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
    // The folder a drop names: the dropped folder, or the folder of a dropped file ('/' at the
    // end); empty when the drop names no local folder.
    static QString folderOfDrop(const QMimeData *data);

signals:
    // The mouse button was released over the list (after the list handled the press and release).
    void mouseUp(const QPoint &pos, Qt::MouseButton button);
    // A folder (or a file of it) was dropped on the list.
    void folderDropped(const QString &folder);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_checkBoxes = false;
};

} // namespace qm
