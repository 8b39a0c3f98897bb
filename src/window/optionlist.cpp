#include "window/optionlist.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>

namespace qm
{

namespace
{

// The list's surface: presses on it stay in the list (they neither move the window nor reach the
// panel behind), as on any list.
class OptionBody : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

QList<QWidget *> focusableParts(QWidget *control)
{
    if (!control)
        return {};
    if (control->focusPolicy() != Qt::NoFocus)
        return {control};
    QList<QWidget *> parts;
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->focusPolicy() != Qt::NoFocus)
            parts << child;
    return parts;
}

OptionList::OptionList(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls, not to the list itself; a click still takes the focus.
    setFocusPolicy(Qt::ClickFocus);
    newBody();
}

void OptionList::newBody()
{
    m_body = new OptionBody;
    m_body->setObjectName(QStringLiteral("optionRows"));
    m_body->setBackgroundRole(QPalette::Base);
    m_body->setAutoFillBackground(true);
    m_grid = new QGridLayout(m_body);
    m_grid->setContentsMargins(4, 2, 4, 2);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(2);
    m_grid->setColumnStretch(1, 1);
    setWidget(m_body);
}

void OptionList::clearRows(QWidget *holder)
{
    for (const Row &row : std::as_const(m_rows)) {
        if (row.control) {
            row.control->hide();
            row.control->setParent(holder);
        }
    }
    m_rows.clear();
    // The labels go with the old surface; the controls are out of it by now.
    delete takeWidget();
    newBody();
}

void OptionList::addRow(const QString &caption, QWidget *control)
{
    const int r = int(m_rows.size());
    auto *label = new QLabel(caption, m_body);
    label->setObjectName(QStringLiteral("optionCaption%1").arg(r));
    label->setMinimumHeight(label->fontMetrics().height() + 6);
    m_grid->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
    label->show(); // children made after the list is shown stay hidden until shown
    m_rows << Row{label, control};
    m_grid->setRowStretch(r, 0);
    m_grid->setRowStretch(r + 1, 1); // the rows stay at the top
    if (!control)
        return;

    const QString name = caption.simplified();
    const QList<QWidget *> parts = focusableParts(control);
    control->setAccessibleName(name);
    // The parts of a panel keep their own names ("Start hour"); the caption says what they set.
    if (control->focusPolicy() == Qt::NoFocus)
        for (QWidget *part : parts)
            part->setAccessibleDescription(name);
    if (!parts.isEmpty())
        label->setBuddy(parts.first());

    // The control sits beside its caption in the same surface: screen readers find the label of a
    // control among its siblings (and say "Video Format, .avi").
    const bool isCombo = qobject_cast<QComboBox *>(control) != nullptr;
    control->setParent(m_body);
    if (isCombo)
        m_grid->addWidget(control, r, 1);
    else
        m_grid->addWidget(control, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
    control->show();
}

QString OptionList::caption(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).label->text() : QString();
}

QWidget *OptionList::control(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).control : nullptr;
}

QList<QWidget *> OptionList::focusOrder() const
{
    QList<QWidget *> order;
    for (const Row &row : m_rows)
        order << focusableParts(row.control);
    return order;
}

} // namespace qm
