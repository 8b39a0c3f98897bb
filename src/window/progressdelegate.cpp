/*
 * Paints one cell from the index's model roles and the style option, so nothing is kept between
 * calls. Other columns, and rows without a visible bar, go to the base class. The bar is built in
 * layers: trough, border, fill, then the text on top.
 */
#include "window/progressdelegate.h"

#include "window/progressmodel.h"

#include <QLinearGradient>
#include <QPainter>

namespace qm
{

QColor colourFromBgr(quint32 bgr)
{
    // The lowest byte is red: 0xF0CAA6 gives red 166, green 202, blue 240.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor ProgressDelegate::barColour(int band)
{
    static const quint32 bands[] = {0xFF0000, 0xFFFF00, 0x008000};
    return colourFromBgr(bands[qBound(0, band, 2)]);
}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    if (index.column() != ProgressModel::Progress || !index.data(ProgressModel::BarVisibleRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int position = qBound(0, index.data(ProgressModel::BarPositionRole).toInt(), 100);
    const QRect cell = option.rect.adjusted(1, 1, -1, -1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(cell, troughColour());
    painter->setPen(borderColour().darker(115));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));

    const QRect inner = cell.adjusted(1, 1, -1, -1);
    const int filled = inner.width() * position / 100;
    if (filled > 0) {
        // The gradient spans the whole inner width, not just the filled part, so colours keep
        // their place as the bar grows: at 50 the fill ends in cyan.
        QLinearGradient fill(inner.topLeft(), inner.topRight());
        fill.setColorAt(0.0, barColour(0));
        fill.setColorAt(0.5, barColour(1));
        fill.setColorAt(1.0, barColour(2));
        painter->fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), fill);
    }

    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(textColour(position));
    painter->drawText(cell, Qt::AlignCenter, barText(position));
    painter->restore();
}

} // namespace qm
