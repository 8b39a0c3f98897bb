// cmake --install into a temporary prefix with a blank in its path, then the installed program as a
// user meets it: its layout and desktop files, --version and --help, and a real start that finds its
// adapters beside itself and writes nothing into its own folders.
#include "testenv.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qmtest;

namespace
{

const QString kVersion = QStringLiteral(QM_VERSION);
const QString kAppId = QStringLiteral(QM_APP_ID);

struct Result {
    int exitCode = -1;
    QString out; // stdout and stderr together
};

Result run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
           const QString &workingFolder = {}, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.out = QStringLiteral("cannot start ") + program;
        return r;
    }
    if (!p.waitForFinished(timeoutMs))
        p.kill(), p.waitForFinished();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

QString buildDir()
{
    return QDir::cleanPath(binDir() + QStringLiteral(".."));
}

// Installs this build into prefix (ends with '/'), stripped as the package is when asked; fails the
// test when cmake does.
bool installInto(const QString &prefix, bool strip = false)
{
    QStringList args{QStringLiteral("--install"), buildDir(), QStringLiteral("--prefix"), prefix};
    if (strip)
        args << QStringLiteral("--strip");
    const Result r = run(QStringLiteral(QM_CMAKE), args);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    return r.exitCode == 0;
}

// Every file, folder and link below root with its size and modification time, to tell whether a run
// changed anything there.
QStringList snapshot(const QString &root)
{
    QStringList rows;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(fi.filePath())
                    .arg(fi.isSymLink() ? fi.symLinkTarget() : QString())
                    .arg(fi.isSymLink() ? 0 : fi.size())
                    .arg(fi.lastModified().toMSecsSinceEpoch());
    }
    rows.sort();
    return rows;
}

void setWritable(const QString &root, bool writable)
{
    run(QStringLiteral("chmod"),
        {QStringLiteral("-R"), writable ? QStringLiteral("u+w") : QStringLiteral("a-w"), root});
}

