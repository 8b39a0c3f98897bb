#pragma once
// What the split and the join need of the converter window besides ConversionWindow: the part
// count, the join list and its family, the run counter and the message row's caption. TConvertForm
// provides them through SplitJoinFormHost; tests provide their own.
//
// Main thread only, every function.

#include "core/joinplan.h"

#include <QString>

namespace qm
{

class SplitWindow
{
public:
    virtual ~SplitWindow() = default;
    // The position of UpDownSplitby (2 to 12).
    virtual int partCount() const = 0;
    // Empties the progress list (a split re-plan starts from an empty list).
    virtual void clearRows() = 0;
    // The run-time message (the message row's caption).
    virtual QString runTimeMessage() const = 0;
};

class JoinWindow
{
public:
    virtual ~JoinWindow() = default;
    // The join list, its family and folders, as composeJoin reads them (tools left empty).
    virtual join::JoinInputs joinInputs() const = 0;
    // The run counter shared with the conversion run.
    virtual int runId() const = 0;
    virtual void raiseRunId() = 0;
    virtual QString runTimeMessage() const = 0;
    // Unticks chkboxJoinAllCheck and every row of the join list.
    virtual void untickJoinList() = 0;
};

} // namespace qm
