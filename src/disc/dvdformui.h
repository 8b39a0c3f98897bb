#pragma once
// The controls of the ripper window, by the names the handlers use. Built once by buildDvdFormUi();
// every pointer is owned by Qt's parent chain (the window).
//
// Layout:
//   left:   the source (drive box, hard-drive folder, "Rip From Hard Drive"), the save folder, the
//           engine and duration choices, the chapter, bitrate and core boxes, the range boxes, the
//           title length boxes, "ShowCmd to Memo", the title list, the buttons, MemoRipInfo
//   right:  MemoDvDTitle (half the window's width + 10)
//   bottom: lblDvdStatus over StatusBar1 (six panels)

#include <QList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QLayout;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QWidget;

namespace qm
{

struct DvdFormUi {
    QLayout *controlColumn = nullptr;      // everything left of the rip log
    QPushButton *btnDVDdrive = nullptr;    // "Select DVD Drive"
    QPushButton *LbSpeedButton1 = nullptr; // "Select Hard Drive Folder"
    QComboBox *ComboDVDdrive = nullptr;
    QComboBox *comboDvDLocal = nullptr;
    QCheckBox *chkboxFromHarddrive = nullptr;
    QPushButton *btnSaveDVDFolder = nullptr;
    QComboBox *ComboSaveDVDFolder = nullptr;
    QPushButton *btnOpenSaveDVD = nullptr;
    QPushButton *btnOpenInput = nullptr;

    QButtonGroup *rgroupRipEngine = nullptr; // 0 makemkv, 1 mencoder
    QRadioButton *rbMakemkv = nullptr;
    QRadioButton *rbMencoder = nullptr;
    QButtonGroup *rgroupRipTime = nullptr; // 0 Partial, 1 ALL
    QRadioButton *rbPartial = nullptr;
    QRadioButton *rbAll = nullptr;

    QComboBox *comboChapter = nullptr;
    QComboBox *comboBitrate = nullptr;
    QComboBox *ComboCpuDvDCore = nullptr;
    QLineEdit *EditRipStart = nullptr;
    QLineEdit *EditRipEnd = nullptr;
    QLabel *lblRipStartError = nullptr; // beside the start box when its text is not a time
    QLabel *lblRipEndError = nullptr;
    QLineEdit *EditDvDEncodeTime = nullptr; // "Total Secs"
    QLineEdit *EditDvDRunTime = nullptr;    // "Duration"
    QLineEdit *EditDVDduration = nullptr;   // "Video Duration"
    QLineEdit *EditDVDTotalSecs = nullptr;  // "Secs"
    QCheckBox *chkboxShowCmd = nullptr;

    QTreeWidget *LvDVD = nullptr; // "Total Titles", "Duration", "ID"

    QPushButton *btnGetTitle = nullptr;
    QPushButton *btnRip = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPlayRip = nullptr;
    QPushButton *btnDvDRefresh = nullptr;
    QPushButton *Button2 = nullptr; // "Exit"

    QPlainTextEdit *MemoDvDTitle = nullptr;
    QPlainTextEdit *MemoRipInfo = nullptr;
    QLabel *lblDvdStatus = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QList<QLabel *> statusPanels; // panels 1 to 6
};

// Builds the controls with their texts, items, defaults, accessible names and tab order into window.
DvdFormUi buildDvdFormUi(QWidget *window);

} // namespace qm
