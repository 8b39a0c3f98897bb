// The operation selector and the tab changes of the converter's lists.
#include "window/convertform.h"

#include "window/sourcelistview.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace qm
{

// Keeps the operation selector, the visible tab and the folder panel in step. A chosen operation
// runs rgSelectProcessClick, which shows the matching tab; a tab chosen by the user runs P1Change,
// which selects the operation and so ends in the same handler. m_settingTab breaks that circle.
// The visited flags let an audio list be built on the first visit and kept afterwards.
void TConvertForm::showFolderPanel(QWidget *panel)
{
    m_ui.FolderHost->setCurrentWidget(panel);
}

void TConvertForm::showP1Tab(QWidget *tab)
{
    // A tab shown by the program does not run the tab change.
    m_settingTab = true;
    // QTabWidget reports the change before this call returns, so the flag is needed only around
    // it.
    m_ui.P1->setCurrentWidget(tab);
    m_settingTab = false;
}

// setChecked does not emit clicked, so the handler is called by hand. It reads the operation back
// from the window, which is why the button is checked first.
void TConvertForm::setOperation(ConverterOperation op)
{
    if (QAbstractButton *b = m_ui.rgSelectProcessButtons->button(int(op)))
        b->setChecked(true);
    rgSelectProcessClick();
}

void TConvertForm::applyTimeMarkRule()
{
    // Set Start Time and Set End Time are hidden for Convert with ALL ticked, shown otherwise.
    const bool hide = operation() == ConverterOperation::Convert && m_ui.rbtnALL->isChecked();
    m_ui.btnSetStartTime->setVisible(!hide);
    m_ui.btnSetEndTime->setVisible(!hide);
}

void TConvertForm::rgSelectProcessClick()
{
    const ConverterOperation op = operation();
    // Label i stands for the operation with the value i, so operationLabels must keep the order of
    // the enum: value 2 turns the third label yellow and the others green.
    for (int i = 0; i < m_ui.operationLabels.size(); ++i) {
        QLabel *label = m_ui.operationLabels[i];
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, i == int(op) ? QColor(Qt::yellow) : QColor(0x00, 0xFF, 0x00));
        label->setPalette(pal);
    }
    // During startup only the label colours change; tabs, lists and option rows stay as they are.
    if (!m_startupDone)
        return;

    switch (op) {
    case ConverterOperation::Convert:
    case ConverterOperation::Split:
    case ConverterOperation::AudioExtract:
        showFolderPanel(m_ui.ConvertFolderPanel);
        showP1Tab(m_ui.InputTab);
        break;
    case ConverterOperation::Join:
        showFolderPanel(m_ui.JoinFolderPanel);
        showP1Tab(m_ui.InputJoinTab);
        if (!m_folders.join.isEmpty() && QFileInfo(m_folders.join).isDir())
            runJoinComboRefill();
        break;
    case ConverterOperation::AudioConvert:
        showFolderPanel(m_ui.AudioFolderPanel);
        showP1Tab(m_ui.AudioTab);
        m_audioListCount = m_ui.LvAudioIn->topLevelItemCount();
        m_listStop = false;
        m_audioBuild = true;
        // When P1Change leads here it has already set m_audioVisited, so the list is not built a
        // second time.
        if (!m_audioVisited) {
            m_audioVisited = true;
            startAudioListBuild();
        }
        break;
    }

    if (op != ConverterOperation::AudioConvert && m_ui.btnSetStartTime->isVisible())
        applyTimeMarkRule();
    if (showingTab() == QLatin1String("Video Source"))
        focusAfterChoice(m_ui.LvInput);
    rebuildOptionRows();
    if (!m_ui.LvInput->selectedItems().isEmpty())
        pendingRowStep();
}

void TConvertForm::P1Change()
{
    if (m_settingTab || !m_startupDone || m_busy)
        return;
    raiseListStop();
    QWidget *tab = m_ui.P1->currentWidget();
    if (tab == m_ui.InputTab) {
        showFolderPanel(m_ui.ConvertFolderPanel);
        setOperation(ConverterOperation::Convert);
    } else if (tab == m_ui.InputJoinTab) {
        // The operation handler runs the ComboJoin refill when the join folder exists.
        showFolderPanel(m_ui.JoinFolderPanel);
        m_joinVisited = true;
        setOperation(ConverterOperation::Join);
    } else if (tab == m_ui.AudioTab) {
        showFolderPanel(m_ui.AudioFolderPanel);
        m_audioListCount = m_ui.LvAudioIn->topLevelItemCount();
        if (!m_audioVisited) {
            m_audioVisited = true;
            m_listStop = false;
            m_audioBuild = true;
            startAudioListBuild();
        }
        setOperation(ConverterOperation::AudioConvert);
    } else if (tab == m_ui.AddAudioTab) {
        // The operation stays.
        showFolderPanel(m_ui.AddAudioFolderPanel);
        // The same counter serves both audio lists and is set again from the list of the tab being
        // shown.
        m_audioListCount = m_ui.LvAddAudio->topLevelItemCount();
        m_listStop = false;
        m_audioBuild = true;
        if (!m_addAudioVisited) {
            m_addAudioVisited = true;
            startAudioListBuild();
        }
    }
}

} // namespace qm
