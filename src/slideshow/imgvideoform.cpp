#include "slideshow/imgvideoform.h"

namespace qm
{

TImgVideoForm::TImgVideoForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ImgVideoForm"));
    setWindowTitle(QStringLiteral("Create Video from Image files"));
    resize(640, 480);
}

} // namespace qm
