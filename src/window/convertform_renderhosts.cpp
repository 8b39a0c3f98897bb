// "Render Hosts..." beside the core choice: the dialog that edits the hosts, and the core choice's
// entry that sends segments to them.
#include "window/convertform.h"

#include "operations/hostkeys.h"
#include "platform/settingsstore.h"
#include "platform/startupstate.h"
#include "window/renderhostsdialog.h"

#include <QComboBox>
#include <QDir>

namespace qm
{

RenderHostsDialog *TConvertForm::renderHostsDialog() const
{
    return m_renderHostsDialog.data();
}

QList<hosts::RenderHost> TConvertForm::chosenRenderHosts() const
{
    if (!hosts::isCoreChoiceText(m_ui.ComboCpuCore->currentText()))
        return {};
    return hosts::parseRenderHosts(m_renderHosts).hosts;
}

void TConvertForm::refreshCoreChoice()
{
    QComboBox *box = m_ui.ComboCpuCore;
    const bool hostsChosen = hosts::isCoreChoiceText(box->currentText());
    const int index = box->currentIndex();
    QStringList items = cpuCoreItems(m_coreCount);
    const QList<hosts::RenderHost> list = hosts::parseRenderHosts(m_renderHosts).hosts;
    if (!list.isEmpty())
        items << hosts::coreChoiceText(hosts::renderHostSegments(m_coreCount, list));
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    // The hosts' entry stays chosen while there are hosts; without them the choice falls back to
    // the first entry.
    if (hostsChosen)
        box->setCurrentIndex(list.isEmpty() ? 0 : int(items.size()) - 1);
    else
        box->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
    m_chosenCoreCount = coreCountFromText(box->currentText());
}

void TConvertForm::btnRenderHostsClick()
{
    if (m_renderHostsDialog) {
        m_renderHostsDialog->raise();
        m_renderHostsDialog->activateWindow();
        return;
    }
    auto *dialog = new RenderHostsDialog(
        m_renderHosts, m_renderHostsKey, knownHostsFileFor(startupState().extraToolFolder),
        startupState().extraToolFolder + QStringLiteral("renderhosts/"), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_renderHostsDialog = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_renderHosts = dialog->hostsText();
        m_renderHostsKey = dialog->identityFile();
        // Kept at once, not only when the window closes.
        ConvertSettings s;
        s.renderHosts = m_renderHosts;
        s.renderHostsKey = m_renderHostsKey;
        storeConvertSettings(s, false);
        refreshCoreChoice();
        pendingRowStep();
    });
    dialog->open();
}

} // namespace qm
