// The ripper window: creation, the drives, the range boxes, the title list, the buttons, and the
// sinks the rip writes through.
#include "disc/dvdform.h"

#include "core/folderrules.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "operations/dvdrip.h"
#include "platform/desktopnotifier.h"
#include "platform/devicewatch.h"
#include "platform/drives.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>

namespace qm
{

namespace
{

// The rip log's narrowest width, and the room the window's margins and spacing take beside it.
constexpr int kLogMinimumWidth = 200;
constexpr int kLogSpacing = 30;
// MemoDvDTitle is emptied when it grows past this many lines.
constexpr int kTitleLogLines = 300;

// The default of m_driveSource, which both RefreshDrives and btnDvDRefreshClick call for the
// current drives.
QList<disc::DriveFacts> systemDrives()
{
    QList<disc::DriveFacts> drives;
    for (const OpticalDrive &d : opticalDrives())
        drives.append({d.device, d.mountPoint, volumeLabel(d.device)});
    return drives;
}

} // namespace

TDvdForm::TDvdForm(QWidget *parent)
    : QWidget(parent, Qt::Window), m_jobs(std::make_unique<JobTable>()),
      m_monitors(std::make_unique<Monitors>())
{
    setObjectName(QStringLiteral("DvdForm"));
    setWindowTitle(QStringLiteral("DVD Rip"));
    resize(980, 640);
    m_driveSource = systemDrives;
    const StartupState &state = startupState();
    // The rip sees this form as a DvdWindow and gets references to the job table and monitors, so
    // both must exist before it and outlive it.
    m_rip = std::make_unique<DvdRip>(static_cast<DvdWindow &>(*this), *m_jobs, *m_monitors,
                                     DvdRipFolders{state.systemFolder, state.extraToolFolder});
    m_ui = buildDvdFormUi(this);
    // The controls are filled before connectControls, so loading lists and settings does not set
    // off the handlers connected there; the device watch comes last, when a drive change can be
    // shown.
    FormCreate();
    connectControls();
    m_deviceWatch = new DeviceWatch(this);
    connect(m_deviceWatch, &DeviceWatch::changed, this, &TDvdForm::RefreshDrives);
}

TDvdForm::~TDvdForm()
{
    SaveSettings();
}

void TDvdForm::FormCreate()
{
    titleLog(QStringLiteral("CPU Info: ") + cpuName());
    m_ui.ComboCpuDvDCore->addItems(disc::coreUseItems(startupState().coreCount));
    m_ui.ComboCpuDvDCore->setCurrentIndex(0);
    loadRecentLists();
    LoadSettings();
    RefreshDrives();
    // The change handlers are not connected yet, so the span of the loaded range is worked out by
    // this direct call.
    EditRipEndChange();
}

void TDvdForm::connectControls()
{
    connect(m_ui.btnDVDdrive, &QPushButton::clicked, this, &TDvdForm::btnDVDdriveClick);
    connect(m_ui.LbSpeedButton1, &QPushButton::clicked, this, &TDvdForm::btnDVDdriveClick);
    connect(m_ui.comboDvDLocal, &QComboBox::activated, this, &TDvdForm::comboDvDLocalSelect);
    connect(m_ui.btnSaveDVDFolder, &QPushButton::clicked, this, &TDvdForm::btnSaveDVDFolderClick);
    connect(m_ui.btnOpenSaveDVD, &QPushButton::clicked, this, &TDvdForm::btnOpenSaveDVDClick);
    connect(m_ui.btnOpenInput, &QPushButton::clicked, this, &TDvdForm::btnOpenInputClick);
    connect(m_ui.ComboCpuDvDCore, &QComboBox::activated, this, &TDvdForm::ComboCpuDvDCoreSelect);
    // idToggled comes for the button switched off as well as for the one switched on; acting on
    // the latter handles a change once.
    connect(m_ui.rgroupRipTime, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            rgroupRipTimeClick();
    });
    connect(m_ui.EditRipStart, &QLineEdit::textChanged, this, &TDvdForm::EditRipStartChange);
    connect(m_ui.EditRipEnd, &QLineEdit::textChanged, this, &TDvdForm::EditRipEndChange);
    connect(m_ui.LvDVD, &QTreeWidget::currentItemChanged, this, &TDvdForm::LvDVDSelect);
    connect(m_ui.btnGetTitle, &QPushButton::clicked, m_rip.get(), &DvdRip::btnGetTitleClick);
    // The clock of a rip's desktop notification starts before the rip does.
    m_runNotifier = new RunEndNotifier(this);
    // Slots run in the order they were connected, so runStarted must stay above btnRipClick.
    connect(m_ui.btnRip, &QPushButton::clicked, m_runNotifier, &RunEndNotifier::runStarted);
    connect(m_ui.btnRip, &QPushButton::clicked, m_rip.get(), &DvdRip::btnRipClick);
    // The notifier is told whether the window is out of sight, hidden or minimized, along with the
    // result and the output path.
    connect(m_rip.get(), &DvdRip::ripFinished, this, [this](bool ok) {
        m_runNotifier->runEnded(!isVisible() || isMinimized(), ok, m_rip->ripOutput());
    });
    connect(m_ui.btnCancel, &QPushButton::clicked, m_rip.get(), &DvdRip::btnCancelClick);
    connect(m_ui.btnPlayRip, &QPushButton::clicked, this, &TDvdForm::btnPlayRipClick);
    connect(m_ui.btnDvDRefresh, &QPushButton::clicked, this, &TDvdForm::btnDvDRefreshClick);
    connect(m_ui.Button2, &QPushButton::clicked, this, &TDvdForm::exitRequested);
}

void TDvdForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Half the window + 10, as far as the controls beside it leave room: a width that only
    // followed the window would raise the window's own minimum with every resize.
    const int room = width() - m_ui.controlColumn->minimumSize().width() - kLogSpacing;
    m_ui.MemoDvDTitle->setFixedWidth(std::max(kLogMinimumWidth, std::min(width() / 2 + 10, room)));
}

// ---------------------------------------------------------------------------------------------
// Drives

void TDvdForm::RefreshDrives()
{
    // Titles belong to the disc they were read from, so they and the chosen id go before the
    // drives are listed again.
    clearTitles();
    const disc::DriveView view = disc::driveView(m_driveSource());
    m_ui.ComboDVDdrive->clear();
    m_ui.ComboDVDdrive->addItems(view.items);
    titleLog(view.listText);
    if (view.items.isEmpty())
        return;
    // The current entry's plain text is replaced by shownText after it is selected; the disc facts
    // kept below are what inputs() later hands to the rip.
    m_ui.ComboDVDdrive->setCurrentIndex(view.current);
    m_ui.ComboDVDdrive->setItemText(view.current, view.shownText);
    m_discRoot = view.discRoot;
    m_discVideoFolder = view.discVideoFolder;
    m_discPresent = view.discPresent;
}

void TDvdForm::btnDvDRefreshClick()
{
    const QList<disc::DriveFacts> drives = m_driveSource();
    // The index belongs to the list as last filled, while the drives have just been asked for
    // again, so it is checked against the new count; it is -1 when the box is empty.
    const int i = m_ui.ComboDVDdrive->currentIndex();
    if (i < 0 || i >= drives.size()) {
        titleLog(QStringLiteral("No DVD drive"));
        return;
    }
    titleLog(drives.at(i).label);
}

// ---------------------------------------------------------------------------------------------
// Folders

QString TDvdForm::browseFolder(const QString &start)
{
    // A set m_browseSink answers in place of the dialog. Both get the same start folder, and the
    // callers take an empty answer as canceled.
    const QString from = dialogStartFolder(start, QDir::homePath());
    if (m_browseSink)
        return m_browseSink(from);
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select Folder"), from);
}

void TDvdForm::btnDVDdriveClick()
{
    const QString chosen = browseFolder(m_hardDriveFolder);
    if (chosen.isEmpty())
        return;
    setHardDriveFolder(chosen);
    rememberFolder(m_ui.comboDvDLocal, m_hardDriveFolder, QStringLiteral("dvddirs.log"));
    m_ui.comboDvDLocal->setEditText(m_hardDriveFolder);
}

