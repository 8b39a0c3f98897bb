#include "engine/kitoperation.h"

namespace qm
{

namespace
{

// How long a canceled run may take to end through its own completion.
constexpr int kCancelGraceMs = 20000;

} // namespace

KitOperation::KitOperation(const EngineSetup &setup, QObject *parent) : EngineOperation(setup, parent)
{
    m_cancelGrace.setSingleShot(true);
    m_cancelGrace.setInterval(kCancelGraceMs);
    connect(&m_cancelGrace, &QTimer::timeout, this, &KitOperation::endCanceled);
}

KitOperation::~KitOperation() = default;

ConverterKit &KitOperation::makeKit()
{
    m_kit = std::make_unique<ConverterKit>(m_setup);
    EngineHost &host = m_kit->host;
    host.rowChanged = [this](const RowUpdate &row) {
        if (!ended() && !m_cancelRequested)
            rowChanged(row);
    };
    host.busyLowered = [this] { busyLowered(); };
    host.hostEvent = [this](const hosts::HostEvent &e) { emit hostEvent(e); };
    return *m_kit;
}

void KitOperation::busyLowered()
{
    // A run lowers the busy flag and then says its end; a Start that refused after reading
    // something (a split's key frames) lowers it with no end of its own.
    QTimer::singleShot(0, this, [this] {
        if (ended() || m_runOver || !m_kit || workGoing() || m_kit->jobsRunning())
            return;
        if (m_cancelRequested) {
            endCanceled();
            return;
        }
        fail(m_kit->host.takeMessages(), !m_started);
    });
}

void KitOperation::cancelNow()
{
    // While the source is probed nothing runs yet: the job ends at once (the answer is dropped).
    if (!m_kit) {
        end({}, true);
        return;
    }
    m_kit->cancel();
    m_cancelGrace.start();
    busyLowered();
}

} // namespace qm
