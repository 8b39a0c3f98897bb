#pragma once
// The disc ripper window ("DVD Rip") as the launcher opens it: an empty window with its caption until
// the ripper is built into it.

#include <QWidget>

namespace qm
{

class TDvdForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDvdForm(QWidget *parent = nullptr);
};

} // namespace qm
