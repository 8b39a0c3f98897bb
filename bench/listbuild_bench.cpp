// Builds the video list of a folder of 100 short clips through the list builder (job table,
// ffmpeg adapter, parse, row) and, side by side, runs a plain sequential loop of `ffmpeg -i` over
// the same files. Prints both times and their ratio (goal: at most 1.3). Then lists the folder
// twice with the probe cache the window keeps, as a first and a second opening of the folder:
// ratios against the loop (goals: first at most 0.7, second at most 0.05).
//
//   build/bench/bench_listbuild [clip count]

#include "core/command.h"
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

qint64 listBuild(const QString &dir, const QStringList &names, bool *allFilled,
                 ProbeCacheFile *cache = nullptr)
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    std::printf("clips: %d\nplain ffmpeg -i loop: %lld ms\nlist build:           %lld ms%s\nratio (build / "
                "loop): %.2f (goal <= 1.30)\n",
                count, static_cast<long long>(loopMs), static_cast<long long>(buildMs),
                filled ? "" : "  (NOT every row filled!)", double(buildMs) / double(loopMs));

    // The window's way: a folder opened the first time fills the cache, the second time reads it.
    const QString cacheFile = dir + QStringLiteral("../listinfo.cache");
    QFile::remove(cacheFile);
    bool firstOk = false, secondOk = false;
    qint64 firstMs = 0, secondMs = 0;
    {
        ProbeCacheFile cache(cacheFile);
        firstMs = listBuild(dir, names, &firstOk, &cache);
    }
    {
        ProbeCacheFile cache(cacheFile);
        secondMs = listBuild(dir, names, &secondOk, &cache);
    }
    QFile::remove(cacheFile);
    filled = filled && firstOk && secondOk;
    qmbench::figure("B3 first listing vs a sequential ffmpeg -i loop", double(firstMs) / double(loopMs),
                    0.70);
    qmbench::figure("Second listing vs a sequential ffmpeg -i loop", double(secondMs) / double(loopMs), 0.05);
    qmbench::reference("B3 plain ffmpeg -i, one per core at once, vs the sequential loop",
                       double(plainSideBySide(dir, names)) / double(loopMs));
    if (!filled)
        std::printf("B3 every row filled: NOT MET\n");
    std::printf(
        "first listing:        %lld ms, ratio %.3f (goal <= 0.70)\nsecond listing:       %lld ms, ratio "
        "%.3f (goal <= 0.05)\n",
        static_cast<long long>(firstMs), double(firstMs) / double(loopMs), static_cast<long long>(secondMs),
        double(secondMs) / double(loopMs));
    return filled ? 0 : 2;
}
