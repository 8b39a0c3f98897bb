#pragma once
// Rules of the capture region: the rectangle of the screen a recording takes, how the capture-region
// window ("Size Window") describes and snaps it, and where the recording frame's red brackets go so
// that they stay outside the recorded pixels. Pure rules, no widgets.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

namespace qm
{

// The region one recording takes; one for the whole program.
struct CaptureRegion {
    int left = 0, top = 0, width = 0, height = 0;
    // width + "x" + height, formed when recording starts (after makeEven).
    QString frameSizeText;
    // The X window chosen by snapping, 0 for none. Followed while recording.
    quint32 snappedWindow = 0;

    QRect rect() const { return QRect(left, top, width, height); }
};

// Takes one off an odd width and an odd height (encoders need even frame sizes).
void makeEven(CaptureRegion &region);
// Copies the window's outer bounds into the region, makes it even and forms the frame size text: the
// capture-region window's Record. The snapped window is kept.
void takeRegionFromWindow(CaptureRegion &region, const QRect &outerBounds);
// width + "x" + height.
QString frameSizeText(int width, int height);

// The size label of the capture-region window: "Size: Width x Height = 210x240" from 210 pixels of
// width on, "Size: 209x240" below.
QString sizeLabelText(int width, int height);

inline constexpr char kSizeLabel1[] = "Drag/Position/Resize this window over ";
inline constexpr char kSizeLabel2[] = "the Targetted Area to capture";
inline constexpr char kSnapLabel[] = "Click here to Snap to Window";
inline constexpr char kSnapNotActive[] = "Targetted Window not active!";

// Snapping onto a window whose outer rectangle (frame included) is target: accepted when its top is
// below the top edge of the screen (a maximised window, or one partly above the screen, is refused:
// "Targetted Window not active!") and it has a size.
bool snapAccepted(const QRect &target);

// The recording frame around the recorded rectangle: a text box at its top left holding the status
// line, and a one-pixel frame whose lines lie just outside the rectangle (column left - 2 and
// left + width, rows top - 2 and top + height), so a recording never holds the frame. With corners,
// only four L-shaped brackets with 20-pixel arms remain of the frame.
struct FrameShape {
    QRect bounds; // the window, in screen coordinates
    int textHeight = 0;
    QList<QRect> kept; // the visible parts, in window coordinates
};
inline constexpr int kCornerLength = 20;
FrameShape frameShape(const QRect &recorded, QSize textSize, bool corners);

} // namespace qm
