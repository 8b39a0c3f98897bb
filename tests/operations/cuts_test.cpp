// Cuts without re-encoding on clips like cameras write (B-frames, a key frame every few seconds),
// through the split and the trim with the real tool adapters: every picture kept, each part's
// picture starting with its sound, a trim starting on the marked picture, the key-frame cut where
// the format allows no exact one, and no "Done" for a part that lost pictures.
#include "conversionrig.h"
#include "core/pathrules.h"
#include "core/probereport.h"
#include "core/timerules.h"
#include "cutclips.h"
#include "listwindow.h"
#include "mediacheck.h"
#include "operations/clipframes.h"
#include "operations/conversionrun.h"
#include "operations/splitjoinhost.h"
#include "operations/splitrun.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"
#include "window/progressmodel.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

class Host : public ListWindow, public SplitWindow
{
public:
    int parts = 3;
    int partCount() const override { return parts; }
    void clearRows() override { list.clearRows(); }
    QString runTimeMessage() const override { return QStringLiteral("Run time message"); }
};

struct SplitRig {
    Host host;
    JobTable jobs;
    Monitors monitors;
    SplitRun split;
    int finished = 0;

    explicit SplitRig(const QString &tools) : split(host, host, jobs, monitors, ToolPaths{tools})
    {
        jobs.setMonitors(&monitors);
        QObject::connect(&split, &SplitRun::splitFinished, [this](int, int) { ++finished; });
    }
    void pick(const QString &clip, int parts)
    {
        host.in.startupDone = true;
        host.in.hasSelectedClip = true;
        host.in.clipPath = clip;
        host.in.clipFileName = namePart(clip);
        host.in.saveFolder = qmtest::newDir(QStringLiteral("parts"));
        host.in.clip.durationSeconds = qint64(qmtest::probe(clip).duration);
        host.in.clip.frameSize = QStringLiteral("160x120");
        host.parts = parts;
    }
    // The clip's facts as the window's clip probe reads them (the rotation among them).
    void pickAsWindow(const QString &clip, int parts)
    {
        pick(clip, parts);
        const QString report = qmtest::runTool(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"),
                                               {QStringLiteral("-cb"), QStringLiteral("-i"), clip});
        const ClipFacts facts = parseClipFacts(selectProbeLines(splitReportLines(report)), ClipFacts());
        host.in.clip.rotation = facts.rotation;
        host.in.clip.frameSize = facts.frameSize;
    }
    // Start as the window does (busy on when the split started), then wait for the last part.
    bool startAndWait()
    {
        if (!split.btnStartClick())
            return false;
        host.busyOn();
        return qmtest::waitFor([&] { return finished > 0 && !host.busy; }, 120s);
    }
    QString cell(int k, int column) const { return host.cell(200 + k, column); }
};

QString cameraClip(const QString &name, double seconds, double keySeconds, const QString &codec = "libx264")
{
    qmtest::CameraClip spec;
    spec.seconds = seconds;
    spec.size = QStringLiteral("160x120");
    spec.keySeconds = keySeconds;
    spec.codec = codec;
    const QString path = qmtest::newDir(QStringLiteral("clips")) + name;
    EXPECT_TRUE(qmtest::makeCameraClip(path, spec));
    return path;
}

} // namespace

