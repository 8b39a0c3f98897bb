// The controls of the converter window and their layout (see convertformui.h).
#include "window/convertformui.h"

#include "window/convertform.h"
#include "window/optionlist.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm
{

namespace
{

// The object name repeats the name of the field in ConvertFormUi; findChild() and style sheets
// find the widget by it. The parent owns the button, so nobody has to delete it.
QPushButton *button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// A folder combo box: shows the folder, drops down the recent list.
QComboBox *folderCombo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    // Editable, so that setEditText() can show a folder that is not among the entries, yet
    // read-only, so that nobody can type one. The order counts: lineEdit() is null until the box
    // is editable.
    c->setEditable(true);
    c->lineEdit()->setReadOnly(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Sizes the box by the fixed length below and not by its entries. Otherwise one long path in
    // the recent list would widen the whole window.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

// One row of a folder panel: folder button, combo box, open button.
void folderRow(QGridLayout *grid, int row, QPushButton *pick, QComboBox *combo, QPushButton *open)
{
    // Column 0 takes the folder button, column 1 the box and column 2 the open button. A null open
    // button leaves column 2 of the row empty.
    grid->addWidget(pick, row, 0);
    grid->addWidget(combo, row, 1);
    if (open)
        grid->addWidget(open, row, 2);
}

// Adds an empty page to the stack and hands its grid back through gridOut, which must not be null.
// Pages are numbered in the order of the calls: convert 0, join 1, audio 2, add audio 3.
QWidget *folderPanel(const QString &name, QStackedWidget *host, QGridLayout **gridOut)
{
    auto *panel = new QWidget(host);
    panel->setObjectName(name);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The column of the combo boxes takes the spare width; the button columns keep their own.
    grid->setColumnStretch(1, 1);
    host->addWidget(panel);
    *gridOut = grid;
    return panel;
}

// One variable, g, serves the four panels in turn: each folderPanel() call points it at the new
// grid. The rows of a panel must therefore be added before the next panel is made, or they land in
// the wrong grid.
void buildFolderStrip(ConvertFormUi &ui, QWidget *parent)
{
    ui.FolderHost = new QStackedWidget(parent);
    ui.FolderHost->setObjectName(QStringLiteral("FolderHost"));
    ui.FolderHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QGridLayout *g = nullptr;
    const QString open = QStringLiteral("Open this folder");

    ui.ConvertFolderPanel = folderPanel(QStringLiteral("ConvertFolderPanel"), ui.FolderHost, &g);
    ui.btnInputFolder = button(QStringLiteral("btnInputFolder"), QStringLiteral("Select Video Source Folder"),
                               ui.ConvertFolderPanel);
    ui.ComboConvert = folderCombo(QStringLiteral("ComboConvert"), ui.ConvertFolderPanel);
    ui.btnOpenInput = button(QStringLiteral("btnOpenInput"), open, ui.ConvertFolderPanel);
    ui.btnOutputFolder = button(QStringLiteral("btnOutputFolder"), QStringLiteral("Select Save Video Folder"),
                                ui.ConvertFolderPanel);
    ui.ComboSave = folderCombo(QStringLiteral("ComboSave"), ui.ConvertFolderPanel);
    ui.btnOpenOutput = button(QStringLiteral("btnOpenOutput"), open, ui.ConvertFolderPanel);
    folderRow(g, 0, ui.btnInputFolder, ui.ComboConvert, ui.btnOpenInput);
    folderRow(g, 1, ui.btnOutputFolder, ui.ComboSave, ui.btnOpenOutput);

    ui.JoinFolderPanel = folderPanel(QStringLiteral("JoinFolderPanel"), ui.FolderHost, &g);
    ui.btnSelectJoinFolder = button(QStringLiteral("btnSelectJoinFolder"),
                                    QStringLiteral("Select Join Source Folder"), ui.JoinFolderPanel);
    ui.ComboJoin = folderCombo(QStringLiteral("ComboJoin"), ui.JoinFolderPanel);
    ui.btnOpenJoinFolder = button(QStringLiteral("btnOpenJoinFolder"), open, ui.JoinFolderPanel);
    ui.btnSaveJoinFolder = button(QStringLiteral("btnSaveJoinFolder"),
                                  QStringLiteral("Select Save Join Folder"), ui.JoinFolderPanel);
    ui.ComboSaveJoin = folderCombo(QStringLiteral("ComboSaveJoin"), ui.JoinFolderPanel);
    ui.btnOpenSaveJoinFolder = button(QStringLiteral("btnOpenSaveJoinFolder"), open, ui.JoinFolderPanel);
    folderRow(g, 0, ui.btnSelectJoinFolder, ui.ComboJoin, ui.btnOpenJoinFolder);
    folderRow(g, 1, ui.btnSaveJoinFolder, ui.ComboSaveJoin, ui.btnOpenSaveJoinFolder);

    ui.AudioFolderPanel = folderPanel(QStringLiteral("AudioFolderPanel"), ui.FolderHost, &g);
    ui.btnSelectAudioFolder = button(QStringLiteral("btnSelectAudioFolder"),
                                     QStringLiteral("Select Audio Source Folder"), ui.AudioFolderPanel);
    ui.ComboAudioIn = folderCombo(QStringLiteral("ComboAudioIn"), ui.AudioFolderPanel);
    ui.btnOpenAudioFolder = button(QStringLiteral("btnOpenAudioFolder"), open, ui.AudioFolderPanel);
    ui.btnSaveAudioFolder = button(QStringLiteral("btnSaveAudioFolder"),
                                   QStringLiteral("Select Audio Save Folder"), ui.AudioFolderPanel);
    ui.ComboAudioSave = folderCombo(QStringLiteral("ComboAudioSave"), ui.AudioFolderPanel);
    ui.btnOpenSaveAudioFolder = button(QStringLiteral("btnOpenSaveAudioFolder"), open, ui.AudioFolderPanel);
    folderRow(g, 0, ui.btnSelectAudioFolder, ui.ComboAudioIn, ui.btnOpenAudioFolder);
    folderRow(g, 1, ui.btnSaveAudioFolder, ui.ComboAudioSave, ui.btnOpenSaveAudioFolder);

    ui.AddAudioFolderPanel = folderPanel(QStringLiteral("AddAudioFolderPanel"), ui.FolderHost, &g);
    ui.btnSelectAddAudio = button(QStringLiteral("btnSelectAddAudio"),
                                  QStringLiteral("Select Add Audio Folder"), ui.AddAudioFolderPanel);
    ui.ComboAddAudio = folderCombo(QStringLiteral("ComboAddAudio"), ui.AddAudioFolderPanel);
    ui.btnOpenAddAudioFolder = button(QStringLiteral("btnOpenAddAudioFolder"), open, ui.AddAudioFolderPanel);
    ui.btnOpenSaveJoinAudioFolder =
        button(QStringLiteral("btnOpenSaveJoinAudioFolder"), QStringLiteral("Open Save Join Audio Folder"),
               ui.AddAudioFolderPanel);
    folderRow(g, 0, ui.btnSelectAddAudio, ui.ComboAddAudio, ui.btnOpenAddAudioFolder);
    // This row has no folder of its own to show, so the button stands alone in the column of the
    // folder buttons; that is why it also takes part in the shared width below.
    g->addWidget(ui.btnOpenSaveJoinAudioFolder, 1, 0);

    // Every panel as tall as the tallest, so switching panels never moves the lists.
    int height = 0;
    // Runs after the rows are in place, since an empty panel would give too small a hint. Hints of
    // 62, 62, 62 and 58 give 62 for the whole strip.
    for (int i = 0; i < ui.FolderHost->count(); ++i)
        height = std::max(height, ui.FolderHost->widget(i)->sizeHint().height());
    ui.FolderHost->setFixedHeight(height);
    // The folder buttons share one width, so the combo boxes line up.
    const QList<QPushButton *> picks{ui.btnInputFolder,       ui.btnOutputFolder,
                                     ui.btnSelectJoinFolder,  ui.btnSaveJoinFolder,
                                     ui.btnSelectAudioFolder, ui.btnSaveAudioFolder,
                                     ui.btnSelectAddAudio,    ui.btnOpenSaveJoinAudioFolder};
    int width = 0;
    // Two passes: the first finds the widest hint, the second gives it to each button. Hints of
    // 150, 175 and 140 make all three at least 175 wide. A new button in column 0 belongs in this
    // list too, or its panel can line up differently from the others.
    for (QPushButton *b : picks)
        width = std::max(width, b->sizeHint().width());
    for (QPushButton *b : picks)
        b->setMinimumWidth(width);
}

SourceListView *list(const QString &name, const QStringList &columns, bool checks, QWidget *parent)
{
    auto *lv = new SourceListView(columns, checks, parent);
    lv->setObjectName(name);
    return lv;
}

// widths[0] goes to section 1, because section 0 is left out and keeps its own width. {80, 80, 80}
// on LvInput thus sets "Size", "Frame size" and "Duration". A list shorter than the remaining
// columns leaves the last ones as they are.
void sizeColumns(SourceListView *lv, const QList<int> &widths)
{
    for (int c = 0; c < widths.size(); ++c)
        lv->header()->resizeSection(c + 1, widths[c]);
}

// Makes a page with an empty vertical layout and returns the layout through layoutOut, which must
// not be null. The tab index follows the order of the calls, so moving a call renumbers the tabs
// behind it.
QWidget *tabPage(QTabWidget *tabs, const QString &name, const QString &caption, QVBoxLayout **layoutOut)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    tabs->addTab(page, caption);
    *layoutOut = v;
    return page;
}

// As in the folder strip, one variable (v) is pointed at the layout of each new page, so a page
// has to be filled before the next tabPage() call. P1 itself is not put into a layout here;
// buildConvertFormUi() does that.
void buildLists(ConvertFormUi &ui, QWidget *parent)
{
    ui.P1 = new QTabWidget(parent);
    ui.P1->setObjectName(QStringLiteral("P1"));
    QVBoxLayout *v = nullptr;

    ui.InputTab = tabPage(ui.P1, QStringLiteral("InputTab"), QStringLiteral("Video Source"), &v);
    ui.LvInput = list(QStringLiteral("LvInput"),
                      {QStringLiteral(" Select Video File in list to process"), QStringLiteral("Size"),
                       QStringLiteral("Frame size"), QStringLiteral("Duration")},
                      false, ui.InputTab);
    sizeColumns(ui.LvInput, {80, 80, 80});
    // Several clips picked convert one after another with one Start.
    ui.LvInput->setPickSeveral(true);
    // With this policy Qt shows no menu by itself but emits customContextMenuRequested; PopLvInput
    // appears when a handler of that signal opens it.
    ui.LvInput->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.PopLvInput = new QMenu(ui.LvInput);
    ui.PopLvInput->setObjectName(QStringLiteral("PopLvInput"));
    ui.mnPlayLvInputFile = ui.PopLvInput->addAction(QStringLiteral("Play this clip"));
    ui.mnPlayLvInputFile->setObjectName(QStringLiteral("mnPlayLvInputFile"));
    ui.mnDeleteclip = ui.PopLvInput->addAction(QStringLiteral("Delete this item"));
    ui.mnDeleteclip->setObjectName(QStringLiteral("mnDeleteclip"));
    v->addWidget(ui.LvInput);

    ui.InputJoinTab = tabPage(ui.P1, QStringLiteral("InputJoinTab"), QStringLiteral("Join"), &v);
    auto *joinBar = new QHBoxLayout;
    ui.rgJoinSelection = new QGroupBox(ui.InputJoinTab);
    ui.rgJoinSelection->setObjectName(QStringLiteral("rgJoinSelection"));
    // The group is no widget: it keeps the ids and lets one button be checked at a time. The box
    // around the buttons and their layout are separate objects, so each button is added to both
    // the group and the layout.
    ui.rgJoinSelectionButtons = new QButtonGroup(ui.rgJoinSelection);
    auto *joinTypes = new QHBoxLayout(ui.rgJoinSelection);
    joinTypes->setContentsMargins(6, 2, 6, 2);
    const QStringList types = joinSelectionItems();
    for (int i = 0; i < types.size(); ++i) {
        auto *rb = new QRadioButton(types[i], ui.rgJoinSelection);
        // The id is given explicitly as the position in the list, because Qt would otherwise
        // assign negative ids. checkedId() is stored as joinFileType and read back as an id, so
        // reordering the items changes what a stored value selects.
        ui.rgJoinSelectionButtons->addButton(rb, i);
        joinTypes->addWidget(rb);
    }
    joinTypes->addStretch(1);
    ui.chkboxJoinAllCheck = new QCheckBox(QStringLiteral("Check ALL"), ui.InputJoinTab);
    ui.chkboxJoinAllCheck->setObjectName(QStringLiteral("chkboxJoinAllCheck"));
    joinBar->addWidget(ui.rgJoinSelection, 1);
    joinBar->addWidget(ui.chkboxJoinAllCheck);
    v->addLayout(joinBar);
    ui.LvInputJoin = list(QStringLiteral("LvInputJoin"),
                          {QStringLiteral("Clip Title"), QStringLiteral("Size"), QStringLiteral("SizeIn64"),
                           QStringLiteral("Frame Size"), QStringLiteral("Duration")},
                          true, ui.InputJoinTab);
    // The widths start at the second column, so the 1 falls on "SizeIn64": it asks for a width of
    // one pixel, which keeps the column in the list but practically out of sight.
    sizeColumns(ui.LvInputJoin, {80, 1, 80, 80});
    v->addWidget(ui.LvInputJoin);

    ui.AudioTab = tabPage(ui.P1, QStringLiteral("AudioTab"), QStringLiteral("Audio"), &v);
    // Shared by the two audio lists, which also use the same widths, 80 for "Size" and 330 for
    // "Info". A column added here needs a width in both sizeColumns() calls.
    const QStringList audioColumns{QStringLiteral("Music Title"), QStringLiteral("Size"),
                                   QStringLiteral("Info")};
    ui.LvAudioIn = list(QStringLiteral("LvAudioIn"), audioColumns, false, ui.AudioTab);
    sizeColumns(ui.LvAudioIn, {80, 330});
    v->addWidget(ui.LvAudioIn);

    ui.AddAudioTab = tabPage(ui.P1, QStringLiteral("AddAudioTab"), QStringLiteral("Add Audio/Join MP3"), &v);
    auto *addBar = new QHBoxLayout;
    ui.chkboxAddAudioALL = new QCheckBox(QStringLiteral("Check ALL"), ui.AddAudioTab);
    ui.chkboxAddAudioALL->setObjectName(QStringLiteral("chkboxAddAudioALL"));
    ui.btnJoinMp3File =
        button(QStringLiteral("btnJoinMp3File"), QStringLiteral("Join MP3 File In List"), ui.AddAudioTab);
    ui.EditAddAudioName = new QLineEdit(ui.AddAudioTab);
    ui.EditAddAudioName->setObjectName(QStringLiteral("EditAddAudioName"));
    // The user cannot type a name here; loadSettings() fills it with the stored file or with a
    // note that there is none.
    ui.EditAddAudioName->setReadOnly(true);
    ui.btnAddAudio = button(QStringLiteral("btnAddAudio"), QStringLiteral("Apply"), ui.AddAudioTab);
    addBar->addWidget(ui.chkboxAddAudioALL);
    addBar->addWidget(ui.btnJoinMp3File);
    addBar->addWidget(ui.EditAddAudioName, 1);
    addBar->addWidget(ui.btnAddAudio);
    v->addLayout(addBar);
    ui.LvAddAudio = list(QStringLiteral("LvAddAudio"), audioColumns, true, ui.AddAudioTab);
    sizeColumns(ui.LvAddAudio, {80, 330});
    v->addWidget(ui.LvAddAudio);
}

// Each operation gets one grid column, with its caption in row 0 and its radio button in row 1.
// The position in operationLabels() is at once the column, the button id and the number in the
// object names, so the order of that list decides which id stands for which operation.
void buildOperationSelector(ConvertFormUi &ui, QWidget *parent)
{
    ui.rgSelectProcess = new QFrame(parent);
    ui.rgSelectProcess->setObjectName(QStringLiteral("rgSelectProcess"));
    ui.rgSelectProcess->setFrameShape(QFrame::StyledPanel);
    // A plain frame does not paint the palette's Window colour unless it fills its background, so
    // the dark colour below would not show without this.
    ui.rgSelectProcess->setAutoFillBackground(true);
    QPalette pal = ui.rgSelectProcess->palette();
    pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x28));
    ui.rgSelectProcess->setPalette(pal);
    ui.rgSelectProcessButtons = new QButtonGroup(ui.rgSelectProcess);
    auto *grid = new QGridLayout(ui.rgSelectProcess);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    const QStringList labels = operationLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto *lbl = new QLabel(labels[i], ui.rgSelectProcess);
        lbl->setObjectName(QStringLiteral("lblOperation%1").arg(i));
        lbl->setAlignment(Qt::AlignCenter);
        QFont f = lbl->font();
        f.setBold(true);
        lbl->setFont(f);
        // Made without text, as the caption stands in the label above it; the tool tip repeats it
        // on the button.
        auto *rb = new QRadioButton(ui.rgSelectProcess);
        rb->setObjectName(QStringLiteral("rbOperation%1").arg(i));
        rb->setToolTip(labels[i]);
        ui.rgSelectProcessButtons->addButton(rb, i);
        grid->addWidget(lbl, 0, i, Qt::AlignHCenter);
        grid->addWidget(rb, 1, i, Qt::AlignHCenter);
        grid->setColumnStretch(i, 1);
        // Kept in id order, so the label at index i belongs to the button with id i. The labels
        // are appended, so a second run on the same ui would break that match.
        ui.operationLabels << lbl;
    }
    // Starts with the first operation chosen, so checkedId() is not -1. The pointer is used
    // untested: operationLabels() has to give at least one entry.
    ui.rgSelectProcessButtons->button(0)->setChecked(true);
}

