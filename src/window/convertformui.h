#pragma once
// The controls of the converter window, by the names the handlers use. Built once by
// buildConvertFormUi(); every pointer is owned by Qt's parent chain (the window).
//
// Layout:
//   top strip:   FolderHost, the four folder panels stacked (the panel of the current work in front)
//   upper half:  P1 (the four lists) over the operation selector | PanelOutputOption (lvOption) | P2
//   lower half:  the progress list over MemoInfo and MemoClipInfo (test mode)
//   bottom bar:  lblConvertString, PanelTest (test mode), Start, Cancel, Refresh List, Exit
//   status bar:  three panels

#include <QList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class QAction;
class QMainWindow;

namespace qm
{

class OptionList;
class ProgressList;
class SourceListView;

struct ConvertFormUi {
    // Top strip: the host and its four folder panels.
    QStackedWidget *FolderHost = nullptr;
    QWidget *ConvertFolderPanel = nullptr;
    QWidget *JoinFolderPanel = nullptr;
    QWidget *AudioFolderPanel = nullptr;
    QWidget *AddAudioFolderPanel = nullptr;
    QPushButton *btnInputFolder = nullptr, *btnOpenInput = nullptr;
    QPushButton *btnOutputFolder = nullptr, *btnOpenOutput = nullptr;
    QPushButton *btnSelectJoinFolder = nullptr, *btnOpenJoinFolder = nullptr;
    QPushButton *btnSaveJoinFolder = nullptr, *btnOpenSaveJoinFolder = nullptr;
    QPushButton *btnSelectAudioFolder = nullptr, *btnOpenAudioFolder = nullptr;
    QPushButton *btnSaveAudioFolder = nullptr, *btnOpenSaveAudioFolder = nullptr;
    QPushButton *btnSelectAddAudio = nullptr, *btnOpenAddAudioFolder = nullptr;
    QPushButton *btnOpenSaveJoinAudioFolder = nullptr;
    QComboBox *ComboConvert = nullptr, *ComboSave = nullptr;
    QComboBox *ComboJoin = nullptr, *ComboSaveJoin = nullptr;
    QComboBox *ComboAudioIn = nullptr, *ComboAudioSave = nullptr;
    QComboBox *ComboAddAudio = nullptr;

    // Upper half.
    QSplitter *PanelTop = nullptr; // P1 side | option panel | P2
    QTabWidget *P1 = nullptr;
    QWidget *InputTab = nullptr, *InputJoinTab = nullptr, *AudioTab = nullptr, *AddAudioTab = nullptr;
    SourceListView *LvInput = nullptr;
    SourceListView *LvInputJoin = nullptr;
    SourceListView *LvAudioIn = nullptr;
    SourceListView *LvAddAudio = nullptr;
    QMenu *PopLvInput = nullptr;
    QAction *mnPlayLvInputFile = nullptr, *mnDeleteclip = nullptr;
    QGroupBox *rgJoinSelection = nullptr;
    QButtonGroup *rgJoinSelectionButtons = nullptr;
    QCheckBox *chkboxJoinAllCheck = nullptr;
    QCheckBox *chkboxAddAudioALL = nullptr;
    QPushButton *btnJoinMp3File = nullptr;
    QPushButton *btnAddAudio = nullptr;
    QLineEdit *EditAddAudioName = nullptr;

    // The operation selector: five dots under five labels.
    QFrame *rgSelectProcess = nullptr;
    QButtonGroup *rgSelectProcessButtons = nullptr;
    QList<QLabel *> operationLabels;