TEST(Cuts, SplitPartsHoldEveryPictureAndStartWithTheirSound)
{
    struct Case {
        QString name, codec;
        double keySeconds;
        bool exact; // the parts must start at their equal shares
    };
    const Case cases[] = {
        {QStringLiteral("camera 'take' $1.mp4"), QStringLiteral("libx264"), 4, true},
        // Exact where x265 closed its groups of pictures, else on key frames.
        {QStringLiteral("phone-hevc.mkv"), QStringLiteral("libx265"), 4, false},
        // MPEG-4 Part 2 with B-frames: its groups are open, so the parts start on key frames.
        {QStringLiteral("old film.avi"), QStringLiteral("mpeg4"), 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString clip = cameraClip(c.name, 9, c.keySeconds, c.codec);
        const int total = qmtest::countPictures(clip);
        ASSERT_GT(total, 200);
        SplitRig rig(qmtest::binDir() + QStringLiteral("tools/"));
        rig.pick(clip, 3);
        ASSERT_TRUE(rig.startAndWait());
        const bool exact = rig.split.plan().exact;
        if (c.exact) {
            EXPECT_TRUE(exact);
        }
        int sum = 0;
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(rig.cell(k, ProgressModel::Remaining), QStringLiteral("Done"))
                << rig.cell(k, ProgressModel::OutputInfo).toStdString();
            const split::SplitPart &part = rig.split.plan().parts[k - 1];
            const int pictures = qmtest::countPictures(part.path);
            sum += pictures;
            // The part starts with its picture: its first picture is the source's at the part's
            // start, and the sound starts with it.
            EXPECT_GT(qmtest::picturePsnr(part.path, 0, clip, part.start), 30.0)
                << rig.host.log.join('\n').toStdString();
            EXPECT_NEAR(qmtest::videoStart(part.path), qmtest::audioStart(part.path), 0.1);
            // A part that does not start at its equal share says where it starts; part 1 starts at
            // the clip's first picture.
            const bool moved =
                k > 1 && std::abs(part.start - (k - 1) * rig.host.in.clip.durationSeconds / 3.0) >= 0.04;
            EXPECT_EQ(
                moved,
                rig.cell(k, ProgressModel::OutputInfo).contains(QStringLiteral("Cut at the key frame at ")));
        }
        // Together the parts hold the whole clip. A key-frame cut of an open group also carries the
        // leading pictures that come before its key frame in display order (at most the B-frame
        // depth + 1 at each of the two seams); decoders drop them at a part's start.
        if (exact) {
            EXPECT_EQ(sum, total);
        } else {
            EXPECT_GE(sum, total);
        }
        EXPECT_LE(sum, total + 2 * 4);
        EXPECT_TRUE(QDir(rig.host.in.saveFolder).entryList(QDir::Hidden | QDir::Files).size() == 3)
            << "pieces left behind";
    }
}