void buildOptionPanel(ConvertFormUi &ui, QWidget *parent)
{
    ui.PanelOutputOption = new QFrame(parent);
    ui.PanelOutputOption->setObjectName(QStringLiteral("PanelOutputOption"));
    auto *v = new QVBoxLayout(ui.PanelOutputOption);
    v->setContentsMargins(0, 0, 0, 0);
    ui.lvOption = new OptionList(ui.PanelOutputOption);
    ui.lvOption->setObjectName(QStringLiteral("lvOption"));
    v->addWidget(ui.lvOption);
    // Wide enough for the longest caption and the longest option text: nothing is clipped.
    const QFontMetrics fm = ui.lvOption->fontMetrics();
    // Adds the width of a long caption, the width of a long option text and 80 pixels. Measured
    // widths of 150 and 190 give a minimum of 420. Taking them from the list's own font metrics
    // lets the minimum follow the font; a longer text added to the options has to be entered here
    // as well.
    ui.PanelOutputOption->setMinimumWidth(
        fm.horizontalAdvance(QStringLiteral("Start Time At (Hr:Min:Sec)")) +
        fm.horizontalAdvance(QStringLiteral("Medium   (Average Filesize - Fast)")) + 80);
    // Hidden and not added to the layout, so it takes no room in the panel, and widgets parented
    // to it stay invisible until they are moved to a visible parent.
    ui.optionHolder = new QWidget(ui.PanelOutputOption);
    ui.optionHolder->setObjectName(QStringLiteral("optionHolder"));
    ui.optionHolder->hide();
}

