#pragma once
// The rows of the progress list (lvProgress): a caption with its icon, seven cells (Remaining, Size,
// Progress, ID, Elapsed Time, Output Info., Full Path) and an optional progress bar shown over the
// Progress cell. Rows are found by the text of their ID cell. The model only stores rows and tells
// the view which cells changed; the add row and update row rules live in ProgressList.
//
// Main thread only.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

namespace qm
{

class ProgressModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { Caption, Remaining, Size, Progress, Id, Elapsed, OutputInfo, FullPath, ColumnCount };
    // Custom roles of the Progress cell and the caption.
    enum Role {
        BarVisibleRole = Qt::UserRole + 1, // bool: the row has a bar and it is shown
        BarPositionRole,                   // int 0 to 100
        IconIndexRole,                     // int, -1 for none (caption column)
    };

    struct Bar {
        bool present = false;
        bool visible = false;
        int position = 0;
    };
    struct Row {
        QString caption;
        int icon = -1;
        std::array<QString, ColumnCount - 1> cells; // sub-items 0 to 6
        Bar bar;
    };

    explicit ProgressModel(QObject *parent = nullptr);

    static QString columnCaption(int column);
    // The figure a bar shows and screen readers read: the position with "%".
    static QString barText(int position) { return QString::number(position) + QLatin1Char('%'); }
    static int columnWidth(int column);
    static Qt::Alignment columnAlignment(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const Row &row(int r) const { return m_rows.at(r); }
    // -1 when none.
    int rowOfId(int runId) const;
    int rowOfCaption(const QString &caption) const;

    int appendRow(const Row &row);
    void setCaption(int r, const QString &caption);
    void setIcon(int r, int icon);
    // column: Remaining .. FullPath.
    void setCell(int r, int column, const QString &text);
    void setCells(int r, const std::array<QString, ColumnCount - 1> &cells);
    void setBar(int r, const Bar &bar);
    void removeRowAt(int r);
    void clearRows();

    // The picture list: index -> icon (empty icons where a picture is missing).
    void setIcons(const QVector<QIcon> &icons);
    // Per-column backgrounds ("imhome.txt" in the system root); empty: system colours.
    void setColumnColours(const QVector<QColor> &colours);

private:
    void cellsChanged(int r, int firstColumn, int lastColumn, const QList<int> &roles = {});

    QList<Row> m_rows;
    QVector<QIcon> m_icons;
    QVector<QColor> m_colours;
};

} // namespace qm
