// The converter's file lists: filling them from their folders, picking rows, Check ALL, the source
// list's menu and Refresh List.
#include "window/convertform.h"

#include "core/pathrules.h"
#include "core/textrules.h"
#include "platform/folderlister.h"
#include "platform/startupstate.h"
#include "window/progresslist.h"
#include "window/sourcelistview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QUrl>

namespace qm
{

// The pictures of the lists (ImageListLvInput): the same nine as the progress list's.
static const QVector<QIcon> &imageListLvInput()
{
    // The static is filled on the first call and kept from then on, so
    // startupState().programFolder must be known before the first row with a picture is built. The
    // folder text must end with a separator, because the rest of the path is simply appended.
    static const QVector<QIcon> icons =
        ProgressList::listIcons(startupState().programFolder + QStringLiteral("icons/progress/"));
    return icons;
}

// Rebuilds one list from a folder and returns whether it did. On false the list still holds its
// old rows, so the refill methods update their counts only after true. The three flags add a
// picture, a third cell with the exact byte count, and an unticked check box.
bool TConvertForm::fillList(SourceListView *list, const QString &folder, const QString &pattern, bool icons,
                            bool sizeInBytes, bool checkBoxes)
{
    if (folder.isEmpty())
        return false;
    // No value and an empty result differ: an empty result goes on, clears the list and returns
    // true.
    const std::optional<QList<FolderRow>> rows = folderLister(folder, pattern);
    if (!rows)
        return false; // the folder does not exist: the list is left as it was
    // Painting is off while the rows are swapped, so the list is drawn once. Nothing may return
    // between here and the matching call below, or the list would stay frozen.
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows->size());
    for (const FolderRow &row : *rows) {
        QStringList cells{row.name, row.sizeText};
        if (sizeInBytes)
            cells << QString::number(row.bytes);
        auto *item = new QTreeWidgetItem(cells);
        // value() gives an empty icon for an index outside the pictures, where operator[] would be
        // out of range.
        if (icons)
            item->setIcon(0, imageListLvInput().value(row.icon));
        // Qt draws a check box only for an item that has a check state, so skipping this call is
        // what keeps the box away.
        if (checkBoxes)
            item->setCheckState(0, Qt::Unchecked);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
    return true;
}

bool TConvertForm::refillInput(bool icons)
{
    if (!fillList(m_ui.LvInput, m_folders.convert, kVideoPattern, icons, false, false))
        return false;
    m_videoListCount = m_ui.LvInput->topLevelItemCount();
    // Clearing the list deleted the old items with their colours, so the new ones have to be
    // coloured after each fill.
    applyRowColours();
    return true;
}

bool TConvertForm::refillJoin(const QString &pattern)
{
    if (!fillList(m_ui.LvInputJoin, m_folders.join, pattern, true, true, true))
        return false;
    // The source list and the join list share this count; it belongs to whichever was filled last.
    m_videoListCount = m_ui.LvInputJoin->topLevelItemCount();
    return true;
}

bool TConvertForm::refillAudioIn()
{
    if (!fillList(m_ui.LvAudioIn, m_folders.audio, kAudioPattern, false, false, false))
        return false;
    // Shared with the add-audio list. The tab and operation handlers read it again from the list
    // they show.
    m_audioListCount = m_ui.LvAudioIn->topLevelItemCount();
    return true;
}

bool TConvertForm::refillAddAudio(const QString &pattern)
{
    if (!fillList(m_ui.LvAddAudio, m_folders.addAudio, pattern, false, false, true))
        return false;
    m_audioListCount = m_ui.LvAddAudio->topLevelItemCount();
    return true;
}

// Only raises the flag. It is lowered again where the audio lists are prepared, in
// rgSelectProcessClick and P1Change.
void TConvertForm::raiseListStop()
{
    m_listStop = true;
}

// Works from the current row and not from the mouse position, so a keyboard choice can use it too.
// The current row can be unselected, hence the second test.
void TConvertForm::LvInputMouseUp()
{
    QTreeWidgetItem *item = m_ui.LvInput->currentItem();
    if (!item || !item->isSelected())
        return;
    const QString name = item->text(0);
    // The size is 0 when the file has gone since the list was filled.
    m_selectedClip = selectedClipFor(m_folders.convert, name, QFileInfo(m_folders.convert + name).size());
    m_planOnly = true;
    m_ui.lblViewName->setText(QStringLiteral("Click Play button to play this file: ") + name);
    requestClipInformation();
}

// The item must not be null. The whole selection is replaced first, so a row count from an earlier
// call does not survive unless withRowCount asks for a new one.
void TConvertForm::fillJoinSelection(QTreeWidgetItem *item, bool withRowCount)
{
    m_joinSelection = joinSelectionFor(m_folders.join, item->text(0));
    if (withRowCount)
        m_joinSelection.rowCountText = QString::number(m_ui.LvInputJoin->topLevelItemCount());
    // Comes last because the base name is worked out from the selection filled above.
    m_joinSelection.joinedFile = nextFreeName(joinedFileBase(m_folders.saveJoin, m_joinSelection));
}

void TConvertForm::LvInputJoinMouseUp(const QPoint &pos)
{
    LvInputJoinPick(m_ui.LvInputJoin->itemAt(pos));
}

void TConvertForm::LvInputJoinPick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The mouse may be released over another row than the one pressed; the row under the pointer
    // becomes the current one.
    m_ui.LvInputJoin->setCurrentItem(item);
    fillJoinSelection(item, false);
    requestClipInformation();
}

