// The converter window: creation in its order, destruction, closing and minimising, busy on/off,
// the exception handler, moving the window by its background and the developer switches.
#include "window/convertform.h"

#include "window/conversionformhost.h"
#include "window/convertformaudio.h"

#include "platform/desktopnotifier.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "window/clipprobe.h"
#include "window/cpumeter.h"
#include "window/listbuilder.h"
#include "window/optionlist.h"
#include "window/playerpanel.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"
#include "window/splitjoinformhost.h"
#include "window/updatecheck.h"
#include "window/windowbatch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

namespace qm
{

// The order matters. FormCreate() works on controls that buildConvertFormUi() has made, and
// connectHandlers() comes after it, so the tab changes made while filling the window do not reach
// P1Change(). An exception in FormCreate() is shown in the status bar and construction goes on
// with the next step.
TConvertForm::TConvertForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("ConvertForm"));
    setWindowTitle(QStringLiteral("Quillmoor"));
    m_runNotifier = new RunEndNotifier(this);
    buildConvertFormUi(this, m_ui);
    createOptionControls();
    runGuarded([this] { FormCreate(); });
    createPlayerParts();
    connectHandlers();
    nameControls();
    orderTabs();
    watchKeyedChoices();
}

TConvertForm::~TConvertForm()
{
    // The settings are stored here because the child widgets still exist: QWidget's own destructor
    // deletes them after this body has run.
    FormDestroy();
}

QTreeWidget *TConvertForm::lvInput() const
{
    return m_ui.LvInput;
}
QTreeWidget *TConvertForm::lvInputJoin() const
{
    return m_ui.LvInputJoin;
}
QTreeWidget *TConvertForm::lvAudioIn() const
{
    return m_ui.LvAudioIn;
}
QTreeWidget *TConvertForm::lvAddAudio() const
{
    return m_ui.LvAddAudio;
}

