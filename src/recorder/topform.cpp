/*
 * Fills the whole window red and lets a mask cut it down to the frame lines and the status box, so
 * no line is drawn as such. PlaceFrame sets bounds, mask and text height, while PaintStatus stores
 * the text that paintEvent draws. The text given to PlaceFrame only sizes the box, so a longer
 * status needs both calls.
 */
#include "recorder/topform.h"

#include "core/capturerules.h"

#include <QPainter>
#include <QRegion>

namespace qm
{

TTopForm::TTopForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("TopForm"));
    setWindowTitle(QStringLiteral("TopForm"));
    setAccessibleName(QStringLiteral("Recording frame"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setGeometry(0, 16, 300, 300);
}

void TTopForm::PlaceFrame(int left, int top, int width, int height, bool corners, const QString &text)
{
    const QFontMetrics fm(font());
    const QSize textSize(fm.horizontalAdvance(text), fm.height());
    const FrameShape shape = frameShape(QRect(left, top, width, height), textSize, corners);
    m_textHeight = shape.textHeight;
    QRegion region;
    for (const QRect &r : shape.kept)
        region += r;
    if (geometry() != shape.bounds)
        setGeometry(shape.bounds);
    setMask(region);
}

void TTopForm::PaintStatus(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        setAccessibleDescription(text);
        update();
    }
    // Raised even when the text is unchanged, because a window that bypasses the window manager is
    // not kept on top by it.
    if (isVisible())
        raise();
}

void TTopForm::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || m_textHeight >= height())
        return;
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width(), m_textHeight), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace qm
