// The converter's folders: the folder buttons and their dialogs, the recent-folder lists, the
// folder combo boxes, the open buttons and folders dropped on the lists.
#include "window/convertform.h"

#include "core/textrules.h"
#include "platform/startupstate.h"
#include "platform/system.h"
#include "window/sourcelistview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

namespace qm
{

namespace
{

// Shown by takeComboFolder both for an empty combo text and for a text that names no existing
// folder.
const QString kFolderMissing = QStringLiteral("Folder does't exist");

} // namespace

// The recent-list file of each folder combo box (the Join list is read under another spelling).
static QString recentFileOf(const ConvertFormUi &ui, const QComboBox *combo, bool forReading)
{
    if (combo == ui.ComboConvert)
        return recentfile::Convert;
    if (combo == ui.ComboSave)
        return recentfile::Save;
    // The Join list is the one case where forReading matters: loadRecentLists passes true and
    // addToRecent passes false. For the other boxes both calls give the same file.
    if (combo == ui.ComboJoin)
        return forReading ? recentfile::JoinRead : recentfile::JoinWrite;
    if (combo == ui.ComboSaveJoin)
        return recentfile::SaveJoin;
    if (combo == ui.ComboAudioIn)
        return recentfile::AudioIn;
    if (combo == ui.ComboAudioSave)
        return recentfile::AudioSave;
    if (combo == ui.ComboAddAudio)
        return recentfile::AddAudio;
    // Reached only by a combo box outside the seven above, so a new folder box needs its own
    // branch here as well as an entry in loadRecentLists.
    return {};
}

// Replaces the items of the seven folder boxes with their stored lists and leaves each box with no
// selection and no text. The chosen folders in m_folders are not touched.
void TConvertForm::loadRecentLists()
{
    const QString folder = startupState().extraToolFolder;
    for (QComboBox *combo : {m_ui.ComboConvert, m_ui.ComboSave, m_ui.ComboJoin, m_ui.ComboSaveJoin,
                             m_ui.ComboAudioIn, m_ui.ComboAudioSave, m_ui.ComboAddAudio}) {
        combo->clear();
        combo->addItems(readRecentFile(folder, recentFileOf(m_ui, combo, true)));
        // Qt makes the first item current when items are added to an empty combo box, so the index
        // and then the text are cleared after the fill. Without this each box would show its first
        // recent folder as if it had been chosen.
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
    }
}

// Reads the drop-down items only; text typed into the edit field but not added as an item is not
// part of the result.
QStringList TConvertForm::recentFolders(const QComboBox *combo) const
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Shows the folder in the box and, when recentListWants accepts it, appends it to both the items
// and the file. A declined folder is still shown, but the items and the file stay as they were.
void TConvertForm::addToRecent(QComboBox *combo, const QString &folder)
{
    combo->setEditText(folder);
    // Taken before addItem, because the folder is appended to entries by hand below; read
    // afterwards, it would be written to the file twice.
    QStringList entries = recentFolders(combo);
    if (!recentListWants(entries, folder))
        return;
    combo->addItem(folder);
    combo->setEditText(folder);
    entries << folder;
    // A list that cannot be written is not reported.
    writeRecentFile(startupState().extraToolFolder, recentFileOf(m_ui, combo, false), entries);
}

// Returns the picked folder, or an empty string when the dialog is cancelled. A set m_browseSink
// takes the place of the dialog and gets the same start folder, so its result is handled alike.
QString TConvertForm::browseFolder(const QString &startFolder)
{
    const QString from = dialogStartFolder(startFolder, QDir::homePath());
    if (m_browseSink)
        return m_browseSink(from);
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), from);
}

// Shared path of the folder buttons: current is where the dialog opens, choose is the member that
// stores the result and refreshes its list. The empty test is made on the raw result, before the
// slash is added.
void TConvertForm::folderButtonClick(const QString &current, void (TConvertForm::*choose)(const QString &))
{
    const QString folder = browseFolder(current);
    if (folder.isEmpty())
        return; // cancelled: nothing changes
    (this->*choose)(withTrailingSlash(folder));
}

