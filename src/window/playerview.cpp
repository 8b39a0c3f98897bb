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
    connect(&m_player, &MpvPlayer::frameReady, this, &PlayerView::drawFrame);
}

void PlayerView::clearPicture()
{
    m_picture = QImage();
    update();
}

void PlayerView::drawFrame()
{
    // The player waits for each frame to be drawn, so frames are drawn even while the area is not
    // on screen (then small, which costs little).
    const bool shown = isVisible() && !size().isEmpty();
    const QSize target = shown ? size() * devicePixelRatioF() : QSize(64, 36);
    if (m_picture.size() != target)
        m_picture = QImage(target, QImage::Format_RGB32);
    if (m_player.render(m_picture) && shown)
        update();
}

void PlayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_player.hasFile() && !m_picture.isNull() && m_picture.size() == size() * devicePixelRatioF())
        painter.drawImage(rect(), m_picture);
    else
        painter.fillRect(rect(), parentWidget()->palette().color(QPalette::Window));
}

bool PlayerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        if (m_player.hasFile())
            drawFrame(); // the current frame again at the new size, also while paused
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qm