void TConvertForm::LvAudioInMouseUp()
{
    QTreeWidgetItem *item = m_ui.LvAudioIn->currentItem();
    if (!item || !item->isSelected())
        return;
    raiseListStop();
    // The audio type is read at the moment of the pick and stored with the selection.
    m_audioSelection = audioSelectionFor(m_folders.audio, item->text(0), m_ui.ComboAudioType->currentText());
    m_audioBuild = false;
    m_planOnly = true;
    requestAudioInformation();
}

// Copies the picked file to one fixed name, so each successful pick replaces the copy before it.
// The name field changes only when the copy is in place.
void TConvertForm::LvAddAudioCopy(const QString &source)
{
    m_addSoundFile = m_folders.joinAudio + QStringLiteral("addaudio.mp3");
    // The picked file may be that very copy (the add-audio folder is the join-audio folder): it
    // stays as it is, never removed before it is copied.
    const bool same =
        QFileInfo(source).canonicalFilePath() == QFileInfo(m_addSoundFile).canonicalFilePath() &&
        QFileInfo::exists(m_addSoundFile);
    // canonicalFilePath() is empty for a missing file, so two missing files would compare equal;
    // the exists() test above keeps that case from counting as already copied.
    bool copied = same;
    if (!same) {
        // Copy beside the target first, so a failed copy never leaves the old one half replaced.
        const QString partial = m_addSoundFile + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a partial file left by an earlier run would make
        // every later copy fail.
        QFile::remove(partial);
        if (QFile::copy(source, partial)) {
            // QFile::rename does not overwrite either. The old copy is removed only once the new
            // one is complete on disk.
            QFile::remove(m_addSoundFile);
            copied = QFile::rename(partial, m_addSoundFile);
        }
        if (!copied)
            QFile::remove(partial);
    }
    if (copied) {
        logInfo(m_addSoundFile);
        m_ui.EditAddAudioName->setText(m_addSoundFile);
    }
}

void TConvertForm::LvAddAudioMouseUp(const QPoint &pos)
{
    LvAddAudioPick(m_ui.LvAddAudio->itemAt(pos));
}

void TConvertForm::LvAddAudioPick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    m_ui.LvAddAudio->setCurrentItem(item);
    raiseListStop();
    m_addAudioSelection.name = item->text(0);
    m_addAudioSelection.fullPath = m_folders.addAudio + item->text(0);
    // The copy is finished before the audio information is requested.
    LvAddAudioCopy(m_addAudioSelection.fullPath);
    m_planOnly = true;
    m_audioBuild = false;
    requestAudioInformation();
}

void TConvertForm::chkboxJoinAllCheckClick()
{
    QTreeWidget *lv = m_ui.LvInputJoin;
    const bool on = m_ui.chkboxJoinAllCheck->isChecked();
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        lv->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    if (!on)
        return;
    // The second row is picked; a list of fewer than two rows picks its only row, or none.
    QTreeWidgetItem *item = lv->topLevelItem(lv->topLevelItemCount() >= 2 ? 1 : 0);
    // topLevelItem(0) of an empty list is null, which ends the handler here.
    if (!item)
        return;
    lv->setCurrentItem(item);
    // Unlike a single pick, this also stores the number of rows as text, such as "5" for five
    // rows.
    fillJoinSelection(item, true);
    joinPendingRowStep();
}

