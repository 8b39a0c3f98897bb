// The slideshow window: creation, destruction, closing, and what the run reads and writes.
#include "slideshow/imgvideoform.h"

#include "platform/desktopnotifier.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "runner/jobtable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace qm
{

// Qt::Window makes this a window of its own even with a parent, which still owns it.
TImgVideoForm::TImgVideoForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ImgVideoForm"));
    setWindowTitle(QStringLiteral("Create Video from Image files"));
    FormCreate();
}

TImgVideoForm::~TImgVideoForm()
{
    FormDestroy();
}

// The order matters: the widgets must exist before anything uses m_ui, and the job table before
// the run, which is given a reference to it. The test mode comes from the run's folders, so
// applyTestMode() has to follow the run's creation.
void TImgVideoForm::FormCreate()
{
    m_frameRateText = slideshow::kDefaultFrameRateText;
    m_qualityText = slideshow::kDefaultQualityText;
    buildImgVideoFormUi(this, m_ui);
    resize(900, 680);
    m_jobs = std::make_unique<JobTable>();
    m_run = std::make_unique<ImageVideoRun>(*this, *m_jobs, ImageVideoFolders::fromStartup());
    m_testMode = m_run->folders().testMode;
    m_runNotifier = new RunEndNotifier(this);
    // The first argument is true when the window is hidden or minimized, that is, when the user
    // cannot see the run end in it.
    connect(m_run.get(), &ImageVideoRun::runFinished, this, [this](bool ok) {
        m_runNotifier->runEnded(!isVisible() || isMinimized(), ok, m_run->outputFile());
    });
    applyTestMode();
    connectHandlers();
    loadRecentList();
    LoadSettings();
}

// Runs its body once, however often it is called; the destructor calls it too. Settings are saved
// first, while the widgets and the run still exist. The run goes before the job table because it
// was built on a reference to that table.
void TImgVideoForm::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    SaveSettings();
    m_run.reset(); // stops the renumbering
    // Destroying a QThread that is still running aborts the program, so each lister is waited for
    // before it is deleted. This blocks the caller until the last one has ended.
    for (QThread *lister : std::as_const(m_listers))
        lister->wait();
    qDeleteAll(m_listers);
    m_listers.clear();
    m_jobs.reset(); // ends a job still running
}

// In test mode the test row and the output log show; otherwise the engine is ffmpeg.
void TImgVideoForm::applyTestMode()
{
    m_ui.PanelTest->setVisible(m_testMode);
    m_ui.OutputLog->setVisible(m_testMode);
}

void TImgVideoForm::closeEvent(QCloseEvent *event)
{
    // The window's own close command hides it for the next use; a close asked by the program (its
    // exit) goes on.
    if (event->spontaneous()) {
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}

void TImgVideoForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Minimizing hides the window instead. The work is put off to the event loop so that it does
    // not change the window state inside the handling of that very change. Only the minimized bit
    // is cleared, so a maximized window stays maximized and the next show does not bring it up
    // minimized.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] {
            hide();
            setWindowState(windowState() & ~Qt::WindowMinimized);
        });
}

void TImgVideoForm::connectHandlers()
{
    const auto onClick = [this](QPushButton *b, void (TImgVideoForm::*handler)()) {
        connect(b, &QPushButton::clicked, this, handler);
    };
    onClick(m_ui.btnInputFolder, &TImgVideoForm::btnInputFolderClick);
    onClick(m_ui.btnOutputFolder, &TImgVideoForm::btnOutputFolderClick);
    onClick(m_ui.btnRefreshList, &TImgVideoForm::startImageList);
    onClick(m_ui.btnAddMusicToVideo, &TImgVideoForm::btnAddMusicToVideoClick);
    onClick(m_ui.btnStart, &TImgVideoForm::btnStartClick);
    onClick(m_ui.btnCancel, &TImgVideoForm::btnCancelClick);
    onClick(m_ui.btnPlayOutputClip, &TImgVideoForm::btnPlayOutputClipClick);
    onClick(m_ui.Button1, &TImgVideoForm::Button1Click);
    onClick(m_ui.Button2, &TImgVideoForm::Button2Click);
    onClick(m_ui.Button3, &TImgVideoForm::Button3Click);
    // The folder is read at the click, not when the connection is made, so the current one is
    // opened.
    connect(m_ui.btnOpenInput, &QPushButton::clicked, this, [this] { openInFileManager(m_imageFolder); });
    connect(m_ui.btnOpenOutput, &QPushButton::clicked, this, [this] { openInFileManager(m_saveFolder); });

    // A folder picked from the list or typed and confirmed with Enter (which may also pick it from
    // the list: one selection is handled once).
    const auto onFolderBox = [this](QComboBox *box, void (TImgVideoForm::*handler)()) {
        // Enter can raise both activated and returnPressed. The first sets the flag and queues the
        // handler, the second finds the flag set and returns, so the handler runs once. The flag
        // is a property of the box, so the two folder boxes do not block each other.
        const auto select = [this, box, handler] {
            if (box->property("selectPending").toBool())
                return;
            box->setProperty("selectPending", true);
            QTimer::singleShot(0, this, [this, box, handler] {
                // Cleared before the handler runs, so a selection raised from inside it is queued
                // as a new one.
                box->setProperty("selectPending", false);
                (this->*handler)();
            });
        };
        connect(box, &QComboBox::activated, this, select);
        // lineEdit() is null for a combo box that is not editable, so both folder boxes must be
        // editable.
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, select);
    };
    onFolderBox(m_ui.ComboImageFolder, &TImgVideoForm::ComboImageFolderSelect);
    onFolderBox(m_ui.ComboSaveImageVideoFolder, &TImgVideoForm::ComboSaveImageVideoFolderSelect);
    connect(m_ui.comboImgAviType, &QComboBox::activated, this, &TImgVideoForm::comboImgAviTypeSelect);
    // The current item also changes with the arrow keys, so the handler is not bound to mouse
    // clicks.
    connect(m_ui.LvImage, &QTreeWidget::currentItemChanged, this, &TImgVideoForm::LvImageClick);
    connect(m_ui.chkboxImageFrame, &QCheckBox::toggled, this, &TImgVideoForm::chkboxImageFrameClick);
    connect(m_ui.comboImageFrame, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // Text that changes while the box is unticked is ignored, so the last custom size is kept.
        if (m_ui.chkboxImageFrame->isChecked())
            m_customFrameSize = text.trimmed();
    });
    connect(m_ui.TrackBarImgFps, &QSlider::valueChanged, this, &TImgVideoForm::TrackBarImgFpsChange);
    connect(m_ui.TrackBarImgAviQuality, &QSlider::valueChanged, this,
            &TImgVideoForm::TrackBarImgAviQualityChange);
}

