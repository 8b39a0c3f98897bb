// The launcher: its menu, test mode, the tool windows, "Run At Startup", RunConvert across restarts,
// and the single-instance refusal of the real program.
#include "accessnames.h"
#include "app/runform.h"
#include "notifyservice.h"
#include "platform/autostart.h"
#include "platform/settingsstore.h"
#include "platform/singleinstance.h"
#include "window/convertform.h"

#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// One key for writing, reading and deleting RunConvert, so the tests look at the same value the
// launcher stores.
const QString kKey = QString::fromLatin1(kQuillmoorKey);

// A start-up state whose program folder is a scratch folder, with or without "testing.log".
StartupState stateWith(bool testingLog)
{
    // Only the program folder is replaced; the other fields stay as startupState() fills them.
    StartupState state = startupState();
    state.programFolder = qmtest::newDir(QStringLiteral("program"));
    if (testingLog) {
        // The name is appended without a separator, so the folder path has to end in one;
        // otherwise the file would land beside the folder.
        QFile f(state.programFolder + QStringLiteral("testing.log"));
        // Opening for writing is enough to create the empty file. EXPECT is used because a fatal
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    return state;
}

// A failed ASSERT in here leaves only this helper, not the calling test, though the test is still
// marked as failed.
void writeRunConvert(bool on)
{
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    ASSERT_TRUE(key.writeFlag(QStringLiteral("RunConvert"), on));
}

// Keeps "never written" apart from a stored false: a missing key or value gives nullopt, which
// compares unequal to both true and false.
std::optional<bool> storedRunConvert()
{
    RegistryKey key;
    if (!key.open(Hive::CurrentUser, kKey) || !key.valueExists(QStringLiteral("RunConvert")))
        return std::nullopt;
    return key.readFlag(QStringLiteral("RunConvert"));
}

// A new launcher is not ready until its start-up timer has fired. False means that five seconds
// went by first, so callers assert the result before they rely on start-up effects.
bool waitReady(TRunForm &launcher)
{
    return qmtest::waitFor([&] { return launcher.launcherReady(); }, 5s);
}

} // namespace

TEST(Launcher, MenuAsListed)
{
    TRunForm launcher(stateWith(false));
    EXPECT_EQ(launcher.windowTitle(), QStringLiteral("Feature Selections"));
    QStringList captions, names;
    // Separators are recorded as "-" and have empty object names, so both lists keep one entry per
    // action and the comparison also fixes where the separators stand.
    for (QAction *a : launcher.trayMenu()->actions()) {
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        names << a->objectName();
    }
    EXPECT_EQ(captions,
              (QStringList{"Convert Video", "-", "Capture Screen to Video", "Create Video from Image files",
                           "DVD/Bluray Rip", "-", "Run At Startup", "-", "Exit"}));
    EXPECT_EQ(names, (QStringList{"mnShowConvert", "", "mnShowCam", "mnImageVideo", "mnDvd", "",
                                  "mnRunAtStart", "", "mnExit"}));
    EXPECT_TRUE(launcher.mnShowCam()->isEnabled());
    EXPECT_TRUE(launcher.mnRunAtStart()->isCheckable());
    EXPECT_FALSE(launcher.mnRunAtStart()->isChecked());
    // Nothing has waited since construction, so the start-up timer cannot have fired yet.
    EXPECT_FALSE(launcher.launcherReady());

    // The offscreen platform has no tray: the launcher shows the menu itself.
    ASSERT_FALSE(launcher.trayShown());
    EXPECT_TRUE(launcher.isVisible());
    EXPECT_NE(launcher.findChild<QWidget *>(QStringLiteral("mnExitButton")), nullptr);
}

