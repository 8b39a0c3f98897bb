// Multi-core segments against one job: a 90 s 1280x720 clip converted to ".mp4" and a 72 s 640x360
// clip to ".webm" (VP8) with the default options, once as one "ShortClip" job and once with two
// cores chosen, as the program plans it for the cores it may use (segments joined afterwards, or
// one job where the encoder fills the cores by itself), side by side. Prints the wall-time ratios
// (goals: .mp4 at most 1.0 on two or three usable cores and 0.88 from four; VP8 at most 0.85) and
// how far the output's duration is from the source's. Run it under `taskset -c 0,1` for the
// two-core figures.
//
// With "types", every other output type is measured too (the 72 s 640x360 clip, one job against
// two cores chosen, best of two each, goal at most 1.0 each).
//
//   build/bench/bench_segments_bench [seconds [segment counts beside 2...] [types]]
#include "benchtools.h"
#include "clipinputs.h"
#include "figure.h"
#include "platform/eventwait.h"
#include "platform/startupstate.h"
#include "core/coreuse.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "quietconversionwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace qm;
using qmbench::duration;
using qmbench::run;

namespace
{

// Converts the clip with the chosen core count; returns the wall time in seconds and the output.
double convert(const QString &clip, const QString &type, const QString &save, const QString &extra, int cores,
               double seconds, QString &output, int *segments = nullptr)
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
    qmbench::setClipInputs(in, clip, save, type, seconds, QStringLiteral("1280x720"));
    in.chosenCoreCount = cores;
    in.usableCores = usableCoreCount();
    in.affinityCores = affinityCoreCount();
    in.coreCount = offeredCoreCount(in.usableCores);
    QElapsedTimer t;
    t.start();
    conversion.pendingRowStep();
    conversion.btnStartClick();
    qm::runEventsUntil([&] { return !result.isEmpty(); });
    const double wall = t.elapsed() / 1000.0;
    output = conversion.plan().outputPath;
    if (segments)
        *segments = std::max<int>(1, int(conversion.plan().segmentCommands.size()));
    if (result != QLatin1String("Done"))
        std::fprintf(stderr, "%d core run: %s\n", cores, qPrintable(result));
    // Why the plan is what it is (one job, segments, a stream copy), as its log says.
    QStringList said;
    for (const QString &line : std::as_const(w.log)) {
        const bool why = line.startsWith(QLatin1String("Segment")) || line.startsWith(QLatin1String("One job")) ||
                         line.contains(QLatin1String("as one job")) || line.contains(QLatin1String("cut or trim only"));
        if (why && !said.contains(line)) // the plan is logged when planned and again at Start
            said << line;
    }
    for (const QString &line : std::as_const(said))
        std::printf("    %s, %d core(s) chosen: %s\n", qPrintable(type), cores, qPrintable(line.trimmed()));
    return wall;
}

