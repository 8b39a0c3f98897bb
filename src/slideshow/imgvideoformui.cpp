// The controls of the slideshow window and their layout.
#include "slideshow/imgvideoformui.h"

#include "core/slideshowrules.h"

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
#include <QSlider>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm
{

namespace
{

// The accessible name drops outer spaces, so "Create Video " is read out as "Create Video". A hint
// serves as both tooltip and accessible description; without one neither is set.
QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text.trimmed());
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        b->setAccessibleDescription(hint);
    }
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const char *colour = "blue")
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return l;
}

// The caller fills the items. NoInsert keeps Enter in an editable box from adding the typed text
// as an item, so the folder boxes gain entries only through code.
QComboBox *combo(QWidget *parent, const char *name, const QString &accessible, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(accessible);
    c->setEditable(editable);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

// The range is set before the position, because a new QSlider runs from 0 to 99 and would clamp a
// start value outside that.
QSlider *slider(QWidget *parent, const char *name, const QString &accessible, int min, int max, int position)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setAccessibleName(accessible);
    s->setRange(min, max);
    s->setValue(position);
    return s;
}

// Builds the top panel, two rows over six columns, and must run before buildBottomPanel, which
// sets a key on btnRefreshList. Columns 1 and 4 take the spare width.
void buildFolderPanel(QWidget *window, ImgVideoFormUi &ui)
{
    ui.PanelFolder = new QWidget(window);
    ui.PanelFolder->setObjectName(QStringLiteral("PanelFolder"));
    auto *grid = new QGridLayout(ui.PanelFolder);
    grid->setContentsMargins(4, 4, 4, 4);
    ui.btnInputFolder = button(ui.PanelFolder, "btnInputFolder", QStringLiteral("Select Image Files Folder"));
    ui.ComboImageFolder =
        combo(ui.PanelFolder, "ComboImageFolder", QStringLiteral("Image files folder"), true);
    ui.btnOpenInput = button(ui.PanelFolder, "btnOpenInput", QStringLiteral("Open this folder"),
                             QStringLiteral("Open the window explorer video source folder"));
    ui.btnRefreshList = button(ui.PanelFolder, "btnRefreshList", QStringLiteral("Refresh List"));
    // Not editable, since startImageList passes the chosen index to imageTypePattern; the order of
    // imageTypeItems must match the patterns there.
    ui.comboImgAviType = combo(ui.PanelFolder, "comboImgAviType", QStringLiteral("Picture type"), false);
    ui.comboImgAviType->addItems(slideshow::imageTypeItems());
    ui.comboImgAviType->setCurrentIndex(slideshow::kDefaultImageType);
    auto *status = label(ui.PanelFolder, "LabelStatus", QStringLiteral("Status:"));
    ui.Label82 = label(ui.PanelFolder, "Label82", QString());
    ui.Label129 = label(ui.PanelFolder, "Label129", QString());
    ui.Label90 = label(ui.PanelFolder, "Label90", QStringLiteral("Folder Size:"));
    grid->addWidget(ui.btnInputFolder, 0, 0);
    grid->addWidget(ui.ComboImageFolder, 0, 1, 1, 4);
    grid->addWidget(ui.btnOpenInput, 0, 5);
    grid->addWidget(ui.btnRefreshList, 1, 0);
    grid->addWidget(ui.comboImgAviType, 1, 1);
    grid->addWidget(status, 1, 2);
    grid->addWidget(ui.Label82, 1, 3);
    grid->addWidget(ui.Label129, 1, 4);
    grid->addWidget(ui.Label90, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
}

// Builds the list and the preview side by side. Widgets created with the splitter as parent become
// its panes in order of creation, so the list is pane 0 and the preview pane 1, as the stretch
// factors below assume. The splitter is not kept in ui; it is returned for the caller to put in
// the layout.
QWidget *buildMiddle(QWidget *window, ImgVideoFormUi &ui)
{
    auto *split = new QSplitter(Qt::Horizontal, window);
    ui.LvImage = new QTreeWidget(split);
    ui.LvImage->setObjectName(QStringLiteral("LvImage"));
    ui.LvImage->setAccessibleName(QStringLiteral("Pictures"));
    ui.LvImage->setRootIsDecorated(false);
    // Lets the tree measure one row instead of each, which tells in a folder of thousands of
    // pictures.
    ui.LvImage->setUniformRowHeights(true);
    ui.LvImage->setHeaderLabels(
        {QStringLiteral("Image Name"), QStringLiteral("Size"), QStringLiteral("Frame size")});
    ui.LvImage->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    ui.LvImage->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    setPictureListColumns(ui.LvImage);

    ui.PanelPreview = new QWidget(split);
    ui.PanelPreview->setObjectName(QStringLiteral("PanelPreview"));
    auto *box = new QVBoxLayout(ui.PanelPreview);
    auto *frameCaption = label(ui.PanelPreview, "LabelFrameSize", QStringLiteral("Image Frame Size"));
    ui.Label16 = label(ui.PanelPreview, "Label16", QString());
    auto *previewCaption = label(ui.PanelPreview, "LabelPreview", QStringLiteral("Image Preview"));
    ui.ImageView = new QLabel(ui.PanelPreview);
    ui.ImageView->setObjectName(QStringLiteral("ImageView"));
    ui.ImageView->setAccessibleName(QStringLiteral("Image Preview"));
    ui.ImageView->setAlignment(Qt::AlignCenter);
    ui.ImageView->setMinimumSize(240, 180);
    // With Ignored the label's size does not follow its pixmap. Otherwise a preview, itself scaled
    // to the label, would change the label's size hint and push the layout about from picture to
    // picture. The minimum of 240x180 still holds.
    ui.ImageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ui.ImageView->setStyleSheet(QStringLiteral("background: #202020;"));
    box->addWidget(frameCaption);
    box->addWidget(ui.Label16);
    box->addWidget(previewCaption);
    box->addWidget(ui.ImageView, 1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    return split;
}

void buildTestRow(ImgVideoFormUi &ui)
{
    ui.PanelTest = new QWidget(ui.PanelBottom);
    ui.PanelTest->setObjectName(QStringLiteral("PanelTest"));
    auto *row = new QHBoxLayout(ui.PanelTest);
    row->setContentsMargins(0, 0, 0, 0);
    ui.rdgrpEngine = new QGroupBox(ui.PanelTest);
    ui.rdgrpEngine->setObjectName(QStringLiteral("rdgrpEngine"));
    ui.rdgrpEngine->setAccessibleName(QStringLiteral("Engine"));
    auto *engines = new QHBoxLayout(ui.rdgrpEngine);
    ui.rdgrpEngineButtons = new QButtonGroup(ui.rdgrpEngine);
    const QStringList engineTexts = {QStringLiteral("Encode with mencoder"),
                                     QStringLiteral("Encode with ffmpeg")};
    for (int i = 0; i < engineTexts.size(); ++i) {
        auto *r = new QRadioButton(engineTexts.at(i), ui.rdgrpEngine);
        r->setAccessibleName(engineTexts.at(i));
        // The group's id is the engine's index: 0 for mencoder, 1 for ffmpeg. Reordering
        // engineTexts changes the ids and with them the default below.
        ui.rdgrpEngineButtons->addButton(r, i);
        engines->addWidget(r);
    }
    ui.rdgrpEngineButtons->button(1)->setChecked(true);
    ui.chkboxImageText = new QCheckBox(QStringLiteral("Enable Watermark Text to output"), ui.PanelTest);
    ui.chkboxImageText->setObjectName(QStringLiteral("chkboxImageText"));
    ui.chkboxImageText->setAccessibleName(ui.chkboxImageText->text());
    ui.Button1 = button(ui.PanelTest, "Button1", QStringLiteral("Move to ImageAVI Folder"));
    ui.Button2 = button(ui.PanelTest, "Button2", QStringLiteral("Test"));
    ui.Button3 = button(ui.PanelTest, "Button3", QStringLiteral("exit win-bash"));
    row->addWidget(ui.rdgrpEngine);
    row->addWidget(ui.chkboxImageText);
    row->addWidget(ui.Button1);
    row->addWidget(ui.Button2);
    row->addWidget(ui.Button3);
    row->addStretch(1);
}

// Builds the lower panel on a grid of five columns: rows 0 to 4 hold music, frame rate, quality,
// custom frame with output format, and save folder; rows 5 to 7 hold the buttons, the output line
// and the test row. buildFolderPanel must have run, or btnRefreshList is not there to take its
// key.
void buildBottomPanel(QWidget *window, ImgVideoFormUi &ui)
{
    ui.PanelBottom = new QWidget(window);
    ui.PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    QWidget *p = ui.PanelBottom;
    auto *grid = new QGridLayout(p);
    grid->setContentsMargins(4, 4, 4, 4);

    ui.btnAddMusicToVideo = button(p, "btnAddMusicToVideo", QStringLiteral("Add Sound to Video"));
    // A sample text fills the line at first. It is read-only, so a name cannot be typed here; the
    // button beside it is the way to choose a file.
    ui.EditImgMusic = new QLineEdit(QStringLiteral("MusicFileName.mp3"), p);
    ui.EditImgMusic->setObjectName(QStringLiteral("EditImgMusic"));
    ui.EditImgMusic->setAccessibleName(QStringLiteral("Music file"));
    ui.EditImgMusic->setReadOnly(true);
    ui.chkboxAddMusic = new QCheckBox(QStringLiteral("Enable Music"), p);
    ui.chkboxAddMusic->setObjectName(QStringLiteral("chkboxAddMusic"));
    ui.chkboxAddMusic->setAccessibleName(QStringLiteral("Enable Music"));
    grid->addWidget(ui.btnAddMusicToVideo, 0, 0);
    grid->addWidget(ui.EditImgMusic, 0, 1, 1, 3);
    grid->addWidget(ui.chkboxAddMusic, 0, 4);

    auto *fpsCaption = label(p, "LabelFps", QStringLiteral("Playback fps"));
    ui.TrackBarImgFps = slider(p, "TrackBarImgFps", QStringLiteral("Playback fps"), slideshow::kFpsMin,
                               slideshow::kFpsMax, slideshow::kFpsStart);
    ui.LbLImageVidfps =
        label(p, "LbLImageVidfps",
              slideshow::frameRateLabel(slideshow::kFpsStart, slideshow::kDefaultFrameRateText), "red");
    fpsCaption->setBuddy(ui.TrackBarImgFps);
    grid->addWidget(fpsCaption, 1, 0);
    grid->addWidget(ui.TrackBarImgFps, 1, 1, 1, 2);
    grid->addWidget(ui.LbLImageVidfps, 1, 3, 1, 2);

    auto *qualityCaption = label(p, "LabelQuality", QStringLiteral("Output Quality:"));
    ui.TrackBarImgAviQuality =
        slider(p, "TrackBarImgAviQuality", QStringLiteral("Output Quality"), slideshow::kQualityMin,
               slideshow::kQualityMax, slideshow::kQualityStart);
    // This start text is fixed, unlike the frame rate's, so a change of kQualityStart must be
    // matched here by hand.
    ui.LbLImageVidQual = label(p, "LbLImageVidQual", QStringLiteral("3.0 (Lower is better)"), "red");
    qualityCaption->setBuddy(ui.TrackBarImgAviQuality);
    grid->addWidget(qualityCaption, 2, 0);
    grid->addWidget(ui.TrackBarImgAviQuality, 2, 1, 1, 2);
    grid->addWidget(ui.LbLImageVidQual, 2, 3, 1, 2);

    ui.chkboxImageFrame = new QCheckBox(QStringLiteral("Custom Frame"), p);
    ui.chkboxImageFrame->setObjectName(QStringLiteral("chkboxImageFrame"));
    ui.chkboxImageFrame->setAccessibleName(QStringLiteral("Custom Frame"));
    // The box starts disabled to match the unchecked Custom Frame. Its text is width, "x", height,
    // the form showPreview writes into it.
    ui.comboImageFrame = combo(p, "comboImageFrame", QStringLiteral("Custom frame size"), true);
    ui.comboImageFrame->setEditText(QStringLiteral("600x900"));
    ui.comboImageFrame->setEnabled(false);
    auto *typeCaption = label(p, "LabelOutType", QStringLiteral("Output Video format"));
    ui.ComboImgAviOutType = combo(p, "ComboImgAviOutType", QStringLiteral("Output Video format"), false);
    ui.ComboImgAviOutType->addItems(slideshow::outputTypeItems());
    typeCaption->setBuddy(ui.ComboImgAviOutType);
    grid->addWidget(ui.chkboxImageFrame, 3, 0);
    grid->addWidget(ui.comboImageFrame, 3, 1);
    grid->addWidget(typeCaption, 3, 2);
    grid->addWidget(ui.ComboImgAviOutType, 3, 3);

    ui.btnOutputFolder = button(p, "btnOutputFolder", QStringLiteral("Select Save Video Folder"));
    ui.ComboSaveImageVideoFolder =
        combo(p, "ComboSaveImageVideoFolder", QStringLiteral("Save video folder"), true);
    ui.btnOpenOutput = button(p, "btnOpenOutput", QStringLiteral("Open this folder"),
                              QStringLiteral("Open the window explorer video save folder"));
    // Replaces the name that button() took from the text: the image folder's button has the same
    // text, and a screen reader could not tell the two apart.
    ui.btnOpenOutput->setAccessibleName(QStringLiteral("Open the save folder"));
    grid->addWidget(ui.btnOutputFolder, 4, 0);
    grid->addWidget(ui.ComboSaveImageVideoFolder, 4, 1, 1, 3);
    grid->addWidget(ui.btnOpenOutput, 4, 4);

    ui.btnStart = button(p, "btnStart", QStringLiteral("Create Video "));
    ui.btnCancel = button(p, "btnCancel", QStringLiteral("Cancel"));
    ui.btnPlayOutputClip = button(p, "btnPlayOutputClip", QStringLiteral("Play Output Clip"));
    // The desktop's keys for start, stop and refresh (screen readers say them with the button).
    ui.btnStart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Setting a button's text resets its shortcut in Qt, so code that later changes the text of
    // one of these three buttons must set the key again. A disabled button ignores its key.
    ui.btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ui.btnRefreshList->setShortcut(QKeySequence(Qt::Key_F5));
    // The row has no parent until addLayout hands it to the grid. The stretch before lblTimeLeft
    // pushes that label to the right edge.
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ui.btnStart);
    buttons->addWidget(ui.btnCancel);
    buttons->addWidget(ui.btnPlayOutputClip);
    buttons->addStretch(1);
    ui.lblTimeLeft = new QLabel(p);
    ui.lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    ui.lblTimeLeft->setAccessibleName(QStringLiteral("Time left"));
    ui.lblTimeLeft->hide();
    buttons->addWidget(ui.lblTimeLeft);
    grid->addLayout(buttons, 5, 0, 1, 5);

    ui.lblOutputImageClip = label(p, "lblOutputImageClip", QStringLiteral("Output:"), "maroon");
    // Replaces the sheet that label() set, so the colour has to be given again beside the bold
    // weight.
    ui.lblOutputImageClip->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));
    ui.lblOutputImageClip->setWordWrap(true);
    ui.lblOutputImageClip->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui.lblOutputImageClip->setAccessibleName(QStringLiteral("Output"));
    grid->addWidget(ui.lblOutputImageClip, 6, 0, 1, 5);

    buildTestRow(ui);
    grid->addWidget(ui.PanelTest, 7, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
}

} // namespace

