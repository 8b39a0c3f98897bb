#pragma once
// The converter window: source folders and their file lists, the operation selector, the option
// panel, the progress list, the log and the status bar.

#include <QMainWindow>

namespace qm {

class TConvertForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TConvertForm(QWidget *parent = nullptr);
    ~TConvertForm() override;

    // Stops the preview player (the player view fills this in).
    void stopPlayer();

signals:
    // Closing or minimising hides the window; the launcher then clears RunConvert.
    void closedOrMinimised();
};

}  // namespace qm
