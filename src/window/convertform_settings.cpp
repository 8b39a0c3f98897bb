// The converter window's settings: read once at creation, written once at destruction.
#include "window/convertform.h"

#include "core/convertoptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

namespace qm
{

namespace
{

// Leaves the group as it is when no button has the id: QButtonGroup::button() gives null then, for
// instance for -1, the id of "nothing checked".
void checkButton(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

} // namespace

// The order matters: the hosts come before the core choice is filled, the source folders before
// the save folders resolved against them, and the selections before the looks taken from their
// texts.
void TConvertForm::loadSettings()
{
    const ConvertSettings s = readConvertSettings(m_atWork);
    if (m_atWork && s.geometry)
        setGeometry(*s.geometry);
    m_favImage = favImageAsRead(s.favImage.value_or(0));
    // A stored tab outside the present pages is ignored and the current page stays: with four
    // pages, 0 to 3 are taken and 4 is not.
    if (s.tab && *s.tab >= 0 && *s.tab < m_ui.P2->count())
        m_ui.P2->setCurrentIndex(*s.tab);

    // Must be set before refreshCoreChoice(), which parses this text to decide whether the box
    // gets the hosts' entry.
    m_renderHosts = s.renderHosts.value_or(QString());
    m_renderHostsKey = s.renderHostsKey.value_or(QString());
    m_wantedVideoCodec = s.videoCodec.value_or(QString());
    // Fills the box first, because its count is the limit for the stored index below. With four
    // core entries and one for the hosts the count is 5, so a stored 4 can pick the hosts again.
    refreshCoreChoice();
    // An index that selects nothing leaves the core choice empty; the creation then takes the first.
    m_ui.ComboCpuCore->setCurrentIndex(storedIndexOr(s.coreUse, m_ui.ComboCpuCore->count(), 0, -1));
    m_ui.cBoxConvertType->setCurrentIndex(storedIndexOr(s.convertType, m_ui.cBoxConvertType->count(), 0, 0));

    // A folder missing from the settings leaves the value already in m_folders.
    if (s.convertFolder)
        m_folders.convert = withTrailingSlash(*s.convertFolder);
    if (s.joinFolder)
        m_folders.join = withTrailingSlash(*s.joinFolder);
    if (s.audioFolder)
        m_folders.audio = withTrailingSlash(*s.audioFolder);
    if (s.addAudioFolder)
        m_folders.addAudio = withTrailingSlash(*s.addAudioFolder);
    // Resolved against the join folder, so this has to follow the read of joinFolder above; the
    // audio and convert save folders depend on their sources in the same way.
    if (s.saveJoinFolder)
        m_folders.saveJoin = resolveSaveFolder(*s.saveJoinFolder, m_folders.join);
    if (s.saveAudioFolder)
        m_folders.saveAudio = resolveSaveFolder(*s.saveAudioFolder, m_folders.audio);
    if (s.saveConvertFolder)
        m_folders.saveConvert =
            resolveSaveConvertFolder(*s.saveConvertFolder, m_folders.defaultSave, m_folders.convert);
    // Sets the shown text directly, so the folder need not be in the drop-down list.
    m_ui.ComboConvert->setEditText(m_folders.convert);
    m_ui.ComboSave->setEditText(m_folders.saveConvert);
    m_ui.ComboJoin->setEditText(m_folders.join);
    m_ui.ComboSaveJoin->setEditText(m_folders.saveJoin);
    m_ui.ComboAudioIn->setEditText(m_folders.audio);
    m_ui.ComboAudioSave->setEditText(m_folders.saveAudio);
    m_ui.ComboAddAudio->setEditText(m_folders.addAudio);

    m_ui.cboxVideoQual->setCurrentIndex(
        storedIndexOr(s.videoQual, m_ui.cboxVideoQual->count(), kDefaultVideoQual, kFallbackVideoQual));
    // The button count serves as the limit because the ids run from 0 without gaps, as
    // buildLists() hands them out.
    checkButton(m_ui.rgJoinSelectionButtons,
                storedIndexOr(s.joinFileType, int(m_ui.rgJoinSelectionButtons->buttons().size()), 0, 0));
    m_ui.cboxVolume->setCurrentIndex(storedIndexOr(s.volBoost, m_ui.cboxVolume->count(), 0, kFallbackVolume));
    if (s.convertAll.value_or(false))
        m_ui.rbtnALL->setChecked(true);
    else
        m_ui.rbtnPartial->setChecked(true);
    checkButton(m_ui.grQScaleButtons,
                storedIndexOr(s.qscale, int(m_ui.grQScaleButtons->buttons().size()), 0, kFallbackQScale));
    m_ui.ComboBoxFramePreset->setCurrentIndex(storedIndexOr(s.framePreset, m_ui.ComboBoxFramePreset->count(),
                                                            kDefaultFramePreset, kDefaultFramePreset));
    m_ui.comboSizeFavor->setCurrentIndex(
        storedIndexOr(s.sizeFavor, m_ui.comboSizeFavor->count(), kDefaultSizeFavor, kDefaultSizeFavor));

    if (s.audioReplaceName && addSoundFileUsable(*s.audioReplaceName)) {
        m_addSoundFile = *s.audioReplaceName;
        m_ui.EditAddAudioName->setText(m_addSoundFile);
    } else {
        m_addSoundFile.clear();
        m_ui.EditAddAudioName->setText(QStringLiteral("No add audio file found"));
    }
    // The option boxes take the look of their values.
    setLook(m_ui.cboxVolume, volumeLook(m_ui.cboxVolume->currentText()));
    // Reads the current text, so it has to come after the stored index is selected; earlier it
    // would give the look of the previous entry.
    setLook(m_ui.ComboBoxFramePreset, framePresetLook(m_ui.ComboBoxFramePreset->currentText()));
    setLook(m_ui.cboxSharpness, sharpnessLook(m_ui.cboxSharpness->currentText()));
    setLook(m_ui.cboxIncludeSound, includeSoundLook(m_ui.cboxIncludeSound->currentText()));
    setLook(m_ui.ComboAudioFreg, audioRateLook(m_ui.ComboAudioFreg->currentText()));
    setLook(m_ui.ComboAudioBitrate, audioRateLook(m_ui.ComboAudioBitrate->currentText()));
}

void TConvertForm::storeSettings()
{
    ConvertSettings s;
    if (m_atWork)
        s.geometry = normalGeometry();
    // What is stored is the successor of the image used now, so the next load starts from another
    // value than this one.
    s.favImage = nextFavImage(m_favImage);
    s.tab = m_ui.P2->currentIndex();
    // currentIndex() is -1 while nothing is selected; that is stored as 0, the first entry.
    s.coreUse = std::max(0, m_ui.ComboCpuCore->currentIndex());
    s.convertType = std::max(0, m_ui.cBoxConvertType->currentIndex());
    s.convertFolder = withTrailingSlash(m_folders.convert);
    s.joinFolder = withTrailingSlash(m_folders.join);
    s.saveJoinFolder = withTrailingSlash(m_folders.saveJoin);
    s.audioFolder = withTrailingSlash(m_folders.audio);
    s.saveAudioFolder = withTrailingSlash(m_folders.saveAudio);
    s.addAudioFolder = withTrailingSlash(m_folders.addAudio);
    s.saveConvertFolder = withTrailingSlash(m_folders.saveConvert);
    s.videoQual = m_ui.cboxVideoQual->currentIndex();
    s.joinFileType = m_ui.rgJoinSelectionButtons->checkedId();
    s.volBoost = m_ui.cboxVolume->currentIndex();
    s.convertAll = m_ui.rbtnALL->isChecked();
    s.qscale = m_ui.grQScaleButtons->checkedId();
    const int frame = m_ui.ComboBoxFramePreset->currentIndex();
    // With nothing selected (-1) the default preset is stored, not the first entry as for the core
    // choice.
    s.framePreset = frame < 0 ? kDefaultFramePreset : frame;
    s.sizeFavor = m_ui.comboSizeFavor->currentIndex();
    // Left unset when the file is not usable; loadSettings() makes the same test again, since the
    // file can vanish between two runs.
    if (addSoundFileUsable(m_addSoundFile))
        s.audioReplaceName = m_addSoundFile;
    s.runConvert = m_runConvert;
    s.renderHosts = m_renderHosts;
    s.renderHostsKey = m_renderHostsKey;
    s.videoCodec = m_wantedVideoCodec;
    // A store that cannot be written (a read-only settings folder) is not reported.
    storeConvertSettings(s, m_atWork);
}

} // namespace qm