TEST(Cuts, TrimStartsOnTheMarkedPictureOrSaysWhereItStarts)
{
    const QString extra = qmtest::newDir(QStringLiteral("trim-extra"));
    JobTable jobs;
    Monitors monitors;
    ListWindow w;
    ConversionRun run(w, jobs, monitors, {qmtest::binDir() + QStringLiteral("tools/"), extra});
    jobs.setMonitors(&monitors);
    int finished = 0;
    QObject::connect(&run, &ConversionRun::runFinished,
                     [&](const QString &, const QString &) { ++finished; });

    struct Case {
        QString name, codec;
        QString startText;
        double start;
        qint64 seconds;
        QString note; // empty: starts on the marked picture, else at the key frame before it
    };
    const Case cases[] = {
        {QStringLiteral("ünïcode `cam`.mp4"), QStringLiteral("libx264"), "0:0:3", 3, 5, {}},
        {QStringLiteral("film.avi"), QStringLiteral("mpeg4"), "0:0:3", 3, 5,
         QStringLiteral(
             "Cut at the key frame at 00:00:02: the clip's format allows no exact cut without re-encoding")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString clip = cameraClip(c.name, 10, c.name.endsWith(".avi") ? 2 : 5, c.codec);
        conv::ConversionInputs &in = w.in;
        in = {};
        in.startupDone = true;
        in.hasSelectedClip = true;
        in.clipPath = clip;
        in.clipFileName = namePart(clip);
        in.clipSize = QFileInfo(clip).size();
        in.saveFolder = qmtest::newDir(QStringLiteral("trim-save"));
        in.controls.startupDone = true;
        in.controls.selectedClip = in.clipFileName;
        in.controls.convertType = QLatin1Char('.') + QFileInfo(clip).suffix();
        in.clip.durationSeconds = 10;
        in.clip.durationText = timeText(10);
        in.clip.frameSize = QStringLiteral("160x120");
        in.volumeText = QStringLiteral("1 (No gain)");
        in.sharpnessText = QStringLiteral("N/A");
        in.soundText = QStringLiteral("Included");
        in.chosenCoreCount = 2;
        in.coreCount = 2;
        in.partial = true;
        in.startText = c.startText;
        in.endText = QStringLiteral("0:0:8");
        in.partialValues.partialSeconds = c.seconds;
        in.partialValues.clipRuntimeText = timeText(c.seconds);
        in.partialValues.partialClipOption = QStringLiteral(" -ss %1 -t %2 ").arg(c.startText).arg(c.seconds);

        const int before = finished;
        run.pendingRowStep();
        run.btnStartClick();
        ASSERT_TRUE(qmtest::waitFor([&] { return finished > before; }, 60s));
        const QString info = w.cell(run.runId(), ProgressModel::OutputInfo);
        ASSERT_EQ(w.cell(run.runId(), ProgressModel::Remaining), QStringLiteral("Done"))
            << info.toStdString();
        const QString out = run.plan().outputPath;
        // Where the key-frame cut starts: the last key frame at or before the mark.
        double realStart = c.start;
        if (!c.note.isEmpty())
            for (double k : cachedClipFrames(clip).value_or(cut::ClipFrames{}).keyTimes())
                if (k <= c.start)
                    realStart = k;
        // An exact trim starts on the marked picture and holds the range's pictures; a key-frame
        // cut holds at least them.
        const int range = int(std::lround((c.start + c.seconds - realStart) * 25));
        if (c.note.isEmpty()) {
            EXPECT_GT(qmtest::picturePsnr(out, 0, clip, realStart), 35.0);
            EXPECT_EQ(qmtest::countPictures(out), range);
            EXPECT_FALSE(info.contains(QStringLiteral("key frame"))) << info.toStdString();
        } else {
            EXPECT_GE(qmtest::countPictures(out), range);
            EXPECT_LT(realStart, c.start);
            EXPECT_TRUE(info.endsWith(c.note)) << info.toStdString();
        }
        EXPECT_NEAR(qmtest::videoStart(out), qmtest::audioStart(out), 0.1);
    }
    EXPECT_TRUE(QDir(extra).entryList(QDir::Files).isEmpty())
        << QDir(extra).entryList(QDir::Files).join(' ').toStdString();
}

TEST(Cuts, TrimsOfCameraPhoneAndOldClipsStartOnTheMarkedPictureInSync)
{
    // Clips as cameras, phones and old software write them, each with a flash and a beep together.
    // A trim starts on the first picture at its mark and holds the range's pictures, or, where the
    // clip allows no exact cut, starts at the key frame before it and says so; either way the
    // picture keeps its place against the sound.
    struct Case {
        QString name;
        qmtest::MarkerClip clip;
        QString start, end;
        qint64 seconds;
        int cores;
        bool exact;     // else a key-frame cut with its note
        bool reencodes; // some pictures are re-encoded
    };
    auto clip = [](double seconds, double keys, const QString &codec, const QString &pixFmt, double delay,
                   QList<int> flashes) {
        qmtest::MarkerClip c;
        c.seconds = seconds;
        c.keySeconds = keys;
        c.codec = codec;
        c.pixFmt = pixFmt;
        c.pictureDelay = delay;
        c.flashes = flashes;
        return c;
    };
    const qmtest::MarkerClip camera = clip(20, 5, "libx264", "yuv420p", 0.021, {200, 350});
    const Case cases[] = {
        {"camera.mkv", camera, "00:00:07", "00:00:19", 12, 2, true, true},
        {"camera.mp4", camera, "00:00:07", "00:00:19", 12, 3, true, true},
        // From a key frame to the end: a copy, nothing re-encoded.
        {"camera copy.mp4", camera, "00:00:10", "00:00:20", 10, 2, true, false},
        {"phone 10-bit.mov", clip(12, 3, "libx265", "yuv420p10le", 0, {150}), "00:00:04", "00:00:08", 4, 2,
         true, true},
        {"web.webm", clip(12, 3, "libvpx-vp9", "yuv420p", 0, {150}), "00:00:04", "00:00:10", 6, 2, true,
         true},
        {"old film.avi", clip(18, 1.2, "mpeg4", "yuv420p", 0, {150}), "00:00:03", "00:00:15", 12, 2, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString source = qmtest::newDir(QStringLiteral("marked")) + c.name;
        ASSERT_TRUE(qmtest::makeMarkerClip(source, c.clip));
        convtest::Rig rig(qmtest::newDir(QStringLiteral("marked-extra")));
        rig.pickAsWindow(source, QLatin1Char('.') + QFileInfo(source).suffix(), c.cores);
        rig.w.in.saveFolder = qmtest::newDir(QStringLiteral("marked-save"));
        rig.partial(c.start, c.end, c.seconds);
        ASSERT_TRUE(rig.startAndWait(180s));
        const QString log = rig.w.log.join('\n');
        ASSERT_EQ(rig.remaining(), QStringLiteral("Done")) << rig.info().toStdString() << log.toStdString();
        const QString out = rig.run.plan().outputPath;

        const cut::ClipFrames frames = cachedClipFrames(source).value_or(cut::ClipFrames{});
        ASSERT_TRUE(frames.hasVideo());
        const double start = timeSeconds(c.start), end = timeSeconds(c.end);
        const double picture = frames.firstPictureFrom(start);
        const int range = frames.picturesIn(picture, end);
        if (c.exact) {
            EXPECT_EQ(qmtest::countPictures(out), range) << log.toStdString();
            EXPECT_GT(qmtest::picturePsnr(out, 0, source, picture), 35.0) << log.toStdString();
            EXPECT_FALSE(rig.info().contains(QStringLiteral("key frame"))) << rig.info().toStdString();
        } else {
            double key = 0;
            for (double k : frames.keyTimes())
                if (k <= picture)
                    key = std::max(key, k);
            EXPECT_GE(qmtest::countPictures(out), frames.picturesIn(key, end));
            EXPECT_LE(qmtest::countPictures(out), frames.picturesIn(key, end) + 3); // its leading B-frames
            EXPECT_GT(qmtest::picturePsnr(out, 0, source, key), 35.0) << log.toStdString();
            EXPECT_TRUE(
                rig.info().contains(QStringLiteral("Cut at the key frame at ") + timeText(qint64(key))))
                << rig.info().toStdString();
        }
        EXPECT_EQ(log.contains(QStringLiteral("-vcodec lib")), c.reencodes) << log.toStdString();
        // The flash comes with its beep as in the clip, and the picture starts as far from the sound
        // as the clip's does, within half a picture.
        const qmtest::Markers was = qmtest::measureMarkers(source), is = qmtest::measureMarkers(out);
        ASSERT_GE(is.flash, 0);
        ASSERT_GE(is.beep, 0);
        EXPECT_NEAR(is.sync(), was.sync(), 0.02) << is.flash << " " << is.beep;
        EXPECT_NEAR(qmtest::videoStart(out) - qmtest::audioStart(out),
                    qmtest::videoStart(source) - qmtest::audioStart(source), 0.02);
    }
}

TEST(Cuts, APartThatLostPicturesFails)
{
    // A stand-in ffmpeg that copies only the first 25 pictures of what it is asked for.
    const QString tools = qmtest::newDir(QStringLiteral("half-tools"));
    qmtest::writeScript(tools, QStringLiteral("ffmpeg24503"),
                        "prev=; for a; do [ \"$prev\" = -i ] && IN=\"$a\"; prev=\"$a\"; OUT=\"$a\"; done\n"
                        "exec ffmpeg -nostdin -v error -y -i \"$IN\" -c copy -frames:v 25 \"$OUT\"\n");
    const QString clip = cameraClip(QStringLiteral("short.mp4"), 4, 2);
    SplitRig rig(tools);
    rig.pick(clip, 2);
    ASSERT_TRUE(rig.startAndWait());
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(rig.cell(k, ProgressModel::Remaining), QStringLiteral("Failed!"));
        EXPECT_EQ(rig.cell(k, ProgressModel::OutputInfo),
                  QStringLiteral("The output holds 25 of the range's 50 pictures"));
        EXPECT_FALSE(QFileInfo::exists(rig.split.plan().parts[k - 1].path));
    }
}

// The real tool adapters, but the re-encoded head of split part `part` cannot be written: that
// part's exact cut fails as one that does not join would.
// A folder of the real tool adapters whose ffmpeg24503 is a script around the real one (REAL).
QString realToolsWithFfmpegScript(const QByteArray &script)
{
    const QString tools = qmtest::newDir(QStringLiteral("wrapped-tools"));
    const QString real = qmtest::binDir() + QStringLiteral("tools/");
    for (const QString &name : QDir(real).entryList(QDir::Files))
        QFile::link(real + name, tools + name);
    QFile::remove(tools + QStringLiteral("ffmpeg24503"));
    qmtest::writeScript(tools, QStringLiteral("ffmpeg24503"), "REAL='" + real.toUtf8() + "ffmpeg24503'\n" + script);
    return tools;
}

QString toolsFailingThePiecesOfPart(int part)
{
    return realToolsWithFfmpegScript(QStringLiteral("for a; do case \"$a\" in *.qmcut%1-*) exit 1;; esac; done\n"
                                                    "exec \"$REAL\" \"$@\"\n")
                                         .arg(200 + part)
                                         .toUtf8());
}

TEST(Cuts, AnExactPartThatFailsHasTheWholeSplitCutOnKeyFrames)
{
    // Key frames at 0, 4 and 8 s; the shares start at 3 and 6 s. Part 2 alone falling back to the key
    // frame at 0 would hold part 1's pictures again.
    const QString clip = cameraClip(QStringLiteral("party.mp4"), 9, 4);
    const int total = qmtest::countPictures(clip);
    SplitRig rig(toolsFailingThePiecesOfPart(2));
    rig.pick(clip, 3);
    ASSERT_TRUE(rig.startAndWait());
    EXPECT_FALSE(rig.split.plan().exact);
    const QList<split::SplitPart> parts = rig.split.plan().parts;
    ASSERT_EQ(parts.size(), 3);
    int sum = 0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const QString info = rig.cell(k, ProgressModel::OutputInfo);
        ASSERT_EQ(rig.cell(k, ProgressModel::Remaining), QStringLiteral("Done")) << info.toStdString();
        const split::SplitPart &part = parts[k - 1];
        sum += qmtest::countPictures(part.path);
        EXPECT_GT(qmtest::picturePsnr(part.path, 0, clip, part.start), 30.0);
        // Parts 2 and 3 say where they start and why.
        if (k > 1) {
            EXPECT_TRUE(info.contains(QStringLiteral("Cut at the key frame at ") + timeText(qint64(part.start)) +
                                      QStringLiteral(": the exact cut of part 2 did not join cleanly")))
                << info.toStdString();
        }
    }
    // End to end, neither overlapping nor leaving a gap.
    EXPECT_DOUBLE_EQ(parts[1].start, 4.0);
    EXPECT_DOUBLE_EQ(parts[2].start, 8.0);
    EXPECT_EQ(sum, total) << rig.host.log.join('\n').toStdString();
    EXPECT_TRUE(rig.host.log.join('\n').contains(QStringLiteral("every part is cut again on key frames")));
    EXPECT_EQ(QDir(rig.host.in.saveFolder).entryList(QDir::Hidden | QDir::Files).size(), 3) << "pieces left behind";
}

