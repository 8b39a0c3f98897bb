// A folder of many pictures through the slideshow maker's first steps: the listing with frame sizes
// (as the window's list thread does it) and the renumbering into numbered JPEG copies, once at the
// pictures' own size (copied) and once into another frame size (decoded, scaled, encoded), while a
// 40 ms main-thread timer measures how long the main thread was ever kept from its events. Side by
// side, plain ffmpeg scales the same pictures into a numbered sequence. Prints the times, the ratio
// renumbering / ffmpeg and the longest main-thread gap (goal: under 50 ms over the timer's period).
//
//   build/bench/bench_slideshow_bench [picture count] [frame size]

#include "core/slideshowrules.h"
#include "figure.h"
#include "platform/folderlister.h"
#include "operations/picturerenumber.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace qm;

namespace
{

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 2000;
    const QString size = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("640x480");
    QTemporaryDir tmp;
    const QString pics = tmp.path() + QStringLiteral("/pictures/");
    const QString work = tmp.path() + QStringLiteral("/work/");
    const QString plain = tmp.path() + QStringLiteral("/plain/");
    QDir().mkpath(pics);
    QDir().mkpath(work);
    QDir().mkpath(plain);
    std::printf("making %d pictures of %s ...\n", count, qPrintable(size));
    if (!run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=" + size + ":rate=25", "-frames:v",
                                        QString::number(count), "-q:v", "3", pics + "photo%05d.jpg"})) {
        std::fprintf(stderr, "ffmpeg could not make the pictures\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    FolderListOptions options;
    options.imageFacts = true;
    const auto rows = folderLister(pics, slideshow::imageTypePattern(0), options);
    const qint64 listMs = clock.elapsed();
    QStringList names;
    for (const FolderRow &row : *rows)
        names << row.name;

    PictureRenumber renumber;
    qint64 worstGap = 0;
    // One renumbering; frame: a custom frame size, or none (the pictures' own size).
    const auto renumberOnce = [&](std::optional<slideshow::FrameSize> frame) {
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        QEventLoop loop;
        QObject::connect(&renumber, &PictureRenumber::finished, &loop, &QEventLoop::quit);
        QTimer tick;
        tick.setInterval(40);
        QElapsedTimer sinceTick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGap = qMax(worstGap, sinceTick.restart());
            (void)renumber.progress(); // what the renumber step reads
        });
        QElapsedTimer took;
        took.start();
        sinceTick.start();
        tick.start();
        renumber.start({pics, names, work, frame, 90});
        loop.exec();
        return took.elapsed();
    };
    // The pictures' own size: JPEGs are copied. Another frame size: each is decoded, scaled, encoded.
    const qint64 copyMs = renumberOnce(std::nullopt);
    const qint64 renumberMs = renumberOnce(slideshow::FrameSize{480, 360});

    clock.restart();
    // At the renumbering threads' priority, so a busy machine weighs both alike.
    run(QStringLiteral("nice"), {"-n",
                                 "5",
                                 "ffmpeg",
                                 "-hide_banner",
                                 "-loglevel",
                                 "error",
                                 "-y",
                                 "-f",
                                 "image2",
                                 "-start_number",
                                 "1",
                                 "-i",
                                 pics + "photo%05d.jpg",
                                 "-vf",
                                 "scale=480:360",
                                 "-q:v",
                                 "3",
                                 "-start_number",
                                 "0",
                                 plain + "%05d.jpg"});
    const qint64 ffmpegMs = clock.elapsed();

    const PictureRenumber::Progress p = renumber.progress();
    std::printf("listing with frame sizes: %lld ms for %lld pictures\n", static_cast<long long>(listMs),
                static_cast<long long>(rows->size()));
    std::printf("renumbering at the pictures' size (copies): %lld ms\n", static_cast<long long>(copyMs));
    std::printf("renumbering into 480x360: %lld ms (%d written, %lld skipped)\n",
                static_cast<long long>(renumberMs), p.written, static_cast<long long>(p.skipped.size()));
    std::printf("plain ffmpeg re-encode into 480x360: %lld ms\n", static_cast<long long>(ffmpegMs));
    std::printf("ratio renumbering / ffmpeg: %.2f\n",
                ffmpegMs > 0 ? double(renumberMs) / double(ffmpegMs) : 0.0);
    std::printf("longest gap between 40 ms main-thread ticks: %lld ms\n", static_cast<long long>(worstGap));
    qmbench::figure("B10 renumbering into another frame size vs plain ffmpeg",
                    ffmpegMs > 0 ? double(renumberMs) / double(ffmpegMs) : 0.0, 1.5);
    qmbench::figure("B10 longest gap between 40 ms main-thread ticks", double(worstGap), 50, " ms");
    return 0;
}
