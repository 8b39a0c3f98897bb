// Cuts that keep every picture: the frame probe's report (recorded ffprobe output of an H.264 clip
// with B-frames and a key frame every 2 s), the pieces of a frame-exact cut, the key-frame cut
// that replaces it where the clip allows none, the split's part starts and the picture check.
#include "core/keyframecut.h"
#include "core/splitplan.h"
#include "core/trimplan.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::cut;

namespace
{

ClipFrames fixtureFrames()
{
    return parseFrameProbe(
        qmtest::readFixture(QStringLiteral("ffprobe/frames-h264-bframes.txt")).split('\n'));
}

// Pictures at 25 a second with key frames at the given times; B-frames make the decode order
// differ from the presentation order (each group: key, then the rest in pairs swapped). open:
// every key frame after the first is followed by a picture shown before it.
ClipFrames synthetic(double seconds, const QList<double> &keys, bool open = false)
{
    ClipFrames f;
    f.read = true;
    f.codec = QStringLiteral("h264");
    f.profile = QStringLiteral("High");
    f.level = 30;
    f.pixFmt = QStringLiteral("yuv420p");
    const int n = int(seconds * 25 + 0.5);
    for (int i = 0; i < n; ++i) {
        const double t = i * 0.04;
        const bool key =
            std::any_of(keys.begin(), keys.end(), [&](double k) { return std::abs(k - t) < 0.02; });
        f.packets << VideoPacket{t, key};
    }
    if (open)
        for (int i = 1; i < f.packets.size(); ++i)
            if (f.packets[i].key && f.packets[i].pts > 0)
                std::swap(f.packets[i - 1], f.packets[i]); // the picture before the key is decoded after it
    return f;
}

CutSpec specOf(const QString &ext, double start, double end)
{
    CutSpec s;
    s.head = ToolPaths{QStringLiteral("/t/")}.ffmpeg24503Head();
    s.clipPath = QStringLiteral("/src/clip") + ext;
    s.outputPath = QStringLiteral("/save/out") + ext;
    s.sourceExtension = ext;
    s.inputOptions = QStringLiteral(" -async 1 ");
    s.audioOption = QStringLiteral(" -acodec copy ");
    s.trailOptions = QStringLiteral(" -sn -y ");
    s.start = start;
    s.end = end;
    s.workStem = QStringLiteral("/x/cut-");
    return s;
}

QString argAfter(const Command &c, const QString &option)
{
    const QStringList a = c.arguments();
    const int i = a.indexOf(option);
    return i < 0 || i + 1 >= a.size() ? QString() : a.at(i + 1);
}

} // namespace

TEST(KeyFrameCut, ReadsTheFrameProbeReport)
{
    const ClipFrames f = fixtureFrames();
    ASSERT_TRUE(f.read);
    EXPECT_EQ(f.packets.size(), 100);
    EXPECT_EQ(f.keyTimes(), (QList<double>{0.0, 2.0}));
    EXPECT_DOUBLE_EQ(f.frameDuration, 0.04);
    EXPECT_EQ(f.picturesIn(0.52, 2.0), 37);
    EXPECT_EQ(f.picturesIn(0, -1), 100);
    EXPECT_FALSE(f.openGop());
    EXPECT_TRUE(exactCutFormat(QStringLiteral(".MP4"), f));
    EXPECT_FALSE(exactCutFormat(QStringLiteral(".avi"), f));
    const std::optional<QString> enc = matchingEncoderOptions(f);
    ASSERT_TRUE(enc);
    EXPECT_TRUE(enc->contains(QStringLiteral("-profile:v high -level:v 1.1 -pix_fmt yuv420p")))
        << enc->toStdString();
    EXPECT_TRUE(enc->contains(QStringLiteral("-vcodec libx264 -preset veryfast"))) << enc->toStdString();
    // After copied pictures, no B-frames: the re-encoded pictures' decode times follow the copy's.
    EXPECT_TRUE(matchingEncoderOptions(f, true)->contains(QStringLiteral(" -bf 0 ")));

    // A report without the format line was not read; one without packets has no video.
    EXPECT_FALSE(parseFrameProbe({QStringLiteral("packet|pts_time=0.0|flags=K_")}).read);
    const ClipFrames sound = parseFrameProbe({QStringLiteral("format|start_time=0.000000")});
    EXPECT_TRUE(sound.read);
    EXPECT_FALSE(sound.hasVideo());
    // Times count from the clip's start, as -ss does; a packet without pts uses its dts.
    const ClipFrames ts = parseFrameProbe({QStringLiteral("packet|pts_time=N/A|dts_time=1.500000|flags=K_"),
                                           QStringLiteral("format|start_time=1.400000")});
    ASSERT_EQ(ts.packets.size(), 1);
    EXPECT_NEAR(ts.packets[0].pts, 0.1, 1e-9);
}

