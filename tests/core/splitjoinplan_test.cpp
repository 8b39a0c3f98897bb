// Split plans and join commands: part ranges, names and command forms; join families, names,
// totals, rows and the comparison of the clips' stream facts.
#include "core/joinplan.h"
#include "core/splitplan.h"
#include "core/toolresult.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace qm;

namespace
{

// Shared by the split and the join inputs. The prefix does not appear in the expected texts, since
// displayText shows a tool by its name alone.
const ToolPaths splitTools{QStringLiteral("/t/")};

// Inputs for a clip whose frames were not read, so the parts are cut on time at whole seconds. A
// test that wants cuts at key frames fills in.frames itself. The audio options carry their own
// blanks at both ends, as the planner is given them.
split::SplitInputs splitOf(const QString &name, qint64 seconds, int count)
{
    split::SplitInputs in;
    in.tools = splitTools;
    in.clipFileName = name;
    in.clipPath = QStringLiteral("/src/") + name;
    in.saveFolder = QStringLiteral("/save/");
    in.durationSeconds = seconds;
    in.count = count;
    in.audioFrequencyOption = QStringLiteral(" -ar 48000 ");
    in.audioBitrateOption = QStringLiteral(" -ab 128k ");
    in.volumeOption = QStringLiteral(" ");
    in.frameSize = QStringLiteral("640x480");
    return in;
}

// The name check for tests in which no output exists yet, so the first choice of name stands.
const auto nothingTaken = [](const QString &) { return false; };

} // namespace

TEST(SplitPlan, PartsCoverTheWholeClip)
{
    struct Case {
        qint64 d;
        int n;
        QList<qint64> starts, lengths;
    };
    // Each part gets the whole seconds of d / n and the last one takes the remainder too: 3601 / 7
    // is 514, six parts end at 3084, and the seventh holds the 517 seconds left.
    const Case cases[] = {
        {100, 3, {0, 33, 66}, {33, 33, 34}},
        {3601, 7, {0, 514, 1028, 1542, 2056, 2570, 3084}, {514, 514, 514, 514, 514, 514, 517}},
        {12, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        const split::SplitPlan plan = split::planSplit(splitOf("a.avi", c.d, c.n), nothingTaken);
        ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
        // Must stop the test on a mismatch, because the loop below indexes the parts by c.n.
        ASSERT_EQ(plan.parts.size(), c.n);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_DOUBLE_EQ(plan.parts[i].start, double(c.starts[i])) << c.d << " part " << i + 1;
            EXPECT_EQ(plan.parts[i].lengthSeconds, c.lengths[i]) << c.d << " part " << i + 1;
        }
        // Only the last part has no "-t": it runs to the clip's end, fraction included.
        EXPECT_FALSE(plan.parts.last().cut.steps[0].command.arguments().contains(QStringLiteral("-t")));
        EXPECT_TRUE(plan.parts.first().cut.steps[0].command.arguments().contains(QStringLiteral("-t")));
    }
}

