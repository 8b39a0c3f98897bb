#pragma once
// An operation over the converter's run classes (a kit of its own): the kit made once the source is
// known, the run's busy flag and messages read as a refusal when Start ends without a run, and
// Cancel through the converter's Cancel, with a limit for a run that never ends after it.
//
// Main thread only.

#include "engine/converterkit.h"
#include "engine/engineoperation.h"
#include "engine/requestinputs.h"

#include <QTimer>

namespace qm
{

class KitOperation : public EngineOperation
{
    Q_OBJECT
public:
    explicit KitOperation(const EngineSetup &setup, QObject *parent = nullptr);
    ~KitOperation() override;

    void cancelNow() override;

protected:
    // Makes the kit, its host wired to rowChanged() and to the busy flag.
    ConverterKit &makeKit();
    // The cores the setup gives a run.
    MachineCores machine() const
    {
        return {m_setup.coreCount, m_setup.usableCores, m_setup.affinityCores, m_setup.testMode};
    }
    // A row of the run changed (its numbers only are read).
    virtual void rowChanged(const RowUpdate &) {}
    // True while the run still works (its end is still to come).
    virtual bool workGoing() const = 0;

    std::unique_ptr<ConverterKit> m_kit;
    bool m_started = false; // the run took the job (Start did not refuse)
    bool m_runOver = false; // the run said its end (the job may still be measured)

private:
    void busyLowered();

    QTimer m_cancelGrace;
};

} // namespace qm
