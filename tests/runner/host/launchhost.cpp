// qm-launch-host PIDFILE PROGRAM [ARG...]: writes its own pid to PIDFILE, starts PROGRAM through the
// runner's launcher and waits for it; the tests kill this host and watch what the child does.
#include "runner/childlauncher.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    qm::ChildLauncher launcher;
    QObject::connect(&launcher, &qm::ChildLauncher::finished, &app,
                     [](const qm::LaunchEnd &end) { QCoreApplication::exit(end.succeeded() ? 0 : 1); });
    launcher.start(qm::commandOf(args.at(2), args.mid(3)));
    QFile pidFile(args.at(1));
    if (!pidFile.open(QIODevice::WriteOnly) || pidFile.write(QByteArray::number(::getpid())) < 0)
        return 2;
    pidFile.close();
    return app.exec();
}
