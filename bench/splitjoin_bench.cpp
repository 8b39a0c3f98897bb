// Split and join through Quillmoor against the plain tools, side by side:
// (a) ten 20 s 640x480 Matroska clips joined by the join run (with its checks: the clips' and the
//     joined file's pictures counted, its ends decoded) against one plain mkvmerge (goal: at most
//     0.3 s more);
// (b) a 120 s 1280x720 H.264 clip (B-frames, a key frame every 2 s, the shares falling 1 s after
//     a key frame) split into 4 frame-exact parts by the split run (parallel parts, each re-encoding
//     only up to the next key frame and from the last one) against four sequential plain
//     "ffmpeg -ss K -i clip -t L -c copy" key-frame cuts (goal: ratio at most 1.3);
// (c) the same with a key frame every 10 s, so the shares fall on key frames and the parts are
//     stream copies (goal: at most twice the plain cuts and 0.3 s).
// The first round of the program also reads the clip's key frames; later rounds find them kept.
// Each side's CPU seconds (its children's included) are printed beside its time.
// Each side runs twice; the faster run counts.
//
//   build/bench/bench_splitjoin_bench [join|split] [rounds]
//   QM_BENCH_LOG=1 build/bench/bench_splitjoin_bench split   the runs' logs with their times
#include "benchtools.h"
#include "figure.h"
#include "platform/eventwait.h"
#include "operations/conversionhost.h"
#include "operations/joinrun.h"
#include "operations/splitjoinhost.h"
#include "operations/splitrun.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace qm;

namespace
{

class BenchHost : public ConversionWindow, public SplitWindow, public JoinWindow
{
public:
    conv::ConversionInputs in;
    join::JoinInputs joinIn;
    ConversionBuilderState state;
    bool busy = false;
    int id = 1;
    conv::ConversionInputs inputs() const override { return in; }
    ConversionBuilderState &builderState() override { return state; }
    void addRow(const QString &, int, bool) override {}
    void updateRow(const RowUpdate &) override {}
    void setRowInfo(int, const QString &) override {}
    // QM_BENCH_LOG=1: the run's log on stderr, each line with the milliseconds since the start.
    QElapsedTimer clock;
    void logInfo(const QString &line) override
    {
        if (qEnvironmentVariableIsSet("QM_BENCH_LOG"))
            std::fprintf(stderr, "%6lld ms  %s\n", clock.isValid() ? (long long)clock.elapsed() : 0LL,
                         qPrintable(line));
    }
    void clearLog() override {}
    void setStatus(int, const QString &) override {}
    void setConvertString(const QString &) override {}
    void busyOn() override { busy = true; }
    void busyOff() override { busy = false; }
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    int partCount() const override { return 4; }
    void clearRows() override {}
    QString runTimeMessage() const override { return {}; }
    join::JoinInputs joinInputs() const override { return joinIn; }
    int runId() const override { return id; }
    void raiseRunId() override { ++id; }
    void untickJoinList() override {}
};

// Runs a plain tool to its end with no time limit. Its errors appear on this program's stderr
// while its normal output is thrown away, so the printed figures stay readable.
void run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// CPU seconds spent so far by this program and the children it has waited for.
double cpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        ::getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

const ToolPaths kTools{QStringLiteral(QM_BIN_DIR "/tools/")};

double joinThroughProgram(const QString &folder, const QStringList &clips)
{
    BenchHost h;
    h.in.startupDone = true;
    h.joinIn.joinTabShowing = true;
    h.joinIn.family = join::Mkv;
    h.joinIn.joinFolder = folder;
    h.joinIn.saveJoinFolder = folder + "out/";
    h.joinIn.saveJoinExists = true;
    h.joinIn.rowSelected = true;
    for (const QString &c : clips)
        h.joinIn.rows.append({c, QString::number(QFileInfo(folder + c).size()), true});
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    JoinRun join(h, h, jobs, monitors, kTools);
    QElapsedTimer t;
    t.start();
    h.clock.start();
    if (!join.btnStartClick())
        return -1;
    qm::runEventsUntil([&] { return !join.running(); });
    return seconds(t);
}

double splitThroughProgram(const QString &clip, const QString &save, qint64 duration)
{
    BenchHost h;
    h.in.startupDone = true;
    h.in.hasSelectedClip = true;
    h.in.clipPath = clip;
    h.in.clipFileName = QFileInfo(clip).fileName();
    h.in.saveFolder = save;
    h.in.clip.durationSeconds = duration;
    JobTable jobs;
    Monitors monitors;
    jobs.setMonitors(&monitors);
    SplitRun split(h, h, jobs, monitors, kTools);
    bool ended = false;
    QObject::connect(&split, &SplitRun::splitFinished, [&](int, int failed) {
        ended = true;
        if (failed > 0)
            std::fprintf(stderr, "%d parts failed\n", failed);
    });
    QElapsedTimer t;
    t.start();
    h.clock.start();
    if (!split.btnStartClick())
        return -1;
    qm::runEventsUntil([&] { return ended; });
    return seconds(t);
}

// A 120 s 1280x720 H.264 clip with B-frames, its key frames where forceKeys puts them.
void makeSplitClip(const QString &clip, const QString &forceKeys)
{
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=120", "-f",
                   "lavfi", "-i", "sine=duration=120", "-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g",
                   "250", "-sc_threshold", "0", "-force_key_frames", forceKeys, "-c:a", "aac", clip});
}

