// The pending-row steps of the split (a change of the part count) and of the join (Check ALL, the
// clip probe of the Join tab).
#include "window/convertform.h"

#include "window/splitjoinformhost.h"

namespace qm
{

void TConvertForm::joinPendingRowStep()
{
    if (m_splitJoin)
        m_splitJoin->join().pendingRows();
}

void TConvertForm::splitPendingRowStep()
{
    // The part count belongs to the split: other operations keep their rows.
    if (m_splitJoin && m_startupDone && operation() == ConverterOperation::Split)
        m_splitJoin->split().pendingRows();
}

} // namespace qm