TEST(KeyFrameCut, ExactCutReencodesOnlyUpToAndFromKeyFrames)
{
    const ClipFrames f = fixtureFrames();
    struct Case {
        double start, end;
        int steps;           // commands
        int pictures;        // in the range
        QStringList encoded; // ranges re-encoded, as "-ss" values of the encoding steps
    };
    const Case cases[] = {
        {0.52, 3.0, 3, 62, {"0.5"}},    // head to the key frame at 2, a copy that ends clean on 3
        {0.52, 2.1, 1, 40, {"0.5195"}}, // a copy from 2 up to 2.1 would carry a later picture
        {0.52, -1, 3, 87, {"0.5"}},     // head, then a copy to the end
        {0.52, 1.5, 1, 25, {"0.5195"}}, // no key frame inside: the range alone, straight out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.end);
        const CutJob job = planCut(f, specOf(QStringLiteral(".mp4"), c.start, c.end));
        EXPECT_EQ(job.kind, CutKind::Exact);
        EXPECT_DOUBLE_EQ(job.start, 0.52);
        EXPECT_TRUE(job.note.isEmpty());
        ASSERT_EQ(job.steps.size(), c.steps);
        EXPECT_EQ(job.pictures, c.pictures);
        QStringList encoded;
        int frames = 0;
        for (int i = 0; i < job.steps.size(); ++i) {
            const Command &cmd = job.steps[i].command;
            if (cmd.arguments().contains(QStringLiteral("libx264")))
                encoded << argAfter(cmd, QStringLiteral("-ss"));
            if (i + 1 < job.steps.size())
                frames += argAfter(cmd, QStringLiteral("-frames:v")).toInt();
        }
        EXPECT_EQ(encoded, c.encoded);
        const Command &last = job.steps.last().command;
        EXPECT_EQ(last.arguments().last(), QStringLiteral("/save/out.mp4"));
        if (c.steps > 1) {
            // The pieces hold the range's pictures; the join copies them and cuts the sound at the mark.
            EXPECT_EQ(frames, c.pictures);
            EXPECT_EQ(argAfter(last, QStringLiteral("-frames:v")).toInt(), c.pictures);
            EXPECT_EQ(argAfter(last, QStringLiteral("-ss")), QStringLiteral("0.5195"));
            EXPECT_TRUE(job.steps.last().fileText.startsWith("ffconcat version 1.0\nfile 'cut-piece1.ts'\n"
                                                             "duration 1.48\nfile 'cut-piece2.ts'\n"));
            EXPECT_EQ(job.tempFiles.size(), c.steps);
        }
    }
}

