#include "app/runform.h"

#include "app/windowfit.h"

#include "disc/dvdform.h"
#include "operations/dvdrip.h"
#include "platform/autostart.h"
#include "platform/desktopnotifier.h"
#include "platform/settingsstore.h"
#include "recorder/camform.h"
#include "recorder/capturesource.h"
#include "recorder/sizeform.h"
#include "slideshow/imgvideoform.h"
#include "window/convertform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm
{

namespace
{

const QString kRunAtStart = QStringLiteral("RunAtStart");
const QString kRunConvert = QStringLiteral("RunConvert");
const QString kStopAndExitQuestion = QStringLiteral("A conversion is running. Stop it and exit?");
const QString kFirstStartSummary = QStringLiteral("Quillmoor runs in the tray");
const QString kFirstStartBody =
    QStringLiteral("Click its icon to open the converter. Its menu (the right button) opens the screen "
                   "recorder, the slideshow maker and the disc ripper.");
const QString kWorkGoesOnSummary = QStringLiteral("Quillmoor is still working");

// Shows a window that may be hidden or minimised, within the screen, and brings it to the front.
// fit false: the window's bounds are the user's choice of a screen area (the capture region).
void bringToFront(QWidget *window, bool fit = true)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (fit)
        fitToScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

// Turns closing and minimising a tool window into hiding it; hidden() is told after either.
class HideInsteadOfClose : public QObject
{
public:
    HideInsteadOfClose(QWidget *window, std::function<void(QWidget *)> hidden)
        : QObject(window), m_hidden(std::move(hidden))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window)
            return false;
        // Only the window's own close command: a close asked by the program (its exit) goes on.
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            window->hide();
            m_hidden(window);
            return true;
        }
        if (event->type() == QEvent::WindowStateChange && window->isMinimized())
            QTimer::singleShot(0, window, [this, window] {
                window->hide();
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                m_hidden(window);
            });
        return false;
    }

private:
    std::function<void(QWidget *)> m_hidden;
};

} // namespace

TRunForm::TRunForm(const StartupState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("RunForm"));
    setWindowTitle(QStringLiteral("Feature Selections"));
    FormCreate();
}

TRunForm::~TRunForm()
{
    FormDestroy();
}

// Steps 1 to 6 (core count, folders, tool entries) are the start-up state the caller fixed.
void TRunForm::FormCreate()
{
    // No settings yet: the program has never run for this user.
    const bool firstStart = !QFile::exists(hiveFilePath(Hive::CurrentUser));
    QIcon icon(iconPath());
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = style()->standardIcon(QStyle::SP_MediaPlay); // the data files are missing
    setWindowIcon(icon);
    buildMenu();
    addTrayIcon();
    readSettings();
    // The ripper works in every mode: its item stays enabled with or without the test marker.
    m_testMode = QFile::exists(m_state.programFolder + QStringLiteral("testing.log"));
    if (!m_trayShown)
        showLauncherPanel();
    else if (firstStart)
        tellFirstStart();

    m_startupTimer = new QTimer(this);
    m_startupTimer->setSingleShot(true);
    m_startupTimer->setInterval(kStartupDelayMs);
    connect(m_startupTimer, &QTimer::timeout, this, &TRunForm::StartupTimerTimer);
    m_startupTimer->start();
}

void TRunForm::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_tray)
        m_tray->hide();
    RegistryKey key;
    if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true))
        key.writeFlag(kRunConvert, m_runConvert);
}

TConvertForm *TRunForm::convertForm() const
{
    return m_convertForm.data();
}

void TRunForm::StartupTimerTimer()
{
    m_startupTimer->stop();
    m_launcherReady = true;
    if (m_runConvert)
        mnShowConvertClick();
}

void TRunForm::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("TaskBarMenu1"));
    const auto item = [this](const char *name, const QString &caption, void (TRunForm::*handler)()) {
        QAction *action = m_menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_mnShowConvert = item("mnShowConvert", QStringLiteral("Convert Video"), &TRunForm::mnShowConvertClick);
    m_menu->addSeparator();
    m_mnShowCam = item("mnShowCam", QStringLiteral("Capture Screen to Video"), &TRunForm::mnShowCamClick);
    m_mnImageVideo =
        item("mnImageVideo", QStringLiteral("Create Video from Image files"), &TRunForm::mnImageVideoClick);
    m_mnDvd = item("mnDvd", QStringLiteral("DVD/Bluray Rip"), &TRunForm::mnDvdClick);
    m_menu->addSeparator();
    m_mnRunAtStart = item("mnRunAtStart", QStringLiteral("Run At Startup"), &TRunForm::mnRunAtStartClick);
    m_mnRunAtStart->setCheckable(true);
    m_menu->addSeparator();
    m_mnExit = item("mnExit", QStringLiteral("Exit"), &TRunForm::mnExitClick);
}