// The real tool adapters, but the command that writes split part 2 gets `extra` before its
// output, and its sound copy is encoded instead where `soundCopy` is given (without "-async", whose
// filter would replace the one given).
QString toolsSpoilingPartTwo(const QByteArray &extra, const QByteArray &soundCopy)
{
    return realToolsWithFfmpegScript("for a; do out=\"$a\"; done\n"
                                     "case \"$out\" in *.02.mp4) ;; *) exec \"$REAL\" \"$@\" ;; esac\n"
                                     "n=$#; i=0; prev=; skip=\n"
                                     "for a; do\n"
                                     "  i=$((i+1)); [ $i -eq 1 ] && set --\n"
                                     "  [ $i -eq $n ] && set -- \"$@\" " + extra + "\n"
                                     "  if [ -n \"$skip\" ]; then skip=; prev=\"$a\"; continue; fi\n"
                                     "  if [ \"$a\" = -async ] && [ -n '" + soundCopy + "' ]; then skip=1; continue; fi\n"
                                     "  if [ \"$prev\" = -acodec ] && [ \"$a\" = copy ] && [ -n '" + soundCopy + "' ]; then\n"
                                     "    set -- \"$@\" " + soundCopy + "\n"
                                     "  else set -- \"$@\" \"$a\"; fi\n"
                                     "  prev=\"$a\"\n"
                                     "done\n"
                                     "exec \"$REAL\" \"$@\"\n");
}

