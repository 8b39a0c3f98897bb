/*
 * Connects the split and join runs to the converter window. The host class answers their questions
 * from the form's controls and passes run number calls on to the conversion run. The owner class
 * creates both runs, hooks their start functions into the conversion run and routes the end of a
 * join back to it.
 */
#include "window/splitjoinformhost.h"

#include "platform/startupstate.h"
#include "window/convertform.h"
#include "window/progresslist.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace qm
{

int SplitJoinFormHost::partCount() const
{
    return m_form.ui().EditSplitby->value();
}

void SplitJoinFormHost::clearRows()
{
    m_form.lvProgress()->clearRows();
}

// Takes a snapshot of the tab, folders and list, with rows in display order, so later edits in the
// window do not alter it.
join::JoinInputs SplitJoinFormHost::joinInputs() const
{
    join::JoinInputs in;
    const QTreeWidget *lv = m_form.lvInputJoin();
    in.joinTabShowing = m_form.showingTab() == QLatin1String("Join");
    in.family = m_form.ui().rgJoinSelectionButtons->checkedId();
    in.joinFolder = m_form.folders().join;
    in.saveJoinFolder = m_form.folders().saveJoin;
    // An empty path is tested first because QDir would take it as the current directory, which
    // exists.
    in.saveJoinExists = !in.saveJoinFolder.isEmpty() && QDir(in.saveJoinFolder).exists();
    // Either sign is enough, since a row can be current without being selected.
    in.rowSelected = lv->currentItem() != nullptr || !lv->selectedItems().isEmpty();
    for (int i = 0; i < lv->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lv->topLevelItem(i);
        in.rows.append({item->text(0), item->text(2), item->checkState(0) == Qt::Checked});
    }
    return in;
}

int SplitJoinFormHost::runId() const
{
    return m_form.conversion().run().runId();
}

void SplitJoinFormHost::raiseRunId()
{
    m_form.conversion().run().raiseRunId();
}

QString SplitJoinFormHost::runTimeMessage() const
{
    return m_form.conversion().run().runTimeMessage();
}

// Clears each row itself rather than relying on the tick-all box to do it.
void SplitJoinFormHost::untickJoinList()
{
    m_form.ui().chkboxJoinAllCheck->setChecked(false);
    QTreeWidget *lv = m_form.lvInputJoin();
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        lv->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

ConvertFormSplitJoin::ConvertFormSplitJoin(TConvertForm &form) : m_window(form), m_host(form)
{
    const ToolPaths tools{startupState().systemFolder};
    // Both runs get the two hosts, which are declared before them in the class and so are
    // destroyed after them.
    m_split = std::make_unique<SplitRun>(m_window, m_host, form.jobs(), form.monitors(), tools);
    m_join = std::make_unique<JoinRun>(m_window, m_host, form.jobs(), form.monitors(), tools);
    ConversionRun &run = form.conversion().run();
    // These functions capture this object, so the conversion run must not call them once it is
    // destroyed.
    run.startSplit = [this] { return m_split->btnStartClick(); };
    run.splitPendingRows = [this] { m_split->pendingRows(); };
    run.startJoin = [this] { return m_join->btnStartClick(); };
    // flvbind is not among the tools the converter's Cancel ends: the join ends it.
    connect(form.ui().btnCancel, &QPushButton::clicked, m_join.get(), &JoinRun::cancelOwnJobs);
    connect(m_join.get(), &JoinRun::joinFinished, &run, &ConversionRun::runFinished);
}

ConvertFormSplitJoin::~ConvertFormSplitJoin() = default;

} // namespace qm
