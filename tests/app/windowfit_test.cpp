// Every window opens within the screen's available area: at 1366x768 (sized and placed to fit,
// scrolling where its content must) and at 1920x1080 (nothing cut: the option panel shows all its
// rows). The windows are opened from the launcher's menu, as a user opens them, on an X server of
// the test's own at each size.
//
// QM_FIT_SHOTS=<folder>: a screenshot of each window goes there (ImageMagick's import).
#include "app/runform.h"
#include "disc/dvdsettings.h"
#include "window/convertform.h"
#include "window/optionlist.h"

#include "onxtests.h"
#include "testenv.h"
#include "xserver.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

QSize fitScreenSize()
{
    const QList<QByteArray> wh = qgetenv("QM_FIT_SCREEN").split('x');
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

void screenshot(const QString &name)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("QM_FIT_SHOTS"));
    if (folder.isEmpty())
        return;
    qmtest::runTool(QStringLiteral("import"),
                    {QStringLiteral("-display"), QString::fromLocal8Bit(qgetenv("DISPLAY")),
                     QStringLiteral("-window"), QStringLiteral("root"),
                     folder + QLatin1Char('/') + name + QLatin1Char('-') +
                         QString::fromLocal8Bit(qgetenv("QM_FIT_SCREEN")) + QStringLiteral(".png")});
}

// Whether the window and its frame lie within the available area.
::testing::AssertionResult within(const QWidget *window, const QRect &area)
{
    const QRect frame = window->frameGeometry();
    if (area.contains(frame) && window->isVisible())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << window->windowTitle().toStdString() << " at " << frame.x() << "," << frame.y() << " "
           << frame.width() << "x" << frame.height() << " (minimum " << window->minimumSizeHint().width()
           << "x" << window->minimumSizeHint().height() << "), screen area " << area.width() << "x"
           << area.height() << (window->isVisible() ? "" : ", not shown");
}

} // namespace

TEST(OnX, WindowsOpenWithinTheScreen)
{
    const QSize size = fitScreenSize();
    if (!size.isValid())
        GTEST_SKIP() << "runs inside WindowsFit.AtLaptopAndDesktopSizes";
    // The ripper's bounds as an earlier session on a wider screen left them: placed them, it would
    // reach past the right edge.
    DvdSettings stored = readDvdSettings(QDir::homePath() + QLatin1Char('/'));
    stored.bounds = QRect(600, 100, 1443, 700);
    ASSERT_TRUE(writeDvdSettings(stored));
    StartupState state = startupState();
    TRunForm launcher(state);
    ASSERT_TRUE(qmtest::waitFor([&] { return launcher.launcherReady(); }, 10s));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), size);

    const struct {
        QAction *item;
        std::function<QWidget *()> window;
        const char *name;
    } windows[] = {
        {launcher.mnShowConvert(), [&] { return static_cast<QWidget *>(launcher.convertForm()); },
         "converter"},
        {launcher.mnShowCam(), [&] { return launcher.camForm(); }, "recorder"},
        {launcher.mnImageVideo(), [&] { return launcher.imgVideoForm(); }, "slideshow"},
        {launcher.mnDvd(), [&] { return launcher.dvdForm(); }, "disc"},
    };
    EXPECT_TRUE(within(&launcher, area));
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        w.item->trigger();
        QWidget *window = w.window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(
            qmtest::waitFor([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 10s));
        EXPECT_TRUE(within(window, area));
        screenshot(QString::fromLatin1(w.name));
        window->hide();
        if (QWidget *region = launcher.sizeForm())
            region->hide();
    }

    // The converter's option panel: every row reachable, and at desktop size all shown at once. The
    // converter opens maximised: this X server has no window manager to do it, so the test does.
    TConvertForm *converter = launcher.convertForm();
    converter->setGeometry(area);
    converter->show();
    ASSERT_TRUE(qmtest::waitFor([&] { return converter->windowHandle()->isExposed(); }, 10s));
    OptionList *options = converter->lvOption();
    QWidget *cores = converter->ui().ComboCpuCore;
    ASSERT_TRUE(cores->isVisibleTo(converter));
    const QRect shown = options->viewport()->rect();
    const QRect coreRect(cores->mapTo(options->viewport(), QPoint(0, 0)), cores->size());
    if (size.height() >= 1000) {
        EXPECT_TRUE(shown.contains(coreRect)) << "\"Cpu Core Use\" cut: " << coreRect.y() << "+"
                                              << coreRect.height() << " in " << shown.height();
    }
    // Scrolled to, the core choice shows whole.
    options->ensureWidgetVisible(cores, 0, 0);
    const QRect scrolled(cores->mapTo(options->viewport(), QPoint(0, 0)), cores->size());
    EXPECT_TRUE(shown.contains(scrolled))
        << scrolled.y() << "+" << scrolled.height() << " in " << shown.height();
}

TEST(WindowsFit, AtLaptopAndDesktopSizes)
{
    if (fitScreenSize().isValid())
        GTEST_SKIP() << "already on the fitted screen";
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        qmtest::Xvfb x(size.width(), size.height());
        ASSERT_TRUE(x.ok());
        // No session bus: no tray, so the launcher window shows too.
        EXPECT_TRUE(qmtest::runOnXTests(
            x.display(),
            {{QStringLiteral("QM_FIT_SCREEN"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())},
             {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString()}},
            1));
    }
}
