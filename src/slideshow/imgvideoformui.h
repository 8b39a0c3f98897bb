#pragma once
// The controls of the slideshow window, by the names its handlers use. Built once by
// buildImgVideoFormUi(); every pointer is owned by Qt's parent chain (the window).
//
// Layout:
//   folder panel: image folder (button, recent list, open, Refresh List, type filter), counts
//   middle:       the picture list | the preview with its frame size
//   bottom panel: music, frame rate, quality, custom frame, save folder, output type, the buttons,
//                 the output line and, in test mode, the test row

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class QWidget;

namespace qm
{

struct ImgVideoFormUi {
    // Folder panel.
    QWidget *PanelFolder = nullptr;
    QPushButton *btnInputFolder = nullptr, *btnOpenInput = nullptr, *btnRefreshList = nullptr;
    QComboBox *ComboImageFolder = nullptr;
    QComboBox *comboImgAviType = nullptr;
    QLabel *Label82 = nullptr;  // "Pic count = N"
    QLabel *Label129 = nullptr; // "Pic #N"
    QLabel *Label90 = nullptr;  // "Folder size: ..."

    // Middle.
    QTreeWidget *LvImage = nullptr;
    QWidget *PanelPreview = nullptr;
    QLabel *ImageView = nullptr; // the preview
    QLabel *Label16 = nullptr;   // "Frame: WxH"

    // Bottom panel.
    QWidget *PanelBottom = nullptr;
    QPushButton *btnAddMusicToVideo = nullptr;
    QLineEdit *EditImgMusic = nullptr;
    QCheckBox *chkboxAddMusic = nullptr;
    QSlider *TrackBarImgFps = nullptr;
    QLabel *LbLImageVidfps = nullptr;
    QSlider *TrackBarImgAviQuality = nullptr;
    QLabel *LbLImageVidQual = nullptr;
    QCheckBox *chkboxImageFrame = nullptr;
    QComboBox *comboImageFrame = nullptr;
    QPushButton *btnOutputFolder = nullptr, *btnOpenOutput = nullptr;
    QComboBox *ComboSaveImageVideoFolder = nullptr;
    QComboBox *ComboImgAviOutType = nullptr;
    QPushButton *btnStart = nullptr, *btnCancel = nullptr, *btnPlayOutputClip = nullptr;
    QLabel *lblOutputImageClip = nullptr;
    QLabel *lblTimeLeft = nullptr; // the wall-clock time left of the running job

    // Test row (test mode only).
    QWidget *PanelTest = nullptr;
    QGroupBox *rdgrpEngine = nullptr;
    QButtonGroup *rdgrpEngineButtons = nullptr; // 0 "Encode with mencoder", 1 "Encode with ffmpeg"
    QCheckBox *chkboxImageText = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;

    // The output log: every line of the job (hidden; shown in test mode).
    QPlainTextEdit *OutputLog = nullptr;
};

// The name column of the picture list takes what the size columns (70 and 80) leave. Emptying the list
// resets its columns: it is called again after each clear().
void setPictureListColumns(QTreeWidget *list);

// Creates the controls with their texts, ranges and defaults and lays them out in the window.
void buildImgVideoFormUi(QWidget *window, ImgVideoFormUi &ui);

} // namespace qm
