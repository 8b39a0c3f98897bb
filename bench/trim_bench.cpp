// The trim through Quillmoor against a plain stream copy, side by side: 30 s to 75 s of a 120 s
// 1280x720 H.264 .mp4 (B-frames, a key frame every 2 s, so the start falls on a key frame and the
// end inside a group of pictures) trimmed into an .mp4 by the conversion run (its key frames read,
// the frame-exact cut planned, the output's pictures counted) against one plain
// "ffmpeg -ss 30 -i clip -t 45 -c copy" (goal: at most 0.3 s more). The first round of the program
// also reads the clip's key frames; later rounds find them kept, as a second trim of the same clip
// does. Each side runs `rounds` times; the faster run counts.
//
//   build/bench/bench_trim_bench [rounds]
//   QM_BENCH_LOG=1 build/bench/bench_trim_bench   the run's log on stderr with its times
#include "benchtools.h"
#include "clipinputs.h"
#include "core/timerules.h"
#include "figure.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "platform/eventwait.h"
#include "platform/startupstate.h"
#include "quietconversionwindow.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace qm;

namespace
{

class TimedLogWindow : public qmtest::QuietConversionWindow
{
public:
    QElapsedTimer clock;
    void logInfo(const QString &line) override
    {
        if (qEnvironmentVariableIsSet("QM_BENCH_LOG"))
            std::fprintf(stderr, "%6lld ms  %s\n", (long long)clock.elapsed(), qPrintable(line));
    }
};

// Trims [from, from + seconds) of the clip into save; the wall time, or -1 when it did not end Done.
double trimThroughProgram(const QString &clip, const QString &save, const QString &extra, int from, int seconds)
{
    TimedLogWindow w;
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    ConversionRun run(w, jobs, monitors, {QStringLiteral(QM_BIN_DIR "/tools/"), extra});
    QString result;
    QObject::connect(&run, &ConversionRun::runFinished, [&](const QString &r, const QString &) { result = r; });
    conv::ConversionInputs &in = w.in;
    qmbench::setClipInputs(in, clip, save, QStringLiteral(".mp4"), 120, QStringLiteral("1280x720"));
    in.clip.durationText = timeText(120);
    in.usableCores = usableCoreCount();
    in.chosenCoreCount = in.usableCores;
    in.coreCount = in.usableCores;
    in.partial = true;
    in.startText = timeText(from);
    in.endText = timeText(from + seconds);
    in.partialValues.partialSeconds = seconds;
    in.partialValues.clipRuntimeText = timeText(seconds);
    in.partialValues.partialClipOption = QStringLiteral(" -ss %1 -t %2 ").arg(in.startText).arg(seconds);
    QElapsedTimer t;
    t.start();
    w.clock.start();
    run.pendingRowStep();
    run.btnStartClick();
    qm::runEventsUntil([&] { return !result.isEmpty(); });
    const double wall = double(t.nsecsElapsed()) / 1e9;
    if (result != QLatin1String("Done")) {
        std::fprintf(stderr, "the trim ended %s\n", qPrintable(result));
        return -1;
    }
    return wall;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The adapters and the probe helper are where the installed program finds them.
    qputenv("QUILLMOOR_SYSTEM_FOLDER", QM_BIN_DIR "/tools/");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QString clip = base + "long.mp4";
    qmbench::run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=120",
                            "-f", "lavfi", "-i", "sine=duration=120", "-c:v", "libx264", "-preset", "veryfast", "-bf",
                            "2", "-g", "50", "-sc_threshold", "0", "-c:a", "aac", clip});
    const int from = 30, seconds = 45;
    double program = 1e9, plain = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const QString save = base + QStringLiteral("trim%1/").arg(round);
        const QString extra = base + QStringLiteral("extra%1/").arg(round);
        QDir().mkpath(save);
        QDir().mkpath(extra);
        const double once = trimThroughProgram(clip, save, extra, from, seconds);
        if (once < 0)
            return 1;
        std::printf("    round %d: program %.3f s\n", round + 1, once);
        program = std::min(program, once);
        QElapsedTimer t;
        t.start();
        qmbench::run("ffmpeg", {"-v", "error", "-y", "-ss", QString::number(from), "-i", clip, "-t",
                                QString::number(seconds), "-c", "copy", save + "plain.mp4"});
        plain = std::min(plain, double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("trim of 30-75 s of a 120 s 1280x720 H.264 .mp4: program %.3f s, plain ffmpeg -ss -t -c copy %.3f s\n",
                program, plain);
    qmbench::figure(qPrintable(QStringLiteral("Trim 30-75 s of an .mp4, time over plain ffmpeg -c copy's %1 s")
                                   .arg(plain, 0, 'f', 3)),
                    program - plain, 0.3, " s");
    qmbench::reference("Trim vs plain ffmpeg -c copy (ratio)", program / plain);
    return 0;
}
