// The cores the program may use, read from a fake cgroup v2 hierarchy and a given affinity.
#include "platform/startupstate.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace qm;

namespace
{

void writeFakeCpuMax(const QString &folder, const QByteArray &text)
{
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/cpu.max"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(UsableCores, TheTightestQuotaOnTheWayUpAndTheAffinityLimitTheCount)
{
    const QString root = qmtest::newDir("cgroup");
    writeFakeCpuMax(root + "machine.slice", "50000 100000\n");         // half a core, one level up
    writeFakeCpuMax(root + "machine.slice/box.scope", "max 100000\n"); // no limit of its own
    writeFakeCpuMax(root + "wide.slice", "400000 100000\n");
    writeFakeCpuMax(root + "wide.slice/app", "150000 100000\n");

    struct Case {
        const char *path;
        int affinity, usable;
    };
    for (const Case &c : {Case{"/machine.slice/box.scope", 15, 1}, Case{"/wide.slice/app", 15, 1},
                          Case{"/wide.slice", 15, 4}, Case{"/wide.slice", 2, 2}, Case{"/", 1, 1},
                          Case{"/", 15, 15}, Case{"/missing/group", 6, 6}, Case{"/../../etc", 3, 3}}) {
        SCOPED_TRACE(c.path);
        CoreSources s;
        s.affinityCores = c.affinity;
        s.cgroupRoot = root.chopped(1);
        s.cgroupPath = QString::fromLatin1(c.path);
        EXPECT_EQ(usableCoreCount(s), c.usable);
    }
    // The machine as it is: within its affinity, never below 1.
    EXPECT_GE(usableCoreCount(), 1);
    EXPECT_LE(usableCoreCount(), affinityCoreCount());
}