// Needs ui.P2 to exist already, as the page is added to it; buildP2() creates the tabs just before
// the call.
void buildViewer(ConvertFormUi &ui)
{
    QVBoxLayout *v = nullptr;
    ui.VideoTab = tabPage(ui.P2, QStringLiteral("VideoTab"), QStringLiteral("Video Viewer"), &v);
    ui.DSView = new QWidget(ui.VideoTab);
    ui.DSView->setObjectName(QStringLiteral("DSView"));
    ui.DSView->setAutoFillBackground(true);
    QPalette pal = ui.DSView->palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xFB, 0xFF)); // FFFBF0 in blue-green-red order
    ui.DSView->setPalette(pal);
    ui.DSView->setMinimumSize(160, 120);
    auto *dv = new QVBoxLayout(ui.DSView);
    dv->setContentsMargins(0, 0, 0, 0);
    ui.StartupImage = new QLabel(ui.DSView);
    ui.StartupImage->setObjectName(QStringLiteral("StartupImage"));
    ui.StartupImage->setScaledContents(true);
    // The picture is stretched to the label, and the Ignored policy keeps its own size out of the
    // layout. Without it a large picture would push the viewer, and with it the window, to its
    // size.
    ui.StartupImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ui.StartupImage->hide();
    dv->addWidget(ui.StartupImage);
    v->addWidget(ui.DSView, 1);

    ui.lblViewName = new QLabel(QStringLiteral("Clip:"), ui.VideoTab);
    ui.lblViewName->setObjectName(QStringLiteral("lblViewName"));
    ui.lblViewName->setWordWrap(true);
    v->addWidget(ui.lblViewName);

    // The player's controls: shown by the player when a clip plays.
    ui.PanelPlayer = new QWidget(ui.VideoTab);
    ui.PanelPlayer->setObjectName(QStringLiteral("PanelPlayer"));
    auto *row = new QHBoxLayout(ui.PanelPlayer);
    row->setContentsMargins(0, 0, 0, 0);
    ui.BtnCaptureFrame =
        button(QStringLiteral("BtnCaptureFrame"), QStringLiteral("Snapshot"), ui.PanelPlayer);
    ui.btnSetStartTime =
        button(QStringLiteral("btnSetStartTime"), QStringLiteral("Set Start Time"), ui.PanelPlayer);
    ui.btnSetEndTime =
        button(QStringLiteral("btnSetEndTime"), QStringLiteral("Set End Time"), ui.PanelPlayer);
    // The buttons are hidden one by one, and the panel as well. Qt keeps an explicitly hidden
    // child hidden when its parent is shown, so showing PanelPlayer alone brings up an empty row:
    // the wanted buttons need their own show().
    for (QPushButton *b : {ui.BtnCaptureFrame, ui.btnSetStartTime, ui.btnSetEndTime}) {
        b->hide();
        row->addWidget(b);
    }
    row->addStretch(1);
    ui.PanelPlayer->hide();
    v->addWidget(ui.PanelPlayer);
}

