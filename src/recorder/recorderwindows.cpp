#include "recorder/recorderwindows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm
{

TSizeForm::TSizeForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SizeForm"));
    setWindowTitle(QStringLiteral("Size Window"));
    // Until the tool is built into the window, its caption stands in the middle of it.
    auto *caption = new QLabel(windowTitle(), this);
    caption->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(this))->addWidget(caption);
    setMinimumSize(30, 30);
    resize(320, 240);
}

TCamForm::TCamForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CamForm"));
    setWindowTitle(QStringLiteral("Screen Video Capture"));
    // Until the tool is built into the window, its caption stands in the middle of it.
    auto *caption = new QLabel(windowTitle(), this);
    caption->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(this))->addWidget(caption);
    resize(360, 200);
}

} // namespace qm