TEST(KeyFrameCut, KeyFrameCutWhereNoExactCutIsPossible)
{
    const ClipFrames f = fixtureFrames();
    // AVI: from the key frame before the mark, every picture up to the end mark kept.
    const CutJob avi = planCut(f, specOf(QStringLiteral(".avi"), 0.52, 3.0));
    EXPECT_EQ(avi.kind, CutKind::KeyFrame);
    EXPECT_DOUBLE_EQ(avi.start, 0.0);
    EXPECT_EQ(avi.note,
              QStringLiteral("Cut at the key frame at 00:00:00: the clip's format allows no exact cut "
                             "without re-encoding"));
    ASSERT_EQ(avi.steps.size(), 1);
    const Command &c = avi.steps[0].command;
    // From the clip's first key frame the clip is read from its start: no seek, which in an AVI
    // with B-frames lands on the next key frame.
    EXPECT_FALSE(c.arguments().contains(QStringLiteral("-ss"))) << c.displayText().toStdString();
    EXPECT_EQ(argAfter(c, QStringLiteral("-t")), QStringLiteral("3")); // the sound up to the end mark
    EXPECT_GE(argAfter(c, QStringLiteral("-frames:v")).toInt(), 75);
    EXPECT_EQ(avi.pictures, 75);
    // From a later key frame: sought before the input, just before the key frame.
    const CutJob later = planCut(f, specOf(QStringLiteral(".avi"), 2.5, 3.5));
    ASSERT_EQ(later.steps.size(), 1);
    const Command &l = later.steps[0].command;
    EXPECT_EQ(l.arguments().indexOf("-ss"), l.arguments().indexOf("-i") - 2);
    EXPECT_EQ(argAfter(l, QStringLiteral("-ss")), QStringLiteral("1.98"));
    EXPECT_EQ(later.note, keyFrameNote(2.0, kNoExactFormat));

    // A mark on a key frame: a plain copy from it, nothing moves.
    const CutJob onKey = planCut(f, specOf(QStringLiteral(".mp4"), 2.0, -1));
    EXPECT_EQ(onKey.kind, CutKind::KeyFrame);
    EXPECT_TRUE(onKey.note.isEmpty());
    EXPECT_EQ(argAfter(onKey.steps[0].command, QStringLiteral("-frames:v")), QStringLiteral("50"));

    // Pictures that refer across key frames cannot be joined: key-frame cut, and the row says why.
    const CutJob open = planCut(synthetic(6, {0, 2, 4}, true), specOf(QStringLiteral(".mp4"), 2.5, -1));
    EXPECT_EQ(open.kind, CutKind::KeyFrame);
    EXPECT_EQ(open.note, keyFrameNote(2.0, kOpenGop));

    // No video: cut on time, the range before the input.
    const CutJob sound = planCut(ClipFrames{}, specOf(QStringLiteral(".mp3"), 1.5, 3.5));
    EXPECT_EQ(sound.kind, CutKind::Time);
    EXPECT_EQ(sound.steps[0].command.displayText(),
              QStringLiteral("ffmpeg24503 -cb -async 1 -ss 1.5 -i \"/src/clip.mp3\" -t 2 -copypriorss 0 "
                             "-acodec copy -vcodec copy "
                             "-sn -y \"/save/out.mp3\""));
}

TEST(KeyFrameCut, SplitStartsOnSharesOrKeyFrames)
{
    split::SplitInputs in;
    in.tools = ToolPaths{QStringLiteral("/t/")};
    in.clipPath = QStringLiteral("/src/a.mp4");
    in.clipFileName = QStringLiteral("a.mp4");
    in.saveFolder = QStringLiteral("/save/");
    in.workFolder = QStringLiteral("/save/");
    in.durationSeconds = 10;
    in.count = 3;
    const auto none = [](const QString &) { return false; };

    // MP4: the parts start on the pictures of their shares, whatever the key frames.
    in.frames = synthetic(10, {0, 1, 5, 6, 9});
    split::SplitPlan exact = split::planSplit(in, none);
    ASSERT_TRUE(exact.refusal.isEmpty());
    EXPECT_TRUE(exact.exact);
    ASSERT_EQ(exact.parts.size(), 3);
    EXPECT_NEAR(exact.parts[1].start, 3.36, 1e-9); // the first picture at or after 3.333
    EXPECT_NEAR(exact.parts[2].start, 6.68, 1e-9);
    EXPECT_EQ(exact.parts[1].cut.kind, CutKind::Exact);
    EXPECT_TRUE(exact.parts[1].fallback.has_value());
    EXPECT_EQ(exact.parts[1].cut.pictures + exact.parts[0].cut.pictures + exact.parts[2].cut.pictures, 250);

    // AVI: the nearest key frames, one per part, and the rows say where each part starts.
    in.clipPath = QStringLiteral("/src/a.avi");
    in.clipFileName = QStringLiteral("a.avi");
    split::SplitPlan keys = split::planSplit(in, none);
    ASSERT_TRUE(keys.refusal.isEmpty());
    EXPECT_FALSE(keys.exact);
    EXPECT_DOUBLE_EQ(keys.parts[1].start, 5.0);
    EXPECT_DOUBLE_EQ(keys.parts[2].start, 6.0);
    EXPECT_EQ(keys.parts[0].lengthText, QStringLiteral("00:00:05"));
    EXPECT_EQ(keys.parts[1].note, keyFrameNote(5.0, kNoExactFormat));
    EXPECT_TRUE(
        split::plannedRow(keys, 2).outputInfo.contains(QStringLiteral("Starts at 00:00:05.000 [00:00:01]")));

    // Fewer key frames than parts: refused, as a clip too short.
    in.frames = synthetic(10, {0, 5});
    const split::SplitPlan few = split::planSplit(in, none);
    EXPECT_TRUE(few.parts.isEmpty());
    EXPECT_EQ(few.refusal,
              QStringLiteral("a.avi has 2 key frame(s): too few to split into 3 parts without re-encoding."));
}

