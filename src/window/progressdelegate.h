#pragma once
// Paints the inline bar of a running row over its "Progress" cell: a sky-blue trough with a border
// of the same colour, a three-colour fill (blue, cyan, green) up to the bar's position (0 to 100)
// and the position with a "%" suffix, red up to 50 and yellow above. Rows without a visible bar
// show their cell text as usual.
//
// Main thread only.

#include "window/progressmodel.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace qm
{

// A colour given as a blue-green-red value ($F0CAA6 is sky blue).
QColor colourFromBgr(quint32 bgr);

class ProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor borderColour() { return colourFromBgr(0xF0CAA6); }
    static QColor troughColour() { return colourFromBgr(0xF0CAA6); }
    static QColor barColour(int band); // 0 blue, 1 cyan, 2 green
    static QColor textColour(int position) { return position > 50 ? QColor(Qt::yellow) : QColor(Qt::red); }
    static QString barText(int position) { return ProgressModel::barText(position); }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace qm