// The pages get the indexes 0 viewer, 1 about, 2 update and 3 option. storeSettings() writes the
// current index and loadSettings() selects it again, so a change of this order gives stored values
// another meaning.
void buildP2(ConvertFormUi &ui, QWidget *parent)
{
    ui.P2 = new QTabWidget(parent);
    ui.P2->setObjectName(QStringLiteral("P2"));
    ui.P2->setMinimumWidth(220);
    buildViewer(ui);

    QVBoxLayout *v = nullptr;
    ui.AboutTab = tabPage(ui.P2, QStringLiteral("AboutTab"), QStringLiteral("About"), &v);
    ui.MemoAbout = new QPlainTextEdit(ui.AboutTab);
    ui.MemoAbout->setObjectName(QStringLiteral("MemoAbout"));
    ui.MemoAbout->setReadOnly(true);
    ui.MemoAbout->setWordWrapMode(QTextOption::WordWrap);  // whole words only
    v->addWidget(ui.MemoAbout, 1);
    auto *aboutBar = new QHBoxLayout;
    ui.lblVersion = new QLabel(ui.AboutTab);
    ui.lblVersion->setObjectName(QStringLiteral("lblVersion"));
    ui.btnExit1 = button(QStringLiteral("btnExit1"), QStringLiteral("Exit"), ui.AboutTab);
    aboutBar->addWidget(ui.lblVersion, 1);
    aboutBar->addWidget(ui.btnExit1);
    v->addLayout(aboutBar);

    ui.UpdateTab =
        tabPage(ui.P2, QStringLiteral("UpdateTab"), QStringLiteral("New Version is available!"), &v);
    ui.lblNewerVersion = new QLabel(ui.UpdateTab);
    ui.lblNewerVersion->setObjectName(QStringLiteral("lblNewerVersion"));
    ui.lblNewerVersion->setWordWrap(true);
    ui.MemoUpdateLoad = new QPlainTextEdit(ui.UpdateTab);
    ui.MemoUpdateLoad->setObjectName(QStringLiteral("MemoUpdateLoad"));
    ui.MemoUpdateLoad->setReadOnly(true);
    v->addWidget(ui.lblNewerVersion);
    v->addWidget(ui.MemoUpdateLoad, 1);
    // Hides the tab but leaves the page in place, so "Option" keeps index 3 whether the update
    // page is visible or not.
    ui.P2->setTabVisible(ui.P2->indexOf(ui.UpdateTab), false);

    ui.OptionTab = tabPage(ui.P2, QStringLiteral("OptionTab"), QStringLiteral("Option"), &v);
    ui.LbSpeedButton2 =
        button(QStringLiteral("LbSpeedButton2"), QStringLiteral("Open TempFileDir"), ui.OptionTab);
    ui.EditTest = new QLineEdit(ui.OptionTab);
    ui.EditTest->setObjectName(QStringLiteral("EditTest"));
    ui.EditTest->setText(
        QStringLiteral("Stream #0:0: Video: h264 (High), yuv420p, 1280x720 [SAR 1:1 DAR 16:9], 29.97 tbr"));
    ui.EditTest1 = new QLineEdit(ui.OptionTab);
    ui.EditTest1->setObjectName(QStringLiteral("EditTest1"));
    ui.EditTest1->setText(QStringLiteral("1048576 time=12"));
    ui.grQScale = new QGroupBox(QStringLiteral("QscaleOrBitrate"), ui.OptionTab);
    ui.grQScale->setObjectName(QStringLiteral("grQScale"));
    ui.grQScaleButtons = new QButtonGroup(ui.grQScale);
    auto *q = new QHBoxLayout(ui.grQScale);
    const QStringList qitems = qscaleItems();
    for (int i = 0; i < qitems.size(); ++i) {
        auto *rb = new QRadioButton(qitems[i], ui.grQScale);
        // Ids equal to the positions in qscaleItems(), for the same reason as in the join
        // selection: storeSettings() writes checkedId() and loadSettings() compares it with the
        // number of buttons.
        ui.grQScaleButtons->addButton(rb, i);
        q->addWidget(rb);
    }
    // Makes sure that one item is checked even before any settings are read. qscaleItems() must
    // not be empty, as the result of button(0) is used at once.
    ui.grQScaleButtons->button(0)->setChecked(true);
    // Has no parent until addLayout() below puts it into the page. The fields can be added to it
    // before that, because they are created with OptionTab as their parent.
    auto *times = new QGridLayout;
    // Adds one row, a label showing the object name and a read-only field beside it, and returns
    // the field for ui. It captures by reference, so it is usable only inside this function.
    const auto timeEdit = [&](const QString &name, const QString &text, int row) {
        auto *e = new QLineEdit(text, ui.OptionTab);
        e->setObjectName(name);
        e->setReadOnly(true);
        times->addWidget(new QLabel(name, ui.OptionTab), row, 0);
        times->addWidget(e, row, 1);
        return e;
    };
    ui.EditStartTime = timeEdit(QStringLiteral("EditStartTime"), QStringLiteral("00:00:08"), 0);
    ui.EditEndTime = timeEdit(QStringLiteral("EditEndTime"), QStringLiteral("00:00:23"), 1);
    // The three starting values agree with each other: from 00:00:08 to 00:00:23 are 15 seconds.
    ui.EditEncodeTime = timeEdit(QStringLiteral("EditEncodeTime"), QStringLiteral("15"), 2);
    v->addWidget(ui.LbSpeedButton2, 0, Qt::AlignLeft);
    v->addWidget(ui.EditTest);
    v->addWidget(ui.EditTest1);
    v->addWidget(ui.grQScale);
    v->addLayout(times);
    v->addStretch(1);
}

