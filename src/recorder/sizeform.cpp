/*
 * Builds a lime frame with red lines, labels and buttons whose combined outline becomes the window
 * mask, and turns its outer bounds into the region to record. Geometry changes come from stored
 * bounds, mouse drags, arrow keys or snapping; a new size leads through resizeEvent to fresh label
 * text, then layout, then mask, in that order because each step depends on the one before.
 * Snapping probes a point in the hollow middle and takes over the bounds of the window found
 * there. Record copies the bounds into m_region, hides the window and emits the region. The
 * destructor writes the bounds back to the settings.
 */
#include "recorder/sizeform.h"

#include "platform/settingsstore.h"
#include "recorder/compressortable.h"
#include "recorder/screengrabber.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace qm
{

namespace
{

const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
constexpr int kLineWidth = 2;
constexpr int kMargin = 6;

struct BoundValue {
    const char *name;
    int fallback;
};
// The order is left, top, width, height; RestoreBounds and SaveBounds both index their arrays by
// it, so an entry can't be moved here alone.
constexpr BoundValue kBounds[] = {
    {"sizeleft", 150}, {"sizetop", 150}, {"sizewidth", 320}, {"sizeheight", 240}};

} // namespace

TSizeForm::TSizeForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SizeForm"));
    setWindowTitle(QStringLiteral("Size Window"));
    setAccessibleName(windowTitle());
    // Set before RestoreBounds runs, which reads these minimums to clamp the stored size. Mouse
    // dragging and keyboard sizing stop at the same limits.
    setMinimumSize(30, 30);
    // Without tracking, move events would come only while a button is held, and the cursor could
    // not change as the pointer passes over the frame.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kLime);
    pal.setColor(QPalette::WindowText, kRed);
    setPalette(pal);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);

    const auto makeLabel = [this](const QString &text, const char *name) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setAccessibleName(text);
        // The filter lets a press on a label reach beginDrag. The buttons get no filter, so their
        // clicks work as usual.
        label->installEventFilter(this);
        label->setCursor(Qt::SizeAllCursor);
        return label;
    };
    m_label1 = makeLabel(QString::fromLatin1(kSizeLabel1), "Label1");
    m_label2 = makeLabel(QString::fromLatin1(kSizeLabel2), "Label2");
    m_label3 = makeLabel(QStringLiteral("Size:"), "Label3");
    // layoutControls relies on this index order: left, top, right, bottom.
    for (int i = 0; i < 4; ++i) {
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        // A plain child widget paints no background of its own, so without this the lime of the
        // parent would show instead of a red line.
        line->setAutoFillBackground(true);
        QPalette lp = line->palette();
        lp.setColor(QPalette::Window, kRed);
        line->setPalette(lp);
        line->installEventFilter(this);
        line->setCursor(Qt::SizeAllCursor);
        m_shapes[i] = line;
    }
    const auto makeButton = [this](const QString &text, const char *name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(text);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    m_label4 = makeButton(QString::fromLatin1(kSnapLabel), "Label4");
    m_label4->setFlat(true);
    m_label4->setToolTip(QStringLiteral("Snap the region to the window seen through the middle of this one"));
    m_btnRecordSize = makeButton(QStringLiteral("Record"), "btnRecordSize");
    m_button2 = makeButton(QStringLiteral("Hide"), "Button2");
    connect(m_label4, &QPushButton::clicked, this, &TSizeForm::Label4Click);
    connect(m_btnRecordSize, &QPushButton::clicked, this, &TSizeForm::btnRecordSizeClick);
    connect(m_button2, &QPushButton::clicked, this, &TSizeForm::Button2Click);
    setTabOrder(m_label4, m_btnRecordSize);
    setTabOrder(m_btnRecordSize, m_button2);

    // PopupMenu1.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *mnRecord = new QAction(QStringLiteral("Record"), this);
    auto *mnHide = new QAction(QStringLiteral("Hide"), this);
    auto *mnCancel = new QAction(QStringLiteral("Cancel"), this);
    mnRecord->setObjectName(QStringLiteral("mnRecord"));
    mnHide->setObjectName(QStringLiteral("mnHide"));
    mnCancel->setObjectName(QStringLiteral("mnCancel"));
    connect(mnRecord, &QAction::triggered, this, &TSizeForm::btnRecordSizeClick);
    connect(mnHide, &QAction::triggered, this, &QWidget::hide);
    addActions({mnRecord, mnHide, mnCancel});

    // ThreadSizewndTop: stays above other windows while shown.
    m_keepOnTop = new QTimer(this);
    m_keepOnTop->setInterval(100);
    connect(m_keepOnTop, &QTimer::timeout, this, [this] {
        if (isVisible())
            raise();
    });

    // The labels and buttons must exist by now. Qt holds back the resize event of a window that
    // has not been shown, so layout and mask are made here by hand once the geometry is known.
    RestoreBounds();
    layoutControls();
    CutOutRegion();
    // The compressor table is built a moment after start, off the main thread.
    QTimer::singleShot(1000, this, [] { CompressorTable::shared().build(); });
}

