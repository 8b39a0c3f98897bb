// The recorder control window on Wayland desktops: Record asks the desktop portal to share a screen
// or a window (the desktop shows its own dialog), and the recording reads the PipeWire stream it hands
// over. The capture-region window is not used there: the region is the whole shared picture.
#include "recorder/camform.h"

#include "recorder/capturesource.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <unistd.h>
#include <utility>

namespace qm
{

namespace
{

const char kChooseText[] = "Choose the screen or window to record in the desktop's dialog...";
const char kWholeStreamText[] = "Whole shared screen/window";
const char kSharingEndedText[] = "The desktop ended the screen sharing; the recording was stopped and kept.";

} // namespace

void TCamForm::setPortalBus(const QDBusConnection &bus)
{
    if (m_portal)
        m_portal->deleteLater();
    m_portal = new PortalSession(bus, this);
    connect(m_portal, &PortalSession::ready, this, &TCamForm::onPortalReady);
    connect(m_portal, &PortalSession::failed, this, &TCamForm::onPortalFailed);
    connect(m_portal, &PortalSession::closed, this, &TCamForm::onPortalClosed);
}

bool TCamForm::usesPortal() const
{
    return currentCaptureSource() == CaptureSource::Portal;
}

void TCamForm::beginPortalRecording()
{
    if (m_portalPending)
        return;
    if (!m_portal)
        setPortalBus(QDBusConnection::sessionBus());
    m_portalPending = true;
    m_btnRecord->setEnabled(false);
    setStatusLabel(QString::fromLatin1(kChooseText));
    PortalOptions options;
    options.includeCursor = m_chkBoxCursor->isChecked();
    options.restoreToken = storedRestoreToken();
    m_portal->start(options);
}

void TCamForm::onPortalReady(const PortalStream &stream)
{
    m_portalPending = false;
    // The desktop may give a new token each time; the last one is what it knows.
    if (!stream.restoreToken.isEmpty())
        storeRestoreToken(stream.restoreToken);
    m_portalStream = stream;
    CaptureRegion region;
    region.width = stream.size.width() & ~1;
    region.height = stream.size.height() & ~1;
    BeginRecording(region);
    if (!m_busy) {
        // The recording did not start (the window refused): nothing reads the stream.
        if (m_portalStream && m_portalStream->fd >= 0)
            ::close(m_portalStream->fd);
        m_portalStream.reset();
        m_portalRecording = false;
        m_portal->close();
        m_btnRecord->setEnabled(!m_busy && !joining());
        return;
    }
    setPanel(0, QString::fromLatin1(kWholeStreamText) +
                    (m_chkBoxCursor->isChecked() && !stream.cursorIncluded
                         ? QStringLiteral(" (this desktop cannot include the cursor)")
                         : QString()));
}

void TCamForm::onPortalFailed(const QString &message)
{
    m_portalPending = false;
    m_btnRecord->setEnabled(!m_busy && !joining());
    setStatusLabel(message);
    setPanel(1, message);
    showMessage(message);
}

void TCamForm::onPortalClosed()
{
    if (!m_portalRecording || !m_busy)
        return;
    setPanel(0, QString::fromLatin1(kSharingEndedText));
    StopRecording();
}

void TCamForm::attachPortalStream(RecordingRequest &request)
{
    if (!m_portalStream)
        return;
    // The session takes the connection over, whether the recording starts or not.
    request.source = CaptureSource::Portal;
    request.pipeWireFd = m_portalStream->fd;
    request.pipeWireNode = m_portalStream->node;
    m_portalStream.reset();
    m_portalRecording = true;
}

void TCamForm::endPortalSession()
{
    m_portalRecording = false;
    if (m_portal)
        m_portal->close();
}

} // namespace qm
