// Segment plans, segment and join commands, and stream-copy trim plans.
#include "core/segmentplan.h"
#include "core/trimplan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qm;

namespace {
// Programs are looked up under this folder, so program() yields "/t/mkvmerge", while displayText()
// shows the bare tool name.
const ToolPaths tools{QStringLiteral("/t/")};
}

// Segment length is the duration divided by the count, rounded to a whole second with halves going
// to the even number. The last segment takes whatever is left: 100 s in 6 gives 17 s each, five of
// them reach 85, and 15 s remain. A whole clip then gets 50 s on top, so 65. A partial range gets
// no such tail, since it must end where the user asked: 61 s in 3 gives 20, 20 and 21.
TEST(SegmentPlan, LengthsStartsAndTheTailOfWholeClips)
{
    struct Case {
        qint64 d;
        int n;
        bool partial;
        // The first segment repeats this text unchanged, and later starts are counted from
        // startSeconds in plain seconds. With "00:00:05" and 5, segments of 20 s start at
        // "00:00:05", "25" and "45". An empty text stands for the clip's beginning and comes out
        // as "0".
        QString startText;
        qint64 startSeconds;
        QStringList starts;
        QList<qint64> lengths;
    };
    const Case cases[] = {
        {250, 4, false, {}, 0, {"0", "62", "124", "186"}, {62, 62, 62, 114}},  // 62.5 rounds to even
        {100, 6, false, {}, 0, {"0", "17", "34", "51", "68", "85"}, {17, 17, 17, 17, 17, 65}},
        {120, 2, true, "00:01:00", 60, {"00:01:00", "120"}, {60, 60}},
        {7, 2, false, {}, 0, {"0", "4"}, {4, 53}},  // 3.5 rounds to the even 4
        {9, 2, false, {}, 0, {"0", "4"}, {4, 55}},  // 4.5 rounds to the even 4
        {61, 3, true, "00:00:05", 5, {"00:00:05", "25", "45"}, {20, 20, 21}},
    };
    for (const Case &c : cases) {
        const auto segments = planSegments(c.d, c.n, c.partial, c.startText, c.startSeconds);
        // A wrong size has to end the test here, because the loop below indexes the segments up to
        // c.n.
        ASSERT_EQ(segments.size(), c.n) << c.d;
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(segments[i].startText, c.starts[i]) << c.d << "/" << c.n << " segment " << i + 1;
            EXPECT_EQ(segments[i].length, c.lengths[i]) << c.d << "/" << c.n << " segment " << i + 1;
        }
    }
}

// alignSegmentsToPictures takes a finished plan and moves the inner seams to picture times. A seam
// planned at 28 s has its first picture at 28.021, so the seek becomes 28.02. The first segment
// then lasts from its own picture at 0.021 to that seek, 27.999 s. The last one still ends at 28 +
// 79 = 107 s, which leaves 78.98 s from the new seek.
TEST(SegmentPlan, SegmentsAfterTheFirstStartOnAPicture)
{
    // Pictures every 0.04 s from 0.021 s (a camera clip whose picture starts after its sound).
    const auto grid = [](double t) { return 0.021 + std::ceil((t - 0.021) / 0.04 - 1e-9) * 0.04; };
    struct Case {
        qint64 d;
        int n;
        bool partial;
        QString startText;
        qint64 startSeconds;
        // Stands in for a search in a real clip: it takes a time in seconds and answers with the
        // time of the picture found there.
        std::function<double(double)> pictureAt;
        QStringList starts, lengths; // "-ss" and "-t" values
    };
    const Case cases[] = {
        // Each seek half a millisecond before its picture, so the seek keeps it. A length counts
        // from the segment's first picture and ends at the next seek; the last keeps its tail.
        {57, 2, false, {}, 0, grid, {"0", "28.02"}, {"27.999", "78.98"}},
        {250, 4, false, {}, 0, grid, {"0", "62.02", "124.02", "186.02"}, {"61.999", "61.999", "61.999", "113.98"}},
        {61, 3, true, "00:00:05", 5, grid, {"00:00:05", "25.02", "45.02"}, {"19.999", "19.999", "20.98"}},
        // A picture right at each start: nothing moves.
        {57, 2, false, {}, 0, [](double t) { return t; }, {"0", "28"}, {"28", "79"}},
        // Half a second of sound before the first picture would be lost at the first seam: nothing moves.
        {57, 2, false, {}, 0, [](double t) { return t < 20 ? 0.5 : t; }, {"0", "28"}, {"28", "79"}},
        // A picture time past the next start would reorder the segments: the plan stays as it was.
        {90, 3, false, {}, 0, [](double t) { return t > 1 ? 70.0 : t; }, {"0", "30", "60"}, {"30", "30", "80"}},
    };
    for (const Case &c : cases) {
        const auto segments =
            alignSegmentsToPictures(planSegments(c.d, c.n, c.partial, c.startText, c.startSeconds), c.pictureAt);
        ASSERT_EQ(segments.size(), c.n);
        for (int i = 0; i < c.n; ++i) {
            SCOPED_TRACE(testing::Message() << c.d << "/" << c.n << " segment " << i + 1);
            EXPECT_EQ(segments[i].startText, c.starts[i]);
            // A segment may carry its length just as whole seconds, with lengthText empty. Both
            // forms are brought to text here, so one table can hold "28" as well as "27.999".
            EXPECT_EQ(segments[i].lengthText.isEmpty() ? QString::number(segments[i].length) : segments[i].lengthText,
                      c.lengths[i]);
        }
    }
    // The moved texts must also reach the command: fractions cannot be held in the whole-second
    // length, so a command built from that field would lose the alignment. The mid(3, 4) skips
    // "-cb -threads 2" and picks out the seek and the length.
    const Segment moved = alignSegmentsToPictures(planSegments(57, 2, false, {}, 0), grid).at(1);
    EXPECT_EQ(segmentCommand(tools, moved, "/v/c.mkv", " -vcodec libx264 ", "/x/c.02.mp4").arguments().mid(3, 4),
              (QStringList{"-ss", "28.02", "-t", "78.98"}));
}