TSizeForm::~TSizeForm()
{
    // Runs while the QWidget base is still whole, so the geometry can still be read.
    SaveBounds();
}

// Falls back to the built-in bounds when the key can't be opened. Width and height are raised to
// the minimum, so a stored width of 10 gives 30; the position is taken as it is.
void TSizeForm::RestoreBounds()
{
    int v[4];
    RegistryKey key;
    const bool open = key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey));
    for (int i = 0; i < 4; ++i)
        v[i] =
            open ? key.readInteger(QLatin1String(kBounds[i].name), kBounds[i].fallback) : kBounds[i].fallback;
    setGeometry(v[0], v[1], std::max(v[2], minimumWidth()), std::max(v[3], minimumHeight()));
}

void TSizeForm::SaveBounds()
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, QString::fromLatin1(kQuillmoorKey), RegistryKey::Access::Full, true))
        return;
    const QRect r = frameGeometry();
    const int v[4] = {r.left(), r.top(), r.width(), r.height()};
    for (int i = 0; i < 4; ++i)
        key.writeInteger(QLatin1String(kBounds[i].name), v[i]);
}

void TSizeForm::layoutControls()
{
    const int b = kBorder;
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 terms below. At a
    // width of 320 the client spans x 4 to 315, and the right line starts at 314 and covers 314
    // and 315.
    const QRect client = rect().adjusted(b, b, -b, -b);
    m_shapes[0]->setGeometry(client.left(), client.top(), kLineWidth, client.height());
    m_shapes[1]->setGeometry(client.left(), client.top(), client.width(), kLineWidth);
    m_shapes[2]->setGeometry(client.right() - kLineWidth + 1, client.top(), kLineWidth, client.height());
    m_shapes[3]->setGeometry(client.left(), client.bottom() - kLineWidth + 1, client.width(), kLineWidth);

    int y = client.top() + kMargin;
    for (QLabel *label : {m_label1, m_label2, m_label3}) {
        // Sized from the current text, so a text must be set before this runs; each label's height
        // then decides where the next one starts.
        label->adjustSize();
        label->move(client.left() + kMargin, y);
        y += label->height() + 1;
    }
    // The snap label on its own row above the two buttons, so a narrow window shows them all.
    const int rowHeight = m_btnRecordSize->sizeHint().height();
    // Leaves kMargin pixels below the buttons. With client.bottom() at 235 and a row height of 24,
    // the row starts at 206, ends at 229 and leaves 230 to 235 free.
    const int rowTop = client.bottom() - kMargin - rowHeight + 1;
    m_label4->resize(m_label4->sizeHint().width(), rowHeight);
    m_label4->move(client.left() + kMargin, rowTop - rowHeight - 2);
    int x = client.left() + kMargin;
    for (QPushButton *button : {m_btnRecordSize, m_button2}) {
        button->resize(button->sizeHint().width(), rowHeight);
        button->move(x, rowTop);
        x += button->width() + kMargin;
    }
}

// Starts from the full rectangle, removes the inside and adds back the rectangle of each direct
// child that is not hidden. The result depends on the children's current geometry, so it must be
// asked for after layout.
QRegion TSizeForm::shapeRegion() const
{
    const int b = kBorder;
    QRegion shape(rect());
    shape -= QRegion(rect().adjusted(b, b, -b, -b));
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // isHidden() rather than !isVisible(): before the window is first shown its children are
        // not visible yet, but they still belong in the mask. Child windows of their own are left
        // out, as their geometry is in screen coordinates.
        if (w && !w->isWindow() && !w->isHidden())
            shape += w->geometry();
    }
    return shape;
}

void TSizeForm::CutOutRegion()
{
    setMask(shapeRegion());
}

// Takes the middle of the gap between the size label and the snap label, inside the red lines. At
// a width of 320, left is 6 and right is 313, so x is 159.
QPoint TSizeForm::probePoint() const
{
    const int b = kBorder;
    const int top = m_label3->geometry().bottom() + 1;
    const int bottom = m_label4->geometry().top() - 1;
    const int left = b + kLineWidth;
    const int right = width() - b - kLineWidth - 1;
    QPoint local((left + right) / 2, (top + bottom) / 2);
    // In a very small window the label rows meet or overlap and leave no gap, so the plain centre
    // serves instead.
    if (bottom <= top || right <= left)
        local = rect().center();
    return frameGeometry().topLeft() + local;
}

// A finder set from outside replaces the display lookup on any platform. Otherwise the answer is
// empty unless Qt runs on xcb and both the window and its rectangle are found.
std::optional<std::pair<quint32, QRect>> TSizeForm::windowUnder(const QPoint &point)
{
    if (m_finder)
        return m_finder(point);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    // The connection is opened at the first lookup and kept for later ones; one that has dropped
    // is replaced.
    if (!m_display || !m_display->isConnected())
        m_display = std::make_unique<ScreenGrabber>(QString(), false);
    const quint32 window = m_display->topLevelWindowAt(point, quint32(winId()));
    if (!window)
        return std::nullopt;
    const std::optional<QRect> rect = m_display->windowRect(window);
    if (!rect)
        return std::nullopt;
    return std::make_pair(window, *rect);
}