void TDvdForm::comboDvDLocalSelect(int index)
{
    if (index < 0)
        return;
    setHardDriveFolder(m_ui.comboDvDLocal->itemText(index));
    m_ui.comboDvDLocal->setEditText(m_hardDriveFolder);
}

void TDvdForm::btnSaveDVDFolderClick()
{
    const QString chosen = browseFolder(saveFolder());
    if (chosen.isEmpty())
        return;
    const QString folder = withTrailingSlash(chosen);
    rememberFolder(m_ui.ComboSaveDVDFolder, folder, QStringLiteral("dvdsavedirs.log"));
    m_ui.ComboSaveDVDFolder->setEditText(folder);
}

// The box itself holds the save folder, so a typed path counts as well as a browsed one; blanks
// around it are removed and the slash is added on each read.
QString TDvdForm::saveFolder() const
{
    return withTrailingSlash(m_ui.ComboSaveDVDFolder->currentText().trimmed());
}

void TDvdForm::openPath(const QString &path)
{
    // fromLocalFile is needed because a plain path with '#' or '%' in it could be misread as an
    // address.
    if (m_openSink)
        m_openSink(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TDvdForm::btnOpenSaveDVDClick()
{
    openInFileManager(saveFolder());
}

void TDvdForm::btnOpenInputClick()
{
    // Taking the choice from inputs() opens the same source the rip is given. A source that is not
    // a folder, such as an empty text, opens nothing.
    const DvdInputs in = inputs();
    const QString source = in.fromHardDrive ? in.hardDriveFolder : in.discRoot;
    if (QFileInfo(source).isDir())
        openInFileManager(withTrailingSlash(source));
}

// ---------------------------------------------------------------------------------------------
// Choices and range boxes

void TDvdForm::ComboCpuDvDCoreSelect(int index)
{
    if (index < 0)
        return;
    m_dvdCoreUse = disc::coreUseOf(m_ui.ComboCpuDvDCore->itemText(index));
    titleLog(QStringLiteral("SystemCoreDvDUse: %1").arg(m_dvdCoreUse));
}

void TDvdForm::rgroupRipTimeClick()
{
    // The texts stay in the locked boxes, and inputs() still passes them on.
    const bool partial = m_ui.rbPartial->isChecked();
    m_ui.EditRipStart->setEnabled(partial);
    m_ui.EditRipEnd->setEnabled(partial);
}

void TDvdForm::showRangeError(QLabel *label, const QString &message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

void TDvdForm::EditRipStartChange()
{
    // A changed start moves the end with it: endAfterStart proposes the end, and when it proposes
    // none the end and the span stay as they were.
    const std::optional<QString> end = disc::endAfterStart(m_ui.EditRipStart->text());
    showRangeError(m_ui.lblRipStartError, disc::rangeBoxMessage(m_ui.EditRipStart->text()));
    if (!end)
        return;
    // setText with an equal text emits no textChanged, yet the new start still changes the span,
    // so the handler is called directly in that case.
    if (m_ui.EditRipEnd->text() != *end)
        m_ui.EditRipEnd->setText(*end); // its own change handler follows
    else
        EditRipEndChange();
}

void TDvdForm::EditRipEndChange()
{
    showRangeError(m_ui.lblRipEndError, disc::rangeBoxMessage(m_ui.EditRipEnd->text()));
    const std::optional<qint64> span = disc::ripSpan(m_ui.EditRipStart->text(), m_ui.EditRipEnd->text());
    // Without a span the last valid one stays in the member and in both boxes. A span of 150
    // seconds shows as "150" and "00:02:30".
    if (!span)
        return;
    m_partialLength = *span;
    m_ui.EditDvDEncodeTime->setText(QString::number(*span));
    m_ui.EditDvDRunTime->setText(timeText(*span));
}

// ---------------------------------------------------------------------------------------------
// Titles

void TDvdForm::LvDVDSelect()
{
    QTreeWidgetItem *item = m_ui.LvDVD->currentItem();
    if (!item)
        return;
    // Column 2 holds the id that addTitle put there; its column order and this index must stay in
    // step.
    m_chosenTitle = item->text(2);
    titleLog(m_chosenTitle);
}

void TDvdForm::clearTitles()
{
    m_ui.LvDVD->clear();
    m_chosenTitle.clear();
}

void TDvdForm::addTitle(const disc::TitleRow &row)
{
    // Made with the tree as parent, the item is added to it and owned by it, so it goes when the
    // list is cleared.
    auto *item = new QTreeWidgetItem(m_ui.LvDVD, {row.caption, row.duration, row.id});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
}

void TDvdForm::btnPlayRipClick()
{
    const QString output = m_rip->ripOutput();
    // Existence is checked at the click, since the file may not be written yet or may be gone; an
    // empty path leads to the message as well.
    if (!output.isEmpty() && QFileInfo::exists(output)) {
        openPath(output);
        return;
    }
    showMessage(QStringLiteral("The requested file: ") + output + QStringLiteral("\n") +
                QStringLiteral(" either not exist or still being processed!"));
}

// ---------------------------------------------------------------------------------------------
// What the rip sees and writes

DvdInputs TDvdForm::inputs() const
{
    // A snapshot of the controls and the remembered disc facts. Later changes in the window do not
    // reach a copy already taken.
    DvdInputs in;
    in.mencoderEngine = m_ui.rbMencoder->isChecked();
    in.ripAll = m_ui.rbAll->isChecked();
    in.fromHardDrive = m_ui.chkboxFromHarddrive->isChecked();
    in.hardDriveFolder = m_ui.comboDvDLocal->currentText().trimmed();
    in.discRoot = m_discRoot;
    in.discVideoFolder = m_discVideoFolder;
    in.discPresent = m_discPresent;
    in.saveFolder = saveFolder();
    in.chosenTitle = m_chosenTitle;
    in.coreUse = m_dvdCoreUse;
    in.bitrate = m_ui.comboBitrate->currentText();
    in.startText = m_ui.EditRipStart->text();
    in.endText = m_ui.EditRipEnd->text();
    in.showCmd = m_ui.chkboxShowCmd->isChecked();
    return in;
}

void TDvdForm::titleLog(const QString &line)
{
    m_ui.MemoDvDTitle->appendPlainText(line);
    // A line that brings the count to 301 clears the whole memo, itself included; a text with line
    // breaks counts as several.
    if (m_ui.MemoDvDTitle->blockCount() > kTitleLogLines)
        m_ui.MemoDvDTitle->clear();
}

void TDvdForm::clearTitleLog()
{
    m_ui.MemoDvDTitle->clear();
}

void TDvdForm::ripInfoLog(const QString &line)
{
    m_ui.MemoRipInfo->appendPlainText(line);
}

int TDvdForm::ripInfoLineCount() const
{
    // An empty document still has one block, so blockCount alone would give 1 for no lines.
    return m_ui.MemoRipInfo->document()->isEmpty() ? 0 : m_ui.MemoRipInfo->blockCount();
}

void TDvdForm::clearRipInfo()
{
    m_ui.MemoRipInfo->clear();
}

void TDvdForm::setTitleLength(qint64 seconds)
{
    m_ui.EditDVDTotalSecs->setText(QString::number(seconds));
    m_ui.EditDVDduration->setText(timeText(seconds));
}

void TDvdForm::setStatus(int panel, const QString &text)
{
    // Panels count from 1: panel 1 is element 0 of the list, and a number outside the range is
    // ignored.
    if (panel < 1 || panel > m_ui.statusPanels.size())
        return;
    // Each panel keeps its name ("Elapsed", "Remaining", ...); screen readers read the text with it.
    m_ui.statusPanels.at(panel - 1)->setText(text);
    m_ui.statusPanels.at(panel - 1)->setAccessibleDescription(text);
}

void TDvdForm::setResult(const QString &text)
{
    m_ui.lblDvdStatus->setText(text);
    m_ui.lblDvdStatus->setAccessibleDescription(text);
}

bool TDvdForm::confirm(const QString &question)
{
    if (m_confirmSink)
        return m_confirmSink(question);
    // Cancel is the default button, and closing the dialog counts as Cancel, so it takes a
    // deliberate Yes to return true.
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Yes;
}

void TDvdForm::showMessage(const QString &text)
{
    if (m_messageSink)
        m_messageSink(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

} // namespace qm