// Builds a vertical splitter with the progress list above and a second, horizontal splitter with
// the two text panes below. It depends on nothing but the parent, and the caller places the
// result.
void buildLowerHalf(ConvertFormUi &ui, QWidget *parent)
{
    ui.PanelBottom = new QSplitter(Qt::Vertical, parent);
    ui.PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    // Lets the user drag the progress list or the text panes down to nothing; the splitters made
    // in buildConvertFormUi() forbid that for their parts.
    ui.PanelBottom->setChildrenCollapsible(true);
    auto *progressFrame = new QWidget(ui.PanelBottom);
    progressFrame->setObjectName(QStringLiteral("PanelProgress"));
    // Kept in ui, unlike the local layouts elsewhere, so that code outside this function can reach
    // the layout around the progress list.
    ui.progressHost = new QVBoxLayout(progressFrame);
    ui.progressHost->setContentsMargins(0, 0, 0, 0);
    ui.lvProgress = new ProgressList(progressFrame);
    ui.lvProgress->setObjectName(QStringLiteral("lvProgress"));
    ui.progressHost->addWidget(ui.lvProgress);
    ui.PanelBottom->addWidget(progressFrame);

    ui.logSplitter = new QSplitter(Qt::Horizontal, ui.PanelBottom);
    ui.logSplitter->setObjectName(QStringLiteral("logSplitter"));
    ui.MemoInfo = new QPlainTextEdit(ui.logSplitter);
    ui.MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    ui.MemoInfo->setReadOnly(true);
    // Long lines stay whole and scroll sideways, so one line of the log remains one line on the
    // screen.
    ui.MemoInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui.MemoInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    // Created without entries: they have to be added before the menu is opened, and the policy
    // above leaves the opening to a signal handler.
    ui.PopupBat = new QMenu(ui.MemoInfo);
    ui.PopupBat->setObjectName(QStringLiteral("PopupBat"));
    ui.MemoClipInfo = new QPlainTextEdit(ui.logSplitter);
    ui.MemoClipInfo->setObjectName(QStringLiteral("MemoClipInfo"));
    ui.MemoClipInfo->setReadOnly(true);
    // The order of these calls settles the indexes that setStretchFactor() uses below: MemoInfo is
    // 0 and MemoClipInfo is 1. Swapping the calls would swap the factors 3 and 2.
    ui.logSplitter->addWidget(ui.MemoInfo);
    ui.logSplitter->addWidget(ui.MemoClipInfo);
    ui.logSplitter->setStretchFactor(0, 3);
    ui.logSplitter->setStretchFactor(1, 2);
    ui.PanelBottom->addWidget(ui.logSplitter);
    ui.PanelBottom->setStretchFactor(0, 3);
    ui.PanelBottom->setStretchFactor(1, 2);
}

