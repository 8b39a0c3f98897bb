#include "disc/dvdformui.h"

#include "core/discrules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm
{

namespace
{

// Returns the pointer it was given with its own type, so a control can be created, named and
// stored in a typed field in one expression.
template <typename W> W *named(W *w, const char *objectName, const QString &accessibleName)
{
    w->setObjectName(QLatin1String(objectName));
    w->setAccessibleName(accessibleName);
    return w;
}

// The caption doubles as the accessible name. A hint goes to both the tooltip and the accessible
// description, so screen readers get the same text as the mouse; without a hint neither is set.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = named(new QPushButton(text, parent), name, text);
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        b->setAccessibleDescription(hint);
    }
    return b;
}

QComboBox *combo(QWidget *parent, const char *name, const QString &accessibleName, bool editable)
{
    auto *c = named(new QComboBox(parent), name, accessibleName);
    c->setEditable(editable);
    // The preferred width comes from the 12 characters below and not from the longest entry, so a
    // long folder path in the list does not widen the window.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(12);
    return c;
}

// A label that names the control for the keyboard (Alt + its letter) and screen readers.
QLabel *labelFor(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *l = new QLabel(text, parent);
    // The buddy gets the focus from the keyboard only when the text marks a letter with an
    // ampersand. Labels such as Total Secs mark none.
    l->setBuddy(buddy);
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &accessibleName, const QString &text,
                bool readOnly = false)
{
    auto *e = named(new QLineEdit(text, parent), name, accessibleName);
    e->setReadOnly(readOnly);
    e->setMaximumWidth(110);
    return e;
}

QLabel *errorLabel(QWidget *parent, const char *name)
{
    auto *l = named(new QLabel(parent), name, QStringLiteral("Time error"));
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->setWordWrap(true);
    // Hidden explicitly, so showing the window does not show the label with it. A hidden widget
    // takes no room in the layout, and the error row stays collapsed until a message is shown.
    l->hide();
    return l;
}

} // namespace

