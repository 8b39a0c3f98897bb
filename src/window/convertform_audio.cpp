// The audio operations of the converter window: the audio controls and lists as the audio runs read
// them, and the handlers of "Apply", "Join MP3 File In List" and the audio pending-row step.
#include "window/convertformaudio.h"

#include "operations/addsoundrun.h"
#include "operations/audiorun.h"
#include "operations/mp3join.h"
#include "platform/startupstate.h"
#include "window/convertform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

namespace qm
{

namespace
{

// The index of the selected item of a combo box, -1 when its text was typed and names no item.
int chosenIndex(const QComboBox *box)
{
    const int i = box->currentIndex();
    return i >= 0 && box->itemText(i) == box->currentText() ? i : box->findText(box->currentText());
}

} // namespace

AudioInputs ConvertFormAudioHost::audioInputs() const
{
    const ConvertFormUi &ui = m_form.ui();
    AudioInputs a;
    a.controls.typeText = ui.ComboAudioType->currentText();
    a.controls.frequencyIndex = chosenIndex(ui.ComboAudioFreg);
    a.controls.frequencyText = ui.ComboAudioFreg->currentText();
    a.controls.bitrateIndex = chosenIndex(ui.ComboAudioBitrate);
    a.controls.bitrateText = ui.ComboAudioBitrate->currentText();
    a.controls.volumeIndex = ui.cboxVolume->currentIndex();
    const TConvertForm::Folders &f = m_form.folders();
    a.audioFolder = f.audio;
    a.audioSaveFolder = f.saveAudio;
    const QTreeWidgetItem *picked = m_form.lvAudioIn()->currentItem();
    a.hasSelectedAudio = picked && picked->isSelected();
    a.audioFileName = a.hasSelectedAudio ? picked->text(0) : QString();
    a.audioFacts = m_form.audioFacts();
    a.addAudioFolder = f.addAudio;
    a.joinAudioFolder = f.joinAudio;
    const QTreeWidget *list = m_form.lvAddAudio();
    a.addAudioRows = list->topLevelItemCount();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
            a.tickedAddAudio << list->topLevelItem(i)->text(0);
    return a;
}

QString ConvertFormAudioHost::addSoundFile() const
{
    return m_form.addSoundFile();
}

void ConvertFormAudioHost::setAddSoundFile(const QString &path)
{
    m_form.setAddSoundFile(path);
    m_form.ui().EditAddAudioName->setText(path);
}

void ConvertFormAudioHost::showVideoSource()
{
    // The tab change shows the video folder panel and sets the operation.
    m_form.ui().P1->setCurrentWidget(m_form.ui().InputTab);
    m_form.lvInput()->setFocus();
}

ConvertFormAudio::ConvertFormAudio(TConvertForm &form) : m_host(form), m_audioHost(form)
{
    const QString tools = startupState().systemFolder;
    ConversionRun &run = form.conversion().run();
    m_audio = std::make_unique<AudioRun>(m_host, m_audioHost, run, form.jobs(), form.monitors(), tools);
    m_sound = std::make_unique<AddSoundRun>(m_host, run, form.jobs(), form.monitors(), tools);
    m_mp3 = std::make_unique<Mp3JoinRun>(m_host, m_audioHost, run, tools);
    m_audio->install();
    m_sound->install();
}

ConvertFormAudio::~ConvertFormAudio() = default;

void TConvertForm::btnJoinMp3FileClick()
{
    m_audioOps->mp3().btnJoinMp3FileClick();
}

void TConvertForm::btnAddAudioClick()
{
    m_audioOps->mp3().btnAddAudioClick();
}

void TConvertForm::audioPendingRowStep()
{
    // After the audio probe of a picked file: the plan of its conversion, when that is what the
    // window is about (a click in the Add Audio list plans nothing).
    if (operation() == ConverterOperation::AudioConvert || showingTab() == QLatin1String("Audio"))
        m_audioOps->audio().convertPendingRows();
}

} // namespace qm