TEST(SegmentPlan, CommandsAndPathsKeepOddNamesWhole)
{
    // Blanks, quotes and a dollar sign would each be changed or split by a shell or by naive
    // splitting of a command line.
    const QString clip = QStringLiteral("/v/my \"best\" $clip.avi");
    // The clip's extension is dropped and replaced by a two-digit segment number and the new
    // extension, so number 2 gives ".02.mp4".
    const QString seg = segmentPath(QStringLiteral("/x/pxtemp/"), QStringLiteral("my \"best\" $clip.avi"), 2,
                                    QStringLiteral(".mp4"));
    EXPECT_EQ(seg, QStringLiteral("/x/pxtemp/my \"best\" $clip.02.mp4"));
    const Command c = segmentCommand(tools, Segment{QStringLiteral("62"), 62}, clip,
                                     QStringLiteral(" -vcodec libx264 -vpre superfast "), seg);
    // The option string is split at its blanks, but the clip and segment paths are passed as
    // single arguments. "-ss" and "-t" stand before "-i", where ffmpeg applies them to the input
    // it reads.
    EXPECT_EQ(c.arguments(), (QStringList{"-cb", "-threads", "2", "-ss", "62", "-t", "62", "-async", "1", "-i", clip,
                                          "-vcodec", "libx264", "-vpre", "superfast", "-y", seg}));
    // Side by side, each encoder gets its share of the cores; the command people see stays as it was.
    const Command shared = segmentCommand(tools, Segment{QStringLiteral("62"), 62}, clip,
                                          QStringLiteral(" -vcodec libx264 "), seg, segmentEncoderThreads(2, 2));
    // The thread count follows the encoder options and precedes "-y", so it applies to the output.
    // The earlier "-threads 2" stands before "-i" and belongs to the input.
    EXPECT_EQ(shared.arguments().mid(12, 4), (QStringList{"libx264", "-threads", "1", "-y"}));
    EXPECT_FALSE(shared.displayText().contains(QStringLiteral("libx264 -threads")));
    // Cores are divided by the segments running at once, rounding down: 6 / 4 gives 1, since 2
    // threads in each of 4 encoders would ask for 8 cores.
    EXPECT_EQ(segmentEncoderThreads(6, 4), 1);
    EXPECT_EQ(segmentEncoderThreads(6, 2), 3);
    // The wording depends on whether the requested number is below, equal to or above the number
    // of cores in the machine.
    EXPECT_EQ(coreUseMessage(2, 4), QStringLiteral("Encoding using up to 2 of 4 cores"));
    EXPECT_EQ(coreUseMessage(2, 2), QStringLiteral("Encoding using all 2 cores !"));
    EXPECT_EQ(coreUseMessage(3, 2), QStringLiteral("Simulates 3 cpu core run over a 2 cpu core system !"));
}

