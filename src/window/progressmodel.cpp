/*
 * Holds the progress list's rows and serves them to a view through the table model interface. The
 * caption sits in its own field and the other columns in an array that starts one column later, so
 * code that maps a column to a cell subtracts one. The setters for a row's caption, icon, cells
 * and bar compare first and send a change signal only when something differs, which keeps frequent
 * updates from causing needless repaints. Inserting, removing and clearing rows are bracketed by
 * the begin and end calls that the view needs to stay in step.
 */
#include "window/progressmodel.h"

namespace qm
{

namespace
{

struct ColumnSpec {
    const char *caption;
    int width;
    Qt::Alignment alignment;
};

// Indexed directly by the Column enum, so the entries must stay in the enum's order.
const ColumnSpec kColumns[ProgressModel::ColumnCount] = {
    {"Output (Click the Start button when ready)", 350, Qt::AlignLeft},
    {"Remaining", 80, Qt::AlignHCenter},
    {"Size", 70, Qt::AlignHCenter},
    {"Progress", 90, Qt::AlignHCenter},
    {"ID", 30, Qt::AlignHCenter},
    {"Elapsed Time", 90, Qt::AlignHCenter},
    {"Output Info.", 700, Qt::AlignLeft},
    {"Full Path", 900, Qt::AlignLeft},
};

} // namespace

ProgressModel::ProgressModel(QObject *parent) : QAbstractTableModel(parent) {}

// The column is not range checked here; it must lie between 0 and ColumnCount - 1, which
// headerData tests before it calls.
QString ProgressModel::columnCaption(int column)
{
    return QString::fromLatin1(kColumns[column].caption);
}
int ProgressModel::columnWidth(int column)
{
    return kColumns[column].width;
}
Qt::Alignment ProgressModel::columnAlignment(int column)
{
    return kColumns[column].alignment;
}

// A table's cells have no children, so a valid parent gets 0 rows; only the invisible root reports
// the real count.
int ProgressModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}
int ProgressModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProgressModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Id is column 4, for example, and reads cells[3].
        return c == Caption ? r.caption : r.cells[c - 1];
    case Qt::DecorationRole:
        // An icon number of -1, or one past the end of the picture list, gives no decoration, so a
        // row may carry its number before the pictures are set.
        if (c == Caption && r.icon >= 0 && r.icon < m_icons.size())
            return m_icons.at(r.icon);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columnAlignment(c) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // The colour list may be shorter than the table; columns past its end return an empty
        // value and keep the view's own background.
        if (c < m_colours.size())
            return m_colours.at(c);
        return {};
    case Qt::AccessibleTextRole:
        // A screen reader reads the painted bar's figure, not the text under it.
        if (c == Progress && r.bar.present && r.bar.visible)
            return barText(r.bar.position);
        return {};
    case Qt::AccessibleDescriptionRole:
        if (c == Progress && r.bar.present && r.bar.visible)
            return QStringLiteral("Progress bar at %1 percent").arg(r.bar.position);
        return {};
    case BarVisibleRole:
        return r.bar.present && r.bar.visible;
    case BarPositionRole:
        return r.bar.position;
    case IconIndexRole:
        return r.icon;
    default:
        return {};
    }
}

QVariant ProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return columnCaption(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columnAlignment(section) | Qt::AlignVCenter);
    return {};
}

// Compares as text, so 12 finds a cell holding "12" but not "012". The scan runs from the top and
// the first match wins.
int ProgressModel::rowOfId(int runId) const
{
    const QString key = QString::number(runId);
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).cells[Id - 1] == key)
            return r;
    return -1;
}

int ProgressModel::rowOfCaption(const QString &caption) const
{
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).caption == caption)
            return r;
    return -1;
}

// An empty role list tells the view that any role of these cells may have changed.
void ProgressModel::cellsChanged(int r, int firstColumn, int lastColumn, const QList<int> &roles)
{
    emit dataChanged(index(r, firstColumn), index(r, lastColumn), roles);
}

// The size before the append is the new row's number, and it is returned for use with the setters.
// It stays right only until a row above it is removed.
int ProgressModel::appendRow(const Row &row)
{
    const int r = int(m_rows.size());
    beginInsertRows({}, r, r);
    m_rows.append(row);
    endInsertRows();
    return r;
}

void ProgressModel::setCaption(int r, const QString &caption)
{
    if (m_rows[r].caption == caption)
        return;
    m_rows[r].caption = caption;
    cellsChanged(r, Caption, Caption);
}

void ProgressModel::setIcon(int r, int icon)
{
    if (m_rows[r].icon == icon)
        return;
    m_rows[r].icon = icon;
    cellsChanged(r, Caption, Caption, {Qt::DecorationRole, IconIndexRole});
}

// Column must not be Caption: 0 would index before the start of the array.
void ProgressModel::setCell(int r, int column, const QString &text)
{
    QString &cell = m_rows[r].cells[column - 1];
    if (cell == text)
        return;
    cell = text;
    cellsChanged(r, column, column);
}

// Sends one signal for the span from the first to the last changed column. If only Remaining (1)
// and Elapsed (5) differ, the signal covers 1 to 5, unchanged cells included; if nothing differs,
// none is sent.
void ProgressModel::setCells(int r, const std::array<QString, ColumnCount - 1> &cells)
{
    int first = -1, last = -1;
    for (int c = Remaining; c < ColumnCount; ++c) {
        if (m_rows[r].cells[c - 1] == cells[c - 1])
            continue;
        m_rows[r].cells[c - 1] = cells[c - 1];
        if (first < 0)
            first = c;
        last = c;
    }
    if (first >= 0)
        cellsChanged(r, first, last);
}

void ProgressModel::setBar(int r, const Bar &bar)
{
    Bar &now = m_rows[r].bar;
    if (now.present == bar.present && now.visible == bar.visible && now.position == bar.position)
        return;
    now = bar;
    // The cell's own text is untouched by the bar, so only the bar and accessibility roles are
    // named.
    cellsChanged(r, Progress, Progress,
                 {BarVisibleRole, BarPositionRole, Qt::AccessibleTextRole, Qt::AccessibleDescriptionRole});
}

// Rows below move up by one, so row numbers obtained earlier must be looked up again.
void ProgressModel::removeRowAt(int r)
{
    beginRemoveRows({}, r, r);
    m_rows.removeAt(r);
    endRemoveRows();
}

void ProgressModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ProgressModel::setIcons(const QVector<QIcon> &icons)
{
    m_icons = icons;
    // Rows store only a picture number, so a new list can alter each caption cell. With no rows
    // the last index would be row -1, hence the test.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Caption), index(int(m_rows.size()) - 1, Caption), {Qt::DecorationRole});
}

void ProgressModel::setColumnColours(const QVector<QColor> &colours)
{
    m_colours = colours;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1), {Qt::BackgroundRole});
}

} // namespace qm
