#pragma once
// The launcher: `TRunForm` ("Feature Selections"), the program's main form. It fixes the start-up
// state, puts the tray icon with its menu in the notification area, opens each tool window on first
// use (afterwards only shows it), reopens the converter window at start when it was open at the last
// exit (`RunConvert`), and keeps the "Run At Startup" log-on entry.
//
// A left click on the icon (a tray's Activate request) opens the converter window; the right button
// (a tray's ContextMenu request) pops the menu up. Where the desktop has no tray, the same menu items
// are shown as buttons in this form, which then stays visible so every tool remains reachable;
// closing it there is "Exit". Where a tray cannot show our menu (Wayland), the same panel opens.
// The very first start says in a desktop notification that the program lives in the tray.
//
// Main thread only.

#include "platform/startupstate.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace qm
{

class TConvertForm;

class TRunForm : public QWidget
{
    Q_OBJECT
public:
    // The start-up sequence (FormCreate) runs here. state: the start-up state fixed by
    // initStartupState(); test mode is read from "testing.log" in its program folder.
    explicit TRunForm(const StartupState &state, QWidget *parent = nullptr);
    // FormDestroy: removes the tray icon and writes RunConvert.
    ~TRunForm() override;

    // The start-up timer's interval: the launcher is ready this long after creation.
    static constexpr int kStartupDelayMs = 500;

    bool launcherReady() const { return m_launcherReady; }
    bool runConvert() const { return m_runConvert; }
    bool testMode() const { return m_testMode; }
    // True when the tray icon is in use; false when this form shows the menu itself.
    bool trayShown() const { return m_trayShown; }

    QMenu *trayMenu() const { return m_menu; }
    QAction *mnShowConvert() const { return m_mnShowConvert; }
    QAction *mnShowCam() const { return m_mnShowCam; }
    QAction *mnImageVideo() const { return m_mnImageVideo; }
    QAction *mnDvd() const { return m_mnDvd; }
    QAction *mnRunAtStart() const { return m_mnRunAtStart; }
    QAction *mnExit() const { return m_mnExit; }

    // The tool windows, null until first opened.
    TConvertForm *convertForm() const;
    QWidget *sizeForm() const { return m_sizeForm; }
    QWidget *camForm() const { return m_camForm; }
    QWidget *imgVideoForm() const { return m_imgVideoForm; }
    QWidget *dvdForm() const { return m_dvdForm; }

    // The menu items' handlers.
    void mnShowConvertClick();
    void mnShowCamClick();
    void mnImageVideoClick();
    void mnDvdClick();
    void mnRunAtStartClick();
    // Exit: while the converter works, asks first whether to stop it.
    void mnExitClick();
    // Exit without a question (a termination signal): running work is stopped as Cancel stops it
    // and its unfinished outputs are deleted, then the program ends.
    void exitNow();

    // What the start cleared of the work a crashed session left unfinished, one line per run: shown
    // in the tray at once and in the converter window's message line when that window opens.
    void setStartNotes(const QStringList &notes);
    const QStringList &startNotes() const { return m_startNotes; }

    // Messages to the user. By default a message box; a sink set here receives them instead (tests).
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }
    // The bus the notifications go to instead of the session bus (tests bring a private one).
    void setNotifyBus(const QString &address) { m_notifyBus = address; }

    // Yes/no questions. By default a message box; a sink set here answers instead (tests).
    void setConfirmSink(std::function<bool(const QString &)> sink) { m_confirmSink = std::move(sink); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void StartupTimerTimer();
    void buildMenu();
    void addTrayIcon();
    void buildLauncherPanel();
    // Shows the launcher panel (built on first use) and brings it to the front.
    void showLauncherPanel();
    // The tray icon's requests: Trigger (a left click, a tray's Activate) and Context.
    void trayActivated(int reason);
    // The tray menu at a screen point, or the launcher panel where no menu can be shown.
    void showTrayMenu(const QPoint &at);
    // The first start's notification: Quillmoor runs in the tray, and how to open it.
    void tellFirstStart();
    // A tool window was hidden by its own close or minimise: if its work goes on, the first time
    // in this run a notification says so and where to find the window again.
    void toolWindowHidden(QWidget *window);
    bool windowWorking(QWidget *window) const;
    // A desktop notification, or the tray's message where no notification service answers.
    void tellUser(const QString &summary, const QString &body);
    void readSettings();
    void hideLauncher();
    // Creates the ripper window when missing and brings it to the front (also the converter's test
    // button).
    void showDvdForm();
    // Hides a placeholder tool window, instead of closing or minimising it.
    void hideOnCloseAndMinimise(QWidget *window);
    void showMessage(const QString &text);
    QString iconPath() const;

    StartupState m_state;
    bool m_launcherReady = false;
    bool m_runConvert = false;
    bool m_testMode = false;
    bool m_trayShown = false;
    bool m_exiting = false;
    bool m_destroyed = false;
    bool m_panelBuilt = false;
    bool m_toldWorkGoesOn = false;
    QString m_notifyBus;

    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer *m_startupTimer = nullptr;
    QAction *m_mnShowConvert = nullptr;
    QAction *m_mnShowCam = nullptr;
    QAction *m_mnImageVideo = nullptr;
    QAction *m_mnDvd = nullptr;
    QAction *m_mnRunAtStart = nullptr;
    QAction *m_mnExit = nullptr;

    QPointer<TConvertForm> m_convertForm;
    QPointer<QWidget> m_sizeForm;
    QPointer<QWidget> m_camForm;
    QPointer<QWidget> m_imgVideoForm;
    QPointer<QWidget> m_dvdForm;

    std::function<void(const QString &)> m_messageSink;
    std::function<bool(const QString &)> m_confirmSink;
    QStringList m_startNotes;
};

} // namespace qm
