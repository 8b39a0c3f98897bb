#include "window/convertform.h"

namespace qm {

TConvertForm::TConvertForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillmoor"));
}

TConvertForm::~TConvertForm() = default;

void TConvertForm::stopPlayer() {}

}  // namespace qm