// Fills the bar from left to right in the order of the addWidget() calls and returns it, as ui has
// no field for the bar itself; the caller puts it under the splitter.
QWidget *buildBottomBar(ConvertFormUi &ui, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("PanelButtons"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    ui.lblConvertString = new QLabel(
        QStringLiteral("Message: Donation is a great way to encourage future development of this program."),
        bar);
    ui.lblConvertString->setObjectName(QStringLiteral("lblConvertString"));
    ui.lblConvertString->setMinimumWidth(100);
    // The length of the message does not count in the layout: a long text is cut off at the edge
    // and does not widen the window. The minimum of 100 keeps a part of it visible, and the
    // stretch of 1 gives it the free space of the bar.
    ui.lblConvertString->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui.lblConvertString->setTextInteractionFlags(Qt::TextSelectableByMouse);
    h->addWidget(ui.lblConvertString, 1);
    ui.lblTimeLeft = new QLabel(bar);
    ui.lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    // The label has no caption beside it, so this name tells a screen reader what the value means.
    ui.lblTimeLeft->setAccessibleName(QStringLiteral("Time left"));
    ui.lblTimeLeft->hide();
    h->addWidget(ui.lblTimeLeft);

    ui.PanelTest = new QWidget(bar);
    ui.PanelTest->setObjectName(QStringLiteral("PanelTest"));
    auto *t = new QHBoxLayout(ui.PanelTest);
    t->setContentsMargins(0, 0, 0, 0);
    ui.btnElaspedTime =
        button(QStringLiteral("btnElaspedTime"), QStringLiteral("Elasped time"), ui.PanelTest);
    ui.btnTest = button(QStringLiteral("btnTest"), QStringLiteral("Test"), ui.PanelTest);
    ui.btnTest1 = button(QStringLiteral("btnTest1"), QStringLiteral("Test 1"), ui.PanelTest);
    ui.SpinEdit1 = new QSpinBox(ui.PanelTest);
    ui.SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    ui.SpinEdit1->setRange(0, 86399);
    // valueChanged then comes once the input is finished, not at each key: typing 120 reports 120,
    // and not 1 and 12 on the way.
    ui.SpinEdit1->setKeyboardTracking(false);
    ui.SpinEdit2 = new QSpinBox(ui.PanelTest);
    ui.SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
    ui.SpinEdit2->setRange(0, 99999);
    ui.SpinEdit2->setKeyboardTracking(false);
    // The casts are needed because the braces hold buttons and spin boxes: without one common
    // pointer type the compiler cannot deduce the type of the list.
    for (QWidget *w : {static_cast<QWidget *>(ui.btnElaspedTime), static_cast<QWidget *>(ui.btnTest),
                       static_cast<QWidget *>(ui.btnTest1), static_cast<QWidget *>(ui.SpinEdit1),
                       static_cast<QWidget *>(ui.SpinEdit2)})
        t->addWidget(w);
    h->addWidget(ui.PanelTest);

    ui.chkboxDelTempFile = new QCheckBox(QStringLiteral("Delete temp files"), bar);
    ui.chkboxDelTempFile->setObjectName(QStringLiteral("chkboxDelTempFile"));
    ui.chkboxDelTempFile->setChecked(true);
    h->addWidget(ui.chkboxDelTempFile);
    ui.btnStart = button(QStringLiteral("btnStart"), QStringLiteral("Start"), bar);
    ui.btnCancel = button(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), bar);
    ui.btnRefreshList = button(QStringLiteral("btnRefreshList"), QStringLiteral("Refresh List"), bar);
    ui.btnExit = button(QStringLiteral("btnExit"), QStringLiteral("Exit"), bar);
    for (QPushButton *b : {ui.btnStart, ui.btnCancel, ui.btnRefreshList, ui.btnExit}) {
        // Gives the four buttons at least 90 pixels, and more where the caption needs it: a hint
        // of 75 becomes 90, a hint of 104 stays 104.
        b->setMinimumWidth(std::max(90, b->sizeHint().width()));
        h->addWidget(b);
    }
    QFont f = ui.btnStart->font();
    f.setBold(true);
    ui.btnStart->setFont(f);
    return bar;
}

