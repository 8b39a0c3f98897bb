/*
 * Both functions hand waitFor a condition and a time limit: one checks a pid file's size, the
 * other a process's state in /proc.
 */
#include "childwatch.h"

#include "testenv.h"

#include <QFile>

namespace qmtest
{

pid_t readPidFile(const QString &pidFile)
{
    if (!waitFor([&] { return QFile(pidFile).size() > 0; }, std::chrono::seconds(10)))
        return 0;
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toInt();
}

bool processGone(pid_t pid, std::chrono::milliseconds limit)
{
    return waitFor(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray line = stat.readAll();
            // The state follows the last ')', as a name may hold brackets: "7 (a) b) Z 1" gives Z.
            return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        },
        limit);
}

} // namespace qmtest