TEST(KeyFrameCut, TrimRangeAndPictureCheck)
{
    const std::optional<TrimRange> r = trimRange(QStringLiteral(" -ss 00:01:05 -t 10 "));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->start, 65);
    EXPECT_DOUBLE_EQ(r->end, 75);
    EXPECT_FALSE(trimRange(QStringLiteral(" ")));

    struct Case {
        int expected, seams, found;
        bool fails;
    };
    const Case cases[] = {{100, 0, 100, false}, {100, 1, 99, false}, {100, 0, 99, true},
                          {100, 1, 50, true},   {100, 0, -1, true},  {-1, 0, 3, false}};
    for (const Case &c : cases)
        EXPECT_EQ(!pictureShortfall(c.expected, c.seams, c.found).isEmpty(), c.fails)
            << c.expected << " " << c.seams << " " << c.found;
    EXPECT_EQ(pictureShortfall(100, 1, 50),
              QStringLiteral("The output holds 50 of the range's 100 pictures"));

    const StreamPictures p = parseStreamPictures(
        {QStringLiteral("stream|codec_type=video|start_time=0.040000|nb_read_packets=187"),
         QStringLiteral("stream|codec_type=audio|start_time=0.000000|nb_read_packets=300")});
    EXPECT_TRUE(p.read);
    EXPECT_EQ(p.pictures, 187);
    EXPECT_DOUBLE_EQ(p.videoStart, 0.04);
    EXPECT_DOUBLE_EQ(p.audioStart, 0.0);
}

TEST(KeyFrameCut, RotatedClipsKeepTheirRotation)
{
    const ClipFrames f = fixtureFrames();
    struct Case {
        QString ext;
        double start, end;
        int rotation;
        bool exact;        // the cut joins re-encoded pieces
        bool mkvmergeStep; // Matroska: mkvmerge writes the output with the rotation
        QString rotateTag; // MP4: the joined output's rotate tag; empty: none
    };
    const Case cases[] = {
        {QStringLiteral(".mkv"), 0.52, 3.0, 90, true, true, {}},
        {QStringLiteral(".MKV"), 2.0, -1, 270, false, true, {}},
        {QStringLiteral(".mp4"), 0.52, 3.0, 270, true, false, QStringLiteral("rotate=270")},
        {QStringLiteral(".mp4"), 2.0, -1, 90, false, false, {}}, // a copy from the clip keeps it
        {QStringLiteral(".mkv"), 0.52, 3.0, 0, true, false, {}}, // nothing to keep
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.ext + QStringLiteral(" %1 %2").arg(c.start).arg(c.rotation)).toStdString());
        CutSpec s = specOf(c.ext, c.start, c.end);
        s.rotation = c.rotation;
        s.mkvmerge = ToolPaths{QStringLiteral("/t/")}.mkvmerge();
        const CutJob job = planCut(f, s);
        ASSERT_EQ(job.kind, c.exact ? CutKind::Exact : CutKind::KeyFrame);
        const Command &last = job.steps.last().command;
        const QString unrotated = QStringLiteral("/x/cut-unrotated.mkv");
        if (c.mkvmergeStep) {
            EXPECT_EQ(last.program(), QStringLiteral("/t/mkvmerge"));
            EXPECT_EQ(last.arguments(),
                      (QStringList{"--projection-pose-roll", QStringLiteral("0:%1").arg(c.rotation),
                                   unrotated, "-o", s.outputPath}));
            EXPECT_EQ(job.steps.at(job.steps.size() - 2).command.arguments().last(), unrotated);
            EXPECT_TRUE(job.tempFiles.contains(unrotated));
        } else {
            EXPECT_EQ(last.arguments().last(), s.outputPath);
            EXPECT_FALSE(job.tempFiles.contains(unrotated));
        }
        bool tagged = false;
        for (const CutStep &step : job.steps) {
            const QStringList a = step.command.arguments();
            // Re-encoded pictures keep the stored shape of the copied ones they are joined to.
            EXPECT_EQ(argAfter(step.command, QStringLiteral("-autorotate")) == QStringLiteral("0"),
                      c.rotation != 0 && a.contains(QStringLiteral("libx264")))
                << step.command.displayText().toStdString();
            if (!c.rotateTag.isEmpty() && step.join)
                tagged = argAfter(step.command, QStringLiteral("-metadata:s:v:0")) == c.rotateTag;
        }
        EXPECT_EQ(tagged, !c.rotateTag.isEmpty());
    }
}

