// Builds the video list of a folder of 100 short clips through the list builder with a probe tool
// run per row (job table, ffmpeg adapter, parse, row) and, side by side, runs a plain sequential
// loop of `ffmpeg -i` over the same files. Prints both times and their ratio (goal: at most 1.3).
// Then lists the folder as the window does (one probe helper for the listing, the probe cache it
// keeps), as a first and a second opening of the folder, and probes it with the command line's
// `quillmoor probe`: ratios against a sequential `ffprobe` loop (goals: first listing and the
// command at most 0.25, second listing at most 0.05).
//
//   build/bench/bench_listbuild [clip count]
//   build/bench/bench_listbuild many [clip count]   one listing of a big folder (10,000 clips):
//                                                   time to the first row, the whole, peak memory

#include "core/command.h"
#include "benchtools.h"
#include "figure.h"
#include "platform/probecachefile.h"
#include "runner/jobtable.h"
#include "window/clipprobe.h"
#include "window/listbuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace qm;

namespace
{

bool makeClips(const QString &dir, int count)
{
    const QString first = dir + QStringLiteral("clip000.mp4");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                                       "sine=duration=1", "-pix_fmt", "yuv420p", first});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    for (int i = 1; i < count; ++i)
        if (!QFile::copy(first, dir + QStringLiteral("clip%1.mp4").arg(i, 3, 10, QLatin1Char('0'))))
            return false;
    return true;
}

qint64 plainLoop(const QString &dir, const QStringList &names)
{
    QElapsedTimer t;
    t.start();
    for (const QString &name : names) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), dir + name});
        p.waitForFinished(30000);
        p.readAll();
    }
    return t.elapsed();
}

// The same plain `ffmpeg -i` calls, as many at once as there are cores: what the tool itself gains
// from running side by side on this machine.
qint64 plainSideBySide(const QString &dir, const QStringList &names)
{
    std::atomic<int> next{0};
    QElapsedTimer t;
    t.start();
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(1, QThread::idealThreadCount()); ++w)
        workers.emplace_back([&] {
            for (int i = next++; i < names.size(); i = next++) {
                QProcess p;
                p.setProcessChannelMode(QProcess::MergedChannels);
                p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-i"), dir + names.at(i)});
                p.waitForFinished(30000);
                p.readAll();
            }
        });
    for (std::thread &w : workers)
        w.join();
    return t.elapsed();
}

// A sequential loop of plain `ffprobe <file>` over the files.
qint64 ffprobeLoop(const QString &dir, const QStringList &names)
{
    QElapsedTimer t;
    t.start();
    for (const QString &name : names)
        qmbench::run(QStringLiteral("ffprobe"), {QStringLiteral("-hide_banner"), dir + name});
    return t.elapsed();
}

// `quillmoor probe` of every file, in a home of its own.
qint64 commandLineProbe(const QString &dir, const QStringList &names, bool *allRead)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QUILLMOOR_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home.path());
    env.remove(QStringLiteral("QUILLMOOR_SYSTEM_FOLDER"));
    QStringList args{QStringLiteral("probe"), QStringLiteral("--json")};
    for (const QString &name : names)
        args << dir + name;
    QElapsedTimer t;
    t.start();
    const QString out = qmbench::run(QStringLiteral(QM_BIN_DIR "/quillmoor"), args, env);
    const qint64 ms = t.elapsed();
    *allRead = out.count(QStringLiteral("\"frameSize\":\"160x120\"")) == names.size();
    return ms;
}

// The peak resident memory of this process, in MB.
double peakMegabytes()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) / 1024.0;
}

// The highest peak resident memory (VmHWM) of this process's running children named qm-probe, MB.
double helperPeakMegabytes()
{
    double peak = 0;
    const QString parent = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : entries) {
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        if (!pid.at(0).isDigit() || !status.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromLatin1(status.readAll()).split(QLatin1Char('\n'));
        if (!lines.contains(QStringLiteral("Name:\tqm-probe")) ||
            !lines.contains(QStringLiteral("PPid:\t") + parent))
            continue;
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("VmHWM:")))
                peak = std::max(peak, line.mid(6).trimmed().split(QLatin1Char(' ')).value(0).toDouble() / 1024.0);
    }
    return peak;
}

