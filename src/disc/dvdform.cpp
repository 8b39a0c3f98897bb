#include "disc/dvdform.h"

namespace qm
{

TDvdForm::TDvdForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DvdForm"));
    setWindowTitle(QStringLiteral("DVD Rip"));
    resize(640, 480);
}

} // namespace qm