TEST(Launcher, RipperOpensWithAndWithoutTestMode)
{
    for (const bool testMode : {false, true}) {
        // Each pass builds its own launcher and destroys it at the end, so the ripper window of
        // the first pass cannot satisfy the second.
        TRunForm launcher(stateWith(testMode));
        EXPECT_EQ(launcher.testMode(), testMode);
        ASSERT_TRUE(launcher.mnDvd()->isEnabled()) << testMode;
        // Without a tray the launcher's own button stands for the item.
        auto *button = launcher.findChild<QToolButton *>(QStringLiteral("mnDvdButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        button->click();
        ASSERT_NE(launcher.dvdForm(), nullptr) << testMode;
        EXPECT_EQ(launcher.dvdForm()->windowTitle(), QStringLiteral("DVD Rip"));
        EXPECT_TRUE(launcher.dvdForm()->isVisible());
    }
}

TEST(Launcher, ToolWindowsAreCreatedOnceAndHideOnCloseOrMinimise)
{
    TRunForm launcher(stateWith(false));
    launcher.mnShowCam()->trigger();
    QWidget *size = launcher.sizeForm();
    QWidget *cam = launcher.camForm();
    ASSERT_TRUE(size && cam);
    EXPECT_EQ(size->windowTitle(), QStringLiteral("Size Window"));
    EXPECT_EQ(cam->windowTitle(), QStringLiteral("Screen Video Capture"));
    EXPECT_TRUE(size->isVisible() && cam->isVisible());

    cam->close();
    EXPECT_FALSE(cam->isVisible());
    // Unlike the close above, which hides the window at once, hiding after a minimise may come
    // later, so it is waited for.
    size->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(qmtest::waitFor([&] { return !size->isVisible(); }, 2s));

    launcher.mnShowCam()->trigger();
    EXPECT_EQ(launcher.sizeForm(), size); // the same windows, shown again
    EXPECT_EQ(launcher.camForm(), cam);
    EXPECT_TRUE(size->isVisible() && cam->isVisible());
    // Showing the window again must also clear the minimised state; isVisible() alone would be
    // true for a window that is still an icon.
    EXPECT_FALSE(size->isMinimized());

    launcher.mnImageVideo()->trigger();
    ASSERT_NE(launcher.imgVideoForm(), nullptr);
    EXPECT_EQ(launcher.imgVideoForm()->windowTitle(), QStringLiteral("Create Video from Image files"));
    // Without a tray the launcher itself stays visible, so the menu stays reachable.
    EXPECT_TRUE(launcher.isVisible());
}

TEST(Launcher, RunAtStartupWritesTheRealExecutableOnlyWhenReady)
{
    // The entry is a file that outlives a launcher. One left behind would start the item checked,
    // and the first trigger once ready would then remove the entry instead of writing it.
    removeAutostartEntry();
    TRunForm launcher(stateWith(false));
    launcher.mnRunAtStart()->trigger(); // within the first half second: nothing happens
    EXPECT_FALSE(launcher.mnRunAtStart()->isChecked());
    EXPECT_FALSE(autostartEntryExists());

    ASSERT_TRUE(waitReady(launcher));
    launcher.mnRunAtStart()->trigger();
    EXPECT_TRUE(launcher.mnRunAtStart()->isChecked());
    ASSERT_TRUE(autostartEntryExists());
    QFile entry(autostartEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The newlines on both sides pin the whole line: a TryExec key does not match, nor does an
    // Exec line with extra arguments after the program.
    EXPECT_TRUE(QString::fromUtf8(entry.readAll())
                    .contains(QStringLiteral("\nExec=") +
                              desktopExecArgument(QApplication::applicationFilePath()) + QLatin1Char('\n')));
    entry.close();

    TRunForm second(stateWith(false)); // an existing entry checks the item at start
    EXPECT_TRUE(second.mnRunAtStart()->isChecked());

    launcher.mnRunAtStart()->trigger();
    EXPECT_FALSE(launcher.mnRunAtStart()->isChecked());
    EXPECT_FALSE(autostartEntryExists());
}

TEST(Launcher, RunConvertSurvivesARestart)
{
    // Starts from a known false; a stored true would open the converter by itself and break the
    // null check below.
    writeRunConvert(false);
    auto launcher = std::make_unique<TRunForm>(stateWith(false));
    ASSERT_TRUE(waitReady(*launcher));
    EXPECT_EQ(launcher->convertForm(), nullptr);
    launcher->mnShowConvert()->trigger();
    ASSERT_NE(launcher->convertForm(), nullptr);
    EXPECT_TRUE(launcher->convertForm()->isVisible());
    EXPECT_TRUE(launcher->runConvert());
    // Destroying the launcher stands for the exit. The stored value is read only afterwards, so it
    // is what the next start will find.
    launcher.reset(); // exit with the converter open
    EXPECT_EQ(storedRunConvert(), true);

    launcher = std::make_unique<TRunForm>(stateWith(false));
    EXPECT_EQ(launcher->convertForm(), nullptr); // not before the start-up timer
    ASSERT_TRUE(waitReady(*launcher));
    ASSERT_NE(launcher->convertForm(), nullptr);
    // This window belongs to the second launcher, so the pointer must not be used after the reset
    // further down.
    TConvertForm *convert = launcher->convertForm();
    EXPECT_TRUE(convert->isVisible());
    convert->setWindowState(Qt::WindowMinimized); // hides it and lowers RunConvert
    ASSERT_TRUE(qmtest::waitFor([&] { return !launcher->runConvert(); }, 2s));
    EXPECT_FALSE(convert->isVisible());
    launcher->mnShowConvert()->trigger();
    EXPECT_EQ(launcher->convertForm(), convert); // shown again, not created again
    EXPECT_TRUE(launcher->runConvert());
    convert->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(qmtest::waitFor([&] { return !launcher->runConvert(); }, 2s));
    launcher.reset(); // exit with the converter hidden
    // A plain comparison with false is strict here: if no value were stored, the nullopt would
    // fail it.
    EXPECT_EQ(storedRunConvert(), false);

    launcher = std::make_unique<TRunForm>(stateWith(false));
    ASSERT_TRUE(waitReady(*launcher));
    EXPECT_EQ(launcher->convertForm(), nullptr);
}

TEST(Launcher, ExitDuringWorkAsksFirstAndStopsIt)
{
    TRunForm launcher(stateWith(false));
    ASSERT_TRUE(waitReady(launcher));
    launcher.mnShowConvert()->trigger();
    TConvertForm *convert = launcher.convertForm();
    ASSERT_NE(convert, nullptr);
    ASSERT_TRUE(qmtest::waitFor([&] { return convert->startupDone(); }, 5s));
    // Only the busy state is raised and no conversion is started, which is all the exit question
    // depends on here.
    convert->busyOn(); // a run goes on
    QStringList questions;
    bool answer = false;
    // The sink captures by reference, so changing answer later changes the reply without
    // installing a new sink.
    launcher.setConfirmSink([&](const QString &q) {
        questions << q;
        return answer;
    });
    launcher.mnExitClick();
    EXPECT_EQ(questions, QStringList{"A conversion is running. Stop it and exit?"});
    EXPECT_TRUE(convert->converterBusy()); // "No": nothing was stopped
    answer = true;
    launcher.mnExitClick();
    // The refusal is not remembered: the second Exit asks again, which makes two questions in
    // total.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(convert->converterBusy()); // stopped as Cancel stops it
}

// Closing (or minimising) a window while its work goes on says once that the work goes on and
// where the window is; closing an idle window says nothing.
TEST(Launcher, ClosingAWindowDuringWorkSaysOnceThatTheWorkGoesOn)
{
    // The test plays the desktop's notification service on a bus address of its own, so it can
    // count exactly what the launcher sends.
    qmtest::NotifyService desktop;
    QString error;
    ASSERT_TRUE(desktop.start(&error)) << error.toStdString();
    TRunForm launcher(stateWith(false));
    launcher.setNotifyBus(desktop.address());
    ASSERT_TRUE(waitReady(launcher));
    launcher.mnShowConvert()->trigger();
    TConvertForm *convert = launcher.convertForm();
    ASSERT_TRUE(qmtest::waitFor([&] { return convert->startupDone(); }, 5s));
    const auto closeByHand = [&] {
        QCloseEvent byHand; // as the title bar's close button sends it
        // QWidget::close() sends an event that is not spontaneous. This Qt Test helper sets the
        // flag that marks an event as coming from the window system.
        QSpontaneKeyEvent::setSpontaneous(&byHand);
        // notify() is called directly because QCoreApplication::sendEvent() would clear the
        // spontaneous flag again before delivery.
        qApp->notify(convert, &byHand);
        return qmtest::waitFor([&] { return !convert->isVisible(); }, 5s);
    };

    // The idle close comes first on purpose: a notice sent for it would be the first one received
    // and would spoil the checks below.
    ASSERT_TRUE(closeByHand());
    launcher.mnShowConvert()->trigger();
    convert->busyOn(); // a run goes on
    ASSERT_TRUE(closeByHand());
    // The notice travels over the bus to the service, so it can arrive after the window is already
    // hidden.
    ASSERT_TRUE(qmtest::waitFor([&] { return !desktop.received().isEmpty(); }, 10s));
    const qmtest::ReceivedNotice notice = desktop.received().first();
    EXPECT_EQ(notice.summary, QStringLiteral("Quillmoor is still working"));
    EXPECT_TRUE(notice.body.contains(QStringLiteral("The work of \u201cQuillmoor\u201d goes on")))
        << notice.body.toStdString();
    // No tray here: the launcher window is where the tools are.
    EXPECT_TRUE(notice.body.contains(QLatin1String("launcher window"))) << notice.body.toStdString();

    // Hides the window twice more during the same work, once by minimising and once by closing;
    // the count must stay at one across both ways.
    launcher.mnShowConvert()->trigger();
    convert->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(qmtest::waitFor([&] { return !convert->isVisible(); }, 5s));
    launcher.mnShowConvert()->trigger();
    ASSERT_TRUE(closeByHand());
    EXPECT_EQ(desktop.received().size(), 1);
    convert->busyOff();
}

TEST(Launcher, CorruptSettingsFileStillStarts)
{
    const QString path = hiveFilePath(Hive::CurrentUser);
    // QFile creates a missing file but not a missing folder, and no earlier test need have made
    // this one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    static const char damaged[] = "\x00\x01garbage[[[\n\"RunConvert\"=dword:1\n";
    // The data begins with a zero byte, so a string length would be 0. The array size less the
    // closing terminator writes every byte.
    f.write(damaged, sizeof(damaged) - 1);
    f.close();
    {
        TRunForm launcher(stateWith(false));
        ASSERT_TRUE(waitReady(launcher));
        // The damaged text does hold a RunConvert line with 1, so false shows that nothing was
        // taken from the broken file.
        EXPECT_FALSE(launcher.runConvert());
        EXPECT_EQ(launcher.convertForm(), nullptr);
    }
    // The launcher has left its scope by now, so this reads what was stored on exit, in a settings
    // file that is readable again.
    EXPECT_EQ(storedRunConvert(), false);
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".corrupt")));
    // Removed so that a later run does not find this copy and pass on it.
    QFile::remove(path + QStringLiteral(".corrupt"));
}

