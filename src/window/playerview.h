#pragma once
// The player's video area: paints the frames an MpvPlayer draws on its render thread, at the
// area's own size. It lies over the window's video area (DSView) and follows its size; the start-up
// picture stays above it. Painting only copies the finished picture: it never waits for the player.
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
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeFrame();
    void askFrameSize();

    MpvPlayer &m_player;
    QImage m_picture;
};

} // namespace qm