// An open group of pictures: after each key frame in the stream come two pictures shown before it
// (I3 B1 B2 P6 B4 B5 ... in display times). Parts are cut at the key frames' places in the stream.
TEST(SplitPlan, OpenGroupsAreCutWherePacketsStartInTheStream)
{
    // The same pictures under two names: the extension alone decides which time line the second
    // part is expected to start from.
    for (const char *name : {"cam.ts", "old.avi"}) {
        SCOPED_TRACE(name);
        split::SplitInputs in = splitOf(QString::fromUtf8(name), 12, 3);
        // A reference into the inputs, so what is filled in here is what planSplit gets.
        cut::ClipFrames &f = in.frames;
        f.read = true;
        f.codec = QStringLiteral("mpeg2video");
        f.frameDuration = 0.04;
        // 300 pictures, a key frame every 12 (0.48 s); the first group is closed.
        // The picture shown at each place of a group (the first group opens with its key frame).
        static const int closed[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 11, 10};
        // Each entry is the display place of the picture stored there, so a group's key frame
        // comes first in the stream but is shown third. For group 8 the packets at places 96, 97
        // and 98 are shown as pictures 98, 96 and 97: at 3.92, 3.84 and 3.88 s.
        static const int open[] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10};
        for (int g = 0; g < 25; ++g)
            for (int j = 0; j < 12; ++j)
                f.packets << cut::VideoPacket{(g * 12 + (g == 0 ? closed[j] : open[j])) * 0.04, j == 0};
        // Guards the test data: if the pictures did not count as an open group, the checks below
        // would exercise a different kind of cut.
        ASSERT_TRUE(f.openGop());
        const split::SplitPlan plan = split::planSplit(in, nothingTaken);
        ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
        ASSERT_EQ(plan.parts.size(), 3);
        // The second part starts at place 96 and holds 96 packets, so the three parts must come to
        // 96 + 96 + 108.
        int packets = 0;
        for (const split::SplitPart &p : plan.parts)
            packets += p.cut.pictures;
        // Each packet in one part: no key frame at the end of a part as well as at the next one's start.
        EXPECT_EQ(packets, 300);
        // Part 2 starts at the key frame nearest 4 s (shown at 3.92, place 96 in the stream): its
        // time line, sound included, from the two pictures shown before it (3.84), or in an AVI,
        // which keeps no times, from its place in the stream (96 x 0.04).
        const QStringList two = plan.parts[1].cut.steps[0].command.arguments();
        EXPECT_DOUBLE_EQ(plan.parts[1].start, 3.92);
        // 3.82 is half a frame, 0.02 s, before the earliest picture of the part at 3.84.
        const QString origin = QString::fromUtf8(name).endsWith(QLatin1String(".avi")) ? QStringLiteral("3.84")
                                                                                      : QStringLiteral("3.82");
        // Looked up from both ends of the arguments, so if "-ss" is given twice, both must name
        // the same time; otherwise sound and pictures would start apart.
        EXPECT_EQ(two.value(two.indexOf(QStringLiteral("-ss")) + 1), origin);
        EXPECT_EQ(two.value(two.lastIndexOf(QStringLiteral("-ss")) + 1), origin);
        // Its 96 packets counted by a filter: "-frames:v" would end its sound with its pictures.
        EXPECT_EQ(two.value(two.indexOf(QStringLiteral("-bsf:v")) + 1), QStringLiteral("noise=drop=gte(n\\,96)"));
        // The filter above counts n from 0, so gte(n,96) drops from the 97th packet on and keeps
        // exactly 96. Its comma is escaped because a bare one would separate two filters.
        EXPECT_FALSE(two.contains(QStringLiteral("-frames:v")));
    }
}

TEST(SplitPlan, RefusesWhatCannotBeSplit)
{
    // A name without an extension is refused just like an empty one.
    EXPECT_EQ(split::planSplit(splitOf("noextension", 100, 2), nothingTaken).refusal, split::kNoClipMessage);
    EXPECT_EQ(split::planSplit(splitOf("", 100, 2), nothingTaken).refusal, split::kNoClipMessage);
    // Ten seconds in 12 parts leaves less than one whole second for each. Twelve seconds in 12
    // parts, in the test above, is the shortest that still works.
    const split::SplitPlan shortClip = split::planSplit(splitOf("short.avi", 10, 12), nothingTaken);
    EXPECT_TRUE(shortClip.parts.isEmpty());
    EXPECT_TRUE(shortClip.refusal.contains(QStringLiteral("too short to split into 12 parts")))
        << shortClip.refusal.toStdString();
}