void TConvertForm::FormCreate()
{
    const StartupState &state = startupState();
    m_testMode = state.testMode;
    // A reported count of zero or less is treated as one core.
    m_coreCount = std::max(1, state.coreCount);
    m_atWork = QFile::exists(state.systemRoot + QStringLiteral("imatwork.txt"));
    m_atHome = QFile::exists(state.systemRoot + QStringLiteral("imhome.txt"));

    // 2. The core choice.
    m_ui.ComboCpuCore->addItems(cpuCoreItems(m_coreCount));
    m_ui.ComboCpuCore->setCurrentIndex(0);
    m_chosenCoreCount = 1;

    // 1. The processor.
    logInfo(QStringLiteral("CPU Info: ") + cpuName());

    // 4. Window state and the video window's background.
    if (m_atWork) {
        setWindowState(Qt::WindowNoState);
        QPalette pal = m_ui.DSView->palette();
        pal.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB)); // sky blue
        m_ui.DSView->setPalette(pal);
    } else {
        setWindowState(Qt::WindowMaximized);
    }
    resize(1280, 720);

    // 5. Test surfaces.
    applyTestModeSurfaces();

    // 6. Layout: the convert folder panel in front, "Video Source" showing.
    m_ui.FolderHost->setCurrentWidget(m_ui.ConvertFolderPanel);
    m_ui.P1->setCurrentWidget(m_ui.InputTab);

    // 7. The jobs, their monitors, the probes and the list builders.
    createJobParts();

    // 8. The fixed folders.
    m_folders.defaultSave = state.systemRoot + QStringLiteral("zStore/z SaveConvert/");
    m_folders.joinAudio = state.systemRoot + QStringLiteral("zStore/z SaveJoinAudio/");
    m_folders.saveConvert = m_folders.defaultSave;

    // 10. The recent-folder lists.
    loadRecentLists();

    // 11. Readme.txt on the About tab.
    QFile readme(state.programFolder + QStringLiteral("Readme.txt"));
    // Without a readable Readme.txt the About text stays as the form was built.
    if (readme.open(QIODevice::ReadOnly))
        m_ui.MemoAbout->setPlainText(QString::fromUtf8(readme.readAll()));

    // 12, 13. Settings, then the chosen core count from the core choice.
    loadSettings();
    // Read back after loadSettings(), so a choice restored there counts. A text without "(" is not
    // taken as a core entry and falls back to the first item and one core.
    const QString coreText = m_ui.ComboCpuCore->currentText();
    if (coreText.contains(QLatin1Char('('))) {
        m_chosenCoreCount = coreCountFromText(coreText);
    } else {
        m_chosenCoreCount = 1;
        m_ui.ComboCpuCore->setCurrentIndex(0);
    }

    // 14. The lists whose folders exist.
    refillInput(true);
    refillAudioIn();
    refillAddAudio(kAddAudioStartPattern);
    m_ui.P1->setCurrentWidget(m_ui.InputTab);
    m_ui.P2->setCurrentWidget(m_ui.VideoTab);
    // Counted after the refills, so the numbers match the rows the lists now hold.
    m_videoListCount = m_ui.LvInput->topLevelItemCount();
    m_audioListCount = m_ui.LvAudioIn->topLevelItemCount();

    // 15. The start-up picture over the video window.
    const QString picture =
        state.programFolder + QStringLiteral("background/Lightning%1.jpg").arg(favImageAsRead(m_favImage));
    if (!m_atWork && QFile::exists(picture)) {
        const QPixmap pixmap(picture);
        // A file that exists but cannot be decoded gives a null pixmap, and the picture label is
        // then left untouched.
        if (!pixmap.isNull()) {
            m_ui.StartupImage->setPixmap(pixmap);
            m_ui.StartupImage->show();
        }
    }

    // 16, 17. Version; the start-up timer.
    m_ui.lblVersion->setText(QStringLiteral("Version 1.0.0.%1").arg(kVersionNumber));
    // The timeout is delivered by the event loop, so its handler can still be connected later in
    // the constructor.
    m_ui.StartupDoneTimer->start();

    // 18. Option rows; hot-track colours of the buttons.
    rebuildOptionRows();
    const QString green = QStringLiteral("QPushButton:hover { background-color: #7CFC00; }");
    const QString cyan = QStringLiteral("QPushButton:hover { background-color: #00FFFF; }");
    for (QPushButton *b : {m_ui.btnInputFolder, m_ui.btnOpenInput, m_ui.btnOutputFolder, m_ui.btnOpenOutput,
                           m_ui.btnSelectJoinFolder, m_ui.btnOpenJoinFolder, m_ui.btnSaveJoinFolder,
                           m_ui.btnOpenSaveJoinFolder, m_ui.btnSelectAudioFolder, m_ui.btnOpenAudioFolder,
                           m_ui.btnSaveAudioFolder, m_ui.btnOpenSaveAudioFolder})
        b->setStyleSheet(green);
    for (QPushButton *b :
         {m_ui.btnStart, m_ui.btnCancel, m_ui.btnRefreshList, m_ui.btnExit, m_ui.btnExit1,
          m_ui.BtnCaptureFrame, m_ui.btnSetStartTime, m_ui.btnSetEndTime, m_ui.btnJoinMp3File})
        b->setStyleSheet(cyan);
    applyRowColours();
    m_ui.lvProgress->refreshColours();
    // Called by hand because no button has been clicked yet: idClicked reports clicks, not a
    // button checked by code.
    rgSelectProcessClick(); // the operation labels' colours
}

void TConvertForm::FormDestroy()
{
    // Guarded because this runs in the destructor, where an escaping exception would end the
    // program.
    runGuarded([this] { storeSettings(); });
}

void TConvertForm::applyTestModeSurfaces()
{
    const bool on = m_testMode;
    m_ui.MemoInfo->setVisible(on);
    m_ui.MemoClipInfo->setVisible(on);
    m_ui.logSplitter->setVisible(on);
    statusBar()->setVisible(on);
    m_ui.PanelTest->setVisible(on);
    m_ui.P2->setTabVisible(m_ui.P2->indexOf(m_ui.OptionTab), on);
}

