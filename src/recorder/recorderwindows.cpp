#include "recorder/recorderwindows.h"

namespace qm
{

TSizeForm::TSizeForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SizeForm"));
    setWindowTitle(QStringLiteral("Size Window"));
    setMinimumSize(30, 30);
    resize(320, 240);
}

TCamForm::TCamForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CamForm"));
    setWindowTitle(QStringLiteral("Screen Video Capture"));
    resize(360, 200);
}

} // namespace qm