void TRunForm::addTrayIcon()
{
    m_trayShown = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_trayShown)
        return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(QStringLiteral("Quillmoor"));
    // The right button pops the menu up at the cursor (a tray that draws menus itself shows it there).
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(int(reason)); });
    m_tray->show();
}

void TRunForm::trayActivated(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A left click, or a tray's Activate request: the converter, as "Convert Video" opens it.
        mnShowConvertClick();
        break;
    case QSystemTrayIcon::Context:
        showTrayMenu(QCursor::pos());
        break;
    default:
        break;
    }
}

void TRunForm::showTrayMenu(const QPoint &at)
{
    // A tray that pops the menu up by itself has done so already.
    if (m_menu->isVisible())
        return;
    // A Wayland desktop places no menu that belongs to no window of ours: the launcher panel
    // offers the same items there.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        showLauncherPanel();
        return;
    }
    m_menu->popup(at);
}

void TRunForm::tellFirstStart()
{
    // Said once: from now on there are settings.
    RegistryKey key;
    if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true))
        key.writeFlag(kRunConvert, m_runConvert);
    tellUser(kFirstStartSummary, kFirstStartBody);
}

void TRunForm::showLauncherPanel()
{
    if (!m_panelBuilt)
        buildLauncherPanel();
    bringToFront(this);
}

// The menu's items as buttons in this form: shown where there is no tray, or no menu can be shown.
void TRunForm::buildLauncherPanel()
{
    m_panelBuilt = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("<b>Quillmoor</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    for (QAction *action : m_menu->actions()) {
        if (action->isSeparator()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            continue;
        }
        auto *button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        // Read by screen readers as the menu item it stands for.
        button->setAccessibleName(action->iconText());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    adjustSize();
    setMinimumWidth(240);
}

void TRunForm::readSettings()
{
    RegistryKey key;
    bool runAtStart = false;
    if (key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey))) {
        runAtStart = key.readInteger(kRunAtStart) != 0;
        m_runConvert = key.readFlag(kRunConvert);
    }
    if (autostartEntryExists() && !m_launcherReady)
        runAtStart = true;
    m_mnRunAtStart->setChecked(runAtStart);
}

void TRunForm::hideLauncher()
{
    if (m_trayShown)
        hide(); // without a tray this form is the only way back to the menu
}

void TRunForm::hideOnCloseAndMinimise(QWidget *window)
{
    window->installEventFilter(new HideInsteadOfClose(window, [this](QWidget *w) { toolWindowHidden(w); }));
}

bool TRunForm::windowWorking(QWidget *window) const
{
    if (auto *converter = qobject_cast<TConvertForm *>(window))
        return converter->workRunning();
    if (auto *recorder = qobject_cast<TCamForm *>(window))
        return recorder->busy();
    if (auto *slideshow = qobject_cast<TImgVideoForm *>(window))
        return slideshow->run().busy();
    if (auto *ripper = qobject_cast<TDvdForm *>(window))
        return ripper->rip().busy();
    return false;
}

void TRunForm::toolWindowHidden(QWidget *window)
{
    if (m_toldWorkGoesOn || m_exiting || !window || !windowWorking(window))
        return;
    m_toldWorkGoesOn = true; // said once a run
    const QString where = m_trayShown
                              ? QStringLiteral("Click the Quillmoor icon in the tray to see it again.")
                              : QStringLiteral("Open it again from the Quillmoor launcher window.");
    tellUser(
        kWorkGoesOnSummary,
        QStringLiteral("The work of \u201c%1\u201d goes on in the background. ").arg(window->windowTitle()) +
            where);
}

void TRunForm::tellUser(const QString &summary, const QString &body)
{
    auto *notifier = new DesktopNotifier(this, m_notifyBus);
    // Without a notification service the tray says it (with no tray the user is looking at the
    // launcher window anyway).
    const auto inTray = [this, summary, body] {
        if (m_tray)
            m_tray->showMessage(summary, body);
    };
    connect(notifier, &DesktopNotifier::failed, this, inTray);
    if (!notifier->notify(summary, body))
        inTray();
}

void TRunForm::mnShowConvertClick()
{
    if (!m_convertForm) {
        m_convertForm = new TConvertForm(this);
        connect(m_convertForm, &TConvertForm::closedOrMinimised, this, [this] {
            m_runConvert = false;
            toolWindowHidden(m_convertForm);
        });
        connect(m_convertForm, &TConvertForm::exitRequested, this, &TRunForm::mnExitClick);
        connect(m_convertForm, &TConvertForm::discRipperRequested, this, &TRunForm::showDvdForm);
    }
    m_runConvert = true;
    bringToFront(m_convertForm);
    if (!m_startNotes.isEmpty()) {
        for (const QString &note : std::as_const(m_startNotes))
            m_convertForm->logInfo(note);
        m_convertForm->showNote(m_startNotes.join(QLatin1Char(' ')));
        m_startNotes.clear(); // said once
    }
}