// The folder is stored before refillInput, which is passed no path. Dropped folders arrive here
// directly, without the step in folderButtonClick, so the slash is ensured again.
void TConvertForm::chooseConvertFolder(const QString &folder)
{
    m_folders.convert = withTrailingSlash(folder);
    addToRecent(m_ui.ComboConvert, m_folders.convert);
    if (refillInput(true))
        armStartupTimer();
}

void TConvertForm::chooseSaveFolder(const QString &folder)
{
    m_folders.saveConvert = withTrailingSlash(folder);
    addToRecent(m_ui.ComboSave, m_folders.saveConvert);
}

void TConvertForm::chooseJoinFolder(const QString &folder)
{
    m_folders.join = withTrailingSlash(folder);
    addToRecent(m_ui.ComboJoin, m_folders.join);
    // A folder from the button or a drop is listed with the short pattern, while
    // runJoinComboRefill uses the full one. The pattern depends on the checked button's id, which
    // Qt gives as -1 when none is checked.
    if (refillJoin(joinPatternShort(m_ui.rgJoinSelectionButtons->checkedId())))
        startVideoListBuild();
}

void TConvertForm::chooseSaveJoinFolder(const QString &folder)
{
    m_folders.saveJoin = withTrailingSlash(folder);
    addToRecent(m_ui.ComboSaveJoin, m_folders.saveJoin);
}

void TConvertForm::chooseAudioFolder(const QString &folder)
{
    m_folders.audio = withTrailingSlash(folder);
    addToRecent(m_ui.ComboAudioIn, m_folders.audio);
    if (refillAudioIn())
        armStartupTimer();
}

void TConvertForm::chooseSaveAudioFolder(const QString &folder)
{
    m_folders.saveAudio = withTrailingSlash(folder);
    addToRecent(m_ui.ComboAudioSave, m_folders.saveAudio);
}

void TConvertForm::chooseAddAudioFolder(const QString &folder)
{
    m_folders.addAudio = withTrailingSlash(folder);
    addToRecent(m_ui.ComboAddAudio, m_folders.addAudio);
    if (refillAddAudio(kAddAudioPickPattern))
        armStartupTimer();
}

// Validates the box's text and stores it in folder, returning true. On failure it shows a message,
// puts shownWhenMissing in the box and leaves folder unchanged. Callers may pass the same string
// for both references, because folder is written only on the path that never reads
// shownWhenMissing.
bool TConvertForm::takeComboFolder(QComboBox *combo, QString &folder, const QString &shownWhenMissing)
{
    const QString text = combo->currentText();
    // The name of a plain file fails here too, since isDir is true only for an existing folder. A
    // relative text is resolved against the working directory.
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        showMessage(kFolderMissing);
        combo->setEditText(shownWhenMissing);
        return false;
    }
    folder = withTrailingSlash(text);
    return true;
}

// The && order matters: the list is refilled only once the new folder is stored, and a missing
// folder leaves the list alone. Unlike chooseConvertFolder, this adds nothing to the recent list.
void TConvertForm::ComboConvertSelect()
{
    if (takeComboFolder(m_ui.ComboConvert, m_folders.convert, m_folders.convert) && refillInput(true))
        armStartupTimer();
}

void TConvertForm::ComboSaveSelect()
{
    if (takeComboFolder(m_ui.ComboSave, m_folders.saveConvert, m_folders.defaultSave))
        logInfo(m_folders.saveConvert);
}

// Does not use takeComboFolder: a missing folder here brings back the current join folder without
// a message.
void TConvertForm::ComboJoinSelect()
{
    // Picks made before startup is done are ignored, so neither the folder nor the join list
    // changes.
    if (!m_startupDone)
        return;
    const QString text = m_ui.ComboJoin->currentText();
    // Text that is not a full folder path is left in the box as it is; only a full path that does
    // not exist is replaced below.
    if (!isFullFolderPath(text))
        return;
    if (!QFileInfo(text).isDir()) {
        m_ui.ComboJoin->setEditText(m_folders.join);
        return;
    }
    m_folders.join = withTrailingSlash(text);
    runJoinComboRefill();
}