void TSizeForm::Label4Click()
{
    const auto found = windowUnder(probePoint());
    if (!found) {
        m_label2->setText(QString::fromLatin1(kSnapNotActive));
        m_label2->adjustSize();
        // The new text changes the label's width, and a mask made for the old text would cut it
        // off or leave a gap beside it.
        CutOutRegion();
        return;
    }
    m_region.snappedWindow = found->first;
    if (snapAccepted(found->second)) {
        m_label2->setText(QString::fromLatin1(kSizeLabel2));
        setGeometry(found->second);
    } else {
        m_label2->setText(QString::fromLatin1(kSnapNotActive));
    }
    m_label2->adjustSize();
    // Needed even after setGeometry: a snap that only moves the window brings no resize event, yet
    // the label may have changed width.
    CutOutRegion();
}

void TSizeForm::btnRecordSizeClick()
{
    // The bounds are read first, and the window is hidden before the signal goes out, so directly
    // connected receivers find it already off. A snapped window id stays in m_region and travels
    // with it.
    takeRegionFromWindow(m_region, frameGeometry());
    hide();
    emit recordRequested(m_region);
}

void TSizeForm::Button2Click()
{
    hide();
}

void TSizeForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The text comes before the layout, which sizes the label from it and places the rows below by
    // its height.
    m_label3->setText(sizeLabelText(width(), height()));
    m_label3->setAccessibleName(m_label3->text());
    layoutControls();
    CutOutRegion();
}

void TSizeForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden window costs no wakeups.
    m_keepOnTop->start();
}

void TSizeForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_keepOnTop->stop();
}

// A corner yields two edges at once, the inside none. At a width of 320, x 0 to 3 is left and 316
// to 319 is right.
Qt::Edges TSizeForm::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (pos.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (pos.y() < kBorder)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

// The window manager moves or sizes the window when it can; otherwise it follows the mouse here.
void TSizeForm::beginDrag(const QPoint &globalPos, Qt::Edges edges)
{
    // Empty edges mean a move. When the system takes over, m_dragging stays false, and later move
    // events here just update the cursor.
    if (QWindow *w = windowHandle()) {
        const bool done = edges ? w->startSystemResize(edges) : w->startSystemMove();
        if (done)
            return;
    }
    m_dragging = true;
    m_dragEdges = edges;
    m_dragStart = globalPos;
    m_startGeometry = geometry();
}

void TSizeForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        beginDrag(event->globalPosition().toPoint(), edgesAt(event->position().toPoint()));
    QWidget::mousePressEvent(event);
}

void TSizeForm::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        const Qt::Edges e = edgesAt(event->position().toPoint());
        const bool diagonal = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        // Top left and bottom right share the cursor that leans like a backslash; the other two
        // corners take the opposite one.
        const bool backslash = e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge);
        setCursor(!e         ? Qt::SizeAllCursor
                  : diagonal ? (backslash ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
                  : (e & (Qt::LeftEdge | Qt::RightEdge)) ? Qt::SizeHorCursor
                                                         : Qt::SizeVerCursor);
        return;
    }
    // Measured from the press and applied to the starting geometry, not added step by step, so a
    // drag past the minimum size and back lands where the pointer is. Global positions also keep
    // this right for events forwarded from a label or line.
    const QPoint d = event->globalPosition().toPoint() - m_dragStart;
    QRect g = m_startGeometry;
    if (!m_dragEdges) {
        g.translate(d);
    } else {
        if (m_dragEdges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() - minimumWidth() + 1));
        if (m_dragEdges & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + minimumWidth() - 1));
        if (m_dragEdges & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() - minimumHeight() + 1));
        if (m_dragEdges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + minimumHeight() - 1));
    }
    setGeometry(g);
}

void TSizeForm::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void TSizeForm::keyPressEvent(QKeyEvent *event)
{
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    QPoint d;
    switch (event->key()) {
    case Qt::Key_Left:
        d = QPoint(-step, 0);
        break;
    case Qt::Key_Right:
        d = QPoint(step, 0);
        break;
    case Qt::Key_Up:
        d = QPoint(0, -step);
        break;
    case Qt::Key_Down:
        d = QPoint(0, step);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Sizing keeps the top left corner in place, so Ctrl+Right widens and Ctrl+Up makes the window
    // lower. Ctrl+Shift+Right takes a width of 320 to 330.
    if (event->modifiers() & Qt::ControlModifier)
        resize(std::max(minimumWidth(), width() + d.x()), std::max(minimumHeight(), height() + d.y()));
    else
        move(pos() + d);
}

bool TSizeForm::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging from the labels and the red lines moves the window.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            // No edges are passed, so a press on a label or line starts a move even close to the
            // frame. Returning true keeps the press from the child.
            beginDrag(me->globalPosition().toPoint(), {});
            return true;
        }
    } else if (m_dragging &&
               (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseMove)
            mouseMoveEvent(me);
        else
            mouseReleaseEvent(me);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TSizeForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole rectangle; the mask decides what of it appears, which is the frame and the
    // ground behind labels and buttons.
    p.fillRect(rect(), kLime);
}

} // namespace qm
