#pragma once
// The player's video area: draws the frames of an MpvPlayer scaled to its own size. It lies over
// the window's video area (DSView) and follows its size; the start-up picture stays above it.
//
// Main thread only.

#include <QImage>
#include <QWidget>

namespace qm
{

class MpvPlayer;

class PlayerView : public QWidget
{
    Q_OBJECT
public:
    PlayerView(MpvPlayer &player, QWidget *videoArea);

    // Forgets the last frame: the area shows its background again.
    void clearPicture();
    // The picture shown last (tests and screenshots).
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void drawFrame();

    MpvPlayer &m_player;
    QImage m_picture;
};

} // namespace qm
