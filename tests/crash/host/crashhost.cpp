// A stand-in for the program that the crash tests kill with SIGKILL: it runs the real conversion run
// (job table, runner, tool adapters, journal of unfinished work) with no window, and says on
// standard output when its tools run.
//
//   qm-crash-host convert <clip> <type> <cores> <seconds> <WxH> <save folder>
//   qm-crash-host job <program> [arguments...]
//   qm-crash-host record <temporary video> <temporary sound> <recording output> <frames>
//
// Prints "running <process group> ..." once every job of the run has started, then waits to be
// killed; "finished <result>" (exit 3) when the run ended first. Folders come from the environment,
// as the program's do.
#include "core/conversionrules.h"
#include "core/timerules.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "platform/startupstate.h"
#include "platform/workjournalfile.h"
#include "recorder/aviwriter.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "quietconversionwindow.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace qm;

namespace
{

// Once every named job runs: their process groups on standard output.
void reportWhenRunning(JobTable &jobs, const QStringList &names)
{
    auto *poll = new QTimer(&jobs);
    QObject::connect(poll, &QTimer::timeout, poll, [&jobs, names, poll] {
        QStringList groups;
        for (const QString &name : names) {
            const pid_t group = jobs.processGroup(name);
            if (group <= 0)
                return;
            groups << QString::number(group);
        }
        std::printf("running %s\n", qPrintable(groups.join(QLatin1Char(' '))));
        std::fflush(stdout);
        poll->stop();
    });
    poll->start(10);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const StartupState &state = initStartupState();
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    qmtest::QuietConversionWindow w;
    ConversionRun run(w, jobs, monitors, {state.systemFolder, state.extraToolFolder});
    QObject::connect(&run, &ConversionRun::runFinished, [](const QString &result, const QString &) {
        std::printf("finished %s\n", qPrintable(result));
        std::fflush(stdout);
        QCoreApplication::exit(3);
    });

    if (args.size() == 7 && args[0] == QLatin1String("convert")) {
        const QString clip = args[1];
        const int cores = args[3].toInt();
        const qint64 seconds = args[4].toLongLong();
        conv::ConversionInputs &in = w.in;
        in.startupDone = true;
        in.hasSelectedClip = true;
        in.clipPath = clip;
        in.clipFileName = clip.mid(clip.lastIndexOf(QLatin1Char('/')) + 1);
        in.controls.startupDone = true;
        in.controls.selectedClip = in.clipFileName;
        in.controls.convertType = args[2];
        // Scaled up, so the encode is still at work when the test kills the host, even when the
        // machine is busy with other tests and the test itself gets little time.
        in.controls.framePreset = QStringLiteral("1280x720");
        in.clip.durationSeconds = seconds;
        in.clip.durationText = timeText(seconds);
        in.clip.frameSize = args[5];
        in.volumeText = QStringLiteral("1 (No gain)");
        in.sharpnessText = QStringLiteral("N/A");
        in.soundText = QStringLiteral("Included");
        in.chosenCoreCount = cores;
        in.coreCount = cores;
        // Eight cores may be used, so the chosen segments run whatever the encoder.
        in.usableCores = 8;
        in.saveFolder = args[6];
        in.testMode = true; // segments from 55 s on
        QStringList names;
        for (int k = 1; k <= cores; ++k)
            names << (cores == 1 ? jobname::ShortClip : jobname::coreCmd(k));
        run.pendingRowStep();
        run.btnStartClick();
        reportWhenRunning(jobs, names);
    } else if (args.size() >= 2 && args[0] == QLatin1String("job")) {
        Command c(args[1]);
        for (const QString &a : args.mid(2))
            c.arg(a);
        if (!jobs.startJob(jobname::CaptureImage, c, {})) {
            std::printf("finished could not start\n");
            return 3;
        }
        reportWhenRunning(jobs, {jobname::CaptureImage});
    } else if (args.size() == 5 && args[0] == QLatin1String("record")) {
        // A recording with sound as the recorder notes it, and its writer as the program's end leaves
        // it: never closed.
        journal::Entry recording;
        recording.what = QStringLiteral("recording");
        recording.recording = args[3];
        recording.recorded = {args[1], args[2]};
        recordUnfinished(&w, recording);
        static AviWriter writer;
        AviWriterSettings settings;
        settings.path = args[1];
        settings.width = 160;
        settings.height = 120;
        if (!writer.open(settings)) {
            std::printf("finished %s\n", qPrintable(writer.error()));
            return 3;
        }
        GrabbedFrame frame;
        frame.width = settings.width;
        frame.height = settings.height;
        frame.stride = settings.width * 4;
        for (int i = 0; i < args[4].toInt(); ++i) {
            frame.pixels.assign(size_t(frame.stride) * size_t(frame.height), uint8_t(i * 7));
            for (size_t p = 0; p < frame.pixels.size(); p += 4)
                frame.pixels[p] = uint8_t((p / 4 + size_t(i) * 3) % 251); // every picture differs
            frame.position = i;
            if (!writer.write(frame)) {
                std::printf("finished %s\n", qPrintable(writer.error()));
                return 3;
            }
        }
        std::printf("running 0\n");
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "usage: qm-crash-host convert <clip> <type> <cores> <seconds> <WxH> <save>\n"
                             "       qm-crash-host job <program> [arguments...]\n"
                             "       qm-crash-host record <temp video> <temp sound> <output> <frames>\n");
        return 2;
    }
    return app.exec();
}
