// The ripper window's settings and recent-folder lists.
#include "disc/dvdform.h"

#include "disc/dvdsettings.h"
#include "platform/startupstate.h"
#include "core/folderrules.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>

namespace qm
{

namespace
{

const QString kLocalList = QStringLiteral("dvddirs.log");
const QString kSaveList = QStringLiteral("dvdsavedirs.log");

// Falls back to id 0 when the group has no button with this id, so a stored choice that matches
// nothing still leaves one button checked. The group must therefore hold a button with id 0.
void checkButton(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
    else
        group->button(0)->setChecked(true);
}

QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

void TDvdForm::LoadSettings()
{
    const DvdSettings s = readDvdSettings(startupState().systemRoot);
    if (s.bounds)
        setGeometry(*s.bounds);
    checkButton(m_ui.rgroupRipEngine, s.ripEngine);
    checkButton(m_ui.rgroupRipTime, s.ripTime);
    // setChecked does not emit clicked, so the handler is called directly to bring the range state
    // in line with the choice just loaded.
    rgroupRipTimeClick();
    // An index past the end of the list falls back to the first entry: with 4 entries, a stored 6
    // becomes 0. The core use below is read from the text selected here.
    m_ui.ComboCpuDvDCore->setCurrentIndex(s.coreUse < m_ui.ComboCpuDvDCore->count() ? s.coreUse : 0);
    m_dvdCoreUse = disc::coreUseOf(m_ui.ComboCpuDvDCore->currentText());
    titleLog(QStringLiteral("SystemCoreDvDUse: %1").arg(m_dvdCoreUse));
    m_ui.ComboSaveDVDFolder->setEditText(s.saveFolder);
    // The folder is resolved first, so the box shows the resolved folder and not the stored text.
    setHardDriveFolder(s.localFolder);
    m_ui.comboDvDLocal->setEditText(m_hardDriveFolder);
    m_ui.chkboxFromHarddrive->setChecked(s.getLocal);
}

void TDvdForm::SaveSettings()
{
    DvdSettings s;
    s.bounds = geometry();
    // checkedId and currentIndex give -1 when nothing is chosen; qMax stores that as 0.
    s.ripEngine = qMax(0, m_ui.rgroupRipEngine->checkedId());
    s.ripTime = qMax(0, m_ui.rgroupRipTime->checkedId());
    s.coreUse = qMax(0, m_ui.ComboCpuDvDCore->currentIndex());
    s.saveFolder = saveFolder();
    s.localFolder = m_ui.comboDvDLocal->currentText().trimmed();
    s.getLocal = m_ui.chkboxFromHarddrive->isChecked();
    writeDvdSettings(s);
}

void TDvdForm::loadRecentLists()
{
    const QString folder = startupState().extraToolFolder;
    // Filling an empty combo box makes its first entry current, which in an editable box replaces
    // the text.
    m_ui.comboDvDLocal->addItems(readRecentFile(folder, kLocalList));
    m_ui.ComboSaveDVDFolder->addItems(readRecentFile(folder, kSaveList));
}

void TDvdForm::rememberFolder(QComboBox *combo, const QString &folder, const QString &fileName)
{
    QStringList entries = itemsOf(combo);
    if (!recentListWants(entries, folder))
        return;
    combo->addItem(folder);
    entries << folder;
    writeRecentFile(startupState().extraToolFolder, fileName, entries);
}

// The DVD folder rule: a folder without VIDEO_TS.IFO stands for its VIDEO_TS folder.
void TDvdForm::setHardDriveFolder(const QString &folder)
{
    const bool holdsIfo = !QDir(folder).entryList({QStringLiteral("VIDEO_TS.IFO")}, QDir::Files).isEmpty();
    m_hardDriveFolder = disc::videoTsFolder(folder, holdsIfo);
}

} // namespace qm
