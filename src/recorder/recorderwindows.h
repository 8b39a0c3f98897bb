#pragma once
// The screen recorder's two windows as the launcher opens them: the capture-region window
// ("Size Window") and the recorder control window ("Screen Video Capture"). Empty windows with their
// captions until the recorder is built into them.

#include <QWidget>

namespace qm
{

// The capture-region window.
class TSizeForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSizeForm(QWidget *parent = nullptr);
};

// The recorder control window.
class TCamForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCamForm(QWidget *parent = nullptr);
};

} // namespace qm
