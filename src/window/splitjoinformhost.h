#pragma once
// The split and the join inside the converter window: SplitJoinFormHost reads the part count and
// the join list from TConvertForm's controls; ConvertFormSplitJoin owns the two runs and gives the
// conversion run its split and join call points (Start, the pending-row step).
//
//   m_splitJoin = std::make_unique<qm::ConvertFormSplitJoin>(*this);   // after the conversion run
//
// Main thread only.

#include "operations/joinrun.h"
#include "operations/splitjoinhost.h"
#include "operations/splitrun.h"
#include "window/conversionformhost.h"

#include <QObject>

#include <memory>

namespace qm
{

class TConvertForm;

class SplitJoinFormHost : public SplitWindow, public JoinWindow
{
public:
    explicit SplitJoinFormHost(TConvertForm &form) : m_form(form) {}

    int partCount() const override;
    void clearRows() override;
    join::JoinInputs joinInputs() const override;
    int runId() const override;
    void raiseRunId() override;
    QString runTimeMessage() const override;
    void untickJoinList() override;

private:
    TConvertForm &m_form;
};

class ConvertFormSplitJoin : public QObject
{
    Q_OBJECT
public:
    explicit ConvertFormSplitJoin(TConvertForm &form);
    ~ConvertFormSplitJoin() override;

    SplitRun &split() { return *m_split; }
    JoinRun &join() { return *m_join; }

private:
    ConvertFormHost m_window;
    SplitJoinFormHost m_host;
    std::unique_ptr<SplitRun> m_split;
    std::unique_ptr<JoinRun> m_join;
};

} // namespace qm