struct SplitTimes {
    double program = 1e9, plain = 1e9; // the best round's wall seconds
    double programCpu = 0, plainCpu = 0; // CPU seconds of the best round
};

// The split into four through the program against four sequential plain stream copies starting at
// the key frames `keys` (each to the next), `rounds` times each; the faster run of each counts.
SplitTimes timeSplits(const QString &clip, const QString &folder, const QList<int> &keys, int rounds)
{
    SplitTimes best;
    for (int round = 0; round < rounds; ++round) {
        const QString save = folder + QStringLiteral("%1/").arg(round);
        QDir().mkpath(save);
        double cpuBefore = cpuSeconds();
        const double once = splitThroughProgram(clip, save, 120);
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("    round %d: program %.3f s, %.3f CPU seconds\n", round + 1, once, cpu);
        if (once < best.program) {
            best.program = once;
            best.programCpu = cpu;
        }
        cpuBefore = cpuSeconds();
        QElapsedTimer t;
        t.start();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            QStringList args{"-v", "error", "-y", "-ss", QString::number(keys[k]), "-i", clip};
            if (k + 1 < keys.size())
                args << "-t" << QString::number(keys[k + 1] - keys[k]);
            args << "-c"
                 << "copy" << save + QStringLiteral("plain%1.mp4").arg(k);
            run("ffmpeg", args);
        }
        if (const double plain = seconds(t); plain < best.plain) {
            best.plain = plain;
            best.plainCpu = cpuSeconds() - cpuBefore;
        }
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The adapters and the probe helper are where the installed program finds them.
    qputenv("QUILLMOOR_SYSTEM_FOLDER", QM_BIN_DIR "/tools/");
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');

    // (a) The join.
    if (only != QLatin1String("split")) {
        const QString joinFolder = base + "clips/";
        QDir().mkpath(joinFolder + "out");
        QStringList clips;
        for (int i = 0; i < 10; ++i) {
            clips << QStringLiteral("clip%1.mkv").arg(i, 2, 10, QLatin1Char('0'));
            run("ffmpeg",
                {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=20", "-f",
                 "lavfi", "-i", "sine=duration=20", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                 "libvorbis", joinFolder + clips.last()});
        }
        double program = 1e9, plain = 1e9;
        for (int round = 0; round < rounds; ++round) {
            program = std::min(program, joinThroughProgram(joinFolder, clips));
            QStringList args{"-q", "-o", base + QStringLiteral("plain%1.mkv").arg(round),
                             joinFolder + clips.first()};
            for (int i = 1; i < clips.size(); ++i)
                args << "+" + joinFolder + clips.at(i);
            QElapsedTimer t;
            t.start();
            run("mkvmerge", args);
            plain = std::min(plain, seconds(t));
        }
        std::printf("(a) join of 10 x 20 s 640x480 .mkv: program %.3f s, plain mkvmerge %.3f s\n", program,
                    plain);
        qmbench::figure(qPrintable(QStringLiteral("B8 join of ten mkv clips, time over plain mkvmerge's %1 s")
                                       .arg(plain, 0, 'f', 3)),
                        program - plain, 0.3, " s");
        qmbench::reference("B8 join of ten mkv clips vs plain mkvmerge (ratio)", program / plain);
    }
    if (only == QLatin1String("join"))
        return 0;

    // (b) The frame-exact split: the shares fall 1 s after a key frame (one every 2 s).
    const QString clip = base + "long.mp4";
    makeSplitClip(clip, QStringLiteral("expr:gte(t,n_forced*2+1)"));
    const SplitTimes exact = timeSplits(clip, base + "exact", {0, 29, 59, 89}, rounds);
    std::printf("(b) split of 120 s 1280x720 H.264 into 4 frame-exact parts: program %.3f s (%.3f CPU seconds), 4 "
                "sequential ffmpeg -c copy key-frame cuts %.3f s (%.3f CPU seconds)\n",
                exact.program, exact.programCpu, exact.plain, exact.plainCpu);
    qmbench::figure(qPrintable(QStringLiteral("Split into 4 frame-exact parts vs sequential ffmpeg key-frame cuts' %1 s")
                                   .arg(exact.plain, 0, 'f', 3)),
                    exact.program / exact.plain, 1.3);

    // (c) The split whose shares fall on key frames (one every 10 s): stream copies alone.
    const QString onKeys = base + "keys.mp4";
    makeSplitClip(onKeys, QStringLiteral("expr:gte(t,n_forced*10)"));
    const SplitTimes keyed = timeSplits(onKeys, base + "keyed", {0, 30, 60, 90}, rounds);
    std::printf("(c) split of 120 s 1280x720 H.264 into 4 parts on key frames: program %.3f s (%.3f CPU seconds), 4 "
                "sequential ffmpeg -c copy cuts %.3f s (%.3f CPU seconds)\n",
                keyed.program, keyed.programCpu, keyed.plain, keyed.plainCpu);
    qmbench::figure(qPrintable(QStringLiteral("Split into 4 at key frames, time over twice the plain cuts' %1 s")
                                   .arg(keyed.plain, 0, 'f', 3)),
                    keyed.program - 2 * keyed.plain, 0.3, " s");
    return 0;
}
