// main() of every test program: an isolated environment, then GoogleTest inside a QApplication.
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qmtest {
// main() fills this before any test runs and empties it after the last one.
extern QString scratchDirStorage;
}

int main(int argc, char **argv)
{
    // Isolate before Qt reads anything from the environment.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/qmtest-XXXXXX"));
    if (!scratch.isValid())
        return 2;
    const QString base = scratch.path() + QLatin1Char('/');
    qmtest::scratchDirStorage = base;
    // Makes one empty folder below the scratch folder and points var at it. The last argument of
    // setenv, 1, replaces a value inherited from the caller's environment.
    const auto setDir = [&](const char *var, const QString &sub) {
        const QString dir = base + sub;
        QDir().mkpath(dir);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // The XDG rules want a runtime folder open to its owner alone, mode 0700; the others get
        // the same.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv(var, dir.toLocal8Bit().constData(), 1);
    };
    setDir("QUILLMOOR_ROOT", QStringLiteral("root"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("config"));
    setDir("XDG_DATA_HOME", QStringLiteral("data"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    setDir("HOME", QStringLiteral("home"));
    setenv("QUILLMOOR_SYSTEM_FOLDER", (qmtest::binDir() + QStringLiteral("tools/")).toLocal8Bit().constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Must follow the setenv calls, as the constructor picks the platform plugin. It is declared
    // after scratch, so it is destroyed before the folder is deleted.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    qmtest::scratchDirStorage.clear();
    return rc;
}