DvdFormUi buildDvdFormUi(QWidget *window)
{
    DvdFormUi ui;
    auto *top = new QVBoxLayout(window);
    top->setContentsMargins(6, 6, 6, 0);
    auto *columns = new QHBoxLayout;
    top->addLayout(columns, 1);
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 1);
    ui.controlColumn = left;

    // Source.
    auto *source = new QGroupBox(QStringLiteral("Source"), window);
    auto *sourceGrid = new QGridLayout(source);
    ui.btnDVDdrive = button(source, "btnDVDdrive", QStringLiteral("Select DVD Drive"));
    ui.ComboDVDdrive = combo(source, "ComboDVDdrive", QStringLiteral("DVD drive"), false);
    ui.LbSpeedButton1 = button(source, "LbSpeedButton1", QStringLiteral("Select Hard Drive Folder"));
    ui.comboDvDLocal = combo(source, "comboDvDLocal", QStringLiteral("Hard drive DVD folder"), true);
    ui.chkboxFromHarddrive = named(new QCheckBox(QStringLiteral("Rip From Hard Drive"), source),
                                   "chkboxFromHarddrive", QStringLiteral("Rip From Hard Drive"));
    ui.btnOpenInput = button(source, "btnOpenInput", QStringLiteral("Open this drive"),
                             QStringLiteral("Open the window explorer video source folder"));
    sourceGrid->addWidget(ui.btnDVDdrive, 0, 0);
    sourceGrid->addWidget(ui.ComboDVDdrive, 0, 1);
    sourceGrid->addWidget(ui.btnOpenInput, 0, 2);
    sourceGrid->addWidget(ui.LbSpeedButton1, 1, 0);
    sourceGrid->addWidget(ui.comboDvDLocal, 1, 1, 1, 2);
    sourceGrid->addWidget(ui.chkboxFromHarddrive, 2, 0, 1, 3);
    sourceGrid->setColumnStretch(1, 1);
    left->addWidget(source);

    // Save folder.
    auto *save = new QGroupBox(QStringLiteral("Save"), window);
    auto *saveRow = new QHBoxLayout(save);
    ui.btnSaveDVDFolder = button(save, "btnSaveDVDFolder", QStringLiteral("Select Save Video Folder"));
    ui.ComboSaveDVDFolder = combo(save, "ComboSaveDVDFolder", QStringLiteral("Save video folder"), true);
    ui.btnOpenSaveDVD = button(save, "btnOpenSaveDVD", QStringLiteral("Open this folder"),
                               QStringLiteral("Open the window explorer video save folder"));
    saveRow->addWidget(ui.btnSaveDVDFolder);
    saveRow->addWidget(ui.ComboSaveDVDFolder, 1);
    saveRow->addWidget(ui.btnOpenSaveDVD);
    left->addWidget(save);

    // Engine and duration.
    auto *choices = new QHBoxLayout;
    auto *engine = named(new QGroupBox(QStringLiteral("Rip Engine"), window), "rgroupRipEngine",
                         QStringLiteral("Rip Engine"));
    auto *engineRow = new QHBoxLayout(engine);
    ui.rgroupRipEngine = new QButtonGroup(window);
    ui.rbMakemkv =
        named(new QRadioButton(QStringLiteral("makemkv"), engine), "rbMakemkv", QStringLiteral("makemkv"));
    ui.rbMencoder =
        named(new QRadioButton(QStringLiteral("mencoder"), engine), "rbMencoder", QStringLiteral("mencoder"));
    ui.rgroupRipEngine->addButton(ui.rbMakemkv, 0);
    ui.rgroupRipEngine->addButton(ui.rbMencoder, 1);
    ui.rbMakemkv->setChecked(true);
    engineRow->addWidget(ui.rbMakemkv);
    engineRow->addWidget(ui.rbMencoder);
    auto *duration = named(new QGroupBox(QStringLiteral("Rip Duration"), window), "rgroupRipTime",
                           QStringLiteral("Rip Duration"));
    auto *durationRow = new QHBoxLayout(duration);
    ui.rgroupRipTime = new QButtonGroup(window);
    ui.rbPartial =
        named(new QRadioButton(QStringLiteral("Partial"), duration), "rbPartial", QStringLiteral("Partial"));
    ui.rbAll = named(new QRadioButton(QStringLiteral("ALL"), duration), "rbAll", QStringLiteral("ALL"));
    ui.rgroupRipTime->addButton(ui.rbPartial, 0);
    ui.rgroupRipTime->addButton(ui.rbAll, 1);
    ui.rbPartial->setChecked(true);
    durationRow->addWidget(ui.rbPartial);
    durationRow->addWidget(ui.rbAll);
    choices->addWidget(engine);
    choices->addWidget(duration);
    left->addLayout(choices);

    // Boxes.
    auto *boxes = new QGridLayout;
    ui.comboChapter = combo(window, "comboChapter", QStringLiteral("Chapter"), false);
    ui.comboChapter->addItems(disc::chapterItems());
    ui.comboChapter->setCurrentText(disc::kDefaultChapter);
    ui.comboBitrate = combo(window, "comboBitrate", QStringLiteral("Bitrate"), false);
    ui.comboBitrate->addItems(disc::bitrateItems());
    ui.comboBitrate->setCurrentText(disc::kDefaultBitrate);
    ui.ComboCpuDvDCore = combo(window, "ComboCpuDvDCore", QStringLiteral("CPU Core Use"), false);
    boxes->addWidget(labelFor(window, QStringLiteral("C&hapter"), ui.comboChapter), 0, 0);
    boxes->addWidget(ui.comboChapter, 0, 1);
    boxes->addWidget(labelFor(window, QStringLiteral("&Bitrate"), ui.comboBitrate), 0, 2);
    boxes->addWidget(ui.comboBitrate, 0, 3);
    boxes->addWidget(labelFor(window, QStringLiteral("CPU &Core Use"), ui.ComboCpuDvDCore), 0, 4);
    boxes->addWidget(ui.ComboCpuDvDCore, 0, 5);

    ui.EditRipStart = edit(window, "EditRipStart", QStringLiteral("Start"), QStringLiteral("00:01:00"));
    ui.EditRipEnd = edit(window, "EditRipEnd", QStringLiteral("End"), QStringLiteral("00:01:25"));
    ui.lblRipStartError = errorLabel(window, "lblRipStartError");
    ui.lblRipEndError = errorLabel(window, "lblRipEndError");
    boxes->addWidget(labelFor(window, QStringLiteral("&Start"), ui.EditRipStart), 1, 0);
    boxes->addWidget(ui.EditRipStart, 1, 1);
    boxes->addWidget(labelFor(window, QStringLiteral("&End"), ui.EditRipEnd), 1, 2);
    boxes->addWidget(ui.EditRipEnd, 1, 3);
    boxes->addWidget(ui.lblRipStartError, 2, 0, 1, 3);
    boxes->addWidget(ui.lblRipEndError, 2, 3, 1, 3);

    ui.EditDvDEncodeTime =
        edit(window, "EditDvDEncodeTime", QStringLiteral("Total Secs"), QStringLiteral("25"), true);
    ui.EditDvDRunTime =
        edit(window, "EditDvDRunTime", QStringLiteral("Duration"), QStringLiteral("00:00:25"), true);
    boxes->addWidget(labelFor(window, QStringLiteral("Total Secs"), ui.EditDvDEncodeTime), 3, 0);
    boxes->addWidget(ui.EditDvDEncodeTime, 3, 1);
    boxes->addWidget(labelFor(window, QStringLiteral("Duration"), ui.EditDvDRunTime), 3, 2);
    boxes->addWidget(ui.EditDvDRunTime, 3, 3);

    ui.EditDVDduration = edit(window, "EditDVDduration", QStringLiteral("Video Duration"), QString(), true);
    ui.EditDVDTotalSecs =
        edit(window, "EditDVDTotalSecs", QStringLiteral("Video duration in seconds"), QString(), true);
    boxes->addWidget(labelFor(window, QStringLiteral("Video Duration"), ui.EditDVDduration), 4, 0);
    boxes->addWidget(ui.EditDVDduration, 4, 1);
    boxes->addWidget(labelFor(window, QStringLiteral("OR"), ui.EditDVDTotalSecs), 4, 2);
    boxes->addWidget(ui.EditDVDTotalSecs, 4, 3);
    boxes->addWidget(new QLabel(QStringLiteral("Secs"), window), 4, 4);
    ui.chkboxShowCmd = named(new QCheckBox(QStringLiteral("ShowCmd to Memo"), window), "chkboxShowCmd",
                             QStringLiteral("ShowCmd to Memo"));
    boxes->addWidget(ui.chkboxShowCmd, 5, 0, 1, 3);
    left->addLayout(boxes);

    // Titles.
    ui.LvDVD = named(new QTreeWidget(window), "LvDVD", QStringLiteral("Titles"));
    ui.LvDVD->setRootIsDecorated(false);
    ui.LvDVD->setHeaderLabels(
        {QStringLiteral("Total Titles"), QStringLiteral("Duration"), QStringLiteral("ID")});
    ui.LvDVD->setColumnWidth(0, 110);
    ui.LvDVD->setColumnWidth(1, 100);
    ui.LvDVD->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    ui.LvDVD->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    left->addWidget(ui.LvDVD, 1);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    ui.btnGetTitle = button(window, "btnGetTitle", QStringLiteral("Get Info"));
    ui.btnRip = button(window, "btnRip", QStringLiteral("Rip"));
    ui.btnCancel = button(window, "btnCancel", QStringLiteral("Abort"));
    ui.btnPlayRip = button(window, "btnPlayRip", QStringLiteral("Play"));
    ui.btnDvDRefresh = button(window, "btnDvDRefresh", QStringLiteral("Refresh Drive"));
    ui.Button2 = button(window, "Button2", QStringLiteral("Exit"));
    for (QPushButton *b :
         {ui.btnGetTitle, ui.btnRip, ui.btnCancel, ui.btnPlayRip, ui.btnDvDRefresh, ui.Button2})
        buttons->addWidget(b);
    // The desktop's keys for start, stop, refresh and quit (screen readers say them with the button).
    ui.btnRip->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    ui.btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ui.btnDvDRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ui.Button2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    left->addLayout(buttons);

    ui.MemoRipInfo = named(new QPlainTextEdit(window), "MemoRipInfo", QStringLiteral("Rip information"));
    ui.MemoRipInfo->setReadOnly(true);
    ui.MemoRipInfo->setMaximumBlockCount(2000);
    left->addWidget(ui.MemoRipInfo, 1);

    ui.MemoDvDTitle = named(new QPlainTextEdit(window), "MemoDvDTitle", QStringLiteral("Rip log"));
    ui.MemoDvDTitle->setReadOnly(true);
    ui.MemoDvDTitle->setLineWrapMode(QPlainTextEdit::NoWrap);
    columns->addWidget(ui.MemoDvDTitle);

    ui.lblDvdStatus = named(new QLabel(QStringLiteral("lblDvdStatus"), window), "lblDvdStatus",
                            QStringLiteral("Rip result"));
    ui.lblDvdStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui.lblDvdStatus->setWordWrap(true);
    top->addWidget(ui.lblDvdStatus);

    ui.StatusBar1 = named(new QStatusBar(window), "StatusBar1", QStringLiteral("Rip status"));
    ui.StatusBar1->setSizeGripEnabled(false);
    const int widths[] = {65, 250, 60, 60, 150, 60};
    const char *panelNames[] = {"Elapsed",   "Segment 1 position", "Segment 2 position", "Segment 3 position",
                                "Remaining", "Join output"};
    for (int i = 0; i < 6; ++i) {
        auto *panel = new QLabel(ui.StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setAccessibleName(QLatin1String(panelNames[i]));
        panel->setMinimumWidth(widths[i]);
        ui.StatusBar1->addWidget(panel, i == 5 ? 1 : 0);
        ui.statusPanels << panel;
    }
    top->addWidget(ui.StatusBar1);

    // Tab order: source, save, choices, boxes, titles, buttons, logs.
    QList<QWidget *> order = {ui.btnDVDdrive,
                              ui.ComboDVDdrive,
                              ui.btnOpenInput,
                              ui.LbSpeedButton1,
                              ui.comboDvDLocal,
                              ui.chkboxFromHarddrive,
                              ui.btnSaveDVDFolder,
                              ui.ComboSaveDVDFolder,
                              ui.btnOpenSaveDVD,
                              ui.rbMakemkv,
                              ui.rbMencoder,
                              ui.rbPartial,
                              ui.rbAll,
                              ui.comboChapter,
                              ui.comboBitrate,
                              ui.ComboCpuDvDCore,
                              ui.EditRipStart,
                              ui.EditRipEnd,
                              ui.chkboxShowCmd,
                              ui.LvDVD,
                              ui.btnGetTitle,
                              ui.btnRip,
                              ui.btnCancel,
                              ui.btnPlayRip,
                              ui.btnDvDRefresh,
                              ui.Button2,
                              ui.MemoRipInfo,
                              ui.MemoDvDTitle};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    return ui;
}

} // namespace qm