TEST(KeyFrameCut, FirstPictureAtAMarkAndTheSoundThatGoesWithIt)
{
    // A camera clip whose pictures start 21 ms after its sound (25 a second, AAC packets of 1024
    // samples at 48 kHz), with a key frame every 5 s.
    ClipFrames f = synthetic(20, {0, 5, 10, 15});
    for (VideoPacket &p : f.packets)
        p.pts += 0.021;
    for (int i = 0; i * 1024.0 / 48000 < 20; ++i)
        f.soundPackets << i * 1024.0 / 48000;
    struct Case {
        double mark, picture;
    };
    const Case cases[] = {
        {7.0, 7.021},                   // the picture 19 ms before the mark is not at it
        {7.021, 7.021},                 // a picture on the mark
        {7.0209995, 7.021},             // within the report's rounding
        {6.981, 6.981},     {0, 0.021}, // the clip's first picture
        {25, 25},                       // past the last picture: the mark itself
    };
    for (const Case &c : cases)
        EXPECT_NEAR(f.firstPictureFrom(c.mark), c.picture, 1e-9) << c.mark;
    EXPECT_EQ(f.picturesIn(7.0, 19.0), 300);
    EXPECT_NEAR(f.soundOffset(), 0.021, 1e-9);
    // The sound starts 21 ms before the picture, on the packet nearest to that.
    EXPECT_NEAR(f.soundStartFor(7.021), 328 * 1024.0 / 48000, 1e-9);
    ClipFrames apart = f;
    for (VideoPacket &p : apart.packets)
        p.pts += 1.0; // a picture track that starts a second late: its layout, not its sync
    EXPECT_DOUBLE_EQ(apart.soundOffset(), 0);

    // Every path takes that picture: the trim (frame-exact), the key-frame cut and the split.
    const CutJob trim = planCut(f, specOf(QStringLiteral(".mkv"), 7.0, 19.0));
    EXPECT_EQ(trim.kind, CutKind::Exact);
    EXPECT_NEAR(trim.start, 7.021, 1e-9);
    EXPECT_EQ(trim.pictures, 300);
    // The joined pictures are placed 21 ms after the start of the sound, read from its packet.
    const Command &join = trim.steps.last().command;
    EXPECT_EQ(argAfter(join, QStringLiteral("-ss")).toDouble(),
              std::floor((328 * 1024.0 / 48000 - 0.0005) * 1e6) / 1e6);
    EXPECT_NEAR(argAfter(join, QStringLiteral("-itsoffset")).toDouble(), 7.021 - 328 * 1024.0 / 48000, 1e-6);
    const CutJob key = planKeyFrameCut(f, specOf(QStringLiteral(".mkv"), 7.0, 19.0), kNoExactFormat);
    EXPECT_NEAR(key.start, 5.021, 1e-9);
    EXPECT_EQ(key.note, keyFrameNote(5.021, kNoExactFormat));

    split::SplitInputs in;
    in.tools = ToolPaths{QStringLiteral("/t/")};
    in.clipPath = QStringLiteral("/src/a.mkv");
    in.clipFileName = QStringLiteral("a.mkv");
    in.saveFolder = in.workFolder = QStringLiteral("/save/");
    in.durationSeconds = 21; // shares of 7 s
    in.count = 3;
    in.frames = f;
    const split::SplitPlan plan = split::planSplit(in, [](const QString &) { return false; });
    ASSERT_EQ(plan.parts.size(), 3);
    EXPECT_NEAR(plan.parts[1].start, 7.021, 1e-9);
    EXPECT_NEAR(plan.parts[2].start, 14.021, 1e-9);
}
