#pragma once
// The slideshow window ("Create Video from Image files") as the launcher opens it: an empty window
// with its caption until the slideshow maker is built into it.

#include <QWidget>

namespace qm
{

class TImgVideoForm : public QWidget
{
    Q_OBJECT
public:
    explicit TImgVideoForm(QWidget *parent = nullptr);
};

} // namespace qm
