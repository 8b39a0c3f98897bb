#include "window/playerview.h"

#include "platform/mpvplayer.h"

#include <QEvent>
#include <QPainter>

namespace qm
{

PlayerView::PlayerView(MpvPlayer &player, QWidget *videoArea) : QWidget(videoArea), m_player(player)
{
    setObjectName(QStringLiteral("PlayerView"));
    setAccessibleName(QStringLiteral("Video"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(videoArea->rect());
    lower(); // under the start-up picture
    videoArea->installEventFilter(this);
    connect(&m_player, &MpvPlayer::frameReady, this, &PlayerView::takeFrame);
    askFrameSize();
}

void PlayerView::clearPicture()
{
    m_picture = QImage();
    update();
}

void PlayerView::takeFrame()
{
    m_picture = m_player.currentFrame();
    if (isVisible())
        update();
}

void PlayerView::askFrameSize()
{
    // The player draws every frame (it waits for each to be drawn), so a hidden area still takes
    // them, small, which costs little.
    const bool shown = isVisible() && !size().isEmpty();
    m_player.setFrameSize(shown ? size() * devicePixelRatioF() : QSize(64, 36));
}

void PlayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_player.hasFile() && !m_picture.isNull())
        painter.drawImage(rect(), m_picture);
    else
        painter.fillRect(rect(), parentWidget()->palette().color(QPalette::Window));
}

void PlayerView::showEvent(QShowEvent *)
{
    askFrameSize();
}

void PlayerView::hideEvent(QHideEvent *)
{
    askFrameSize();
}

bool PlayerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        askFrameSize(); // the current frame again at the new size, also while paused
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qm