TEST(SplitPlan, CommandFormsAndNames)
{
    // The part number goes before the last extension only, so "movie.part.mkv" becomes
    // "movie.part.01.mkv". The first part starts at 0 and so needs no "-ss".
    split::SplitPlan mkv = split::planSplit(splitOf("movie.part.mkv", 20, 2), nothingTaken);
    // A clip whose key frames are unknown is cut on time, the range before the input.
    EXPECT_EQ(mkv.parts[0].cut.steps[0].command.displayText(),
              QStringLiteral("ffmpeg24503 -cb -async 1 -i \"/src/movie.part.mkv\" -t 10 -copypriorss 0 -acodec copy -vcodec copy "
                             "-scodec copy -y \"/save/movie.part.01.mkv\""));
    EXPECT_EQ(mkv.parts[1].path, QStringLiteral("/save/movie.part.02.mkv"));
    EXPECT_EQ(mkv.splitMessage,
              QStringLiteral("Output pending... Frame size: 640x480, Split Duration: [00:00:10]"));

    split::SplitPlan avi = split::planSplit(splitOf("holiday.avi", 20, 2), nothingTaken);
    // The last of the two parts: it seeks to 10 s before the input is opened and has no "-t".
    EXPECT_EQ(avi.parts[1].cut.steps[0].command.displayText(),
              QStringLiteral("ffmpeg24503 -cb -async 1 -ss 10 -i \"/src/holiday.avi\" -copypriorss 0 -acodec copy -vcodec copy "
                             "-scodec copy -y \"/save/holiday.02.avi\""));
    // A name with blanks, quotes, '$' and a leading '-' stays one argument.
    split::SplitPlan odd = split::planSplit(splitOf("-a b'$`;ü.mp4", 20, 2), nothingTaken);
    // A list's contains compares whole elements, so this passes only if the path was neither split
    // nor quoted.
    EXPECT_TRUE(odd.parts[0].cut.steps[0].command.arguments().contains(QStringLiteral("/src/-a b'$`;ü.mp4")));
    EXPECT_EQ(odd.parts[0].path, QStringLiteral("/save/-a b'$`;ü.01.mp4"));

    // Part 10 on: two digits; a taken name moves the whole set to a free number.
    const QSet<QString> taken{QStringLiteral("/save/c.03.avi")};
    split::SplitPlan many =
        split::planSplit(splitOf("c.avi", 120, 12), [&](const QString &p) { return taken.contains(p); });
    EXPECT_EQ(many.parts[9].path, QStringLiteral("/save/c01.10.avi"));
    EXPECT_EQ(many.parts[0].path, QStringLiteral("/save/c01.01.avi"));
}