// The real program, started twice: the second is refused while the first runs, and starts once the
// first was killed (the lock dies with its holder).
TEST(Launcher, SecondInstanceIsRefusedUntilTheFirstDies)
{
    const QString program = qmtest::binDir() + QStringLiteral("quillmoor");
    const QString lockFile = SingleInstanceLock::lockFilePath(QStringLiteral("quillmoor"));
    // The lock file holds its owner's process ID. Comparing it tells which process has the lock,
    // where mere existence could be a leftover of the killed one.
    const auto holds = [&](const QProcess &p) {
        QFile f(lockFile);
        return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == QByteArray::number(p.processId());
    };

    QProcess first;
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // A started process need not have taken the lock yet; without this wait the second could get
    // it first and the refusal would fall on the wrong one.
    ASSERT_TRUE(qmtest::waitFor([&] { return holds(first); }, 20s));

    QProcess second;
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()).trimmed(),
              QStringLiteral("This program is already running (Check Tray!)."));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill(); // SIGKILL: no chance to clean up
    ASSERT_TRUE(first.waitForFinished(10000));

    QProcess third;
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_TRUE(qmtest::waitFor([&] { return holds(third); }, 20s));
    // SIGTERM ends it as Exit does: RunConvert is written on the way out.
    RegistryKey key;
    ASSERT_TRUE(key.open(Hive::CurrentUser, kKey, RegistryKey::Access::Full, true));
    // Deleted while the third instance runs, so the false read at the end can only have been
    // written on its way out, not left by an earlier run.
    ASSERT_TRUE(key.deleteValue(QStringLiteral("RunConvert")));
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(20000));
    // A process ended by the signal's default action would report CrashExit, so this shows that
    // SIGTERM was handled.
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(storedRunConvert(), false);
}

TEST(Launcher, EveryControlOfTheToolWindowHasAnAccessibleName)
{
    TRunForm launcher(stateWith(true));
    ASSERT_TRUE(waitReady(launcher));
    // Returns the offending controls rather than a yes or no, so that a failure lists them.
    const QStringList missing = qmtest::unnamedControls(&launcher);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}