// A user's environment of its own: home, settings, data and runtime folders below base, no adapter
// folder override, the offscreen platform unless display is given.
QProcessEnvironment userEnvironment(const QString &base, bool offscreen = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QUILLMOOR_SYSTEM_FOLDER", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const auto folder = [&](const char *var, const QString &sub) {
        QDir().mkpath(base + sub);
        QFile::setPermissions(base + sub,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(var), base + sub);
    };
    folder("HOME", QStringLiteral("home"));
    folder("QUILLMOOR_ROOT", QStringLiteral("root"));
    folder("XDG_CONFIG_HOME", QStringLiteral("config"));
    folder("XDG_DATA_HOME", QStringLiteral("data"));
    folder("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    folder("TMPDIR", QStringLiteral("tmp"));
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(Install, LaysOutAProgramFolderLinkAndDesktopFilesThatValidateAndUpgradeInPlace)
{
    const QString prefix = newDir(QStringLiteral("my prefix"));
    ASSERT_TRUE(installInto(prefix, true));

    const QString program = prefix + QStringLiteral("lib/quillmoor/");
    const QFileInfo link(prefix + QStringLiteral("bin/quillmoor"));
    ASSERT_TRUE(link.isSymLink());
    // A relative link stays valid when the tree is moved (DESTDIR, packages).
    char target[4096] = {};
    ASSERT_GT(::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "../lib/quillmoor/quillmoor");
    EXPECT_EQ(QFileInfo(link.canonicalFilePath()).canonicalFilePath(),
              QFileInfo(program + QStringLiteral("quillmoor")).canonicalFilePath());

    // The program folder holds what the build folder holds, minus the test-mode switch.
    for (const char *name : {"quillmoor", "tools/qm-adapter", "tools/ffmpeg24503", "tools/mencoder31950",
                             "tools/mkvmerge", "Readme.txt", "icons/quillmoor.png", "icons/progress/mp4.png"})
        EXPECT_TRUE(QFileInfo::exists(program + QLatin1String(name))) << name;
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("tools/ffmpeg24503")).isSymLink());
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("quillmoor")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("testing.log")));
    // Stripped, the binaries keep no trace of the build folder (but for the sanitizer build's unit
    // names): the program finds everything from where it lies.
    for (const char *name : {"quillmoor", "tools/qm-adapter"}) {
        QFile binary(program + QLatin1String(name));
        ASSERT_TRUE(binary.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = binary.readAll();
        EXPECT_TRUE(bytes.startsWith("\x7f"
                                     "ELF"))
            << name;
        if (!QM_SANITIZED) {
            EXPECT_FALSE(bytes.contains(QFile::encodeName(buildDir()))) << name;
        }
        EXPECT_LT(bytes.size(), QFileInfo(binDir() + QLatin1String(name)).size()) << name << " is stripped";
    }

    // Built with the distribution's hardening: position-independent, relocations read-only and bound
    // at start-up, libc calls fortified.
    for (const char *name : {"quillmoor", "tools/qm-adapter"}) {
        if (!QM_HARDENED)
            break; // a build configured with -DQM_HARDEN=OFF (or the sanitizer build) promises none
        const QString binary = program + QLatin1String(name);
        const Result header =
            run(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("-h"), QStringLiteral("-l"),
                                            QStringLiteral("-d"), binary});
        ASSERT_EQ(header.exitCode, 0) << header.out.toStdString();
        EXPECT_TRUE(header.out.contains(QStringLiteral("DYN (Position-Independent Executable file)")))
            << name;
        EXPECT_TRUE(header.out.contains(QStringLiteral("GNU_RELRO"))) << name;
        EXPECT_TRUE(header.out.contains(QRegularExpression(QStringLiteral("FLAGS.*BIND_NOW|FLAGS_1.*NOW"))))
            << name;
        const Result symbols =
            run(QStringLiteral("readelf"), {QStringLiteral("-W"), QStringLiteral("--dyn-syms"), binary});
        EXPECT_TRUE(symbols.out.contains(QRegularExpression(QStringLiteral("__\\w+_chk@"))))
            << name << ": no fortified call";
        EXPECT_TRUE(symbols.out.contains(QStringLiteral("__stack_chk_fail"))) << name;
    }

    const QString share = prefix + QStringLiteral("share/");
    for (const QString &size : {QStringLiteral("16x16"), QStringLiteral("32x32"), QStringLiteral("48x48"),
                                QStringLiteral("128x128"), QStringLiteral("256x256")})
        EXPECT_TRUE(
            QFileInfo::exists(share + QStringLiteral("icons/hicolor/%1/apps/quillmoor.png").arg(size)))
            << size.toStdString();
    EXPECT_TRUE(QFileInfo::exists(share + QStringLiteral("icons/hicolor/scalable/apps/quillmoor.svg")));
    EXPECT_TRUE(QFileInfo::exists(share + QStringLiteral("man/man1/quillmoor.1.gz")));

    // The menu entry starts the installed program: outside /usr and /usr/local by its full path,
    // quoted for the blank.
    const QString desktop = share + QStringLiteral("applications/quillmoor.desktop");
    EXPECT_TRUE(readText(desktop).contains(QStringLiteral("\nExec=\"") + prefix +
                                           QStringLiteral("bin/quillmoor\"\n")))
        << readText(desktop).toStdString();
    const QString metainfo = share + QStringLiteral("metainfo/") + kAppId + QStringLiteral(".metainfo.xml");
    EXPECT_TRUE(readText(metainfo).contains(QStringLiteral("<release version=\"") + kVersion));

    EXPECT_TRUE(
        readText(metainfo).contains(QStringLiteral("<project_license>GPL-3.0-or-later</project_license>")));
    const QString copyright = readText(share + QStringLiteral("doc/quillmoor/copyright"));
    EXPECT_TRUE(copyright.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")));
    EXPECT_TRUE(copyright.contains(QStringLiteral("License: GPL-3+")));

    const Result desktopCheck = run(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.out.toStdString();
    EXPECT_TRUE(desktopCheck.out.trimmed().isEmpty()) << desktopCheck.out.toStdString();
    const Result appstreamCheck = run(QStringLiteral("appstreamcli"),
                                      {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(appstreamCheck.exitCode, 0) << appstreamCheck.out.toStdString();

    // An upgrade over the first install: changed files are replaced, the links stay links.
    const QString readme = program + QStringLiteral("Readme.txt");
    const QString shipped = readText(readme);
    ASSERT_TRUE(writeText(readme, "an older Readme\n"));
    // Dated a day before the build's copy: the install compares times to the second, and a suite that
    // starts straight after the build would otherwise write this within the second of that copy.
    {
        QFile older(readme);
        const QDateTime built = QFileInfo(binDir() + QStringLiteral("Readme.txt")).lastModified();
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(built.addDays(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(installInto(prefix));
    EXPECT_EQ(readText(readme), shipped);
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("bin/quillmoor")).isSymLink());
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("tools/ffmpeg24503")).isSymLink());
    const Result version = run(prefix + QStringLiteral("bin/quillmoor"), {QStringLiteral("--version")},
                               userEnvironment(newDir(QStringLiteral("upgrade user"))));
    EXPECT_EQ(version.exitCode, 0) << version.out.toStdString();
}

TEST(Install, VersionAndHelpAnswerWithoutDisplayLockOrFolders)
{
    const QString prefix = newDir(QStringLiteral("info prefix"));
    ASSERT_TRUE(installInto(prefix));
    const QString user = newDir(QStringLiteral("info user"));
    // No display and no platform named: anything that opened a window would fail here.
    const QProcessEnvironment env = userEnvironment(user, false);
    const QString quillmoor = prefix + QStringLiteral("bin/quillmoor");

    const Result version = run(quillmoor, {QStringLiteral("--version")}, env);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("quillmoor ") + kVersion + QLatin1Char('\n')))
        << version.out.toStdString();
    EXPECT_TRUE(version.out.contains(QStringLiteral("License GPL-3.0-or-later")))
        << version.out.toStdString();

    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Result help = run(quillmoor, {option}, env);
        EXPECT_EQ(help.exitCode, 0) << option.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: quillmoor"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << option.toStdString();
    }

    // Nothing was started: no lock file, no work or data folders.
    EXPECT_TRUE(QDir(user + QStringLiteral("runtime")).isEmpty());
    EXPECT_TRUE(QDir(user + QStringLiteral("root")).isEmpty());
    EXPECT_TRUE(QDir(user + QStringLiteral("data")).isEmpty());
}