void TConvertForm::StartupDoneTimerTimer()
{
    // Until this is set, busyOn() and busyOff() do nothing. The timer is stopped below, so each
    // start gives one run of this handler; armStartupTimer() starts it again for another list
    // build.
    m_startupDone = true;
    m_ui.lvProgress->setStartupDone(true);
    m_ui.StartupDoneTimer->stop();
    // Lowered before the build starts, since a stop left over from an earlier click would apply to
    // the new build.
    m_listStop = false;
    const QString tab = showingTab();
    if (tab == QLatin1String("Video Source") || tab == QLatin1String("Join")) {
        startVideoListBuild();
    } else {
        // Every tab other than the two video ones takes the audio path. The flag is raised first,
        // because the audio builder lowers it when it ends.
        m_audioBuild = true;
        startAudioListBuild();
    }
    if (m_firstStartupFire) {
        m_firstStartupFire = false;
        m_updateCheck->start(); // once per program run
    }
}

void TConvertForm::armStartupTimer()
{
    m_ui.StartupDoneTimer->start();
}

ConverterOperation TConvertForm::operation() const
{
    const int id = m_ui.rgSelectProcessButtons->checkedId();
    return (id >= 0 && id < kOperationCount) ? static_cast<ConverterOperation>(id) : ConverterOperation::Convert;
}

bool TConvertForm::partialTicked() const
{
    return m_ui.rbtnPartial->isChecked();
}

QString TConvertForm::showingTab() const
{
    // The tab's title serves as its key: other code compares it with texts such as "Join", so a
    // changed title must be changed there as well. With no current tab the text is empty.
    return m_ui.P1->tabText(m_ui.P1->currentIndex());
}

void TConvertForm::busyOn()
{
    if (!m_startupDone)
        return;
    // The notifier hears of a start just on the change from idle to busy, so a repeated busyOn()
    // within a run is not taken for a new one.
    if (!m_busy)
        m_runNotifier->runStarted();
    m_busy = true;
    m_ui.btnStart->setEnabled(false);
    m_ui.btnRefreshList->setEnabled(false);
}

void TConvertForm::busyOff()
{
    if (!m_startupDone)
        return;
    m_busy = false;
    m_ui.btnStart->setEnabled(true);
    m_ui.btnRefreshList->setEnabled(true);
    m_ui.lvProgress->stopTimeLeft();
}

void TConvertForm::showTimeLeft(const QString &text)
{
    m_ui.lblTimeLeft->setText(text);
    // Read with its current text, as the other lines that change while the program works.
    m_ui.lblTimeLeft->setAccessibleDescription(text);
    m_ui.lblTimeLeft->setVisible(!text.isEmpty());
}

void TConvertForm::logInfo(const QString &line)
{
    m_ui.MemoInfo->appendPlainText(line);
}

void TConvertForm::clearLog()
{
    m_ui.MemoInfo->clear();
}

void TConvertForm::logClipInfo(const QString &line)
{
    m_ui.MemoClipInfo->appendPlainText(line);
}

void TConvertForm::showNote(const QString &text)
{
    setStatus(1, text);
    setConvertString(text);
}

void TConvertForm::setStatus(int panel, const QString &text)
{
    // There are three panels, 0 to 2; a number outside them is ignored.
    if (panel >= 0 && panel < 3)
        m_ui.statusPanels[panel]->setText(text);
}

void TConvertForm::setConvertString(const QString &text)
{
    m_ui.lblConvertString->setText(text);
    m_ui.lblConvertString->setToolTip(text);
}

void TConvertForm::showException(const QString &message)
{
    setStatus(1, message);
    // In test mode the status bar is showing and carries the message already, so the extra warning
    // is for normal use.
    if (!m_testMode && message.contains(QStringLiteral("System resource"), Qt::CaseInsensitive))
        setConvertString(QStringLiteral("WARNING: Out of System Resource!"));
}

