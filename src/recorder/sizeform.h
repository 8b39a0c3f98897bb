#pragma once
// The capture-region window `TSizeForm` ("Size Window"): a frameless, always-on-top window whose
// inside is cut away, so the user sees, and clicks, through it. It is dragged from its labels and red
// lines, sized from its thin frame (or with the keyboard: arrows move it, Ctrl+arrows size it, Shift
// for steps of 10), snapped to the window under it, and starts a recording of its outer bounds with
// Record. Its bounds are kept in the settings store (current user, "sizeleft", "sizetop",
// "sizewidth", "sizeheight").
//
// Main thread only.

#include "core/capturerules.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QTimer;

namespace qm
{

class ScreenGrabber;

class TSizeForm : public QWidget
{
    Q_OBJECT
public:
    explicit TSizeForm(QWidget *parent = nullptr);
    // FormDestroy: SaveBounds.
    ~TSizeForm() override;

    // Width of the sizing frame around the see-through inside.
    static constexpr int kBorder = 4;

    void RestoreBounds();
    void SaveBounds();
    // Gives the window its shape: the frame, the red lines, the labels and the buttons; the rest
    // is see-through and lets clicks reach the windows below.
    void CutOutRegion();
    // The shape CutOutRegion gives, in window coordinates.
    QRegion shapeRegion() const;

    // Snap to window: the window under the probe point (see probePoint()) becomes the snapped
    // window; when it lies below the screen's top edge this window takes its outer bounds,
    // otherwise Label2 reads "Targetted Window not active!" and nothing moves.
    void Label4Click();
    // Record: the region takes this window's outer bounds (made even), the window hides, and
    // recordRequested() hands the region on.
    void btnRecordSizeClick();
    void Button2Click();

    // The point snapping looks at: the middle of the see-through inside (any point there shows the
    // window below), in screen coordinates.
    QPoint probePoint() const;

    const CaptureRegion &region() const { return m_region; }
    void clearSnappedWindow() { m_region.snappedWindow = 0; }

    // What is under a screen point: the top-level window and its outer rectangle. By default the X
    // display is asked; tests put their own.
    using WindowFinder = std::function<std::optional<std::pair<quint32, QRect>>(const QPoint &)>;
    void setWindowFinder(WindowFinder finder) { m_finder = std::move(finder); }

    QLabel *label2() const { return m_label2; }
    QLabel *label3() const { return m_label3; }
    QPushButton *snapButton() const { return m_label4; }
    QPushButton *recordButton() const { return m_btnRecordSize; }
    QPushButton *hideButton() const { return m_button2; }

signals:
    void recordRequested(const qm::CaptureRegion &region);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutControls();
    Qt::Edges edgesAt(const QPoint &pos) const;
    void beginDrag(const QPoint &globalPos, Qt::Edges edges);
    std::optional<std::pair<quint32, QRect>> windowUnder(const QPoint &point);

    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label3 = nullptr;
    QWidget *m_shapes[4] = {};
    QPushButton *m_label4 = nullptr;
    QPushButton *m_btnRecordSize = nullptr;
    QPushButton *m_button2 = nullptr;
    QTimer *m_keepOnTop = nullptr;

    CaptureRegion m_region;
    WindowFinder m_finder;
    std::unique_ptr<ScreenGrabber> m_display;

    // A drag or size done by hand where the window manager cannot do it.
    bool m_dragging = false;
    Qt::Edges m_dragEdges;
    QPoint m_dragStart;
    QRect m_startGeometry;
};

} // namespace qm

Q_DECLARE_METATYPE(qm::CaptureRegion)
