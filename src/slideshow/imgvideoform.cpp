#include "slideshow/imgvideoform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm
{

TImgVideoForm::TImgVideoForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ImgVideoForm"));
    setWindowTitle(QStringLiteral("Create Video from Image files"));
    // Until the tool is built into the window, its caption stands in the middle of it.
    auto *caption = new QLabel(windowTitle(), this);
    caption->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(this))->addWidget(caption);
    resize(640, 480);
}

} // namespace qm
