// Program entry: one instance per executable name, then the launcher and the event loop.
#include "app/quitsignals.h"
#include "app/runform.h"
#include "platform/singleinstance.h"
#include "platform/startupstate.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

namespace
{

const char kAlreadyRunning[] = "This program is already running (Check Tray!).";

QString executableName(const char *argv0)
{
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(target.isEmpty() ? QString::fromLocal8Bit(argv0) : target).fileName();
}

// The refusal of a second instance: on stderr, and in a message box where someone can see one.
int refuseSecondInstance(int argc, char **argv)
{
    std::fprintf(stderr, "%s\n", kAlreadyRunning);
    QApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::information(nullptr, QStringLiteral("Quillmoor"), QString::fromLatin1(kAlreadyRunning));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Caught before the lock shows this process as the running instance, so a signal sent as soon as
    // it does still ends the program through its normal exit.
    qm::catchTerminationSignals();
    qm::SingleInstanceLock instance;
    if (!instance.acquire(executableName(argv[0]))) {
        if (instance.heldElsewhere()) {
            qm::releaseTerminationSignals();
            return refuseSecondInstance(argc, argv);
        }
        // The lock file cannot be used (no writable runtime or temp folder): run unguarded.
        std::fprintf(stderr, "quillmoor: %s\n", qPrintable(instance.error()));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmoor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false); // the program lives in the tray
    qm::TRunForm launcher(qm::initStartupState());
    // A termination signal (log-out, kill) exits as Exit does, without asking: running work is
    // stopped and its unfinished outputs are deleted first.
    qm::onTerminationSignals([&launcher] { launcher.exitNow(); });
    QApplication::setWindowIcon(launcher.windowIcon());
    return app.exec();
}
