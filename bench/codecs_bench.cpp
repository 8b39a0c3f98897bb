// What the video codecs give at "Medium   (Average Filesize - Fast)" on one 1280x720 clip: the
// file size and PSNR against the source of H.264, HEVC and AV1, and each one's wall time through the
// ffmpeg24503 adapter against plain ffmpeg with the same arguments (the adapter's own dry run says
// which), taken in turns, the median of the rounds' ratios counting (one round on a busy machine
// swings by a few percent either way).
//
//   build/bench/bench_codecs_bench [seconds] [rounds]     (default 60 s, 3 rounds)
#include "core/convertbuilder.h"
#include "core/probereport.h"
#include "figure.h"
#include "platform/startupstate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

struct Ran {
    double seconds = -1;
    QString output; // merged output
};

Ran timedTool(const QString &program, const QStringList &args,
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    Ran r;
    r.output = QString::fromLocal8Bit(p.readAll());
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

// The adapter's command line as words (the options text split on blanks, the paths whole).
QStringList adapterArgs(const QString &clip, const QString &options, const QString &output)
{
    QStringList args{QStringLiteral("-cb"), QStringLiteral("-threads"), QStringLiteral("2"),
                     QStringLiteral("-i"), clip};
    args << options.split(QLatin1Char(' '), Qt::SkipEmptyParts) << QStringLiteral("-y") << output;
    return args;
}

// What the adapter runs for those words, without its progress pipe: plain ffmpeg's arguments.
QStringList plainArgs(const QString &adapter, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_ADAPTER_DRYRUN"), QStringLiteral("1"));
    const Ran dry = timedTool(adapter, args, env);
    QStringList plain;
    for (const QString &line : dry.output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("arg ")))
            plain << line.mid(4);
    // "-nostats -stats_period 0.25 -progress pipe:3" feed the adapter's progress lines only.
    const qsizetype at = plain.indexOf(QStringLiteral("-nostats"));
    if (at >= 0 && plain.value(at + 3) == QLatin1String("-progress"))
        plain.remove(at, 5);
    return plain;
}

double psnrOf(const QString &encoded, const QString &source)
{
    const Ran r = timedTool(QStringLiteral("ffmpeg"), {"-hide_banner", "-i", encoded, "-i", source, "-lavfi",
                                                       "[0:v][1:v]psnr", "-f", "null", "-"});
    static const QRegularExpression average(QStringLiteral("average:([0-9.]+)"));
    const QRegularExpressionMatch m = average.match(r.output);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::clamp(atoi(argv[2]), 1, 9) : 3;
    if (qEnvironmentVariableIsEmpty("QUILLMOOR_SYSTEM_FOLDER"))
        qputenv("QUILLMOOR_SYSTEM_FOLDER", QByteArray(QM_BIN_DIR "/tools/"));
    const qm::StartupState &state = qm::initStartupState();

    QTemporaryDir dir;
    const QString clip = dir.path() + QStringLiteral("/camera 720p.mkv");
    std::printf("making a %d s 1280x720 clip...\n", seconds);
    std::fflush(stdout);
    // A camera's picture: moving detail with a little sensor noise, kept near lossless.
    const Ran made = timedTool(
        QStringLiteral("ffmpeg"),
        {"-loglevel",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("testsrc2=size=1280x720:rate=30:duration=%1,noise=alls=4:allf=t").arg(seconds),
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-qp",
         "4",
         "-c:a",
         "aac",
         clip});
    if (made.seconds < 0) {
        std::fprintf(stderr, "cannot make the clip: %s\n", qPrintable(made.output));
        return 1;
    }
    const QString report = timedTool(QStringLiteral("ffmpeg"), {"-hide_banner", "-i", clip}).output;

    struct Codec {
        qm::VideoCodec codec;
        const char *name;
        qint64 size = 0;
        double psnr = 0, adapter = 0, plain = 0; // the median round's wall times
        double ratio = 0;                        // the median of the rounds' adapter / plain
    };
    Codec codecs[] = {
        {qm::VideoCodec::TypeDefault, "H.264"}, {qm::VideoCodec::Hevc, "HEVC"}, {qm::VideoCodec::Av1, "AV1"}};
    for (Codec &c : codecs) {
        qm::ConvertControls controls;
        controls.startupDone = true;
        controls.convertType = QStringLiteral(".mkv");
        controls.selectedClip = clip;
        controls.videoCodec = c.codec;
        qm::ConversionBuilderState builderState;
        const qm::ConversionBuild build = qm::buildConversionOptions(
            controls, qm::parseClipFacts(qm::selectProbeLines(report.split(QLatin1Char('\n'))), {}),
            builderState);
        const QString viaAdapter = dir.path() + QStringLiteral("/adapter %1.mkv").arg(c.name);
        const QString viaPlain = dir.path() + QStringLiteral("/plain %1.mkv").arg(c.name);
        const QStringList args = adapterArgs(clip, build.options, viaAdapter);
        QStringList plain = plainArgs(state.ffmpeg24503(), args);
        plain.last() = viaPlain;
        // Each round alternates which side goes first, so neither gains from a warm cache.
        std::vector<std::pair<double, double>> times; // adapter, plain
        for (int round = 0; round < rounds; ++round) {
            const bool adapterFirst = round % 2 == 0;
            double took[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                const bool runAdapter = (k == 0) == adapterFirst;
                const Ran r = runAdapter ? timedTool(state.ffmpeg24503(), args)
                                         : timedTool(QStringLiteral("ffmpeg"), plain);
                if (r.seconds < 0) {
                    std::fprintf(stderr, "%s through %s failed:\n%s\n", c.name,
                                 runAdapter ? "the adapter" : "ffmpeg", qPrintable(r.output.right(2000)));
                    return 1;
                }
                took[runAdapter ? 0 : 1] = r.seconds;
            }
            times.emplace_back(took[0], took[1]);
            std::printf("%-6s round %d: adapter %.2f s  plain %.2f s\n", c.name, round + 1, took[0], took[1]);
            std::fflush(stdout);
        }
        std::sort(times.begin(), times.end(),
                  [](const auto &a, const auto &b) { return a.first / a.second < b.first / b.second; });
        const auto &median = times.at(times.size() / 2);
        c.adapter = median.first;
        c.plain = median.second;
        c.ratio = median.first / median.second;
        c.size = QFile(viaAdapter).size();
        c.psnr = psnrOf(viaAdapter, clip);
        std::printf("%-6s %9lld bytes  PSNR %.2f dB  adapter %.2f s  plain %.2f s\n  %s\n", c.name,
                    static_cast<long long>(c.size), c.psnr, c.adapter, c.plain,
                    qPrintable(build.options.simplified()));
        std::fflush(stdout);
    }
    const Codec &h264 = codecs[0];
    qmbench::reference("C0 H.264 medium PSNR (dB)", h264.psnr);
    for (const Codec &c : codecs) {
        if (&c == &h264)
            continue;
        const QString name = QString::fromLatin1(c.name);
        qmbench::figure(qPrintable(QStringLiteral("C1 %1 medium size vs H.264 medium").arg(name)),
                        double(c.size) / double(h264.size), 1.0);
        qmbench::figure(qPrintable(QStringLiteral("C2 %1 medium PSNR below H.264 medium (dB)").arg(name)),
                        h264.psnr - c.psnr, 0.5);
    }
    for (const Codec &c : codecs)
        qmbench::figure(qPrintable(QStringLiteral("C3 %1 through the adapter vs plain ffmpeg").arg(c.name)),
                        c.ratio, 1.02);
    return 0;
}