void TConvertForm::runGuarded(const std::function<void()> &handler)
{
    // Qt does not support exceptions thrown out of a slot, so each handler ends here. Throws not
    // derived from std::exception carry no text to read and get a fixed one.
    try {
        handler();
    } catch (const std::exception &e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unexpected error"));
    }
}

void TConvertForm::btnStartClick()
{
    if (WindowBatch *b = batch(); b && b->wanted()) {
        b->start();
        return;
    }
    m_conversion->btnStartClick();
}

void TConvertForm::pendingRowStep()
{
    // While a batch runs, the next run IDs' rows are its clips': the step waits for its end.
    if (WindowBatch *b = batch(); b && b->deferPendingRow())
        return;
    if (m_conversion)
        m_conversion->pendingRowStep();
}

void TConvertForm::showMessage(const QString &text)
{
    // A sink, when set, takes the place of the modal box, so the call returns without waiting for
    // the user.
    if (m_messageSink) {
        m_messageSink(text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

bool TConvertForm::confirm(const QString &question)
{
    if (m_confirmSink)
        return m_confirmSink(question);
    // Any result other than Yes, such as Escape, counts as a refusal.
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TConvertForm::stopPlayer()
{
    if (m_player)
        m_player->stop();
}

void TConvertForm::hideToTray()
{
    // Closing and minimising both lead here; the flag keeps a second request from being queued
    // until the first has hidden the window.
    if (m_hiding)
        return;
    m_hiding = true;
    // Leave the minimised state first, so the window comes back normal when shown again.
    QTimer::singleShot(0, this, [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
        m_hiding = false;
        m_runConvert = false;
        emit closedOrMinimised();
    });
}

void TConvertForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown by the program (not the window system restoring it): the launcher's RunConvert is up.
    if (!event->spontaneous())
        m_runConvert = true;
    if (m_firstShow) {
        m_firstShow = false;
        splitHalves();
        if (auto *halves = qobject_cast<QSplitter *>(m_ui.PanelTop->parentWidget()))
            connect(halves, &QSplitter::splitterMoved, this, [this] { m_userSplit = true; });
        // The lists take half the width; the option panel what its boxes need; the viewer the rest.
        const int width = m_ui.PanelTop->width();
        const int options = std::min(440, std::max(width / 4, width / 2 - 250));
        m_ui.PanelTop->setSizes({width / 2, options, width - width / 2 - options});
    }
}

void TConvertForm::splitHalves()
{
    auto *halves = qobject_cast<QSplitter *>(m_ui.PanelTop->parentWidget());
    if (!halves)
        return;
    // The upper half takes half of the window (a third at work) below the folder strip, and at least
    // what the option panel needs to show all its rows, while the progress list keeps some room.
    const int total = halves->height();
    const int around = m_ui.PanelTop->height() - m_ui.lvOption->viewport()->height(); // frames, margins
    const int options = m_ui.lvOption->widget()->sizeHint().height() + std::max(0, around);
    const int wanted = std::max(m_atWork ? height() / 3 : height() / 2, options);
    const int top = std::max(1, std::min(wanted, total - kProgressRoom));
    halves->setSizes({top, std::max(1, total - top)});
}

void TConvertForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The desktop maximises the window after it is first shown: the halves follow until the user
    // moves their divider.
    if (!m_firstShow && !m_userSplit)
        QTimer::singleShot(0, this, [this] {
            if (!m_userSplit)
                splitHalves(); // once the layout has given the halves their new height
        });
}

void TConvertForm::closeEvent(QCloseEvent *event)
{
    // The window's own close command hides it; a close asked by the program (its exit) goes on.
    if (event->spontaneous()) {
        event->ignore();
        hideToTray();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TConvertForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The visibility test keeps a state change of an already hidden window from starting another
    // hide.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible())
        hideToTray();
}

bool TConvertForm::eventFilter(QObject *watched, QEvent *event)
{
    // The runtime field is for reading: a press there moves the focus to the option panel.
    if (watched == m_ui.EditClipRuntime) {
        // Returning true swallows the press, so the field never gets the focus from it. Its other
        // events are handled as usual.
        if (event->type() == QEvent::MouseButtonPress) {
            m_ui.lvOption->setFocus();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // An event that is claimed here still reaches its control, but does not go on to the window
    // move below.
    if (noteKeyedChoice(watched, event))
        return QMainWindow::eventFilter(watched, event);
    // A press on the window's background, its status bar, the option panel, the viewer or the
    // folder panels moves the window.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // windowHandle() is null until the native window exists. A maximised window is left in
        // place, and the press is passed on in either case.
        if (QWindow *w = windowHandle(); w && !isMaximized())
            w->startSystemMove();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TConvertForm::applyRowColours()
{
    if (!m_atHome)
        return;
    // Column backgrounds of the Video Source list (blue-green-red values FFCCCC, CCFFCC, CCCCFF, CCFFFF).
    static const QColor colours[] = {QColor(0xCC, 0xCC, 0xFF), QColor(0xCC, 0xFF, 0xCC),
                                     QColor(0xFF, 0xCC, 0xCC), QColor(0xFF, 0xFF, 0xCC)};
    for (int i = 0; i < m_ui.LvInput->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_ui.LvInput->topLevelItem(i);
        // The bound must match the four entries of colours. The listed values are blue first,
        // QColor takes red first: FFCCCC becomes 0xCC, 0xCC, 0xFF.
        for (int c = 0; c < 4; ++c)
            item->setBackground(c, colours[c]);
    }
}

void TConvertForm::connectHandlers()
{
    connect(m_ui.StartupDoneTimer, &QTimer::timeout, this,
            [this] { runGuarded([this] { StartupDoneTimerTimer(); }); });
    connect(m_ui.btnStart, &QPushButton::clicked, this, [this] { runGuarded([this] { btnStartClick(); }); });
    connect(m_ui.btnCancel, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnCancelClick(); }); });
    connect(m_ui.btnRefreshList, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnRefreshListClick(); }); });
    connect(m_ui.btnExit, &QPushButton::clicked, this, &TConvertForm::exitRequested);
    connect(m_ui.btnExit1, &QPushButton::clicked, this, &TConvertForm::exitRequested);
    connect(m_ui.rgSelectProcessButtons, &QButtonGroup::idClicked, this,
            [this] { runGuarded([this] { rgSelectProcessClick(); }); });
    connect(m_ui.P1, &QTabWidget::currentChanged, this, [this] { runGuarded([this] { P1Change(); }); });
    // The join type group shares the ComboJoin handler.
    connect(m_ui.rgJoinSelectionButtons, &QButtonGroup::idClicked, this,
            [this] { runGuarded([this] { ComboJoinSelect(); }); });
    connect(m_ui.btnJoinMp3File, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnJoinMp3FileClick(); }); });
    connect(m_ui.btnAddAudio, &QPushButton::clicked, this,
            [this] { runGuarded([this] { btnAddAudioClick(); }); });
    connect(m_ui.lvProgress, &ProgressList::timeLeftChanged, this, &TConvertForm::showTimeLeft);
    connectFolderHandlers();
    connectListHandlers();
    connectOptionHandlers();
    findVideoEncoders();
    connectTestControls();
    // Presses on these surfaces (not on their controls) move the window.
    for (QWidget *w :
         {static_cast<QWidget *>(centralWidget()), static_cast<QWidget *>(statusBar()),
          static_cast<QWidget *>(m_ui.PanelOutputOption), static_cast<QWidget *>(m_ui.VideoTab),
          m_ui.ConvertFolderPanel, m_ui.JoinFolderPanel, m_ui.AudioFolderPanel, m_ui.AddAudioFolderPanel})
        w->installEventFilter(this);
}

} // namespace qm
