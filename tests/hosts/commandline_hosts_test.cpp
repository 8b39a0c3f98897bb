// `quillmoor convert --hosts` through the built program, against an sshd of the test's own: the
// render hosts and the ssh key are the ones the converter window keeps, read and never written.
#include "mediacheck.h"
#include "platform/settingsstore.h"
#include "testenv.h"
#include "testsshd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

Outcome quillmoor(const QStringList &args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qmtest::binDir() + QStringLiteral("quillmoor"), args);
    Outcome r;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "quillmoor " << args.join(' ').toStdString() << " did not end";
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every file below a folder with its bytes, to see that nothing was written there.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), f.readAll());
    }
    return files;
}

} // namespace

TEST(CommandLineHosts, ConvertWithHostsUsesTheWindowsRenderHosts)
{
    if (const QString why = qmtest::TestSshd::unavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    qmtest::TestSshd sshd;
    ASSERT_TRUE(sshd.start(qmtest::newDir("cli-sshd"))) << sshd.error().toStdString();

    // The hosts as "Render Hosts..." stores them.
    {
        qm::RegistryKey key;
        ASSERT_TRUE(key.open(qm::Hive::LocalMachine, QString::fromLatin1(qm::kQuillmoorKey),
                             qm::RegistryKey::Access::Full, true));
        ASSERT_TRUE(key.writeText(QStringLiteral("RenderHosts"), sshd.hostLine(2)));
        ASSERT_TRUE(key.writeText(QStringLiteral("RenderHostsKey"), sshd.clientKey()));
    }
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmoor/");
    const QMap<QString, QByteArray> settingsBefore = filesBelow(config);
    // The window's own known-hosts file, which the host check and its runs fill.
    const QString knownHosts =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quillmoor/known_hosts");
    QFile::remove(knownHosts);

    const QString dir = qmtest::newDir("cli-hosts");
    const QString clip = dir + QStringLiteral("long walk.mp4");
    qmtest::CameraClip spec;
    spec.seconds = 90;
    spec.size = QStringLiteral("96x64");
    spec.rate = 10;
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));

    const Outcome r = quillmoor({"convert", clip, "--to", "mkv", "--hosts", "--json", "--save", dir});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const QString out = dir + QStringLiteral("long walk-Convert.mkv");
    EXPECT_TRUE(r.out.contains(QLatin1String("\"done\""))) << r.out.toStdString();
    // The joined segments hold the whole clip.
    EXPECT_EQ(qmtest::countPictures(out), qmtest::countPictures(clip));
    EXPECT_NEAR(qmtest::probe(out).duration, qmtest::probe(clip).duration, 0.1 + 1e-6);
    // The host was reached with the window's known-hosts file, and the settings stayed as they were.
    QFile known(knownHosts);
    ASSERT_TRUE(known.open(QIODevice::ReadOnly)) << knownHosts.toStdString();
    EXPECT_TRUE(known.readAll().contains(QStringLiteral("[127.0.0.1]:%1").arg(sshd.port()).toUtf8()));
    EXPECT_EQ(filesBelow(config), settingsBefore);
}