void TConvertForm::runJoinComboRefill()
{
    if (!refillJoin(joinPatternFull(m_ui.rgJoinSelectionButtons->checkedId())))
        return;
    startVideoListBuild();
    logInfo(QStringLiteral("ThreadVideoFileInfoList.Start - JointList ItemCount = ") +
            QString::number(m_ui.LvInputJoin->topLevelItemCount()));
}

// The result is ignored because no list shows the content of a save folder; the stored path is all
// that changes.
void TConvertForm::ComboSaveJoinSelect()
{
    takeComboFolder(m_ui.ComboSaveJoin, m_folders.saveJoin, m_folders.saveJoin);
}

void TConvertForm::ComboAudioInSelect()
{
    // Refilling sets the audio list count; no list build is started.
    if (takeComboFolder(m_ui.ComboAudioIn, m_folders.audio, m_folders.audio))
        refillAudioIn();
}

void TConvertForm::ComboAudioSaveSelect()
{
    takeComboFolder(m_ui.ComboAudioSave, m_folders.saveAudio, m_folders.saveAudio);
}

void TConvertForm::ComboAddAudioSelect()
{
    if (takeComboFolder(m_ui.ComboAddAudio, m_folders.addAudio, m_folders.addAudio) &&
        refillAddAudio(kAddAudioPickPattern))
        armStartupTimer();
}

// An empty path is skipped silently; a note appears only when a real path could not be opened.
void TConvertForm::openFolder(const QString &folder)
{
    if (!folder.isEmpty() && !openInFileManager(folder))
        showNote(noOpenerMessage(folder));
}