void TConvertForm::chkboxAddAudioALLClick()
{
    const bool on = m_ui.chkboxAddAudioALL->isChecked();
    for (int i = 0; i < m_ui.LvAddAudio->topLevelItemCount(); ++i)
        m_ui.LvAddAudio->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TConvertForm::mnPlayLvInputFileClick()
{
    QTreeWidgetItem *item = m_ui.LvInput->currentItem();
    if (!item)
        return;
    const QString path = m_folders.convert + item->text(0);
    if (!QFileInfo(path).isFile()) {
        showMessage(QStringLiteral("The requested file: ") + path +
                    QStringLiteral(" either not exist or still being processed!"));
        // isFile() is false for a folder as well as for a missing file, so neither reaches the
        // desktop.
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showNote(noOpenerMessage(path));
}

void TConvertForm::mnDeleteclipClick()
{
    QTreeWidgetItem *item = m_ui.LvInput->currentItem();
    if (!item)
        return;
    const QString path = m_folders.convert + item->text(0);
    // The status names the file before any test, so it shows even if the file is missing or the
    // user declines.
    setStatus(1, path);
    if (!QFileInfo(path).isFile()) {
        showMessage(path + QStringLiteral(" either not exist or still being processed!"));
        return;
    }
    if (!confirm(QStringLiteral("Confirm detete: ") + path + QStringLiteral("!")))
        return;
    // The refill deletes every item of the list, so item must not be used after it; path is a copy
    // and stays valid.
    if (QFile::remove(path))
        refillInput(false);
}

void TConvertForm::btnRefreshListClick()
{
    // setChecked() does not emit clicked, so clearing the two boxes does not run their handlers.
    // Refilled rows start unticked and so agree with them.
    m_ui.chkboxJoinAllCheck->setChecked(false);
    m_ui.chkboxAddAudioALL->setChecked(false);
    const QString tab = showingTab();
    bool filled = false;
    // The tab is recognised by its caption, so these texts must match the captions exactly. With
    // another tab showing, nothing is filled and the timer is not armed.
    if (tab == QLatin1String("Video Source"))
        filled = refillInput(true);
    else if (tab == QLatin1String("Join"))
        filled = refillJoin(joinPatternShort(m_ui.rgJoinSelectionButtons->checkedId()));
    else if (tab == QLatin1String("Audio"))
        filled = refillAudioIn();
    else if (tab == QLatin1String("Add Audio/Join MP3"))
        filled = fillList(m_ui.LvAddAudio, m_folders.addAudio, kAudioPattern, false, false, true);
    if (filled)
        armStartupTimer();
}

// Must run once only, since a second run would connect each handler twice. The two audio lists
// have no itemPressed connection because their pick handlers raise the stop themselves.
void TConvertForm::connectListHandlers()
{
    connect(m_ui.LvInput, &QTreeWidget::itemPressed, this, [this] { raiseListStop(); });
    connect(m_ui.LvInputJoin, &QTreeWidget::itemPressed, this, [this] { raiseListStop(); });
    connect(m_ui.LvInput, &SourceListView::mouseUp, this,
            [this] { runGuarded([this] { LvInputMouseUp(); }); });
    connect(m_ui.LvInputJoin, &SourceListView::mouseUp, this,
            [this](const QPoint &pos) { runGuarded([this, pos] { LvInputJoinMouseUp(pos); }); });
    connect(m_ui.LvAudioIn, &SourceListView::mouseUp, this,
            [this] { runGuarded([this] { LvAudioInMouseUp(); }); });
    connect(m_ui.LvAddAudio, &SourceListView::mouseUp, this,
            [this](const QPoint &pos) { runGuarded([this, pos] { LvAddAudioMouseUp(pos); }); });
    // A row chosen with the keyboard or by assistive technology runs the same pick as a click.
    connect(m_ui.LvInput, &SourceListView::rowChosen, this, [this] {
        // A keyboard choice involves no mouse press, so the stop that itemPressed would have
        // raised is raised here.
        raiseListStop();
        runGuarded([this] { LvInputMouseUp(); });
    });
    connect(m_ui.LvInputJoin, &SourceListView::rowChosen, this, [this] {
        raiseListStop();
        runGuarded([this] { LvInputJoinPick(m_ui.LvInputJoin->currentItem()); });
    });
    connect(m_ui.LvAudioIn, &SourceListView::rowChosen, this,
            [this] { runGuarded([this] { LvAudioInMouseUp(); }); });
    connect(m_ui.LvAddAudio, &SourceListView::rowChosen, this,
            [this] { runGuarded([this] { LvAddAudioPick(m_ui.LvAddAudio->currentItem()); }); });
    connect(m_ui.chkboxJoinAllCheck, &QCheckBox::clicked, this,
            [this] { runGuarded([this] { chkboxJoinAllCheckClick(); }); });
    connect(m_ui.chkboxAddAudioALL, &QCheckBox::clicked, this,
            [this] { runGuarded([this] { chkboxAddAudioALLClick(); }); });
    connect(m_ui.LvInput, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is in viewport coordinates, so it is mapped from the viewport and not from
        // the list with its header. The menu also opens over empty space; its handlers test for a
        // current row.
        m_ui.PopLvInput->popup(m_ui.LvInput->viewport()->mapToGlobal(pos));
    });
    connect(m_ui.mnPlayLvInputFile, &QAction::triggered, this,
            [this] { runGuarded([this] { mnPlayLvInputFileClick(); }); });
    connect(m_ui.mnDeleteclip, &QAction::triggered, this,
            [this] { runGuarded([this] { mnDeleteclipClick(); }); });
}

} // namespace qm