// statusBar() creates the bar on its first call, so none has to be set up before. The first two
// panels are ordinary widgets, which a temporary showMessage() text covers while it is shown; the
// third is permanent and stays visible at the right.
void buildStatusBar(ConvertFormUi &ui, QMainWindow *window)
{
    QStatusBar *sb = window->statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 3; ++i) {
        ui.statusPanels[i] = new QLabel(sb);
        ui.statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    }
    ui.statusPanels[0]->setMinimumWidth(80);
    // The middle panel takes the free width, and its text length is ignored, so a long text cannot
    // force the window wider.
    ui.statusPanels[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui.statusPanels[2]->setMinimumWidth(160);
    sb->addWidget(ui.statusPanels[0]);
    sb->addWidget(ui.statusPanels[1], 1);
    sb->addPermanentWidget(ui.statusPanels[2]);
}

} // namespace

// Fills ui with plain pointers; the widgets belong to the window through their parents, so the
// pointers are good only while the window lives. Nothing is connected here, and the function is
// meant to run once for a window, before code that uses the fields.
void buildConvertFormUi(QMainWindow *window, ConvertFormUi &ui)
{
    auto *central = new QWidget(window);
    central->setObjectName(QStringLiteral("Panel1"));
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 0);
    v->setSpacing(4);

    buildFolderStrip(ui, central);
    v->addWidget(ui.FolderHost);

    auto *halves = new QSplitter(Qt::Vertical, central);
    halves->setObjectName(QStringLiteral("Panel10"));
    // Neither half can be dragged to zero height, so the lists and the progress part both stay
    // reachable.
    halves->setChildrenCollapsible(false);

    ui.PanelTop = new QSplitter(Qt::Horizontal, halves);
    ui.PanelTop->setObjectName(QStringLiteral("PanelTop"));
    ui.PanelTop->setChildrenCollapsible(false);
    auto *left = new QWidget(ui.PanelTop);
    left->setObjectName(QStringLiteral("PanelLists"));
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(4);
    // This and the next call only create P1 and rgSelectProcess as children of left; the layout
    // lines after them set the places, with the spare height going to the tabs.
    buildLists(ui, left);
    buildOperationSelector(ui, left);
    lv->addWidget(ui.P1, 1);
    lv->addWidget(ui.rgSelectProcess);
    buildOptionPanel(ui, ui.PanelTop);
    buildP2(ui, ui.PanelTop);
    // States the order of the panes outright, lists, options, viewer, so it does not hang on the
    // order in which the builders ran. The stretch factors below count on these indexes.
    ui.PanelTop->addWidget(left);
    ui.PanelTop->addWidget(ui.PanelOutputOption);
    ui.PanelTop->addWidget(ui.P2);
    // Factors of 10, 5 and 5 favour the lists when the window grows. Qt weighs them with the
    // initial sizes of the panes, so the result need not be exactly half and two quarters.
    ui.PanelTop->setStretchFactor(0, 10);
    ui.PanelTop->setStretchFactor(1, 5);
    ui.PanelTop->setStretchFactor(2, 5);

    buildLowerHalf(ui, halves);
    halves->addWidget(ui.PanelTop);
    halves->addWidget(ui.PanelBottom);
    halves->setStretchFactor(0, 1);
    halves->setStretchFactor(1, 1);
    v->addWidget(halves, 1);
    v->addWidget(buildBottomBar(ui, central));
    // The window takes ownership of central and with it of the whole tree built so far.
    window->setCentralWidget(central);
    buildStatusBar(ui, window);

    ui.StartupDoneTimer = new QTimer(window);
    ui.StartupDoneTimer->setObjectName(QStringLiteral("StartupDoneTimer"));
    ui.StartupDoneTimer->setInterval(500);
    // Fires once, 500 milliseconds after it is started, and then stops by itself. It is only set
    // up here, and the caller has to connect and start it.
    ui.StartupDoneTimer->setSingleShot(true);
    ui.TimerJustElasped = new QTimer(window);
    ui.TimerJustElasped->setObjectName(QStringLiteral("TimerJustElasped"));
    // Not single-shot, unlike the timer above: once started, it fires twice a second until it is
    // stopped.
    ui.TimerJustElasped->setInterval(500);
}

} // namespace qm