// Must run once per window: Qt does not merge repeated connections to lambdas, so a second call
// would run every handler twice per click.
void TConvertForm::connectFolderHandlers()
{
    // fn is captured by value because the connection outlives this function. Passing this as
    // context ends the connection with the window.
    const auto onClick = [this](QPushButton *b, std::function<void()> fn) {
        connect(b, &QPushButton::clicked, this, [this, fn] { runGuarded(fn); });
    };
    // The lambda reads m_folders at click time, so the dialog starts from the folder in use then,
    // not the one set when connecting.
    onClick(m_ui.btnInputFolder,
            [this] { folderButtonClick(m_folders.convert, &TConvertForm::chooseConvertFolder); });
    onClick(m_ui.btnOutputFolder,
            [this] { folderButtonClick(m_folders.saveConvert, &TConvertForm::chooseSaveFolder); });
    onClick(m_ui.btnSelectJoinFolder,
            [this] { folderButtonClick(m_folders.join, &TConvertForm::chooseJoinFolder); });
    onClick(m_ui.btnSaveJoinFolder,
            [this] { folderButtonClick(m_folders.saveJoin, &TConvertForm::chooseSaveJoinFolder); });
    onClick(m_ui.btnSelectAudioFolder,
            [this] { folderButtonClick(m_folders.audio, &TConvertForm::chooseAudioFolder); });
    onClick(m_ui.btnSaveAudioFolder,
            [this] { folderButtonClick(m_folders.saveAudio, &TConvertForm::chooseSaveAudioFolder); });
    onClick(m_ui.btnSelectAddAudio,
            [this] { folderButtonClick(m_folders.addAudio, &TConvertForm::chooseAddAudioFolder); });

    onClick(m_ui.btnOpenInput, [this] { openFolder(m_folders.convert); });
    onClick(m_ui.btnOpenOutput, [this] { openFolder(m_folders.saveConvert); });
    onClick(m_ui.btnOpenJoinFolder, [this] { openFolder(m_folders.join); });
    onClick(m_ui.btnOpenSaveJoinFolder, [this] { openFolder(m_folders.saveJoin); });
    onClick(m_ui.btnOpenAudioFolder, [this] { openFolder(m_folders.audio); });
    onClick(m_ui.btnOpenSaveAudioFolder, [this] { openFolder(m_folders.saveAudio); });
    onClick(m_ui.btnOpenAddAudioFolder, [this] { openFolder(m_folders.addAudio); });
    onClick(m_ui.btnOpenSaveJoinAudioFolder, [this] { openFolder(m_folders.joinAudio); });

    // activated is sent for a user's choice, not for setCurrentIndex or setEditText, so
    // loadRecentLists and addToRecent can change the boxes without starting these handlers.
    const auto onSelect = [this](QComboBox *box, void (TConvertForm::*handler)()) {
        connect(box, &QComboBox::activated, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    onSelect(m_ui.ComboConvert, &TConvertForm::ComboConvertSelect);
    onSelect(m_ui.ComboSave, &TConvertForm::ComboSaveSelect);
    onSelect(m_ui.ComboJoin, &TConvertForm::ComboJoinSelect);
    onSelect(m_ui.ComboSaveJoin, &TConvertForm::ComboSaveJoinSelect);
    onSelect(m_ui.ComboAudioIn, &TConvertForm::ComboAudioInSelect);
    onSelect(m_ui.ComboAudioSave, &TConvertForm::ComboAudioSaveSelect);
    onSelect(m_ui.ComboAddAudio, &TConvertForm::ComboAddAudioSelect);

    // A folder dropped on a list is chosen as that list's folder, as its folder button would.
    connect(m_ui.LvInput, &SourceListView::folderDropped, this,
            [this](const QString &f) { runGuarded([this, f] { chooseConvertFolder(f); }); });
    connect(m_ui.LvInputJoin, &SourceListView::folderDropped, this,
            [this](const QString &f) { runGuarded([this, f] { chooseJoinFolder(f); }); });
    connect(m_ui.LvAudioIn, &SourceListView::folderDropped, this,
            [this](const QString &f) { runGuarded([this, f] { chooseAudioFolder(f); }); });
    connect(m_ui.LvAddAudio, &SourceListView::folderDropped, this,
            [this](const QString &f) { runGuarded([this, f] { chooseAddAudioFolder(f); }); });
    // The dropped files are then picked in the new list, as a click picks a row.
    for (SourceListView *list : {m_ui.LvInput, m_ui.LvInputJoin, m_ui.LvAudioIn, m_ui.LvAddAudio})
        connect(list, &SourceListView::filesDropped, this, [this, list](const QStringList &names) {
            runGuarded([this, list, names] { pickDroppedFiles(list, names); });
        });
}

// Turns dropped file names into rows and then acts as a click on the first one. With names a, b, c
// and a list showing only b and c, both are ticked if the list has boxes, and b becomes the
// current row.
void TConvertForm::pickDroppedFiles(SourceListView *list, const QStringList &names)
{
    QList<QTreeWidgetItem *> dropped;
    for (const QString &name : names) {
        // Without the recursive flag only top-level rows are searched, by the text of column 0. A
        // name with several matches uses the first, one with none is skipped.
        const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly, 0);
        if (!found.isEmpty())
            dropped << found.first();
    }
    if (dropped.isEmpty())
        return; // a folder, or files the list does not show
    // A list with boxes ticks every dropped file; the first one is the picked row.
    if (list->hasCheckBoxes())
        for (QTreeWidgetItem *item : std::as_const(dropped))
            item->setCheckState(0, Qt::Checked);
    // Replaces any earlier selection, so the picked row is the only one selected.
    list->setCurrentItem(dropped.first(), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollToItem(dropped.first());
    raiseListStop();
    // Two of these handlers receive no row, so the current item has to be set before they are
    // called. The last branch stands for LvAddAudio, the only other list connected to
    // filesDropped; a fifth list would need its own branch.
    if (list == m_ui.LvInput)
        LvInputMouseUp();
    else if (list == m_ui.LvInputJoin)
        LvInputJoinPick(dropped.first());
    else if (list == m_ui.LvAudioIn)
        LvAudioInMouseUp();
    else
        LvAddAudioPick(dropped.first());
}

} // namespace qm
