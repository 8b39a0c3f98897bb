#pragma once
// The option panel's list (lvOption): one row per option of the current operation, its caption on
// the left and its control on the right; a row without a control is an empty separator. Each
// caption is a label tied to its control (its buddy), and the control carries the caption as its
// accessible name, so Tab reaches every control and a screen reader reads "Video Format, .avi".
// The controls belong to the window: the list only shows them and hands them back.
//
// Main thread only.

#include <QList>
#include <QScrollArea>

class QGridLayout;
class QLabel;

namespace qm
{

class OptionList : public QScrollArea
{
    Q_OBJECT
public:
    explicit OptionList(QWidget *parent = nullptr);

    // Removes every row; the controls go back, hidden, into holder.
    void clearRows(QWidget *holder);
    // Adds a row at the end. control: the option's control (a single control, or a panel of
    // several); nullptr for a separator. The control and its focusable children take the caption
    // as accessible name (a panel's children: the caption and their own part, e.g. "hours").
    void addRow(const QString &caption, QWidget *control);

    int rowCount() const { return int(m_rows.size()); }
    QString caption(int row) const;
    QWidget *control(int row) const;
    // The focusable controls of the rows, in row order (a panel's children in their order).
    QList<QWidget *> focusOrder() const;

private:
    struct Row {
        QLabel *label = nullptr;
        QWidget *control = nullptr;
    };
    void newBody();

    QWidget *m_body = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<Row> m_rows;
};

// The focusable controls of control: itself, or the focusable children of a panel in their order.
QList<QWidget *> focusableParts(QWidget *control);

} // namespace qm
