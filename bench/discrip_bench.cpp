// The disc ripper's mencoder engine: title 1 of a PAL DVD folder (720x576, 120 s by default) ripped
// whole ("ALL") once in one plain encode and once in two parallel segments joined afterwards, side
// by side. Prints the wall-time ratio (segments / single; goal at most 0.6 on two cores) and how far
// each output's duration is from the title's.
//
//   build/bench/bench_discrip_bench [seconds]
#include "benchtools.h"
#include "operations/dvdhost.h"
#include "operations/dvdrip.h"
#include "figure.h"
#include "platform/eventwait.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace qm;

namespace
{

// Takes the place of the disc ripper's window with no widgets behind it. DvdRip reads its settings
// through inputs(), most of what it would display is dropped, and messages go to stderr so that
// stdout keeps only the results.
class BenchWindow : public DvdWindow
{
public:
    DvdInputs in;
    qint64 length = 0;
    // Hands out a copy, so a change to the public field counts from the next call on.
    DvdInputs inputs() const override { return in; }
    void titleLog(const QString &) override {}
    void clearTitleLog() override {}
    void ripInfoLog(const QString &) override {}
    int ripInfoLineCount() const override { return 100; }
    void clearRipInfo() override {}
    void setTitleLength(qint64 seconds) override { length = seconds; }
    void clearTitles() override {}
    void addTitle(const disc::TitleRow &) override {}
    void setStatus(int, const QString &) override {}
    void setResult(const QString &) override {}
    // Says yes to every question, since nobody is there to answer and a waiting rip would never
    // end.
    bool confirm(const QString &) override { return true; }
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

// The tools' run with dvdauthor told the disc is PAL.
QString run(const QString &program, const QStringList &args)
{
    // Changes a copy of the environment, so the setting reaches the started tool and not this
    // process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
    return qmbench::run(program, args, env);
}

// Rips title 1 whole with the given core use; returns the wall time and the output.
double ripAll(const QString &dvd, const QString &save, const QString &extra, int cores, QString &output)
{
    BenchWindow w;
    JobTable jobs;
    Monitors monitors;
    // Declared after the window, job table and monitors it is given, so it is destroyed before
    // them.
    DvdRip rip(w, jobs, monitors, {QStringLiteral(QM_BIN_DIR "/tools/"), extra});
    w.in.mencoderEngine = true;
    w.in.fromHardDrive = true;
    w.in.hardDriveFolder = dvd + QStringLiteral("VIDEO_TS");
    w.in.saveFolder = save;
    w.in.bitrate = QStringLiteral("876");
    w.in.ripAll = true;
    w.in.coreUse = cores;
    bool infoDone = false, ripDone = false;
    QString line;
    // Both signals are connected before the first click, so one sent during a click still sets its
    // flag.
    QObject::connect(&rip, &DvdRip::infoFinished, [&] { infoDone = true; });
    QObject::connect(&rip, &DvdRip::ripFinished, [&](bool, const QString &l) {
        ripDone = true;
        line = l;
    });
    rip.btnGetTitleClick();
    // The title information has to be in before the rip starts. The clock starts after this wait,
    // so reading the disc's titles is not counted.
    qm::runEventsUntil([&] { return infoDone; });
    QElapsedTimer t;
    t.start();
    rip.btnRipClick();
    qm::runEventsUntil([&] { return ripDone; });
    const double wall = t.elapsed() / 1000.0;
    // Fetched here because the rip object ends with this function.
    output = rip.ripOutput();
    std::fprintf(stderr, "%d core rip: %s\n", cores, qPrintable(line));
    return wall;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plugin when constructed; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 120;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    for (const char *sub : {"save", "extra", "dvd"})
        QDir().mkpath(base + QLatin1String(sub));
    const QString mpg = base + "title.mpg";
    run(QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-f", "lavfi", "-i",
         QStringLiteral("testsrc2=size=720x576:rate=25:duration=%1").arg(seconds), "-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-target",
         "pal-dvd", mpg});
    // Two passes in this order: the first writes the title set, the second (-T) the disc's table
    // of contents over it.
    run(QStringLiteral("dvdauthor"), {"-o", base + "dvd", "-t", mpg});
    run(QStringLiteral("dvdauthor"), {"-o", base + "dvd", "-T"});
    // The trailing slash matters: ripAll appends VIDEO_TS directly.
    const QString dvd = base + "dvd/";

    QString single, joined;
    const double t1 = ripAll(dvd, base + "save/", base + "extra/", 1, single);
    const double t2 = ripAll(dvd, base + "save/", base + "extra/", 2, joined);
    // An unreadable output counts as 0 s, so with a 120 s title its length figure becomes 120 and
    // misses the 1 s goal.
    const double d1 = qmbench::duration(single), d2 = qmbench::duration(joined);
    std::printf("title 1: %d s of 720x576 PAL, ripped whole to MPEG-4 AVI at 876 kbit/s\n", seconds);
    std::printf("one plain encode:    %7.2f s wall, output %.3f s\n", t1, d1);
    std::printf("two segments + join: %7.2f s wall, output %.3f s\n", t2, d2);
    std::printf("wall-time ratio segments/single: %.3f (goal <= 0.6)\n", t2 / t1);
    std::printf("joined duration - title: %+.3f s; single - title: %+.3f s\n", d2 - seconds, d1 - seconds);
    qmbench::figure("B9 disc rip, two segments vs one encode", t2 / t1, 0.60);
    // The sign is dropped because the goal is only an upper bound: an output 3 s short would
    // otherwise give -3 and pass.
    qmbench::figure("B9 output length off the title, one encode", std::abs(d1 - seconds), 1.0, " s");
    qmbench::figure("B9 output length off the title, two segments", std::abs(d2 - seconds), 1.0, " s");
    // A missed goal does not change the exit code; it shows only in the figure lines.
    return 0;
}