// A part is held to what a viewer gets, as a conversion's output is: with the clip's sound, and
// that sound as long as its pictures. Such a part is "Failed!" with the reason and deleted.
TEST(Cuts, APartWithoutItsSoundFails)
{
    struct Case {
        const char *name;
        QByteArray extra, soundCopy;
        QString reason;
    };
    const Case cases[] = {
        {"no sound", "-an", "", QStringLiteral("The output has no sound though the clip has")},
        {"a second of sound", "", "aac -af atrim=end=1", QStringLiteral("The sound ends 2.")},
    };
    // Key frames on the shares (every 3 s of 9): each part is one copy.
    const QString clip = cameraClip(QStringLiteral("walk.mp4"), 9, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplitRig rig(toolsSpoilingPartTwo(c.extra, c.soundCopy));
        rig.pick(clip, 3);
        ASSERT_TRUE(rig.startAndWait());
        for (const int k : {1, 3})
            EXPECT_EQ(rig.cell(k, ProgressModel::Remaining), QStringLiteral("Done"))
                << rig.cell(k, ProgressModel::OutputInfo).toStdString();
        EXPECT_EQ(rig.cell(2, ProgressModel::Remaining), QStringLiteral("Failed!"));
        EXPECT_TRUE(rig.cell(2, ProgressModel::OutputInfo).startsWith(c.reason))
            << rig.cell(2, ProgressModel::OutputInfo).toStdString();
        EXPECT_FALSE(QFileInfo::exists(rig.split.plan().parts[1].path));
    }
}