// The join tool is chosen by the output extension, and each tool has its own argument order. The
// number in front of the segment extension plays no part, which is why the inputs can end in ".x".
TEST(SegmentPlan, JoinCommandByOutputExtension)
{
    const QStringList segs{"/p/a.01.x", "/p/a.02.x", "/p/a.03.x"};
    const Command mkv = segmentJoinCommand(tools, ".mp4", segs, "/o/out.mp4", false, {});
    EXPECT_EQ(mkv.program(), QStringLiteral("/t/mkvmerge"));
    // mkvmerge appends a file whose name has a leading "+", so the first segment goes without it.
    // In the displayed text the plus stays outside the quotes.
    EXPECT_EQ(mkv.arguments(), (QStringList{"/p/a.01.x", "+/p/a.02.x", "+/p/a.03.x", "-o", "/o/out.mp4"}));
    EXPECT_EQ(mkv.displayText(), QStringLiteral("mkvmerge \"/p/a.01.x\" +\"/p/a.02.x\" +\"/p/a.03.x\" -o \"/o/out.mp4\""));

    const Command flv = segmentJoinCommand(tools, ".flv", segs.mid(0, 2), "/o/out.flv", false, {});
    // Here the output comes first, before the inputs; swapped, the first segment would be taken as
    // the file to write.
    EXPECT_EQ(flv.arguments(), (QStringList{"/o/out.flv", "/p/a.01.x", "/p/a.02.x"}));

    const Command avi = segmentJoinCommand(tools, ".avi", segs.mid(0, 2), "/o/out.avi", true, {});
    // The true says the clip has no sound, so "-nosound" takes the place of "-oac copy".
    EXPECT_EQ(avi.arguments(), (QStringList{"-nosound", "-ovc", "copy", "-forceidx", "/p/a.01.x", "/p/a.02.x", "-o", "/o/out.avi"}));
    const Command wmv = segmentJoinCommand(tools, ".wmv", segs.mid(0, 2), "/o/out.wmv", false, "/x/addaudio.wmv");
    EXPECT_EQ(wmv.arguments().mid(0, 4), (QStringList{"-oac", "copy", "-ovc", "copy"}));
    // The separate sound file is the end of the command, after the output path.
    EXPECT_EQ(wmv.arguments().mid(9), (QStringList{"-audiofile", "/x/addaudio.wmv"}));

    EXPECT_FALSE(segmentJoinCommand(tools, ".webm", segs, "/o/out.webm", false, {}).isEmpty());
    // An empty command is the answer for an extension that cannot be joined, and likewise for a
    // single segment, which has nothing to be joined to.
    EXPECT_TRUE(segmentJoinCommand(tools, ".ogg", segs, "/o/out.ogg", false, {}).isEmpty());
    EXPECT_TRUE(segmentJoinCommand(tools, ".mp4", segs.mid(0, 1), "/o/out.mp4", false, {}).isEmpty());
}

TEST(TrimPlan, CommandFormsBySourceAndRange)
{
    // One input is changed step by step through this test, so each expectation depends on the
    // settings left by the steps before it. The Matroska cases, for example, still write to
    // film-Convert.avi because the output path is not changed until the WMV case.
    TrimInput in;
    in.clipPath = QStringLiteral("/v/film.avi");
    in.sourceExtension = QStringLiteral(".avi");
    in.outputExtension = QStringLiteral(".avi");
    in.outputPath = QStringLiteral("/o/film-Convert.avi");
    in.extraToolFolder = QStringLiteral("/x/");
    in.partialClipOption = QStringLiteral(" -ss 00:00:10 -t 20 ");
    in.volumeOption = QStringLiteral(" -vol 512 ");
    in.audioFrequencyOption = QStringLiteral(" -ar 44100 ");
    in.audioBitrateOption = QStringLiteral(" -ab 128k ");

    TrimPlan p = planTrim(tools, in);
    EXPECT_FALSE(p.indexAfterTrim);
    EXPECT_TRUE(p.indexCommand.isEmpty());
    // Sound is copied here, so the volume, frequency and bitrate options do not appear even though
    // they are set.
    EXPECT_EQ(p.trimCommand.displayText(),
              QStringLiteral("ffmpeg24503 -cb -i \"/v/film.avi\" -acodec copy -vcodec copy -sn -y \"/o/film-Convert.avi\""));

    in.partial = true;
    p = planTrim(tools, in);
    EXPECT_EQ(p.trimCommand.displayText(),
              QStringLiteral("ffmpeg24503 -cb -ss 00:00:10 -t 20 -async 1 -i \"/v/film.avi\" -acodec copy -vcodec copy -sn -y \"/o/film-Convert.avi\""));

    in.partial = false;
    in.clipPath = QStringLiteral("/v/show.mkv");
    in.sourceExtension = in.outputExtension = QStringLiteral(".mkv");
    // With this flag a Matroska source gets its sound encoded to AAC, and the volume, frequency
    // and bitrate options take effect. The picture is still copied.
    in.interleaved = true;
    p = planTrim(tools, in);
    EXPECT_EQ(p.trimCommand.displayText(),
              QStringLiteral("ffmpeg22900 -async 1 -i \"/v/show.mkv\" -acodec aac -ac 2 -ar 44100 -ab 128k -vol 512 -vcodec copy -sn -y \"/o/film-Convert.avi\""));
    // A partial Matroska trim seeks before the input too: after it, the copy drops pictures.
    in.partial = true;
    p = planTrim(tools, in);
    EXPECT_EQ(p.trimCommand.displayText(),
              QStringLiteral("ffmpeg22900 -ss 00:00:10 -t 20 -async 1 -i \"/v/show.mkv\" -acodec aac -ac 2 -ar 44100 -ab 128k -vol 512 -vcodec copy -sn -y \"/o/film-Convert.avi\""));
    in.partial = false;

    in.clipPath = QStringLiteral("/v/talk.wmv");
    in.sourceExtension = in.outputExtension = QStringLiteral(".wmv");
    in.outputPath = QStringLiteral("/o/talk-Convert.wmv");
    p = planTrim(tools, in);
    // This source takes two steps: the trim writes to trim.wmv in the extra tool folder, then the
    // index command reads that file and writes the real output. Run in the other order, the second
    // step would have no input.
    EXPECT_TRUE(p.indexAfterTrim);
    EXPECT_EQ(p.audioCopyOption, QStringLiteral(" -acodec wmav2  -vol 512 "));
    EXPECT_EQ(p.trimTarget, QStringLiteral("/x/trim.wmv"));
    EXPECT_EQ(p.indexCommand.displayText(),
              QStringLiteral("mencoder31950 -idx \"/x/trim.wmv\" -oac copy -ovc copy -o \"/o/talk-Convert.wmv\""));

    EXPECT_TRUE(isTrim(2, ".avi", ".avi"));
    EXPECT_FALSE(isTrim(1, ".avi", ".avi"));
    // Extensions are compared with regard to case, so callers have to bring both to the same case
    // first.
    EXPECT_FALSE(isTrim(2, ".AVI", ".avi"));
}

