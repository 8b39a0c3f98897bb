#pragma once
// The windows an X display shows: every mapped top-level window with its title and place, read
// from the X server as a window manager would see them (tests look at another process's windows).

#include <QList>
#include <QRect>
#include <QString>

namespace qmtest
{

struct ShownWindow {
    QString title;
    QRect rect;
    bool popup = false; // override-redirect: a menu or tooltip
};

QList<ShownWindow> shownWindows(const QString &display);

} // namespace qmtest
