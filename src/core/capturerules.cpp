/*
 * Works out the even-sized rectangle to record, the texts that describe it, and the outline drawn
 * around it. takeRegionFromWindow fills a CaptureRegion from window bounds, and frameShape
 * computes the frame geometry from a recorded rectangle.
 */
#include "core/capturerules.h"

#include "core/textrules.h"

#include <algorithm>

namespace qm
{

// Shrinks at the right and bottom, leaving left and top in place: 641x481 becomes 640x480.
void makeEven(CaptureRegion &region)
{
    if (!isEven(region.width))
        --region.width;
    if (!isEven(region.height))
        --region.height;
}

void takeRegionFromWindow(CaptureRegion &region, const QRect &outerBounds)
{
    region.left = outerBounds.left();
    region.top = outerBounds.top();
    region.width = outerBounds.width();
    region.height = outerBounds.height();
    makeEven(region);
    // Must follow makeEven, or the text would give the size before trimming.
    region.frameSizeText = frameSizeText(region.width, region.height);
}

QString frameSizeText(int width, int height)
{
    return QString::number(width) + QLatin1Char('x') + QString::number(height);
}

QString sizeLabelText(int width, int height)
{
    if (width >= 210)
        return QStringLiteral("Size: Width x Height = ") + frameSizeText(width, height);
    return QStringLiteral("Size: ") + frameSizeText(width, height);
}

bool snapAccepted(const QRect &target)
{
    // A top of exactly 0 is refused too. The left edge is not checked.
    return target.top() > 0 && target.width() > 0 && target.height() > 0;
}

FrameShape frameShape(const QRect &recorded, QSize textSize, bool corners)
{
    FrameShape shape;
    const int th = textSize.height();
    // Two pixels on the left and one on the right. For a rectangle at 100,100 of 640x480 and text
    // 20 high, bounds is 98,78 with size 643x503, so the vertical lines fall on columns 98 and
    // 740, outside the recorded 100 to 739.
    const int width = recorded.width() + 3;
    const int height = recorded.height() + th + 3;
    shape.textHeight = th;
    shape.bounds = QRect(recorded.left() - 2, recorded.top() - th - 2, width, height);

    const int tw = std::min(textSize.width(), width);
    if (tw > 0 && th > 0)
        shape.kept << QRect(0, 0, tw, th);

    // Spans [from, to) kept of a line; with corners, the middle part is cut when there is one.
    const auto spans = [corners](int from, int to) {
        QList<QPair<int, int>> out;
        // A line of 40 pixels or less stays whole, because its two arms would meet. A line from 0
        // to 643 keeps 0 to 20 and 623 to 643.
        if (corners && to - kCornerLength > from + kCornerLength)
            out << qMakePair(from, from + kCornerLength) << qMakePair(to - kCornerLength, to);
        else
            out << qMakePair(from, to);
        return out;
    };
    for (const auto &[x0, x1] : spans(0, width)) {
        shape.kept << QRect(x0, th, x1 - x0, 1);         // row top - 2
        shape.kept << QRect(x0, height - 1, x1 - x0, 1); // row top + height
    }
    for (const auto &[y0, y1] : spans(th, height)) {
        shape.kept << QRect(0, y0, 1, y1 - y0);         // column left - 2
        shape.kept << QRect(width - 1, y0, 1, y1 - y0); // column left + width
    }
    return shape;
}

} // namespace qm
