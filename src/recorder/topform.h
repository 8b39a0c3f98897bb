#pragma once
// The recording frame `TTopForm`: red corner brackets around the recorded rectangle and the status
// line above its top-left corner. Its lines lie just outside the rectangle, so a recording never
// holds them. It never takes the focus or the mouse.
//
// Main thread only.

#include <QRect>
#include <QString>
#include <QWidget>

namespace qm
{

class TTopForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTopForm(QWidget *parent = nullptr);

    // Places and shapes the window around the rectangle left, top, width, height; with corners only
    // the brackets of the frame stay. text: the status line the box is measured for.
    void PlaceFrame(int left, int top, int width, int height, bool corners, const QString &text);
    // Paints the status line and the frame, and puts the window above the others again.
    void PaintStatus(const QString &text);

    QString statusText() const { return m_text; }
    int textHeight() const { return m_textHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_textHeight = 0;
};

} // namespace qm
