#pragma once
// The converter window: source folders and their file lists, the operation selector, the option
// panel, the progress list, the log and the status bar.
//
// Main thread only: every member below is called on the main thread.
//
// Files: convertform.cpp (creation, destruction, closing, busy, errors), convertformui.cpp (the
// controls and their layout), convertform_folders.cpp (folders, recent lists, drops),
// convertform_lists.cpp (filling the lists, picking rows, menus, Refresh List),
// convertform_operation.cpp (operation selector, tab changes), convertform_options.cpp (option
// rows and handlers, time fields), convertform_settings.cpp (load and store),
// convertform_testmode.cpp (test controls), convertform_audio.cpp (the audio operations),
// convertform_player.cpp (the preview player's parts and its time marks; the player itself in
// playerpanel.cpp, the update check in updatecheck.cpp, the processor meter in cpumeter.cpp),
// convertform_access.cpp (accessible names, shortcuts, Tab order; the option rows in
// optionlist.cpp), windowbatch.cpp (several picked clips converted with one Start).

#include "core/clipfacts.h"
#include "core/convertoptions.h"
#include "core/folderrules.h"
#include "core/renderhosts.h"
#include "platform/probecachefile.h"
#include "window/convertformui.h"
#include "window/convertsettings.h"
#include "window/optionrules.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm
{

class ClipProbes;
class ConverterCancel;
class ConvertFormAudio;
class ConvertFormConversion;
class CpuMeter;
class PlayerPanel;
class RunEndNotifier;
class UpdateCheck;
class WindowBatch;
struct ClockReading;
struct TimeMarks;
class ConvertFormSplitJoin;
class JobTable;
class ListBuilder;
class RenderHostsDialog;
class Monitors;

class TConvertForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TConvertForm(QWidget *parent = nullptr);
    ~TConvertForm() override; // stores the settings

    // Stops the preview player.
    void stopPlayer();
    // The preview player, the update check and the processor meter.
    PlayerPanel &player() const { return *m_player; }
    UpdateCheck &updateCheck() const { return *m_updateCheck; }
    CpuMeter &cpuMeter() const { return *m_cpuMeter; }
    // The player's time marks: the start and end fields (or the end fields) take the marks, then
    // the time fields' logic runs once, as after a change of the start (or the end) fields.
    void setStartAndEndTime(const TimeMarks &marks);
    void setEndTime(const ClockReading &end);
    // Set Start Time and Set End Time are hidden for Convert with ALL ticked, shown otherwise.
    void applyTimeMarkRule();

    // The controls, by their names.
    const ConvertFormUi &ui() const { return m_ui; }
    QTreeWidget *lvInput() const;
    QTreeWidget *lvInputJoin() const;
    QTreeWidget *lvAudioIn() const;
    QTreeWidget *lvAddAudio() const;
    OptionList *lvOption() const { return m_ui.lvOption; }
    ProgressList *lvProgress() const { return m_ui.lvProgress; }

    // The converter folders (each ends with '/', or is empty).
    struct Folders {
        QString convert;     // source folder ("ConvertFolder")
        QString saveConvert; // save folder ("SaveConvertFolder")
        QString join;        // "JoinFolder"
        QString saveJoin;    // "SaveJoinFolder"
        QString audio;       // "AudioFolder"
        QString saveAudio;   // "SaveAudioFolder"
        QString addAudio;    // "AddAudioFolder"
        QString joinAudio;   // fixed: system root + "zStore/z SaveJoinAudio/"
        QString defaultSave; // fixed: system root + "zStore/z SaveConvert/"
    };
    const Folders &folders() const { return m_folders; }

    // The picked-row records; each keeps its values until the next pick.
    const SelectedClip &selectedClip() const { return m_selectedClip; }
    const JoinSelection &joinSelection() const { return m_joinSelection; }
    const AudioSelection &audioSelection() const { return m_audioSelection; }
    const AddAudioSelection &addAudioSelection() const { return m_addAudioSelection; }
    // The sound that replaces a clip's ("Add Sound (Replace)"); empty when none.
    const QString &addSoundFile() const { return m_addSoundFile; }
    void setAddSoundFile(const QString &path) { m_addSoundFile = path; }

    // The clip facts of the picked clip and the audio facts of the picked audio file.
    ClipFacts &clipFacts() { return m_clipFacts; }
    AudioFacts &audioFacts() { return m_audioFacts; }
    // The partial-clip values of the time fields.
    PartialClipValues &partialClip() { return m_partial; }
    const PartialClipValues &partialClip() const { return m_partial; }
    // The option controls as the conversion builders read them.
    ConvertControls convertControls() const;
    ConversionBuilderState &builderState() { return m_builderState; }

    // The converter's jobs, monitors, probes, list builders and Cancel.
    JobTable &jobs() const { return *m_jobs; }
    Monitors &monitors() const { return *m_monitors; }
    ClipProbes &probes() const { return *m_probes; }
    ListBuilder &videoBuilder() const { return *m_videoBuilder; }
    ListBuilder &audioBuilder() const { return *m_audioBuilder; }
    ConverterCancel &canceller() const { return *m_cancel; }
    // The conversion run (Start, the pending row, the run's jobs and rows).
    ConvertFormConversion &conversion() const { return *m_conversion; }
    // Several picked clips converted with one Start, one after another; null while the window
    // is being made.
    WindowBatch *batch() const;
    // The split and the join (convertform_splitjoin.cpp).
    ConvertFormSplitJoin &splitJoin() const { return *m_splitJoin; }

    // The list builders' state: the list stop flag (raised by a click in a list or a tab change),
    // the row counts of the lists being built and the audio-build flag.
    bool listStop() const { return m_listStop; }
    int videoListCount() const { return m_videoListCount; }
    int audioListCount() const { return m_audioListCount; }
    bool audioBuild() const { return m_audioBuild; }

    // Window flags.
    bool startupDone() const { return m_startupDone; }
    bool converterBusy() const { return m_busy; }
    // A note for the user: in the status bar and, since that shows only in test mode, the message line.
    void showNote(const QString &text);
    // Whether leaving the program now would cut work short: a run, or any job of this window.
    bool workRunning() const;
    // Exit during work: stops every job as Cancel does, then lets their completions delete the
    // unfinished outputs and segment files, for at most limitMs. Returns whether all ended.
    bool stopWorkForExit(int limitMs = 10000);
    bool planOnly() const { return m_planOnly; }
    void setPlanOnly(bool on) { m_planOnly = on; }
    bool keepFocus() const { return m_keepFocus; }
    void setKeepFocus(bool on) { m_keepFocus = on; }
    int chosenCoreCount() const { return m_chosenCoreCount; }
    // The render hosts when the core choice is "All cores + render hosts", else none.
    QList<hosts::RenderHost> chosenRenderHosts() const;
    const QString &renderHostsKey() const { return m_renderHostsKey; }
    // The open "Render Hosts..." dialog, or null.
    RenderHostsDialog *renderHostsDialog() const;
    ConverterOperation operation() const;
    bool partialTicked() const;
    // The title of the P1 tab showing ("Video Source", "Join", "Audio", "Add Audio/Join MP3").
    QString showingTab() const;
    bool atWork() const { return m_atWork; }
    // The launcher's RunConvert as this window last knew it: raised when shown, lowered when
    // closing or minimising hid it. Written with the settings.
    bool runConvert() const { return m_runConvert; }
    void setRunConvert(bool on) { m_runConvert = on; }
    bool testMode() const { return m_testMode; }
    // The version number shown in lblVersion and compared by the update check.
    static constexpr int kVersionNumber = 4;

    // Busy on / busy off: raise or lower the converter busy flag and disable or enable Start and
    // Refresh List. Both act only after start-up is done.
    void busyOn();
    void busyOff();
    // The desktop notification of a long run that ends while the window is hidden; its clock
    // starts with busy on.
    RunEndNotifier &runNotifier() const { return *m_runNotifier; }

    // The log (MemoInfo), the status bar and the message line.
    void logInfo(const QString &line);
    void clearLog();
    void logClipInfo(const QString &line);
    void setStatus(int panel, const QString &text);
    void setConvertString(const QString &text);
    // The wall-clock time left of the running work beside the message line; hidden when empty.
    void showTimeLeft(const QString &text);

    // The window's exception handler: the message in status-bar panel 1; outside test mode a
    // "System resource" message also sets the warning line.
    void showException(const QString &message);
    // Runs a handler under the exception handler: an exception ends the handler and its message is
    // shown as showException() says.
    void runGuarded(const std::function<void()> &handler);

    // Choosing folders, as the browse dialogs, the combo boxes and drops feed them.
    void chooseConvertFolder(const QString &folder);
    void chooseSaveFolder(const QString &folder);
    void chooseJoinFolder(const QString &folder);
    void chooseSaveJoinFolder(const QString &folder);
    void chooseAudioFolder(const QString &folder);
    void chooseSaveAudioFolder(const QString &folder);
    void chooseAddAudioFolder(const QString &folder);
    // The recent list of a combo box (its items).
    QStringList recentFolders(const QComboBox *combo) const;

    // Handlers, by the names of their controls and events.
    void btnRefreshListClick();
    void btnStartClick();
    void btnCancelClick();
    void rgSelectProcessClick();
    void P1Change();
    void ComboConvertSelect();
    void ComboSaveSelect();
    void ComboJoinSelect();
    void ComboSaveJoinSelect();
    void ComboAudioInSelect();
    void ComboAudioSaveSelect();
    void ComboAddAudioSelect();
    void LvInputMouseUp();
    void LvInputJoinMouseUp(const QPoint &pos);
    void LvAudioInMouseUp();
    void LvAddAudioMouseUp(const QPoint &pos);
    // The picks behind the two lists with boxes: the row under the mouse, or the row chosen with
    // the keyboard or by assistive technology (nothing happens for none).
    void LvInputJoinPick(QTreeWidgetItem *item);
    void LvAddAudioPick(QTreeWidgetItem *item);
    void chkboxJoinAllCheckClick();
    void chkboxAddAudioALLClick();
    void btnJoinMp3FileClick();
    void btnAddAudioClick();
    void mnPlayLvInputFileClick();
    void mnDeleteclipClick();

    // The option panel.
    void rebuildOptionRows();
    // Captions of the option rows in order (an empty caption is a separator) and their controls.
    QStringList optionRowCaptions() const;
    QList<OptionControl> optionRowControls() const;
    QWidget *optionControl(OptionControl control) const;

    // The pending-row step of the conversion: composes the command Start would run and shows it as
    // the pending row. Every option and list change of the window calls it.
    void pendingRowStep();
    // The pending-row steps of the join (Check ALL) and of the split (the part count).
    void joinPendingRowStep();
    void splitPendingRowStep();
    void audioPendingRowStep();

    // Messages and questions of the window. By default a message box; a sink set here receives them
    // instead (tests).
    void showMessage(const QString &text);
    bool confirm(const QString &question);
    void setMessageSink(std::function<void(const QString &)> sink) { m_messageSink = std::move(sink); }
    void setConfirmSink(std::function<bool(const QString &)> sink) { m_confirmSink = std::move(sink); }
    // The folder dialogs. By default a folder dialog; a sink set here answers instead (tests):
    // the chosen folder, or an empty text for a cancelled dialog.
    void setBrowseSink(std::function<QString(const QString &start)> sink) { m_browseSink = std::move(sink); }

signals:
    // Closing or minimising hides the window; the launcher then clears RunConvert.
    void closedOrMinimised();
    // The Exit buttons: the launcher's Exit menu item.
    void exitRequested();
    // btnTest: open the disc ripper window.
    void discRipperRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // convertform.cpp
    void FormCreate();
    void createJobParts();
    QTreeWidget *listOfTab(const QString &tab) const;
    QString folderOfTab(const QString &tab) const;
    void FormDestroy();
    void StartupDoneTimerTimer();
    void hideToTray();
    // The heights of the upper half (lists, options, viewer) and the lower half (progress list).
    void splitHalves();
    // The lower half's least height when the option panel asks for more.
    static constexpr int kProgressRoom = 150;
    void applyTestModeSurfaces();
    void applyRowColours();
    void connectHandlers();

    // convertform_folders.cpp
    void loadRecentLists();
    void addToRecent(QComboBox *combo, const QString &folder);
    QString browseFolder(const QString &startFolder);
    void folderButtonClick(const QString &current, void (TConvertForm::*choose)(const QString &));
    // A folder chosen in a combo box: when its text names an existing folder, that folder (with
    // '/') goes into folder; otherwise "Folder does't exist" and the box shows shownWhenMissing.
    bool takeComboFolder(QComboBox *combo, QString &folder, const QString &shownWhenMissing);
    void openFolder(const QString &folder);
    void connectFolderHandlers();
    // Files dropped on a list, after their folder was chosen: picked there as a click picks a row.
    void pickDroppedFiles(SourceListView *list, const QStringList &names);

    // convertform_lists.cpp
    bool fillList(SourceListView *list, const QString &folder, const QString &pattern, bool icons,
                  bool sizeInBytes, bool checkBoxes);
    bool refillInput(bool icons);
    bool refillJoin(const QString &pattern);
    bool refillAudioIn();
    bool refillAddAudio(const QString &pattern);
    void armStartupTimer();
    void runJoinComboRefill();
    void fillJoinSelection(QTreeWidgetItem *item, bool withRowCount);
    void LvAddAudioCopy(const QString &source);
    void connectListHandlers();
    void raiseListStop();
    void startVideoListBuild();
    void startAudioListBuild();
    void requestClipInformation();
    void requestAudioInformation();

    // convertform_operation.cpp
    void showFolderPanel(QWidget *panel);
    void showP1Tab(QWidget *tab);
    void focusShowingList(bool videoOnly);
    void setOperation(ConverterOperation op);

    // convertform_options.cpp
    void createOptionControls();
    void connectOptionHandlers();
    void setLook(QComboBox *box, OptionLook look);
    void cboxVolumeSelect();
    void cboxIncludeSoundSelect();
    void cboxSharpnessSelect();
    void ComboBoxFramePresetSelect();
    void ComboBoxFramePresetKeyUp();
    void audioRateSelect(QComboBox *box);
    void ComboCpuCoreSelect();
    // The video codec row: the encoders of ffmpeg and of the VA-API device are looked up off the
    // main thread once; the row's items follow the output type.
    void findVideoEncoders();
    void refreshVideoCodecItems();
    void cBoxConvertTypeSelect();
    // convertform_renderhosts.cpp
    void btnRenderHostsClick();
    // The core choice's items: the cores, then "All cores + render hosts (N slots)" when hosts are set.
    void refreshCoreChoice();
    void EditSplitbyChange();
    void startTimeChanged();
    void endTimeChanged();
    void applyTimeFields(bool endSide);

    // convertform_access.cpp
    void nameControls();
    void orderTabs();
    void orderOptionTabs(); // after the option rows change
    // The option controls and the operation buttons: whether their last change came from the keys.
    void watchKeyedChoices();
    bool noteKeyedChoice(QObject *watched, QEvent *event); // true for a watched control
    // After a choice: the focus goes back to list as a mouse choice has it, or stays on the
    // control a choice with the keys was made on, so the next key goes on choosing.
    void focusAfterChoice(QWidget *list);

    // convertform_settings.cpp
    void loadSettings();
    void storeSettings();

    // convertform_player.cpp
    void createPlayerParts();

    // convertform_testmode.cpp
    void connectTestControls();
    void btnElaspedTimeClick();
    void TimerJustElaspedTimer();
    void btnTest1Click();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void saveToZTestBat();

    ConvertFormUi m_ui;
    std::unique_ptr<JobTable> m_jobs;
    std::unique_ptr<Monitors> m_monitors;
    std::unique_ptr<ClipProbes> m_probes;
    std::unique_ptr<ListBuilder> m_videoBuilder;
    std::unique_ptr<ListBuilder> m_audioBuilder;
    std::unique_ptr<ConverterCancel> m_cancel;
    std::unique_ptr<ProbeCacheFile> m_probeCache;
    std::unique_ptr<ConvertFormConversion> m_conversion;
    std::unique_ptr<PlayerPanel> m_player;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    std::unique_ptr<CpuMeter> m_cpuMeter;
    std::unique_ptr<ConvertFormSplitJoin> m_splitJoin;
    std::unique_ptr<ConvertFormAudio> m_audioOps; // convertform_audio.cpp
    QList<OptionRow> m_optionRows;
    std::function<void(const QString &)> m_messageSink;
    std::function<bool(const QString &)> m_confirmSink;
    std::function<QString(const QString &)> m_browseSink;
    Folders m_folders;
    SelectedClip m_selectedClip;
    JoinSelection m_joinSelection;
    AudioSelection m_audioSelection;
    AddAudioSelection m_addAudioSelection;
    QString m_addSoundFile;
    ClipFacts m_clipFacts;
    AudioFacts m_audioFacts;
    PartialClipValues m_partial;
    ConversionBuilderState m_builderState;

    bool m_startupDone = false;
    bool m_firstStartupFire = true;
    bool m_busy = false;
    RunEndNotifier *m_runNotifier = nullptr;
    bool m_planOnly = false;
    bool m_keepFocus = false;
    bool m_atWork = false;
    bool m_testMode = false;
    bool m_atHome = false;
    bool m_joinVisited = false, m_audioVisited = false, m_addAudioVisited = false;
    bool m_hiding = false;
    bool m_runConvert = false;
    bool m_firstShow = true;
    bool m_userSplit = false; // the user moved the divider between the halves
    bool m_settingTab = false;
    bool m_keyedChoice = false; // the last option or operation change came from the keys
    int m_chosenCoreCount = 1;
    QStringList m_videoEncoders;      // ffmpeg's encoders, once known
    QString m_vaapiDevice;            // the VA-API device that encoded, empty for none
    QStringList m_vaapiEncoders;      // the hardware encoders that encoded a picture on it
    QString m_wantedVideoCodec;       // the codec word chosen (or stored), kept while a type lacks it
    int m_coreCount = 1;
    QString m_renderHosts;    // "RenderHosts"
    QString m_renderHostsKey; // "RenderHostsKey"
    QPointer<RenderHostsDialog> m_renderHostsDialog;
    int m_favImage = 1;
    int m_lastTab = 0;
    int m_videoListCount = 0;
    int m_audioListCount = 0;
    bool m_listStop = false;
    bool m_audioBuild = false;
    QDateTime m_elapsedStart;
};

} // namespace qm
