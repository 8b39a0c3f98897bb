// Render hosts against the cores here: a 180 s 1280x720 clip converted to ".mkv" once as 2 local
// segments and once as 2 local segments + one loopback render host with 2 slots, side by side. The
// loopback host shares this machine's cores, so the ratio shows the cost of the transfer path
// (pieces cut and sent, outputs returned), not a speed-up. Goal: ratio at most 1.15.
//
// Needs root: it starts an sshd of its own on 127.0.0.1 with a worker account, as the tests do.
//
//   build/bench/bench_renderhosts_bench [seconds]
#include "benchtools.h"
#include "clipinputs.h"
#include "core/renderhosts.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "platform/eventwait.h"
#include "quietconversionwindow.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testsshd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace qm;
using qmbench::duration;
using qmbench::run;

namespace qmtest
{
// What the test sshd needs of the test support.
static QString benchScratch;
// Returns an empty path until main assigns benchScratch, so that assignment has to come before the
// sshd is started.
QString scratchDir()
{
    return benchScratch;
}
// Polls pred until it holds or the timeout has passed. The predicate is tested before the clock,
// so a condition that already holds succeeds even with a zero timeout, and the wait can overrun by
// about one round of event handling and sleep.
bool waitFor(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout.count())
            return false;
        // Queued events and signals are delivered here; without this, a condition that depends on
        // them could not change while this thread waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}
} // namespace qmtest

namespace
{

double convert(const QString &clip, const QString &save, const QString &extra, double seconds,
               const QList<hosts::RenderHost> &renderHosts, const QString &key, QString &output)
{
    qmtest::QuietConversionWindow w;
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    ConversionRun conversion(w, jobs, monitors, {QStringLiteral(QM_BIN_DIR "/tools/"), extra});
    QString result;
    QObject::connect(&conversion, &ConversionRun::runFinished,
                     [&](const QString &r, const QString &) { result = r; });
    conv::ConversionInputs &in = w.in;
    qmbench::setClipInputs(in, clip, save, QStringLiteral(".mkv"), seconds, QStringLiteral("1280x720"));
    in.coreCount = 2;
    in.renderHosts = renderHosts;
    in.renderHostsKey = key;
    in.chosenCoreCount = renderHosts.isEmpty() ? 2 : hosts::renderHostSegments(2, renderHosts);
    QElapsedTimer t;
    t.start();
    conversion.pendingRowStep();
    conversion.btnStartClick();
    qm::runEventsUntil([&] { return !result.isEmpty(); });
    const double wall = t.elapsed() / 1000.0;
    output = conversion.plan().outputPath;
    if (result != QLatin1String("Done"))
        std::fprintf(stderr, "run with %d hosts: %s\n%s\n", int(renderHosts.size()), qPrintable(result),
                     qPrintable(w.log.join('\n')));
    return wall;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 180.0;
    if (const QString why = qmtest::TestSshd::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "renderhosts: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    qmtest::benchScratch = base;
    qmtest::TestSshd sshd;
    if (!sshd.start(base + QStringLiteral("sshd/"))) {
        std::fprintf(stderr, "renderhosts: %s\n", qPrintable(sshd.error()));
        return 1;
    }
    for (const char *d : {"save", "extra"})
        QDir().mkpath(base + QLatin1String(d));
    const QString clip = base + "bench.mp4";
    run(QStringLiteral("ffmpeg"),
        {"-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(seconds),
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
         "-c:v",
         "libx264",
         "-preset",
         "veryfast",
         "-g",
         "100",
         "-c:a",
         "aac",
         clip});
    const double source = duration(clip);

    // The host's key as the user trusted it (a run never trusts one itself).
    {
        QFile known(base + QStringLiteral("known_hosts"));
        if (!known.open(QIODevice::WriteOnly) || known.write(sshd.knownHostsLine().toUtf8()) < 0) {
            std::fprintf(stderr, "renderhosts: cannot write %s\n", qPrintable(known.fileName()));
            return 1;
        }
    }
    QString local, remote;
    const double t1 = convert(clip, base + "save/", base + "extra/", source, {}, {}, local);
    const double t2 = convert(clip, base + "save/", base + "extra/", source,
                              hosts::parseRenderHosts(sshd.hostLine(2)).hosts, sshd.clientKey(), remote);
    std::printf("source %.3f s, %.0f s of 1280x720 to .mkv (defaults)\n", source, seconds);
    std::printf("2 local segments:                  %7.2f s wall, output %.3f s\n", t1, duration(local));
    std::printf("2 local + loopback host (2 slots): %7.2f s wall, output %.3f s\n", t2, duration(remote));
    const double ratio = t2 / t1;
    std::printf("renderhosts: %.3f (goal <= 1.15) %s\n", ratio, ratio <= 1.15 ? "met" : "NOT MET");
    return 0;
}
