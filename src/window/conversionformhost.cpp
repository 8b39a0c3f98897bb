/*
 * Connects the converter window to the conversion run: the window's controls and start-up facts
 * are gathered into one plain record, and the run's rows, log lines, messages and busy changes go
 * back to the window. Where a batch exists it is consulted on the way, so it can supply its own
 * clip as input, hear of messages and keep the window busy between clips. Start and the
 * pending-row step go through the run and then copy its plan-only flag to the window. The end of a
 * run leads to a notification, by the desktop service first and a tray icon second.
 */
#include "window/conversionformhost.h"

#include "platform/desktopnotifier.h"

#include "platform/startupstate.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "window/convertform.h"
#include "window/progresslist.h"
#include "window/windowbatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>
#include <QTreeWidget>

namespace qm {

conv::ConversionInputs ConvertFormHost::inputs() const
{
    // Both pointers may be null: there is no batch while the window is being made, and a batch
    // without a clip in use returns null. Either case falls through to the widgets.
    if (const WindowBatch *batch = m_form.batch())
        if (const conv::ConversionInputs *clip = batch->inputsNow())
            return *clip;
    return windowInputs();
}

conv::ConversionInputs ConvertFormHost::windowInputs() const
{
    const ConvertFormUi &ui = m_form.ui();
    conv::ConversionInputs in;
    in.startupDone = m_form.startupDone();
    in.operation = int(m_form.operation());
    in.showingTab = m_form.showingTab();
    const SelectedClip &clip = m_form.selectedClip();
    // The picked-clip record keeps its values until the next pick, so a path alone does not prove
    // that a row is still selected; both must hold.
    in.hasSelectedClip = !m_form.lvInput()->selectedItems().isEmpty() && !clip.fullPath.isEmpty();
    in.clipPath = clip.fullPath;
    in.clipFileName = clip.fileName;
    in.clipSize = clip.sizeBytes;
    in.saveFolder = m_form.folders().saveConvert;
    in.partial = m_form.partialTicked();
    in.startText = ui.EditStartTime->text();
    in.endText = ui.EditEndTime->text();
    in.partialValues = m_form.partialClip();
    in.controls = m_form.convertControls();
    in.volumeText = ui.cboxVolume->currentText();
    in.sharpnessText = ui.cboxSharpness->currentText();
    in.soundText = ui.cboxIncludeSound->currentText();
    in.chosenCoreCount = m_form.chosenCoreCount();
    in.coreCount = startupState().coreCount;
    in.usableCores = startupState().usableCores;
    in.affinityCores = startupState().affinityCores;
    in.renderHosts = m_form.chosenRenderHosts();
    in.renderHostsKey = m_form.renderHostsKey();
    in.deleteTempFiles = ui.chkboxDelTempFile->isChecked();
    in.clip = m_form.clipFacts();
    in.testMode = m_form.testMode();
    // The sound that replaces the clip's counts only when it is there and holds more than 100 bytes.
    const QFileInfo sound(m_form.addSoundFile());
    // The size test is strict: a file of exactly 100 bytes is left out and one of 101 is taken.
    // When the test fails, the field keeps its default.
    if (!m_form.addSoundFile().isEmpty() && sound.exists() && sound.size() > 100)
        in.addSoundFile = m_form.addSoundFile();
    return in;
}

ConversionBuilderState &ConvertFormHost::builderState() { return m_form.builderState(); }

void ConvertFormHost::addRow(const QString &caption, int runId, bool noBar)
{
    m_form.lvProgress()->addRow(caption, runId, 0, noBar);
}

void ConvertFormHost::updateRow(const RowUpdate &update) { m_form.lvProgress()->updateRow(update); }
void ConvertFormHost::setRowInfo(int runId, const QString &text) { m_form.lvProgress()->setOutputInfo(runId, text); }
void ConvertFormHost::logInfo(const QString &line) { m_form.logInfo(line); }
void ConvertFormHost::clearLog() { m_form.clearLog(); }
void ConvertFormHost::setStatus(int panel, const QString &text) { m_form.setStatus(panel, text); }
void ConvertFormHost::setConvertString(const QString &text) { m_form.setConvertString(text); }
void ConvertFormHost::busyOn()
{
    m_form.busyOn();
    if (WindowBatch *batch = m_form.batch())
        batch->runWentBusy();
}

void ConvertFormHost::busyOff()
{
    // Between the clips of a batch the window stays busy.
    if (const WindowBatch *batch = m_form.batch(); batch && batch->holdsBusy())
        return;
    // Enables Start and Refresh List again and stops the time-left display, which is why the
    // return above must come first while a batch holds the window.
    m_form.busyOff();
}

void ConvertFormHost::showMessage(const QString &text)
{
    // The batch is told first because showing the message can open a modal box, which returns only
    // once the user closes it.
    if (WindowBatch *batch = m_form.batch())
        batch->noteMessage(text);
    m_form.showMessage(text);
}

void ConvertFormHost::hideStartupPicture()
{
    if (m_form.ui().StartupImage)
        m_form.ui().StartupImage->hide();
}

void ConvertFormHost::focusSourceList() { m_form.lvInput()->setFocus(); }

void ConvertFormHost::testEcho(const QString &text)
{
    if (m_form.ui().EditTest1)
        m_form.ui().EditTest1->setText(text.trimmed());
}

ConvertFormConversion::ConvertFormConversion(TConvertForm &form) : m_form(form), m_host(form)
{
    const StartupState &state = startupState();
    m_run = std::make_unique<ConversionRun>(m_host, form.jobs(), form.monitors(),
                                            conv::RunFolders{state.systemFolder, state.extraToolFolder});
    // The window's Cancel, completed with the run's segment files and join-pending flag.
    CancelHooks hooks = m_run->cancelHooks();
    form.canceller().setHooks(hooks);
    form.lvProgress()->setRunTimeMessage([this] { return m_run->runTimeMessage(); });
    connect(m_run.get(), &ConversionRun::runFinished, this, [this](const QString &result, const QString &name) {
        // The batch is created below, after this connection, so no run may end before the
        // constructor has finished.
        if (!m_batch->active())
            notify(result, name);
    });
    // The batch receives windowInputs() and not inputs(), which would hand it back its own clip
    // while one is in use.
    m_batch = std::make_unique<WindowBatch>(form, *m_run, [this] { return m_host.windowInputs(); });
}

// Defined here because the header only forward-declares WindowBatch, and unique_ptr needs the
// complete type to delete it.
ConvertFormConversion::~ConvertFormConversion() = default;

void ConvertFormConversion::btnStartClick()
{
    m_run->btnStartClick();
    m_form.setPlanOnly(m_run->planOnly());
}

void ConvertFormConversion::pendingRowStep()
{
    m_run->pendingRowStep();
    m_form.setPlanOnly(m_run->planOnly());
}

void ConvertFormConversion::notify(const QString &result, const QString &outputName)
{
    RunEndNotifier &notifier = m_form.runNotifier();
    if (!notifier.wanted(!m_form.isVisible() || m_form.isMinimized()))
        return;
    if (notifier.send(result == conv::kDoneWord, outputName))
        return;
    // No notification service on the bus: the launcher's tray icon, found in the application's
    // windows; none where the desktop has no tray.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The search covers all descendants of each top-level window; a window without a visible
        // tray icon is passed over and the next one tried.
        auto *tray = top->findChild<QSystemTrayIcon *>();
        if (!tray || !tray->isVisible())
            continue;
        const QSystemTrayIcon::MessageIcon icon =
            result == conv::kDoneWord ? QSystemTrayIcon::Information : QSystemTrayIcon::Warning;
        tray->showMessage(QStringLiteral("Quillmoor: ") + result, outputName, icon, 8000);
        // A click on the notification shows the converter window.
        if (m_clickTray != tray) {
            // Remembering the tray keeps repeated notifications from adding a further connection
            // each time, which would run the handler several times per click. The pointer clears
            // itself if the tray is destroyed, so a later tray is connected afresh.
            m_clickTray = tray;
            connect(tray, &QSystemTrayIcon::messageClicked, &m_form, [form = &m_form] {
                form->showNormal();
                form->raise();
                form->activateWindow();
            });
        }
        return;
    }
}

}  // namespace qm