TEST(SplitPlan, AudioOptionBySourceType)
{
    struct Case {
        QString ext;
        bool interleaved, noAudio;
        QString option;
    };
    // The source type and the flags choose together: an interleaved .mkv is encoded to flac and
    // other .mkv sound is copied, .wmv and .asf get wmav2 either way, and a clip without sound
    // gets "-an" even when interleaved. The doubled blanks come from joining options that each
    // bring their own.
    const Case cases[] = {
        {".mkv", true, false, " -acodec flac  -ar 48000  -ab 128k  "},
        {".MKV", false, false, " -acodec copy "},
        {".wmv", false, false, " -acodec wmav2  -ar 48000  -ab 128k  "},
        {".asf", true, false, " -acodec wmav2  -ar 48000  -ab 128k  "},
        {".mp4", false, false, " -acodec copy "},
        {".mkv", true, true, " -an "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split::audioCopyOption(c.ext, c.interleaved, c.noAudio, " -ar 48000 ", " -ab 128k ", " "),
                  c.option)
            << c.ext.toStdString();
}

TEST(SplitPlan, RowsOfAPart)
{
    const split::SplitPlan plan = split::planSplit(splitOf("a.avi", 100, 3), nothingTaken);
    // Parts are numbered from 1 here, and the row's id is 200 plus that number. The text holds two
    // durations: 33 s is the common length of the split, 34 s the length of this last part, which
    // starts at 2 x 33 = 66 s.
    const RowUpdate planned = split::plannedRow(plan, 3);
    EXPECT_EQ(planned.runId, 203);
    EXPECT_EQ(
        planned.outputInfo,
        QStringLiteral("Split file #3, Output pending... Frame size: 640x480, Split Duration: [00:00:33], Starts at "
                       "00:01:06.000 [00:00:34]"));
    ProgressRecord rec;
    rec.seconds = 17;
    rec.size = 5000;
    // The part is taken by its index, 2, but named by its number, 3; the two must be kept in step.
    const split::PartStep step = split::partStep(rec, plan.parts[2], 3, "640x480 ", "00:00:01:000");
    ASSERT_TRUE(step.show);
    EXPECT_EQ(step.row.progressText, QStringLiteral("50%")); // 17 of 34 seconds
    EXPECT_EQ(step.row.remaining, QStringLiteral("00:00:17"));
    EXPECT_EQ(step.row.outputInfo,
              QStringLiteral("Processing file #203 Split Duration: [00:00:34] Frame size:640x480 "));
    // A record without any progress must not replace the row already shown.
    EXPECT_FALSE(split::partStep({}, plan.parts[2], 3, {}, {}).show);
}

namespace
{

// Builds a join that can run, with the row sizes 1000, 2000, 3000 and so on as text. Ticks may be
// shorter than names: a row without an entry counts as ticked, so an empty list ticks them all.
// The output takes its name from the last folder, "Rome".
join::JoinInputs joinOf(int family, const QStringList &names, const QList<bool> &ticks)
{
    join::JoinInputs in;
    in.tools = splitTools;
    in.joinTabShowing = true;
    in.family = family;
    in.joinFolder = QStringLiteral("/trips/Rome/");
    in.saveJoinFolder = QStringLiteral("/out/");
    in.saveJoinExists = true;
    in.rowSelected = true;
    for (int i = 0; i < names.size(); ++i)
        in.rows.append({names[i], QString::number(1000 * (i + 1)), ticks.value(i, true)});
    return in;
}

} // namespace

TEST(JoinPlan, CommandOfEachFamily)
{
    struct Case {
        int family;
        QString ext;
        QString command;
        bool seekable;
    };
    // The tools differ in order and form: mkvmerge marks each file after the first with "+",
    // flvbind wants the output first, and mencoder puts it last. The two mencoder families also
    // differ in their index option, and they alone are marked seekable.
    const Case cases[] = {
        {join::Mkv, ".mkv",
         "mkvmerge \"/trips/Rome/a.mkv\" +\"/trips/Rome/b.mkv\" +\"/trips/Rome/c.mkv\" -o "
         "\"/out/Rome-Joined.mkv\"",
         false},
        {join::Avi, ".avi",
         "mkvmerge \"/trips/Rome/a.avi\" +\"/trips/Rome/b.avi\" +\"/trips/Rome/c.avi\" -o "
         "\"/out/Rome-Joined.avi\"",
         false},
        {join::Flv, ".flv",
         "flvbind \"/out/Rome-Joined.flv\" \"/trips/Rome/a.flv\" \"/trips/Rome/b.flv\" \"/trips/Rome/c.flv\"",
         false},
        {join::Mpg, ".mpg",
         "mencoder31950 -forceidx \"/trips/Rome/a.mpg\" \"/trips/Rome/b.mpg\" \"/trips/Rome/c.mpg\" -oac "
         "mp3lame -ovc "
         "copy -o \"/out/Rome-Joined.mpg\"",
         true},
        {join::Wmv, ".wmv",
         "mencoder31950 -idx \"/trips/Rome/a.wmv\" \"/trips/Rome/b.wmv\" \"/trips/Rome/c.wmv\" -oac mp3lame "
         "-ovc copy "
         "-o \"/out/Rome-Joined.wmv\"",
         true},
    };
    for (const Case &c : cases) {
        const join::JoinPlan plan =
            join::composeJoin(joinOf(c.family, {"a" + c.ext, "b" + c.ext, "c" + c.ext}, {}), nothingTaken);
        EXPECT_EQ(plan.command.displayText(), c.command);
        EXPECT_EQ(plan.seekable, c.seekable) << c.ext.toStdString();
        EXPECT_EQ(plan.count, 3);
        EXPECT_EQ(plan.totalSize, 6000);
        // 6000 / 1024 is 5.859, cut to 5.85 and not rounded.
        EXPECT_EQ(plan.log.last(), QStringLiteral("Total File = 3 Total Size = 5.85 KB"));
    }
}

TEST(JoinPlan, NamesFoldersAndEmptyCommands)
{
    // The save-join folder is missing: the join folder; the extension of the second row, ticked or not.
    join::JoinInputs in = joinOf(join::Mkv, {"a.mkv", "b.mp4", "c.mkv"}, {true, false, true});
    in.saveJoinExists = false;
    const QSet<QString> taken{QStringLiteral("/trips/Rome/Rome-Joined.mp4")};
    const join::JoinPlan plan = join::composeJoin(in, [&](const QString &p) { return taken.contains(p); });
    // The plain name is taken, so a number is added to it. The seekable copy has a name of its own
    // that is free and stays unnumbered.
    EXPECT_EQ(plan.joinedFile, QStringLiteral("/trips/Rome/Rome-Joined01.mp4"));
    EXPECT_EQ(plan.seekableCopy, QStringLiteral("/trips/Rome/Rome-JoinSeekable.mp4"));
    EXPECT_EQ(plan.count, 2);
    // Only the ticked rows count, 1000 + 3000, although the unticked one between them gave the
    // extension.
    EXPECT_EQ(plan.totalSize, 4000);

    struct Empty {
        const char *what;
        std::function<void(join::JoinInputs &)> change;
    };
    // Each change spoils one condition of a join that would otherwise run. A join needs at least
    // two ticked rows, so leaving only the first ticked is enough to empty it.
    const Empty empties[] = {
        {"one ticked row", [](join::JoinInputs &i) { i.rows[1].ticked = i.rows[2].ticked = false; }},
        {"no family", [](join::JoinInputs &i) { i.family = -1; }},
        {"no selected row", [](join::JoinInputs &i) { i.rowSelected = false; }},
        {"tab not showing", [](join::JoinInputs &i) { i.joinTabShowing = false; }},
    };
    for (const Empty &e : empties) {
        join::JoinInputs i = joinOf(join::Mkv, {"a.mkv", "b.mkv", "c.mkv"}, {});
        e.change(i);
        const join::JoinPlan p = join::composeJoin(i, nothingTaken);
        // An empty command must come with a reason, so that whoever asked can be told why nothing
        // starts.
        EXPECT_TRUE(p.command.isEmpty()) << e.what;
        EXPECT_FALSE(p.emptyReason.isEmpty()) << e.what;
    }
}

TEST(JoinPlan, MonitorRowsUseSixtyFourBitSizes)
{
    join::JoinPlan plan;
    plan.joinedFile = QStringLiteral("/out/x.mkv");
    plan.count = 2;
    // The LL suffix keeps the product in 64 bits; as plain int it would overflow at 2,147,483,647.
    plan.totalSize = 5LL * 1024 * 1024 * 1024; // 5 GiB
    // One of 5 GiB is written, which leaves 4 and makes 20%. A total cut to 32 bits would be 1 GiB
    // and show the join as finished.
    const auto row = join::monitorStep(plan, join::Mkv, 7, true, true, 1LL * 1024 * 1024 * 1024, "e");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->remaining, QStringLiteral("4.00 GB"));
    EXPECT_EQ(row->progressText, QStringLiteral("20%"));
    EXPECT_FALSE(join::monitorStep(plan, join::Mkv, 7, true, false, 100, "e")); // not being written
    // An .flv join gets its waiting text even with nothing written yet, where the .mkv join above
    // gives no row.
    const auto flv = join::monitorStep(plan, join::Flv, 7, false, false, 0, "e");
    ASSERT_TRUE(flv);
    EXPECT_TRUE(flv->outputInfo.startsWith(QStringLiteral("Please wait since .flv files joining")));
}