// The same encode by plain ffmpeg, once whole and once as two halves side by side (one encoder
// thread each, as the segments run), without a join: what the tools themselves gain from halves on
// this machine. Returns the ratio halves / whole.
double plainHalvesRatio(const QString &clip, const QString &folder, double seconds)
{
    const QStringList encode{"-pix_fmt", "yuv420p", "-acodec", "aac", "-ac", "2", "-ar", "44100", "-b:a", "192k",
                             "-s", "1280x720", "-vcodec", "libx264", "-preset", "superfast", "-crf", "24"};
    QElapsedTimer t;
    t.start();
    run(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-threads", "2", "-i", clip} + encode +
                                      QStringList{folder + "whole.mp4"});
    const double whole = t.elapsed() / 1000.0;
    const QString half = QString::number(seconds / 2, 'f', 3);
    QProcess first, second;
    t.restart();
    first.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-threads", "2", "-ss", "0",
                                                      "-t", half, "-i", clip} +
                                              encode + QStringList{"-threads", "1", folder + "half1.mp4"});
    second.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y", "-threads", "2", "-ss",
                                                       half, "-i", clip} +
                                               encode + QStringList{"-threads", "1", folder + "half2.mp4"});
    first.waitForFinished(-1);
    second.waitForFinished(-1);
    const double halves = t.elapsed() / 1000.0;
    std::printf("plain ffmpeg: whole %.2f s, two halves side by side %.2f s (no join)\n", whole, halves);
    return halves / whole;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 90.0;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    QDir().mkpath(base + "save");
    QDir().mkpath(base + "extra");
    const auto makeSource = [&](const QString &path, const QString &size, double length) {
        run(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(length), "-f", "lavfi", "-i",
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length), "-ac", "2", "-c:v",
             "mpeg4", "-q:v", "3", "-c:a", "libmp3lame", path});
        return duration(path);
    };
    const QString clip = base + "bench.avi";
    const double source = makeSource(clip, QStringLiteral("1280x720"), seconds);
    const int usable = usableCoreCount();
    std::printf("cores that may be used: %d (affinity %d)\n", usable, affinityCoreCount());

    // Further arguments: more segment counts to measure beside the two (for example 4 6).
    QList<int> counts{2};
    bool everyType = false;
    for (int i = 2; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("types"))
            everyType = true;
        else if (const int n = QString::fromLocal8Bit(argv[i]).toInt(); n > 2 && n <= 6)
            counts << n;
    }

    QString single;
    const double t1 = convert(clip, QStringLiteral(".mp4"), base + "save/", base + "extra/", 1, source, single);
    const double d1 = duration(single);
    std::printf("source %.3f s, %.0f s of 1280x720 to .mp4 (defaults)\n", source, seconds);
    std::printf("one ShortClip job:   %7.2f s wall, output %.3f s\n", t1, d1);
    for (const int n : counts) {
        QString joined;
        int segments = 1;
        const double tn =
            convert(clip, QStringLiteral(".mp4"), base + "save/", base + "extra/", n, source, joined, &segments);
        const double dn = duration(joined);
        std::printf("%d cores chosen, %d segment(s): %7.2f s wall, output %.3f s, ratio %.3f, duration - source "
                    "%+.3f s\n",
                    n, segments, tn, dn, tn / t1, dn - source);
        if (n == 2)
            qmbench::figure("B2 .mp4, two cores chosen (the plan chosen) vs one job", tn / t1, usable >= 4 ? 0.88 : 1.0);
    }

    // VP8 keeps about one core busy: two segments should win wherever two cores may be used.
    const QString small = base + "bench-vp8.avi";
    const double smallSource = makeSource(small, QStringLiteral("640x360"), 72);
    QString vp8One, vp8Two;
    int vp8Segments = 1;
    const double v1 = convert(small, QStringLiteral(".webm"), base + "save/", base + "extra/", 1, smallSource, vp8One);
    const double v2 =
        convert(small, QStringLiteral(".webm"), base + "save/", base + "extra/", 2, smallSource, vp8Two, &vp8Segments);
    std::printf("VP8 .webm, 72 s of 640x360: one job %.2f s; two cores chosen, %d segment(s) %.2f s, output %.3f s "
                "(source %.3f s)\n",
                v1, vp8Segments, v2, duration(vp8Two), smallSource);
    qmbench::figure("B2 VP8 .webm, two cores chosen vs one job", v2 / v1, 0.85);
    qmbench::reference("B2 plain ffmpeg, two halves side by side vs one job",
                       plainHalvesRatio(clip, base + "extra/", source));

    // Every other type: the plan chosen for two cores is never slower than one job. Each side runs
    // twice, in turns, and the faster run counts (a plan of one job is the same command on both
    // sides: its ratio shows how steady the machine is). The .avi output is made from a Matroska
    // copy of the clip, since an .avi of the .avi clip is a stream copy.
    const QString smallMkv = base + "bench-vp8-copy.mkv";
    run(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", small, "-c", "copy", smallMkv});
    const QStringList others{".avi", ".asf", ".flv", ".mkv", ".mpg", ".wmv", ".mov", ".m4v", ".3gp"};
    for (const QString &type : everyType ? others : QStringList()) {
        const QString from = type == QLatin1String(".avi") ? smallMkv : small;
        double w1 = 1e9, w2 = 1e9;
        int segments = 1;
        QString one, two;
        for (int round = 0; round < 2; ++round) {
            w1 = std::min(w1, convert(from, type, base + "save/", base + "extra/", 1, smallSource, one));
            w2 = std::min(w2, convert(from, type, base + "save/", base + "extra/", 2, smallSource, two, &segments));
        }
        std::printf("%s, 72 s of 640x360: one job %.2f s; two cores chosen, %d segment(s) %.2f s, output %.3f s\n",
                    qPrintable(type), w1, segments, w2, duration(two));
        const QString name = QStringLiteral("B2 %1, two cores chosen (%2 segment(s)) vs one job's %3 s")
                                 .arg(type)
                                 .arg(segments)
                                 .arg(w1, 0, 'f', 2);
        // A plan of one job is the one job itself: its ratio says how steady the machine was.
        if (segments > 1)
            qmbench::figure(qPrintable(name), w2 / w1, 1.0);
        else
            qmbench::reference(qPrintable(name + QStringLiteral(", the same command")), w2 / w1);
    }
    return 0;
}