// An encoder puts a short delay before the sound, and at a join this would add up from segment to
// segment. For AAC the delay is one frame of 1024 samples: at 44100 Hz that is 23.2 ms, given as
// 23, and at 48000 Hz it is 21.3 ms, given as 21.
TEST(SegmentPlan, JoinMovesEachSegmentBackByTheAudioEncoderDelay)
{
    struct Case {
        const char *options;
        // The clip's own sample rate, needed when the options have no "-ar". In the first case
        // "-ar 44100" wins over 48000, which would have given 21. Zero is fine as long as the
        // options name a rate.
        int rate;
        int ms;
    };
    const Case cases[] = {
        {" -acodec aac -ac 2 -ar 44100 -vcodec libx264 ", 48000, 23},
        {" -acodec aac -ac 2 -vcodec libx264 ", 48000, 21},  // no -ar: the clip's rate
        {" -acodec libmp3lame -ab 128k -ac 2 -ar 44100 ", 0, 25},
        {" -acodec ac3 -ac 2 -ar 48000 ", 0, 5},
        {" -an -vcodec libx264 ", 44100, 0},
        {" -vcodec libvpx -acodec libvorbis -ar 44100 ", 44100, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioCodecDelayMs(QString::fromLatin1(c.options), c.rate), c.ms) << c.options;

    const QStringList segs{"/p/a.01.mp4", "/p/a.02.mp4"};
    const Command c = segmentJoinCommand(tools, ".mp4", segs, "/o/out.mp4", false, {}, 23);
    // In mkvmerge "--sync" concerns the file that follows it, so the options are repeated for each
    // segment. Track 0 and track 1 both move by the same amount, which keeps picture and sound
    // together.
    EXPECT_EQ(c.arguments(), (QStringList{"--sync", "0:-23", "--sync", "1:-23", "/p/a.01.mp4", "--sync", "0:-23",
                                          "--sync", "1:-23", "+/p/a.02.mp4", "-o", "/o/out.mp4"}));
    // A clip without sound has nothing to move back.
    EXPECT_EQ(segmentJoinCommand(tools, ".mp4", segs, "/o/out.mp4", true, {}, 23).arguments(),
              (QStringList{"/p/a.01.mp4", "+/p/a.02.mp4", "-o", "/o/out.mp4"}));
    // Every sound track of a clip with several moves back with the picture.
    EXPECT_EQ(segmentJoinCommand(tools, ".mkv", segs, "/o/out.mkv", false, {}, 23, 2).arguments().mid(0, 6),
              (QStringList{"--sync", "0:-23", "--sync", "1:-23", "--sync", "2:-23"}));
}