void TRunForm::setStartNotes(const QStringList &notes)
{
    m_startNotes = notes;
    if (!notes.isEmpty() && m_tray)
        m_tray->showMessage(QStringLiteral("Quillmoor"), notes.join(QLatin1Char('\n')));
}

void TRunForm::mnShowCamClick()
{
    hideLauncher();
    if (!m_sizeForm) {
        m_sizeForm = new TSizeForm(this);
        hideOnCloseAndMinimise(m_sizeForm);
    }
    if (!m_camForm) {
        m_camForm = new TCamForm(this);
        hideOnCloseAndMinimise(m_camForm);
        connect(static_cast<TCamForm *>(m_camForm.data()), &TCamForm::exitRequested, this,
                &TRunForm::mnExitClick);
    }
    // Either window may have been closed and made again: the Record of the one reaches the other.
    static_cast<TCamForm *>(m_camForm.data())->setSizeForm(static_cast<TSizeForm *>(m_sizeForm.data()));
    // On Wayland the desktop's own dialog chooses what is recorded: there is no region to place.
    if (currentCaptureSource() != CaptureSource::Portal)
        bringToFront(m_sizeForm, false);
    bringToFront(m_camForm);
}

void TRunForm::mnImageVideoClick()
{
    hideLauncher();
    if (!m_imgVideoForm) {
        m_imgVideoForm = new TImgVideoForm(this);
        hideOnCloseAndMinimise(m_imgVideoForm);
    }
    bringToFront(m_imgVideoForm);
}

void TRunForm::mnDvdClick()
{
    hideLauncher();
    showDvdForm();
}

void TRunForm::showDvdForm()
{
    if (!m_dvdForm) {
        auto *form = new TDvdForm(this);
        connect(form, &TDvdForm::exitRequested, this, &TRunForm::mnExitClick);
        m_dvdForm = form;
        hideOnCloseAndMinimise(m_dvdForm);
    }
    bringToFront(m_dvdForm);
}

// The item toggles the log-on entry; before the launcher is ready a click changes nothing.
void TRunForm::mnRunAtStartClick()
{
    const bool wasChecked = !m_mnRunAtStart->isChecked(); // the action has toggled itself already
    if (!m_launcherReady) {
        m_mnRunAtStart->setChecked(wasChecked);
        return;
    }
    if (!wasChecked) {
        // The real path of the running executable, wherever the program was installed.
        const QString executable = QApplication::applicationFilePath();
        if (!autostartEntryExists() && !writeAutostartEntry(executable, iconPath())) {
            m_mnRunAtStart->setChecked(false);
            showMessage(QStringLiteral("Could not write the start-up entry %1.").arg(autostartEntryPath()));
            return;
        }
        m_mnRunAtStart->setChecked(true);
    } else {
        if (!removeAutostartEntry()) {
            m_mnRunAtStart->setChecked(true);
            showMessage(QStringLiteral("Could not remove the start-up entry %1.").arg(autostartEntryPath()));
            return;
        }
        m_mnRunAtStart->setChecked(false);
    }
}

void TRunForm::mnExitClick()
{
    if (m_convertForm && m_convertForm->workRunning()) {
        const bool stop = m_confirmSink
                              ? m_confirmSink(kStopAndExitQuestion)
                              : QMessageBox::question(this, QStringLiteral("Quillmoor"), kStopAndExitQuestion,
                                                      QMessageBox::Yes | QMessageBox::No,
                                                      QMessageBox::No) == QMessageBox::Yes;
        if (!stop)
            return;
    }
    exitNow();
}

void TRunForm::exitNow()
{
    if (m_convertForm) {
        // Stopped as Cancel stops it: nothing half-written stays behind.
        m_convertForm->stopWorkForExit();
        m_convertForm->stopPlayer();
        QThread::msleep(30);
    }
    m_exiting = true;
    close();
    QCoreApplication::quit();
}

void TRunForm::closeEvent(QCloseEvent *event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    if (!m_trayShown) {
        // This form is the visible launcher: closing it is Exit.
        event->ignore();
        mnExitClick();
        return;
    }
    event->ignore();
    hide();
}

void TRunForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayShown)
        QTimer::singleShot(0, this, [this] { hide(); });
}

void TRunForm::showMessage(const QString &text)
{
    if (m_messageSink) {
        m_messageSink(text);
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Quillmoor"), text);
}

QString TRunForm::iconPath() const
{
    return m_state.programFolder + QStringLiteral("icons/quillmoor.png");
}

} // namespace qm
