// What the ffmpeg24503 adapter costs: one conversion of a 30 s 1280x720 clip through the adapter
// against the same encode with plain ffmpeg, both started by the console process runner, taken
// in turns in one run. Prints each wall time and the ratio of the medians (goal: at most 1.02).
//
//   build/bench/bench_adapter_bench [rounds]
#include "core/command.h"
#include "figure.h"
#include "platform/startupstate.h"
#include "runner/doscmdprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{

// Runs the command through the runner and returns its wall time in seconds, or -1 on failure.
double timedRun(const qm::Command &command, const QString &output)
{
    QFile::remove(output);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    qm::TDosCmdProcess p;
    p.CmdLine = command;
    p.OnProcessText = [](qm::TDosCmdProcess &sender, const QByteArray &) {
        sender.Lock(); // as the job table's handlers do
        sender.Unlock();
    };
    p.OnProcessComplete = [&](qm::TDosCmdProcess &) {
        std::lock_guard g(m);
        done = true;
        cv.notify_all();
    };
    QElapsedTimer t;
    t.start();
    if (!p.Execute())
        return -1;
    std::unique_lock g(m);
    cv.wait(g, [&] { return done; });
    const double seconds = t.nsecsElapsed() / 1e9;
    g.unlock();
    p.Stop(false);
    return QFile(output).size() > 2 ? seconds : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    if (qEnvironmentVariableIsEmpty("QUILLMOOR_SYSTEM_FOLDER"))
        qputenv("QUILLMOOR_SYSTEM_FOLDER", QByteArray(QM_BIN_DIR "/tools/"));
    const qm::StartupState &state = qm::initStartupState();

    QTemporaryDir dir;
    const QString clip = dir.path() + QStringLiteral("/clip 720p.mp4");
    std::printf("making a 30 s 1280x720 clip...\n");
    std::fflush(stdout);
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("ffmpeg"), {"-loglevel",
                                          "error",
                                          "-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc2=size=1280x720:rate=25:duration=30",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:sample_rate=44100:duration=30",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "veryfast",
                                          "-c:a",
                                          "aac",
                                          clip});
    if (!make.waitForFinished(600000) || make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the clip: %s\n", make.readAll().constData());
        return 1;
    }

    // The program's single-core conversion to .mp4 with the default options ...
    const QString viaAdapter = dir.path() + QStringLiteral("/adapter.mp4");
    qm::Command adapter(state.ffmpeg24503());
    adapter.options(QStringLiteral(" -cb  -threads 2 "))
        .arg(QStringLiteral("-i"))
        .path(clip)
        .options(
            QStringLiteral(" -acodec aac -ac 2  -ar 44100  -ab 128k   -s 1280x720  -vcodec libx264 -vpre "
                           "superfast  -crf 24   "))
        .arg(QStringLiteral("-y"))
        .path(viaAdapter);
    // ... and the same encode written for today's ffmpeg by hand.
    const QString viaFfmpeg = dir.path() + QStringLiteral("/plain.mp4");
    qm::Command plain(QStringLiteral("ffmpeg"));
    plain.options(QStringLiteral("-nostdin -threads 2"))
        .arg(QStringLiteral("-i"))
        .path(clip)
        .options(QStringLiteral(
            "-acodec aac -ac 2 -ar 44100 -b:a 128k -s 1280x720 -vcodec libx264 -preset superfast "
            "-crf 24 -y"))
        .path(viaFfmpeg);

    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        // Alternate which goes first, so neither gains from a warm cache or a quiet machine.
        const bool adapterFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool runAdapter = (k == 0) == adapterFirst;
            const double s = runAdapter ? timedRun(adapter, viaAdapter) : timedRun(plain, viaFfmpeg);
            if (s < 0) {
                std::fprintf(stderr, "the %s encode failed\n", runAdapter ? "adapter" : "plain ffmpeg");
                return 1;
            }
            (runAdapter ? a : b).push_back(s);
            std::printf("round %d  %-13s %7.2f s\n", i + 1, runAdapter ? "ffmpeg24503" : "plain ffmpeg", s);
            std::fflush(stdout);
        }
    }
    const double ratio = median(a) / median(b);
    std::printf("median: ffmpeg24503 %.2f s, plain ffmpeg %.2f s\n", median(a), median(b));
    std::printf("wall-time ratio adapter/plain: %.3f (goal <= 1.02)\n", ratio);
    qmbench::figure("B1 conversion through the adapter vs plain ffmpeg", ratio, 1.02);
    return 0;
}
