/*
 * Passes what the runs report on to the callbacks the operation has set, drops it where none is
 * set, and gathers messages until takeMessages() empties the list.
 */
#include "engine/enginehost.h"

namespace qm
{

void EngineHost::updateRow(const RowUpdate &update)
{
    if (rowChanged)
        rowChanged(update);
}

void EngineHost::busyOff()
{
    // Lowered before the callback, which therefore sees busy() as false.
    m_busy = false;
    if (busyLowered)
        busyLowered();
}

void EngineHost::showMessage(const QString &text)
{
    // Line breaks fold into spaces, keeping the joined text on one line.
    m_messages << text.simplified();
}

void EngineHost::renderHostEvent(const hosts::HostEvent &event)
{
    if (hostEvent)
        hostEvent(event);
}

void EngineHost::raiseRunId()
{
    if (raiseRunCounter)
        raiseRunCounter();
}

QString EngineHost::takeMessages()
{
    const QString all = m_messages.join(QStringLiteral("; "));
    m_messages.clear();
    return all;
}

} // namespace qm