qint64 listBuild(const QString &dir, const QStringList &names, bool *allFilled,
                 ProbeCacheFile *cache = nullptr, bool helper = false, qint64 *firstRowMs = nullptr)
{
    JobTable jobs;
    QTreeWidget list;
    list.setColumnCount(4);
    for (const QString &name : names)
        new QTreeWidgetItem(&list, {name, QString()});
    bool done = false;
    ProbeHooks h;
    h.jobs = &jobs;
    h.ffmpegHead = Command(QStringLiteral(QM_BIN_DIR "/tools/ffmpeg24503"), QStringLiteral("ffmpeg24503"))
                       .options(QStringLiteral(" -cb "));
    h.showingTab = [] { return QStringLiteral("Video Source"); };
    h.listOf = [&list](const QString &) { return &list; };
    h.folderOf = [&dir](const QString &) { return dir; };
    h.listStop = [] { return false; };
    h.videoListCount = [&list] { return list.topLevelItemCount(); };
    h.cache = cache;
    if (helper)
        h.probeHelper = QStringLiteral(QM_BIN_DIR "/tools/qm-probe");
    h.memoInfo = [&done](const QString &line) {
        done = done || line == QLatin1String("Build Video List Done.");
    };
    QElapsedTimer since;
    since.start();
    QList<qint64> launches;
    h.status = [&](int, const QString &) { launches << since.elapsed(); };
    ClipProbes probes(h);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    QElapsedTimer t;
    t.start();
    if (firstRowMs) {
        // The first row written: rows stream, they do not wait for the whole folder.
        auto *model = list.model();
        QObject::connect(model, &QAbstractItemModel::dataChanged, &list, [firstRowMs, &t] {
            if (*firstRowMs < 0)
                *firstRowMs = t.elapsed();
        });
    }
    builder.start();
    // The program's own event loop, as in the window: it sleeps until an event comes.
    QEventLoop loop;
    QObject::connect(&builder, &ListBuilder::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    const qint64 ms = t.elapsed();
    if (qEnvironmentVariableIsSet("QM_BENCH_TRACE"))
        for (int i = 1; i < launches.size(); ++i)
            std::fprintf(stderr, "gap %d: %lld ms\n", i,
                         static_cast<long long>(launches[i] - launches[i - 1]));
    *allFilled = done;
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        *allFilled = *allFilled && list.topLevelItem(r)->text(2) == QLatin1String("160x120");
    return ms;
}

// One listing of a big folder through the probe helper: how soon the first row shows, how long
// the whole takes, and the peak memory of the program and of the helper.
int manyClips(int count)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    if (!makeClips(dir, 1))
        return 1;
    // Hard links: as many files as asked for, without the disc space.
    const QByteArray first = QFile::encodeName(dir + QStringLiteral("clip000.mp4"));
    for (int i = 1; i < count; ++i)
        if (::link(first.constData(), QFile::encodeName(dir + QStringLiteral("clip%1.mp4").arg(i, 5, 10, QLatin1Char('0'))).constData()) != 0)
            return 1;
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    bool filled = false;
    qint64 firstRow = -1;
    // The helper's memory, looked at while it works (it ends with the listing).
    double helperPeak = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&helperPeak] { helperPeak = std::max(helperPeak, helperPeakMegabytes()); });
    sample.start(100);
    const qint64 ms = listBuild(dir, names, &filled, nullptr, true, &firstRow);
    sample.stop();
    std::printf("clips: %lld, whole listing %lld ms, first row after %lld ms%s\n", static_cast<long long>(names.size()),
                static_cast<long long>(ms), static_cast<long long>(firstRow), filled ? "" : "  (NOT every row filled!)");
    qmbench::reference("Big folder: seconds to the first row", double(firstRow) / 1000.0);
    qmbench::reference("Big folder: seconds for the whole listing", double(ms) / 1000.0);
    qmbench::figure("Big folder: peak memory of the program (MB)", peakMegabytes(), 200);
    qmbench::figure("Big folder: peak memory of the probe helper, sampled (MB)", helperPeak, 200);
    return filled ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "many")
        return manyClips(argc > 2 ? std::max(1, atoi(argv[2])) : 10000);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QLatin1Char('/');
    if (!makeClips(dir, count)) {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        return 1;
    }
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);

    // Two rounds each, alternating, so a busy moment of the machine does not favour one side.
    qint64 loopMs = std::numeric_limits<qint64>::max(), buildMs = loopMs;
    bool filled = true;
    for (int round = 0; round < 2; ++round) {
        loopMs = std::min(loopMs, plainLoop(dir, names));
        bool ok = false;
        buildMs = std::min(buildMs, listBuild(dir, names, &ok));
        filled = filled && ok;
    }
    std::printf("clips: %d\nplain ffmpeg -i loop: %lld ms\nlist build, a tool run per row: %lld ms%s\nratio (build / "
                "loop): %.2f (goal <= 1.30)\n",
                count, static_cast<long long>(loopMs), static_cast<long long>(buildMs),
                filled ? "" : "  (NOT every row filled!)", double(buildMs) / double(loopMs));

    // The window's way: one probe helper for the listing; a folder opened the first time fills the
    // cache, the second time reads it. Best of two rounds each, alternating with the ffprobe loop.
    const QString cacheFile = dir + QStringLiteral("../listinfo.cache");
    bool firstOk = true, secondOk = true, cliOk = true;
    qint64 probeLoopMs = std::numeric_limits<qint64>::max(), firstMs = probeLoopMs, secondMs = probeLoopMs,
           cliMs = probeLoopMs;
    for (int round = 0; round < 2; ++round) {
        probeLoopMs = std::min(probeLoopMs, ffprobeLoop(dir, names));
        QFile::remove(cacheFile);
        bool ok = false;
        {
            ProbeCacheFile cache(cacheFile);
            firstMs = std::min(firstMs, listBuild(dir, names, &ok, &cache, true));
            firstOk = firstOk && ok;
        }
        {
            ProbeCacheFile cache(cacheFile);
            secondMs = std::min(secondMs, listBuild(dir, names, &ok, &cache, true));
            secondOk = secondOk && ok;
        }
        cliMs = std::min(cliMs, commandLineProbe(dir, names, &ok));
        cliOk = cliOk && ok;
    }
    QFile::remove(cacheFile);
    filled = filled && firstOk && secondOk && cliOk;
    std::printf("sequential ffprobe loop: %lld ms\nfirst listing: %lld ms\nsecond listing: %lld ms\n"
                "quillmoor probe: %lld ms\n",
                static_cast<long long>(probeLoopMs), static_cast<long long>(firstMs),
                static_cast<long long>(secondMs), static_cast<long long>(cliMs));
    qmbench::figure("B3 first listing vs a sequential ffprobe loop", double(firstMs) / double(probeLoopMs), 0.25);
    qmbench::figure("Second listing vs a sequential ffprobe loop", double(secondMs) / double(probeLoopMs), 0.05);
    qmbench::figure("Command line's probe vs a sequential ffprobe loop", double(cliMs) / double(probeLoopMs), 0.25);
    qmbench::figure("A tool run per row vs a sequential ffmpeg -i loop", double(buildMs) / double(loopMs), 1.30);
    qmbench::reference("B3 plain ffmpeg -i, one per core at once, vs the sequential loop",
                       double(plainSideBySide(dir, names)) / double(loopMs));
    if (!filled)
        std::printf("B3 every row filled: NOT MET\n");
    // And a folder of 10,000 clips.
    const int many = manyClips(10000);
    return filled ? many : 2;
}
