// The recorder tests' private desktop, kept running to try the Wayland path by hand: a session bus,
// PipeWire, WirePlumber, the real xdg-desktop-portal with the test ScreenCast backend, and a test
// screen with a moving bar. It prints the environment to start the program with, and runs until it
// is interrupted.
//
//   build/tests/qm-test-desktop /tmp/folder
#include "portaldesktop.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace qmtest
{
extern QString scratchDirStorage;
}

namespace
{
int signalPipe[2];
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qm-test-desktop FOLDER\n");
        return 2;
    }
    const QString base = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    QDir().mkpath(base + QStringLiteral("runtime"));
    QFile::setPermissions(base + QStringLiteral("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qmtest::scratchDirStorage = base;
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("runtime")).toLocal8Bit());

    qmtest::PortalDesktop desktop;
    QString error;
    if (!desktop.start(qmtest::PortalDesktop::Parts::Full, &error)) {
        std::fprintf(stderr, "the desktop did not start: %s\n", qPrintable(error));
        return 1;
    }
    qmtest::TestScreen screen;
    qmtest::TestScreen::Options options;
    options.width = 640;
    options.height = 360;
    options.movingBar = true;
    if (!screen.start(options, &error)) {
        std::fprintf(stderr, "the test screen did not start: %s\n", qPrintable(error));
        return 1;
    }
    desktop.backend()->node = screen.node();
    desktop.backend()->size = QSize(options.width, options.height);
    std::printf("DBUS_SESSION_BUS_ADDRESS=%s\nPIPEWIRE_RUNTIME_DIR=%s\nXDG_RUNTIME_DIR=%s\n",
                qPrintable(desktop.address()), qgetenv("PIPEWIRE_RUNTIME_DIR").constData(),
                qgetenv("XDG_RUNTIME_DIR").constData());
    std::fflush(stdout);

    // Ends cleanly on SIGINT or SIGTERM: the desktop's processes go with it.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    const auto onSignal = [](int) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(signalPipe[0], &c, 1);
    };
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
}
