#include "disc/dvdform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm
{

TDvdForm::TDvdForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DvdForm"));
    setWindowTitle(QStringLiteral("DVD Rip"));
    // Until the tool is built into the window, its caption stands in the middle of it.
    auto *caption = new QLabel(windowTitle(), this);
    caption->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(this))->addWidget(caption);
    resize(640, 480);
}

} // namespace qm