TEST(JoinPlan, FirstClipThatDiffers)
{
    const QStringList a{
        "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 640x480 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr",
        "  Stream #0:1: Audio: aac (LC), 44100 Hz, stereo, fltp, 128 kb/s"};
    // Each copy changes one fact, so the message expected for it shows which fact was compared.
    QStringList b = a;
    b[0].replace("640x480", "1280x720");
    QStringList c = a;
    c[1].replace("44100", "48000");
    QStringList d = a;
    d[0].replace("25 fps, 25 tbr", "30 fps, 30 tbr");
    const join::StreamFacts fa = join::streamFactsOf(a);
    EXPECT_EQ(fa.frameSize, QStringLiteral("640x480"));
    EXPECT_EQ(fa.channels, QStringLiteral("stereo"));
    // Clips that agree give an empty text, which is what tells the caller that they can be joined.
    EXPECT_EQ(join::firstDifference({{"a.mkv", fa}, {"a2.mkv", fa}}), QString());
    // The differing clip is named first and the first clip second, with only the facts that
    // matter: the frame rate appears only when it is the difference, and the sound only when the
    // pictures agree.
    EXPECT_EQ(join::firstDifference({{"a.mkv", fa}, {"b.mkv", join::streamFactsOf(b)}}),
              QStringLiteral("b.mkv: 1280x720 h264 differs from a.mkv: 640x480 h264"));
    // The second clip agrees, so the search goes on to the third, which is compared with the
    // first.
    EXPECT_EQ(
        join::firstDifference({{"a.mkv", fa}, {"a2.mkv", fa}, {"c.mkv", join::streamFactsOf(c)}}),
        QStringLiteral("c.mkv: sound aac 48000 Hz stereo differs from a.mkv: sound aac 44100 Hz stereo"));
    EXPECT_EQ(join::firstDifference({{"a.mkv", fa}, {"d.mkv", join::streamFactsOf(d)}}),
              QStringLiteral("d.mkv: 640x480 h264 30 fps differs from a.mkv: 640x480 h264 25 fps"));
    EXPECT_EQ(join::firstDifference({{"a.mkv", fa}, {"empty.mkv", join::streamFactsOf({})}}),
              QStringLiteral("empty.mkv: no video differs from a.mkv: 640x480 h264"));
    // A phone clip turned the other way: the rotation of the first video stream, not of a later one.
    QStringList e = a;
    // Inserted between the two stream lines, so the rotation belongs to the video stream above it.
    e.insert(1, "    Side data:");
    e.insert(2, "      displaymatrix: rotation of -90.00 degrees");
    QStringList f = a;
    f << "  Stream #0:2: Video: mjpeg, yuvj420p, 320x240 (attached pic)"
      << "      displaymatrix: rotation of 90.00 degrees";
    // Rotations are kept as 0 to 359 degrees, so -90 becomes 270. In f the rotation follows the
    // attached picture's stream and leaves the clip at 0.
    EXPECT_EQ(join::streamFactsOf(e).rotation, 270);
    EXPECT_EQ(join::streamFactsOf(f).rotation, 0);
    EXPECT_EQ(
        join::firstDifference({{"a.mp4", fa}, {"e.mp4", join::streamFactsOf(e)}}),
        QStringLiteral("e.mp4: 640x480 h264 rotated 270 degrees differs from a.mp4: 640x480 h264 upright"));
}

TEST(ToolResult, FailuresAndTheirReasons)
{
    // The arguments are the tool's lines, the output's size in bytes and whether the user
    // canceled. An ordinary progress line and a file with content make a success.
    EXPECT_FALSE(judgeToolResult({"1000 time=2"}, 1000, false).failed);
    // Canceling decides the result even though a file of 1000 bytes is there.
    EXPECT_EQ(judgeToolResult({}, 1000, true).reason, QStringLiteral("Canceled by the user"));
    // An error line fails the run whatever the size of the file, and is passed on word for word as
    // the reason.
    EXPECT_EQ(judgeToolResult({"x", "Error: The file 'a' could not be opened"}, 1000, false).reason,
              QStringLiteral("Error: The file 'a' could not be opened"));
    EXPECT_EQ(judgeToolResult({"Cannot open file/device."}, 5000, false).reason,
              QStringLiteral("Cannot open file/device."));
    // A size of -1 means there is no file, while a file of a single byte still counts as empty.
    EXPECT_TRUE(judgeToolResult({}, -1, false).reason.startsWith(QStringLiteral("No output file")));
    EXPECT_TRUE(judgeToolResult({}, 1, false).reason.startsWith(QStringLiteral("The output file is empty")));
}
