/*
 * Settles a window's size first and its position second, because the clamping of the corner needs
 * the final outer size. Qt sizes the client area while the screen must hold the frame too, so the
 * frame's margins are subtracted from the room and added back for the position.
 */
#include "app/windowfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qm
{

namespace
{

// Before a window was shown its frame is unknown: room for a usual title bar and border.
const QMargins kUsualFrame(6, 34, 6, 6);

QMargins frameOf(const QWidget *window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // All-zero margins mean that no frame has been reported yet, so the estimate stands in.
    return known.isNull() ? kUsualFrame : known;
}

QScreen *screenOf(const QWidget *window)
{
    // screenAt() gives null when the frame's centre lies off every screen.
    if (QScreen *s = QGuiApplication::screenAt(window->frameGeometry().center()))
        return s;
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

} // namespace

void fitToScreen(QWidget *window)
{
    if (!window || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize(); // the size it would open with
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    // The minimum is applied last and so wins: room 700 with minimum 800 gives 800.
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // The frame's top left corner, kept inside the area.
    const QPoint at = window->testAttribute(Qt::WA_Moved) ? window->pos() : area.topLeft();
    const int outerWidth = size.width() + frame.left() + frame.right();
    const int outerHeight = size.height() + frame.top() + frame.bottom();
    // QRect::right() is left + width - 1, hence the + 1: area 0 to 1919 and outer width 812 allow
    // x up to 1108. std::max keeps the upper bound from dropping below the lower, which std::clamp
    // forbids.
    const QPoint inside(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outerWidth)),
        std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outerHeight)));
    if (inside != window->pos() || !window->testAttribute(Qt::WA_Moved))
        window->move(inside);
}

} // namespace qm