// Column 0 takes the spare width; columns 1 and 2 stay at 70 and 80 pixels and cannot be dragged.
// The last section's own stretch is turned off, or it would widen column 2. The list must already
// have its three columns, since a resize mode can be set only for a section that exists. Calling
// it again does no harm, as listImagesDone does for a new list.
void setPictureListColumns(QTreeWidget *list)
{
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    list->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    list->setColumnWidth(1, 70);
    list->setColumnWidth(2, 80);
}

// Fills ui and lays out the window from top to bottom. Call it once, on a window without a layout,
// and before anything uses the pointers in ui. The order inside is fixed: the folder panel before
// the bottom panel, and the controls before the tab order. The window's widget tree owns the
// controls; ui only points at them.
void buildImgVideoFormUi(QWidget *window, ImgVideoFormUi &ui)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(2, 2, 2, 2);
    buildFolderPanel(window, ui);
    layout->addWidget(ui.PanelFolder);
    // The factor 1 gives spare height to the middle, so the panels above and below keep theirs.
    layout->addWidget(buildMiddle(window, ui), 1);
    buildBottomPanel(window, ui);
    layout->addWidget(ui.PanelBottom);
    ui.OutputLog = new QPlainTextEdit(window);
    ui.OutputLog->setObjectName(QStringLiteral("OutputLog"));
    ui.OutputLog->setAccessibleName(QStringLiteral("Output log"));
    ui.OutputLog->setReadOnly(true);
    // Past 5000 lines the oldest are dropped, so a long run's log cannot grow without limit.
    ui.OutputLog->setMaximumBlockCount(5000);
    ui.OutputLog->setMaximumHeight(120);
    ui.OutputLog->hide();
    layout->addWidget(ui.OutputLog);

    // Tab order: folder, list, options top to bottom, the buttons.
    QWidget::setTabOrder(ui.btnInputFolder, ui.ComboImageFolder);
    // Each call starts from the widget the last one ended with, and the calls must stay in this
    // sequence, because each moves its second widget to just after its first. To add a control,
    // split a pair: first to new, then new to second. The test row and the log are not placed by
    // this chain.
    QWidget::setTabOrder(ui.ComboImageFolder, ui.btnOpenInput);
    QWidget::setTabOrder(ui.btnOpenInput, ui.btnRefreshList);
    QWidget::setTabOrder(ui.btnRefreshList, ui.comboImgAviType);
    QWidget::setTabOrder(ui.comboImgAviType, ui.LvImage);
    QWidget::setTabOrder(ui.LvImage, ui.btnAddMusicToVideo);
    QWidget::setTabOrder(ui.btnAddMusicToVideo, ui.EditImgMusic);
    QWidget::setTabOrder(ui.EditImgMusic, ui.chkboxAddMusic);
    QWidget::setTabOrder(ui.chkboxAddMusic, ui.TrackBarImgFps);
    QWidget::setTabOrder(ui.TrackBarImgFps, ui.TrackBarImgAviQuality);
    QWidget::setTabOrder(ui.TrackBarImgAviQuality, ui.chkboxImageFrame);
    QWidget::setTabOrder(ui.chkboxImageFrame, ui.comboImageFrame);
    QWidget::setTabOrder(ui.comboImageFrame, ui.ComboImgAviOutType);
    QWidget::setTabOrder(ui.ComboImgAviOutType, ui.btnOutputFolder);
    QWidget::setTabOrder(ui.btnOutputFolder, ui.ComboSaveImageVideoFolder);
    QWidget::setTabOrder(ui.ComboSaveImageVideoFolder, ui.btnOpenOutput);
    QWidget::setTabOrder(ui.btnOpenOutput, ui.btnStart);
    QWidget::setTabOrder(ui.btnStart, ui.btnCancel);
    QWidget::setTabOrder(ui.btnCancel, ui.btnPlayOutputClip);
}

} // namespace qm
