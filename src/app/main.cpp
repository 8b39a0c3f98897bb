// Program entry: a command word first runs the command line (no display, no tray, no lock);
// otherwise one instance per executable name, then the launcher and the event loop.
#include "app/leftoverwork.h"
#include "app/quitsignals.h"
#include "app/runform.h"
#include "cli/cliargs.h"
#include "cli/cliprogress.h"
#include "cli/frontend.h"
#include "operations/hostleftovers.h"
#include "platform/singleinstance.h"
#include "platform/startupstate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

const char kAlreadyRunning[] = "This program is already running (Check Tray!).";

const char kLicence[] =
    "Copyright (C) 2026 The Quillmoor developers.\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// --help and --version answer on stdout and end the program before anything else happens: no lock,
// no window, no folders created. Returns the exit code, or -1 to go on with a normal start.
int answerInfoOption(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // A command with a help of its own shows that one.
            const QString own =
                argc > 1 ? qm::cli::commandHelpText(QString::fromLocal8Bit(argv[1])) : QString();
            std::fputs(qPrintable(own.isEmpty() ? qm::cli::helpText() : own), stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("quillmoor %s\n%s", QM_VERSION, kLicence);
            return 0;
        }
    }
    return -1;
}

// The options Qt itself takes (with one dash or two); those of the first list take a value, as the
// next argument or after "=".
bool isQtOption(const char *arg, bool *takesValue)
{
    static const char *const withValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "name",
        "title", "visual", "fn", "font", "bg", "background", "fg", "foreground", "btn", "button", "im",
        "inputstyle", "ncols"};
    static const char *const alone[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "cmap",
                                        "testability"};
    const char *name = arg + (arg[1] == '-' ? 2 : 1);
    const char *equals = std::strchr(name, '=');
    const size_t length = equals ? size_t(equals - name) : std::strlen(name);
    const auto same = [&](const char *known) { return std::strlen(known) == length && !std::strncmp(known, name, length); };
    for (const char *known : withValue)
        if (same(known)) {
            *takesValue = !equals;
            return true;
        }
    for (const char *known : alone)
        if (same(known) && !equals) {
            *takesValue = false;
            return true;
        }
    return false;
}

// Options the desktop program does not know are refused before anything needs a display, and so
// is a start without a display to show the windows on. Returns the exit code, or -1 to go on.
int refuseUnusableStart(int argc, char **argv)
{
    bool platformGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            continue;
        bool takesValue = false;
        if (!isQtOption(arg, &takesValue)) {
            std::fprintf(stderr, "quillmoor: unknown option \"%s\". Try 'quillmoor --help'.\n", arg);
            return qm::cli::kUsageError;
        }
        const char *name = arg + (arg[1] == '-' ? 2 : 1);
        if (!std::strncmp(name, "platform", 8) && (name[8] == '\0' || name[8] == '='))
            platformGiven = true;
        if (takesValue)
            ++i;
    }
    const auto set = [](const char *variable) {
        const char *value = std::getenv(variable);
        return value && *value;
    };
    if (!platformGiven && !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fputs("quillmoor: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are not set). "
                   "The commands need none: try 'quillmoor --help'.\n",
                   stderr);
        return 1;
    }
    return -1;
}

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

// `quillmoor COMMAND ...`: the command-line front end. A termination signal cancels its work.
int runCommandLine(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const qm::cli::Parsed parsed = qm::cli::parseArguments(args);
    if (parsed.help) {
        const QString own = qm::cli::commandHelpText(args.value(0));
        std::fputs(qPrintable(own.isEmpty() ? qm::cli::helpText() : own), stdout);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "quillmoor: %s. %s\n", qPrintable(parsed.error),
                     qPrintable(qm::cli::helpPointer(args.value(0))));
        // A script reading the events learns of it too.
        if (args.contains(QStringLiteral("--json")) || !::isatty(STDOUT_FILENO))
            std::fputs(qm::cli::ProgressPrinter::usageFailureLine(parsed.error).constData(), stdout);
        return qm::cli::kUsageError;
    }
    qm::catchTerminationSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmoor"));
    // What a killed session left unfinished goes first (said on standard error).
    for (const QString &note : qm::clearLeftoverWorkAtStart(qm::initStartupState()))
        std::fprintf(stderr, "quillmoor: %s\n", qPrintable(note));
    qm::cli::Frontend frontEnd(parsed.request);
    qm::onTerminationSignals([&frontEnd] { frontEnd.cancel(); });
    return frontEnd.run();
}

} // namespace

int main(int argc, char **argv)
{
    // A first argument that is a word, not an option, names a command.
    if (argc > 1 && argv[1][0] != '-' && argv[1][0] != '\0')
        return runCommandLine(argc, argv);
    if (const int code = answerInfoOption(argc, argv); code >= 0)
        return code;
    if (const int code = refuseUnusableStart(argc, argv); code >= 0)
        return code;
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
    // What a session that was killed (or crashed) left unfinished goes now, and the user is told.
    launcher.setStartNotes(qm::clearLeftoverWorkAtStart(qm::startupState()));
    qm::cleanLeftoverHostWork(qm::startupState().extraToolFolder);
    // A termination signal (log-out, kill) exits as Exit does, without asking: running work is
    // stopped and its unfinished outputs are deleted first.
    qm::onTerminationSignals([&launcher] { launcher.exitNow(); });
    QApplication::setWindowIcon(launcher.windowIcon());
    return app.exec();
}
