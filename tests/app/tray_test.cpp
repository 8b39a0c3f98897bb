// The tray as StatusNotifierItem hosts use it (swaybar, KDE, GNOME's tray extension): the real
// program on an X display of its own, its tray icon on a private session bus where the test is the
// tray. Activate (a left click) opens the converter window; ContextMenu pops the tray menu up at the
// pointer; the very first start says in a notification that the program runs in the tray.
#include "notifyservice.h"
#include "screenwindows.h"
#include "testenv.h"
#include "trayhost.h"
#include "xserver.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace qmtest;
using namespace std::chrono_literals;

namespace
{

std::optional<ShownWindow> windowTitled(const QString &display, const QString &title)
{
    for (const ShownWindow &w : shownWindows(display))
        if (!w.popup && w.title == title)
            return w;
    return std::nullopt;
}

std::optional<ShownWindow> popupWindow(const QString &display)
{
    for (const ShownWindow &w : shownWindows(display))
        if (w.popup && w.rect.width() > 60 && w.rect.height() > 60)
            return w;
    return std::nullopt;
}

// The program in a home of its own that it has never seen (no settings yet).
QProcessEnvironment freshHome(const QString &display, const QString &bus)
{
    const QString home = newDir(QStringLiteral("tray-home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QUILLMOOR_ROOT"), home);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home + QString::fromLatin1(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    return env;
}

} // namespace

TEST(Tray, ActivateOpensTheConverterAndContextMenuShowsTheMenu)
{
    Xvfb x(1366, 768);
    ASSERT_TRUE(x.ok());
    NotifyService bus;
    QString error;
    ASSERT_TRUE(bus.start(&error)) << error.toStdString();
    TrayHost tray;
    ASSERT_TRUE(tray.start(bus.address(), &error)) << error.toStdString();

    QProcess program;
    program.setProcessEnvironment(freshHome(x.display(), bus.address()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(binDir() + QStringLiteral("quillmoor"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto output = [&] { return QString::fromLocal8Bit(program.readAll()).toStdString(); };

    ASSERT_TRUE(waitFor([&] { return !tray.items().isEmpty(); }, 30s)) << "no tray icon: " << output();
    // First start: one notification that says where the program is.
    ASSERT_TRUE(waitFor([&] { return !bus.received().isEmpty(); }, 20s));
    ASSERT_EQ(bus.received().size(), 1);
    EXPECT_EQ(bus.received().first().summary, QStringLiteral("Quillmoor runs in the tray"));
    EXPECT_TRUE(bus.received().first().body.contains(QLatin1String("Click its icon")));
    // With a tray, nothing but the icon shows at start.
    EXPECT_FALSE(windowTitled(x.display(), QStringLiteral("Feature Selections")));
    EXPECT_FALSE(windowTitled(x.display(), QStringLiteral("Quillmoor")));

    ASSERT_TRUE(tray.activate(10, 10, &error)) << error.toStdString();
    ASSERT_TRUE(
        waitFor([&] { return windowTitled(x.display(), QStringLiteral("Quillmoor")).has_value(); }, 30s))
        << output();
    // The converter fits the screen.
    const QRect screen(0, 0, 1366, 768);
    EXPECT_TRUE(screen.contains(windowTitled(x.display(), QStringLiteral("Quillmoor"))->rect));

    // ContextMenu at the pointer: the menu pops up there, whole on the screen.
    warpPointer(x.display(), 1300, 740);
    ASSERT_TRUE(tray.contextMenu(1300, 740, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return popupWindow(x.display()).has_value(); }, 20s)) << output();
    const QRect menu = popupWindow(x.display())->rect;
    EXPECT_TRUE(screen.contains(menu))
        << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
    // Kept on the screen, the menu opens beside the pointer (here up and to the left of it).
    EXPECT_TRUE(menu.adjusted(-2, -2, 2, 2).contains(QPoint(1300, 740)))
        << "the menu is not at the pointer: " << menu.x() << "," << menu.y() << " " << menu.width() << "x"
        << menu.height();
    EXPECT_FALSE(windowTitled(x.display(), QStringLiteral("Feature Selections")));
    EXPECT_EQ(bus.received().size(), 1); // said once

    ::kill(pid_t(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));

    // The next start has settings: no notice. (The converter was open at exit, so it opens again
    // by itself; the click only makes sure the program is up and answering.)
    const QString firstItem = tray.items().first();
    QProcess again;
    again.setProcessEnvironment(program.processEnvironment());
    again.start(binDir() + QStringLiteral("quillmoor"), {});
    ASSERT_TRUE(again.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return tray.items().size() == 2; }, 30s));
    tray.forgetItem(firstItem);
    ASSERT_TRUE(tray.activate(10, 10, &error)) << error.toStdString();
    ASSERT_TRUE(
        waitFor([&] { return windowTitled(x.display(), QStringLiteral("Quillmoor")).has_value(); }, 30s));
    EXPECT_EQ(bus.received().size(), 1);
    ::kill(pid_t(again.processId()), SIGTERM);
    EXPECT_TRUE(again.waitForFinished(30000));
}