    // The option panel and its controls.
    QFrame *PanelOutputOption = nullptr;
    OptionList *lvOption = nullptr;
    QWidget *optionHolder = nullptr; // hidden parent of the controls that have no row
    QComboBox *cBoxConvertType = nullptr;
    QComboBox *cboxVideoCodec = nullptr; // the codecs the output type offers
    QComboBox *comboSizeFavor = nullptr;
    QComboBox *cboxVideoQual = nullptr;
    QComboBox *ComboBoxFramePreset = nullptr;
    QComboBox *cboxSharpness = nullptr;
    QComboBox *cboxIncludeSound = nullptr;
    QComboBox *cboxVolume = nullptr;
    QComboBox *ComboCpuCore = nullptr;
    QWidget *PanelCpuCore = nullptr; // the core choice and "Render Hosts..." beside it
    QPushButton *btnRenderHosts = nullptr;
    QComboBox *ComboAudioType = nullptr;
    QComboBox *ComboAudioFreg = nullptr;
    QComboBox *ComboAudioBitrate = nullptr;
    QWidget *PanelConvertOption = nullptr;
    QRadioButton *rbtnPartial = nullptr, *rbtnALL = nullptr;
    QWidget *PanelSplit = nullptr;
    QSpinBox *EditSplitby = nullptr; // with its up/down arrows (UpDownSplitby)
    QWidget *PanelStartTime = nullptr, *PanelEndTime = nullptr, *PanelClipRuntime = nullptr;
    QSpinBox *SpinEditStartH = nullptr, *SpinEditStartM = nullptr, *SpinEditStartS = nullptr;
    QSpinBox *SpinEditEndH = nullptr, *SpinEditEndM = nullptr, *SpinEditEndS = nullptr;
    QLineEdit *EditClipRuntime = nullptr;
    QLineEdit *EditStartTime = nullptr, *EditEndTime = nullptr, *EditEncodeTime = nullptr;

    // P2: viewer, About, update, test options.
    QTabWidget *P2 = nullptr;
    QWidget *VideoTab = nullptr, *AboutTab = nullptr, *UpdateTab = nullptr, *OptionTab = nullptr;
    QWidget *DSView = nullptr;      // the video area
    QLabel *StartupImage = nullptr; // the start-up picture over the video area
    QLabel *lblViewName = nullptr;
    QWidget *PanelPlayer = nullptr; // the player's buttons and sliders, hidden until it plays
    QPushButton *BtnCaptureFrame = nullptr, *btnSetStartTime = nullptr, *btnSetEndTime = nullptr;
    QPlainTextEdit *MemoAbout = nullptr;
    QLabel *lblVersion = nullptr;
    QPushButton *btnExit1 = nullptr;
    QPlainTextEdit *MemoUpdateLoad = nullptr;
    QLabel *lblNewerVersion = nullptr;
    QPushButton *LbSpeedButton2 = nullptr; // "Open TempFileDir"
    QLineEdit *EditTest = nullptr, *EditTest1 = nullptr;
    QGroupBox *grQScale = nullptr;
    QButtonGroup *grQScaleButtons = nullptr;

    // Lower half.
    QSplitter *PanelBottom = nullptr;    // the progress list over the log row
    QVBoxLayout *progressHost = nullptr; // where the progress list lives
    ProgressList *lvProgress = nullptr;
    QSplitter *logSplitter = nullptr; // MemoInfo | MemoClipInfo
    QPlainTextEdit *MemoInfo = nullptr;
    QPlainTextEdit *MemoClipInfo = nullptr;
    QMenu *PopupBat = nullptr;

    // Bottom bar.
    QLabel *lblConvertString = nullptr;
    QLabel *lblTimeLeft = nullptr; // the wall-clock time left of the running work, while it runs
    QWidget *PanelTest = nullptr;
    QPushButton *btnElaspedTime = nullptr, *btnTest = nullptr, *btnTest1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr, *SpinEdit2 = nullptr;
    QCheckBox *chkboxDelTempFile = nullptr;
    QPushButton *btnStart = nullptr, *btnCancel = nullptr, *btnRefreshList = nullptr, *btnExit = nullptr;
    QLabel *statusPanels[3] = {nullptr, nullptr, nullptr};

    // Timers.
    QTimer *StartupDoneTimer = nullptr;
    QTimer *TimerJustElasped = nullptr;
};

// Builds the controls into the window (the option controls are made by the window itself).
void buildConvertFormUi(QMainWindow *window, ConvertFormUi &ui);

} // namespace qm