// Takes a snapshot of the window for the run. Pictures keep the order of the list, and the file
// checks hold for the moment of the call, so a file removed later is not noticed here.
ImageVideoInputs TImgVideoForm::inputs() const
{
    ImageVideoInputs in;
    in.imageFolder = m_imageFolder;
    in.saveFolder = m_saveFolder;
    for (int i = 0; i < m_ui.LvImage->topLevelItemCount(); ++i)
        in.pictures << m_ui.LvImage->topLevelItem(i)->text(0);
    in.extension = m_ui.ComboImgAviOutType->currentText();
    // Button id 0 selects mencoder, but outside test mode the choice is ignored and this is false.
    in.mencoderEngine = m_testMode && m_ui.rdgrpEngineButtons->checkedId() == 0;
    slideshow::SlideshowOptions &o = in.options;
    o.frameRateText = m_frameRateText;
    o.qualityText = m_qualityText;
    o.customFrameTicked = m_ui.chkboxImageFrame->isChecked();
    o.customFrameSize = m_customFrameSize;
    o.scaleText = m_scaleText;
    o.musicFile = m_musicFile;
    o.musicExists = !m_musicFile.isEmpty() && QFileInfo(m_musicFile).isFile();
    o.addMusic = m_ui.chkboxAddMusic->isChecked();
    o.watermark = m_ui.chkboxImageText->isChecked();
    o.subtitleFile = subtitleFile();
    o.fontFile = fontFile();
    // The watermark needs both files; one missing makes this false even when the box is ticked.
    o.watermarkFilesExist = QFileInfo(o.subtitleFile).isFile() && QFileInfo(o.fontFile).isFile();
    return in;
}

QString TImgVideoForm::subtitleFile() const
{
    // The parts are joined without a separator, so programFolder has to end with a slash.
    return startupState().programFolder + QStringLiteral("background/zquillmoor.srt");
}

QString TImgVideoForm::fontFile() const
{
    // The watermark's font comes with the fonts-dejavu-core package.
    return QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

void TImgVideoForm::setOutputLine(const QString &text)
{
    m_ui.lblOutputImageClip->setText(text);
    // Read by screen readers with the line's name, as the line changes.
    m_ui.lblOutputImageClip->setAccessibleDescription(text);
}

void TImgVideoForm::setTimeLeft(const QString &text)
{
    m_ui.lblTimeLeft->setText(text);
    m_ui.lblTimeLeft->setAccessibleDescription(text);
    // An empty text hides the line altogether; the next text that is not empty shows it again.
    m_ui.lblTimeLeft->setVisible(!text.isEmpty());
}

void TImgVideoForm::setStartEnabled(bool on)
{
    m_ui.btnStart->setEnabled(on);
}

void TImgVideoForm::showMessage(const QString &text)
{
    // A sink that has been set takes the place of the message box. Without one, the call returns
    // only after the user has closed the box.
    if (m_messageSink) {
        m_messageSink(text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

bool TImgVideoForm::confirm(const QString &question)
{
    // The sink's answer is returned as it is, without a dialog. In the dialog anything but Yes
    // counts as a refusal.
    if (m_confirmSink)
        return m_confirmSink(question);
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TImgVideoForm::addLog(const QString &line)
{
    // Lines are also added while the log is hidden outside test mode.
    m_ui.OutputLog->appendPlainText(line);
}

} // namespace qm