TEST(Install, InstalledProgramProbesThroughItsOwnAdaptersAndWritesNothingIntoItsFolders)
{
    const QString prefix = newDir(QStringLiteral("run prefix"));
    ASSERT_TRUE(installInto(prefix));
    const QString user = newDir(QStringLiteral("run user"));
    QProcessEnvironment env = userEnvironment(user);

    // A clip in a source folder with a blank, and the settings of a user who left the converter open.
    const QString clips = user + QStringLiteral("my clips/");
    QDir().mkpath(clips);
    ClipSpec spec;
    spec.seconds = 1.0;
    ASSERT_TRUE(makeClip(clips + QStringLiteral("clip one.mp4"), spec));
    ASSERT_TRUE(writeText(user + QStringLiteral("config/quillmoor/current-user.ini"),
                          "[SOFTWARE\\plumex\\Quillmoor]\n\"RunConvert\"=dword:00000001\n"));
    ASSERT_TRUE(writeText(user + QStringLiteral("config/quillmoor/local-machine.ini"),
                          "[SOFTWARE\\plumex\\Quillmoor]\n\"ConvertFolder\"=\"" + clips.toUtf8() + "\"\n"));

    // ffmpeg as the adapters find it on PATH: a stand-in that notes who called it, with what, and the
    // report the real ffmpeg gave.
    const QString realFfmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(realFfmpeg.isEmpty());
    const QString spy = newDir(QStringLiteral("spy"));
    const QByteArray log = (spy + QStringLiteral("calls.log")).toUtf8();
    writeScript(spy, QStringLiteral("ffmpeg"),
                "echo \"caller=$(readlink /proc/$PPID/exe)\" >> '" + log + "'\n" + "echo \"args=$*\" >> '" +
                    log + "'\n'" + realFfmpeg.toUtf8() + "' \"$@\" 2>> '" + log +
                    "'\nrc=$?\necho \"rc=$rc\" >> '" + log + "'\nexit $rc\n");
    env.insert(QStringLiteral("PATH"), spy + QLatin1Char(':') + env.value(QStringLiteral("PATH")));

    // The program's folders read-only, started from a folder it cannot write either.
    const QString locked = newDir(QStringLiteral("locked cwd"));
    setWritable(prefix, false);
    setWritable(locked, false);
    const QStringList before = snapshot(prefix);

    QProcess quillmoor;
    quillmoor.setProcessEnvironment(env);
    quillmoor.setWorkingDirectory(locked);
    quillmoor.setProcessChannelMode(QProcess::MergedChannels);
    quillmoor.start(prefix + QStringLiteral("bin/quillmoor"), {});
    ASSERT_TRUE(quillmoor.waitForStarted(10000));

    // The listing reads the folder through the installed probe helper: the row it remembers holds
    // the clip's duration (the remembered rows are percent-encoded).
    const QString cache = user + QStringLiteral("data/quillmoor/pxtemp/listinfo.cache");
    const bool listed = waitFor(
        [&] {
            const QString kept = readText(cache);
            return kept.contains(QStringLiteral("clip%20one.mp4")) && kept.contains(QStringLiteral("00%3A00%3A01"));
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(listed) << readText(cache).toStdString() << quillmoor.readAll().toStdString();

    // The command line's convert probes its input through the installed adapter, which runs the
    // ffmpeg on PATH. (The stand-in keeps ffmpeg's report to itself, so the command then finds
    // nothing to convert; only the call matters here.)
    const QString saved = user + QStringLiteral("saved/");
    QDir().mkpath(saved);
    run(prefix + QStringLiteral("bin/quillmoor"),
        {QStringLiteral("convert"), clips + QStringLiteral("clip one.mp4"), QStringLiteral("--to"),
         QStringLiteral("avi"), QStringLiteral("--save"), saved},
        env);
    const QString calls = readText(QString::fromUtf8(log));
    EXPECT_TRUE(calls.contains(QStringLiteral("clip one.mp4")) && calls.contains(QStringLiteral("rc=")))
        << calls.toStdString();
    const QString adapter =
        QFileInfo(prefix + QStringLiteral("lib/quillmoor/tools/qm-adapter")).canonicalFilePath();
    EXPECT_TRUE(calls.contains(QStringLiteral("caller=") + adapter + QLatin1Char('\n')))
        << calls.toStdString();
    // A probe is "ffmpeg -i <clip>" with no output: ffmpeg reports the clip and ends with code 1.
    EXPECT_TRUE(calls.contains(QStringLiteral("Duration: 00:00:01"))) << calls.toStdString();

    // --version while an instance runs: it answers before the single-instance lock.
    const Result version = run(prefix + QStringLiteral("bin/quillmoor"), {QStringLiteral("--version")}, env);
    EXPECT_EQ(version.exitCode, 0) << version.out.toStdString();

    quillmoor.terminate();
    EXPECT_TRUE(quillmoor.waitForFinished(20000));
    EXPECT_EQ(quillmoor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillmoor.exitCode(), 0) << quillmoor.readAll().toStdString();

    EXPECT_EQ(snapshot(prefix), before);
    EXPECT_TRUE(QDir(locked).isEmpty());
    // What it keeps went to the user's own folders.
    EXPECT_TRUE(readText(user + QStringLiteral("config/quillmoor/current-user.ini"))
                    .contains(QStringLiteral("RunConvert")));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("data/quillmoor/pxtemp")));

    setWritable(prefix, true);
    setWritable(locked, true);
}