TEST(Cuts, RotatedPhoneClipsKeepTheirRotation)
{
    // A portrait phone clip (stored 160x120, shown turned) cut without re-encoding the whole clip:
    // every output is shown turned as the clip is, re-encoded pictures joined in the stored shape.
    struct Case {
        QString name;
        bool trim; // else a split into 2
    };
    const Case cases[] = {
        {QStringLiteral("portrait phone.mkv"), false},
        {QStringLiteral("portrait phone.mp4"), false},
        {QStringLiteral("portrait trim.mkv"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        qmtest::CameraClip spec;
        spec.seconds = 6;
        spec.size = QStringLiteral("160x120");
        spec.keySeconds = 2;
        spec.rotation = 90;
        const QString clip = qmtest::newDir(QStringLiteral("rotated")) + c.name;
        ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
        ASSERT_EQ(qmtest::displayRotation(clip), 90);

        QList<std::pair<QString, double>> outputs; // each output and where in the clip it starts
        int expected = 0;                          // pictures the outputs hold together
        QStringList log;                           // the commands that ran
        if (c.trim) {
            convtest::Rig rig(qmtest::newDir(QStringLiteral("rotated-extra")));
            rig.pickAsWindow(clip, QStringLiteral(".mkv"), 2);
            rig.w.in.saveFolder = qmtest::newDir(QStringLiteral("rotated-trim"));
            rig.partial(QStringLiteral("00:00:01"), QStringLiteral("00:00:04"), 3);
            ASSERT_TRUE(rig.startAndWait(120s));
            ASSERT_EQ(rig.remaining(), QStringLiteral("Done")) << rig.info().toStdString();
            outputs << std::pair{rig.run.plan().outputPath, 1.0};
            expected = 75;
            log = rig.w.log;
        } else {
            SplitRig rig(qmtest::binDir() + QStringLiteral("tools/"));
            rig.pickAsWindow(clip, 2);
            ASSERT_TRUE(rig.startAndWait());
            EXPECT_TRUE(rig.split.plan().exact);
            for (int k = 1; k <= 2; ++k) {
                ASSERT_EQ(rig.cell(k, ProgressModel::Remaining), QStringLiteral("Done"))
                    << rig.cell(k, ProgressModel::OutputInfo).toStdString();
                const split::SplitPart &part = rig.split.plan().parts[k - 1];
                outputs << std::pair{part.path, part.start};
            }
            expected = qmtest::countPictures(clip);
            log = rig.host.log;
        }
        int pictures = 0;
        for (const auto &[out, start] : outputs) {
            SCOPED_TRACE(out.toStdString());
            pictures += qmtest::countPictures(out);
            EXPECT_EQ(qmtest::displayRotation(out), 90);
            EXPECT_EQ(qmtest::frameSize(out), QSize(160, 120));
            // Both turned upright on decoding: the first picture is the clip's first at the mark.
            EXPECT_GT(qmtest::picturePsnr(out, 0, clip, start), 30.0) << log.join('\n').toStdString();
        }
        EXPECT_EQ(pictures, expected) << log.join('\n').toStdString();
    }
}
