// The converter window for the keyboard and for screen readers: the accessible names and
// descriptions of its controls, the shortcuts of the bottom bar and the Tab order.
#include "window/convertform.h"

#include "window/optionlist.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

namespace qm
{

namespace
{

// A call without a description leaves one set earlier in place, so naming a control again does not
// wipe it.
void describe(QWidget *w, const QString &name, const QString &description = {})
{
    w->setAccessibleName(name);
    if (!description.isEmpty())
        w->setAccessibleDescription(description);
}

// A button with its shortcut: said in its tool tip and read by screen readers with the button.
void shortcut(QPushButton *b, const QKeySequence &keys, const QString &description)
{
    // In Qt, setText() replaces a button's shortcut with the one its text defines, or with none.
    // The caption must therefore be final before this call, and a later setText() needs the
    // shortcut set again. The tool tip and accessible name are copies too and do not follow a
    // changed caption.
    b->setShortcut(keys);
    const QString said = keys.toString(QKeySequence::NativeText);
    b->setToolTip(b->text() + QStringLiteral(" (") + said + QLatin1Char(')'));
    describe(b, b->text(), description);
}

QTabBar *tabBarOf(QTabWidget *tabs)
{
    // Only direct children are searched, so a tab bar nested inside one of the pages is not
    // mistaken for this one. The result is null when there is none, which nameTabs() and the add
    // step of orderTabs() both allow for.
    return tabs->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
}

void nameTabs(QTabWidget *tabs, const QString &name)
{
    describe(tabs, name);
    // The tab bar is the Tab stop. The page holder hands no focus on to it: as a stop of its own
    // it would come again where it was made, out of the window's order.
    tabs->setFocusProxy(nullptr);
    // The proxy has to be gone by now: Qt passes a focus policy on to the focus proxy, so NoFocus
    // would reach that widget as well.
    tabs->setFocusPolicy(Qt::NoFocus);
    if (QTabBar *bar = tabBarOf(tabs)) {
        // TabFocus leaves out click focus: a mouse click on a tab changes the page without moving
        // the focus to the bar.
        bar->setFocusPolicy(Qt::TabFocus);
        describe(bar, name, QStringLiteral("Ctrl+Tab and Ctrl+Shift+Tab change the page"));
        // The arrow keys on the bar change the page; its scroll buttons are for the mouse only
        // (as Tab stops they would sit outside the window's order).
        for (QWidget *scroll : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            scroll->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

// Many names are copied from captions, group titles and operation labels, so the controls must
// exist and have their texts before this runs. Unlike orderTabs(), it does not skip null pointers
// in m_ui. Texts changed later are not picked up unless it is called again.
void TConvertForm::nameControls()
{
    ConvertFormUi &u = m_ui;
    // A folder box reads as the folder it shows; its description says which folder it is.
    const QString recent = QStringLiteral(": recent folders, choose one to use it");
    // One row for each folder: the button that opens the dialog, the recent-folder box, the button
    // that shows the folder, and the wording shared by the last two.
    const struct {
        QPushButton *pick;
        QComboBox *combo;
        QPushButton *open;
        QString folder;
    } folders[] = {
        {u.btnInputFolder, u.ComboConvert, u.btnOpenInput, QStringLiteral("Video source folder")},
        {u.btnOutputFolder, u.ComboSave, u.btnOpenOutput, QStringLiteral("Save video folder")},
        {u.btnSelectJoinFolder, u.ComboJoin, u.btnOpenJoinFolder, QStringLiteral("Join source folder")},
        {u.btnSaveJoinFolder, u.ComboSaveJoin, u.btnOpenSaveJoinFolder, QStringLiteral("Save join folder")},
        {u.btnSelectAudioFolder, u.ComboAudioIn, u.btnOpenAudioFolder, QStringLiteral("Audio source folder")},
        {u.btnSaveAudioFolder, u.ComboAudioSave, u.btnOpenSaveAudioFolder, QStringLiteral("Audio save folder")},
        {u.btnSelectAddAudio, u.ComboAddAudio, u.btnOpenAddAudioFolder, QStringLiteral("Add audio folder")},
    };
    for (const auto &f : folders) {
        describe(f.pick, f.pick->text(), QStringLiteral("Opens a folder dialog"));
        describe(f.combo, f.folder, f.folder + recent);
        // The folder wording is lowered to fit after the verb: "Video source folder" gives "Open
        // video source folder" here and "Video source folder: recent folders, choose one to use
        // it" on the box.
        describe(f.open, QStringLiteral("Open ") + f.folder.toLower(),
                 QStringLiteral("Shows the folder in the file manager"));
    }
    // This button has no dialog button or folder box to go with it, so it stays outside the table.
    describe(u.btnOpenSaveJoinAudioFolder, u.btnOpenSaveJoinAudioFolder->text(),
             QStringLiteral("Shows the folder in the file manager"));

    nameTabs(u.P1, QStringLiteral("Source lists"));
    const QString pick = QStringLiteral("Arrow keys or Enter pick a file, as a click does");
    const QString tick = QStringLiteral("Arrow keys or Enter pick a file; Space ticks or clears it");
    describe(u.LvInput, QStringLiteral("Video source clips"),
             pick + QStringLiteral("; the menu key opens the clip's menu"));
    describe(u.LvInputJoin, QStringLiteral("Clips to join"), tick);
    describe(u.LvAudioIn, QStringLiteral("Audio files"), pick);
    describe(u.LvAddAudio, QStringLiteral("Audio files to add or join"), tick);
    describe(u.rgJoinSelection, QStringLiteral("Join type"));
    // Focus lands on a single button, not on the group box, so each button carries the group's
    // name as its description.
    for (QAbstractButton *b : u.rgJoinSelectionButtons->buttons())
        describe(b, b->text(), QStringLiteral("Join type"));
    describe(u.chkboxJoinAllCheck, QStringLiteral("Check all clips to join"));
    describe(u.chkboxAddAudioALL, QStringLiteral("Check all audio files"));
    describe(u.btnJoinMp3File, u.btnJoinMp3File->text(), QStringLiteral("Joins the ticked MP3 files into one"));
    describe(u.EditAddAudioName, QStringLiteral("Sound to add"));
    describe(u.btnAddAudio, QStringLiteral("Apply the sound"),
             QStringLiteral("Puts the picked sound under the picked clip"));

    describe(u.rgSelectProcess, QStringLiteral("Operation"),
             QStringLiteral("Arrow keys move between the operations"));
    for (int i = 0; i < u.operationLabels.size(); ++i) {
        // The buttons take their names from separate labels, matched by number: button(i) looks up
        // the group id, not the position. The ids must run from 0 in the order of operationLabels;
        // an id without a button gives null, which describe() would dereference.
        QAbstractButton *b = u.rgSelectProcessButtons->button(i);
        describe(b, u.operationLabels[i]->text(), QStringLiteral("Operation"));
        // As buddy, the label hands the focus to its button when the label's own mnemonic key is
        // pressed.
        u.operationLabels[i]->setBuddy(b);
    }

    describe(u.lvOption, QStringLiteral("Output Option Settings"));
    // The option controls have their captions as names once shown in a row (OptionList); these
    // names hold while a control has no row.
    describe(u.cBoxConvertType, QStringLiteral("Video Format"));
    describe(u.comboSizeFavor, QStringLiteral("Video Quality"));
    describe(u.cboxVideoQual, QStringLiteral("Video Quality"));
    describe(u.ComboBoxFramePreset, QStringLiteral("Video Frame Size"),
             QStringLiteral("Choose a size or type one, such as 1000x560"));
    describe(u.cboxSharpness, QStringLiteral("Video Sharpness"));
    describe(u.cboxIncludeSound, QStringLiteral("Audio Output"));
    describe(u.cboxVolume, QStringLiteral("Audio Boost Level"));
    describe(u.ComboCpuCore, QStringLiteral("Cpu Core Use"));
    describe(u.ComboAudioType, QStringLiteral("Save Audio Type as"));
    describe(u.ComboAudioFreg, QStringLiteral("Audio Frequency"));
    describe(u.ComboAudioBitrate, QStringLiteral("Audio Bitrate"));
    describe(u.rbtnPartial, u.rbtnPartial->text(), QStringLiteral("Only the time range below"));
    describe(u.rbtnALL, u.rbtnALL->text(), QStringLiteral("The whole clip"));
    describe(u.EditSplitby, QStringLiteral("Number of parts"));
    const QString parts[] = {QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("second")};
    QSpinBox *const start[] = {u.SpinEditStartH, u.SpinEditStartM, u.SpinEditStartS};
    QSpinBox *const end[] = {u.SpinEditEndH, u.SpinEditEndM, u.SpinEditEndS};
    // The three arrays share one index and must keep the order hour, minute, second: i = 1 names
    // the fields "Start minute" and "End minute".
    for (int i = 0; i < 3; ++i) {
        describe(start[i], QStringLiteral("Start ") + parts[i]);
        describe(end[i], QStringLiteral("End ") + parts[i]);
    }
    describe(u.EditClipRuntime, QStringLiteral("Clip runtime"));

    nameTabs(u.P2, QStringLiteral("Viewer and information"));
    describe(u.MemoAbout, QStringLiteral("About"));
    describe(u.btnExit1, u.btnExit1->text(), QStringLiteral("Ends the program"));
    describe(u.lblNewerVersion, QStringLiteral("New version"));
    describe(u.MemoUpdateLoad, QStringLiteral("Notes of the new version"));
    describe(u.LbSpeedButton2, u.LbSpeedButton2->text());
    describe(u.EditTest, QStringLiteral("Test stream line"));
    describe(u.EditTest1, QStringLiteral("Test progress line"));
    describe(u.grQScale, u.grQScale->title());
    for (QAbstractButton *b : u.grQScaleButtons->buttons())
        describe(b, b->text(), u.grQScale->title());
    describe(u.EditStartTime, QStringLiteral("Start time"));
    describe(u.EditEndTime, QStringLiteral("End time"));
    describe(u.EditEncodeTime, QStringLiteral("Encode time"));

    describe(u.lvProgress, QStringLiteral("Progress list"),
             QStringLiteral("One row per output; Enter opens the output file"));
    describe(u.MemoInfo, QStringLiteral("Log"));
    describe(u.MemoClipInfo, QStringLiteral("Clip information"));
    describe(u.btnElaspedTime, u.btnElaspedTime->text());
    describe(u.btnTest, u.btnTest->text(), QStringLiteral("Opens the disc ripper"));
    describe(u.btnTest1, u.btnTest1->text());
    describe(u.SpinEdit1, QStringLiteral("Test seconds"));
    describe(u.SpinEdit2, QStringLiteral("Test value"));
    describe(u.chkboxDelTempFile, u.chkboxDelTempFile->text());
    // Button shortcuts work from anywhere in the window, but not while the button is disabled.
    // Since busyOn() disables Start and Refresh List, Ctrl+Return and F5 do nothing during a run,
    // while Escape still reaches Cancel as long as that button is enabled.
    shortcut(u.btnStart, QKeySequence(Qt::CTRL | Qt::Key_Return), QStringLiteral("Runs the pending row"));
    shortcut(u.btnCancel, QKeySequence(Qt::Key_Escape), QStringLiteral("Stops the running work"));
    shortcut(u.btnRefreshList, QKeySequence(Qt::Key_F5), QStringLiteral("Lists the folder again"));
    shortcut(u.btnExit, QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("Ends the program"));
}

// Builds one flat list of the window's controls and links each to the next. Controls on hidden
// pages can be part of it, because Qt passes over hidden and disabled widgets when Tab is pressed.
void TConvertForm::orderTabs()
{
    ConvertFormUi &u = m_ui;
    QList<QWidget *> order;
    // Null entries are dropped and their neighbours joined: A, null, C becomes A to C.
    const auto add = [&order](std::initializer_list<QWidget *> widgets) {
        for (QWidget *w : widgets)
            if (w)
                order << w;
    };
    // Finds controls that are reached by object name instead of through m_ui. One that does not
    // exist yet comes back null and silently stays out of the chain, so the player's controls must
    // be created before orderTabs() runs.
    const auto byName = [this](const char *name) { return findChild<QWidget *>(QLatin1String(name)); };
    add({u.btnInputFolder, u.ComboConvert, u.btnOpenInput, u.btnOutputFolder, u.ComboSave, u.btnOpenOutput,
         u.btnSelectJoinFolder, u.ComboJoin, u.btnOpenJoinFolder, u.btnSaveJoinFolder, u.ComboSaveJoin,
         u.btnOpenSaveJoinFolder, u.btnSelectAudioFolder, u.ComboAudioIn, u.btnOpenAudioFolder,
         u.btnSaveAudioFolder, u.ComboAudioSave, u.btnOpenSaveAudioFolder, u.btnSelectAddAudio,
         u.ComboAddAudio, u.btnOpenAddAudioFolder, u.btnOpenSaveJoinAudioFolder});
    add({tabBarOf(u.P1), u.LvInput});
    for (QAbstractButton *b : u.rgJoinSelectionButtons->buttons())
        add({b});
    add({u.chkboxJoinAllCheck, u.LvInputJoin, u.LvAudioIn, u.chkboxAddAudioALL, u.btnJoinMp3File,
         u.EditAddAudioName, u.btnAddAudio, u.LvAddAudio});
    for (QAbstractButton *b : u.rgSelectProcessButtons->buttons())
        add({b});
    // The option rows follow the operation (orderOptionTabs); then the viewer and its tabs.
    add({tabBarOf(u.P2), byName("TrackProgress"), byName("BtnPlay"), byName("BtnPause"), byName("BtnStop"),
         byName("TrackVolume"), byName("TrackSpeed"), u.BtnCaptureFrame, u.btnSetStartTime, u.btnSetEndTime,
         u.MemoAbout, byName("lblWebsite"), byName("btnPaypal"), u.btnExit1, u.lblNewerVersion,
         u.MemoUpdateLoad, u.LbSpeedButton2, u.EditTest, u.EditTest1});
    for (QAbstractButton *b : u.grQScaleButtons->buttons())
        add({b});
    add({u.EditStartTime, u.EditEndTime, u.EditEncodeTime, u.lvProgress, u.MemoInfo, u.MemoClipInfo,
         u.btnElaspedTime, u.btnTest, u.btnTest1, u.SpinEdit1, u.SpinEdit2, u.chkboxDelTempFile, u.btnStart,
         u.btnCancel, u.btnRefreshList, u.btnExit});
    // setTabOrder() moves its second widget to just behind the first, so the pairs must be linked
    // from front to back; another order would pull finished links apart. A list of one control or
    // none sets nothing.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Must come last. The loop above puts the P2 tab bar directly behind the last operation
    // button, which would push option controls placed there earlier to the end of the chain.
    orderOptionTabs();
}

// Inserts the option controls one after another behind the last operation button. With button O,
// rows A and B and the P2 bar V, the chain O, V becomes O, A, V and then O, A, B, V. Running it
// again after a row change brings the current rows to the front; controls without a row fall
// behind them.
void TConvertForm::orderOptionTabs()
{
    const QList<QAbstractButton *> operations = m_ui.rgSelectProcessButtons->buttons();
    if (operations.isEmpty())
        return;
    QWidget *previous = operations.last();
    for (QWidget *w : m_ui.lvOption->focusOrder()) {
        setTabOrder(previous, w);
        previous = w;
    }
}

// Makes the window an event filter of the operation buttons and option controls, so that it sees
// their key and mouse events before they do. A second call adds no second filter, since Qt only
// moves one already installed.
void TConvertForm::watchKeyedChoices()
{
    QList<QWidget *> controls;
    for (QAbstractButton *b : m_ui.rgSelectProcessButtons->buttons())
        controls << b;
    // Walks the enum by number, both ends included. The values from ConvertType to AudioBitrate
    // must have no gaps, and an option added outside that range is not watched. One option can
    // contribute several widgets.
    for (int c = int(OptionControl::ConvertType); c <= int(OptionControl::AudioBitrate); ++c)
        controls << focusableParts(optionControl(OptionControl(c)));
    // EditClipRuntime gets no filter here even when it is among the collected parts, so keys
    // pressed in it do not count as a choice.
    for (QWidget *w : controls)
        if (w != m_ui.EditClipRuntime)
            w->installEventFilter(this);
}

// Records whether keys or the mouse were used last. A filter runs before the control handles the
// event, so the flag is already right when the control's change handler calls focusAfterChoice().
// The result tells only whether the object is a button, combo box or spin box, not whether the
// flag changed; other objects leave it alone.
bool TConvertForm::noteKeyedChoice(QObject *watched, QEvent *event)
{
    if (!qobject_cast<QAbstractButton *>(watched) && !qobject_cast<QComboBox *>(watched) &&
        !qobject_cast<QAbstractSpinBox *>(watched))
        return false;
    // A button chosen with Space acts on the key's release: only the mouse ends a keyed choice.
    switch (event->type()) {
    // Any key counts, not just those that change a value. The flag then holds until a mouse press
    // or wheel turn on such a control.
    case QEvent::KeyPress:
        m_keyedChoice = true;
        break;
    case QEvent::MouseButtonPress:
    // The wheel changes combo and spin boxes without a press, so it has to clear the flag itself.
    case QEvent::Wheel:
        m_keyedChoice = false;
        break;
    default:
        break;
    }
    return true;
}

// list must not be null. Example: Down in a combo box sets the flag and the focus stays there for
// the next key; a click clears it and the focus goes to list.
void TConvertForm::focusAfterChoice(QWidget *list)
{
    QWidget *focus = QApplication::focusWidget();
    // The flag alone is not enough. The choice may have hidden the focused control, or the focus
    // may be in another window or nowhere; in those cases list takes it, so the keyboard is not
    // left without a place in this window.
    if (m_keyedChoice && focus && focus->window() == this && focus->isVisible())
        return;
    list->setFocus();
}

} // namespace qm
