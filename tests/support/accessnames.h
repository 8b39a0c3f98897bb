#pragma once
// The controls of a window that a keyboard or screen-reader user meets without an accessible name:
// every widget that takes the focus with Tab or acts when pressed (buttons, sliders, lists, fields,
// boxes), hidden ones included. The inner parts of a compound control (the text field of a combo
// or spin box, a combo box's drop-down) speak for it and are left out.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

namespace qmtest
{

inline bool insideCompound(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p))
            return true;
    return false;
}

inline bool isInteractive(const QWidget *w)
{
    // Scroll bars and list headers are parts of their lists, named by the toolkit.
    if (w->inherits("QScrollBar") || w->inherits("QHeaderView"))
        return false;
    return (w->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// "objectName (class)" of each interactive control without an accessible name.
inline QStringList unnamedControls(const QWidget *window)
{
    QStringList missing;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!isInteractive(w) || insideCompound(w, window) || !w->accessibleName().trimmed().isEmpty())
            continue;
        missing << QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
    }
    return missing;
}

} // namespace qmtest
