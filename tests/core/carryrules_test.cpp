/*
 * Tests what a clip's subtitles, chapters, attachments and creation time turn into on the way to
 * an output. parseClipCarry reads them from the probe report into a ClipCarry, and planCarry
 * weighs that against the output's ending to give a CarryPlan with a note on what is lost.
 * withCarried writes the result into a conversion's option text, which forSegment and
 * forLaterStart then cut back for partial runs. Cuts take another path: the job is planned first
 * and carryIntoCut changes it afterwards. At the end carryShortfall compares the plan with what
 * parseOutputCarry found in the finished file.
 */
#include "core/carryrules.h"
#include "core/probereport.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::carry;

namespace
{

QStringList carriedReportLines()
{
    return splitReportLines(qmtest::readFixture(QStringLiteral("ffmpeg/carried-report.txt")));
}

// Empty pieces are dropped, so option texts compared through this helper may differ in their
// number of blanks. It does not know quotes, so it suits options only, not paths with blanks.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "-map 1:s:0?" and the like: the value after each occurrence of the option.
QStringList valuesOf(const QStringList &args, const QString &option)
{
    QStringList v;
    // The loop stops one short of the end, so an option in last place, which has no value, is left
    // out. Each occurrence adds an entry, which lets the tests check by the list's length that an
    // option is given exactly once.
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args.at(i) == option)
            v << args.at(i + 1);
    return v;
}

cut::ClipFrames framesEvery(double seconds, double keyEvery)
{
    cut::ClipFrames f;
    f.read = true;
    f.codec = QStringLiteral("h264");
    f.profile = QStringLiteral("High");
    f.level = 30;
    f.pixFmt = QStringLiteral("yuv420p");
    f.frameDuration = 0.04;
    // The small allowance keeps rounding from adding a packet that would start right at the clip's
    // end.
    for (int i = 0; i * 0.04 < seconds - 1e-9; ++i)
        f.packets << cut::VideoPacket{i * 0.04, i % int(keyEvery / 0.04) == 0};
    return f;
}

} // namespace

// The report is parsed twice, directly and through the clip facts, and both ways have to give the
// same ClipCarry.
TEST(CarryReport, TheProbeReportGivesWhatTheClipCarries)
{
    const ClipCarry c = parseClipCarry(carriedReportLines());
    EXPECT_EQ(c.subtitleCodecs, QStringList({"subrip", "dvd_subtitle"}));
    EXPECT_EQ(c.attachments, 1);
    EXPECT_EQ(c.creationTime, QStringLiteral("2021-06-05T10:20:30.000000Z"));
    ASSERT_EQ(c.chapters.size(), 2);
    EXPECT_EQ(c.chapters.at(0), (ChapterMark{0, 4, QStringLiteral("Start")}));
    // A title that holds a line break comes back whole.
    EXPECT_EQ(c.chapters.at(1), (ChapterMark{4, 12, QStringLiteral("Beach\nat night")}));
    // The clip facts carry it; the streams of an output part of a report do not count.
    QStringList withOutput = carriedReportLines();
    // The report's last line makes way for an output part with a subtitle stream of its own. If
    // that stream were counted, the ass track would appear as a third subtitle codec and the
    // comparison with c would fail.
    withOutput.removeLast();
    withOutput << QStringLiteral("Output #0, matroska, to 'x.mkv':")
               << QStringLiteral("  Stream #0:2: Subtitle: ass");
    EXPECT_EQ(parseClipFacts(selectProbeLines(withOutput), {}).carried, c);
    // An empty report gives the default value, so a clip that could not be read promises nothing.
    EXPECT_EQ(parseClipCarry({}), ClipCarry{});
}

// Two results are checked together: the output codec for each kept track, and the note about the
// others. A track may not vanish without the note naming a reason.
TEST(CarryRule, SubtitlesByOutputTypeAndCodec)
{
    struct Case {
        QString ending;
        QStringList codecs;
        bool device;
        QStringList kept; // the output codec of each kept track, in order
        QString note;
    };
    // Twenty tracks show that the number of subtitles is not limited at this size.
    QStringList twenty;
    for (int i = 0; i < 20; ++i)
        twenty << QStringLiteral("subrip");
    // Text subtitles become mov_text for the MP4 family and webvtt for .webm. Picture subtitles
    // are dropped there, while the text track beside them stays, as in the .mov case. In .mkv
    // tracks are copied, except mov_text, which becomes srt. The ".MKV" case shows that capitals
    // do not matter. The device flag outweighs the ending: "_iPhone.m4v" keeps nothing, although a
    // plain .m4v does.
    const QList<Case> cases = {
        {".mp4", {"subrip", "ass"}, false, {"mov_text", "mov_text"}, ""},
        {".m4v", {"mov_text"}, false, {"mov_text"}, ""},
        {".3gp", {"webvtt"}, false, {"mov_text"}, ""},
        {".mov", {"subrip", "dvd_subtitle"}, false, {"mov_text"},
         "subtitles not kept: .mov holds no picture subtitles (dvd_subtitle), only .mkv keeps them"},
        {".webm", {"ass", "hdmv_pgs_subtitle"}, false, {"webvtt"},
         "subtitles not kept: .webm holds no picture subtitles (hdmv_pgs_subtitle), only .mkv keeps them"},
        {".mkv", {"subrip", "dvd_subtitle", "mov_text", "eia_608"}, false, {"copy", "copy", "srt", "copy"}, ""},
        {".MKV", twenty, false, QStringList(20, QStringLiteral("copy")), ""},
        {".mp4", {"eia_608"}, false, {}, "subtitles not kept: eia_608 cannot be converted for .mp4, only .mkv keeps them"},
        {".avi", {"subrip", "dvd_subtitle"}, false, {}, "subtitles not kept: .avi cannot hold subtitle tracks (2 tracks)"},
        {".flv", {"subrip"}, false, {}, "subtitles not kept: .flv cannot hold subtitle tracks (1 track)"},
        {".wmv", {"ass"}, false, {}, "subtitles not kept: .wmv cannot hold subtitle tracks (1 track)"},
        {".mpg", {"dvd_subtitle"}, false, {}, "subtitles not kept: .mpg cannot hold subtitle tracks (1 track)"},
        {"_iPhone.m4v", {"subrip"}, true, {}, "subtitles not kept: device profiles hold picture and sound only (1 track)"},
        {".mp4", {}, false, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.ending + QLatin1Char(' ') + c.codecs.join(',')).toStdString());
        ClipCarry clip;
        clip.subtitleCodecs = c.codecs;
        const CarryPlan p = planCarry(clip, c.ending, c.device);
        QStringList kept;
        for (const KeptSubtitle &s : p.subtitles)
            kept << s.codec;
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(p.lostNote, c.note);
    }

    // A range from later in the clip keeps what it copies, not what ffmpeg would convert.
    ClipCarry film;
    // The fourth argument of planCarry says that the range starts later in the clip. The same
    // subrip track is then kept for .mkv, where it is copied, and lost for .mp4, where it would
    // have to become mov_text.
    film.subtitleCodecs = {QStringLiteral("subrip")};
    EXPECT_EQ(planCarry(film, ".mkv", false, true).subtitles.size(), 1);
    const CarryPlan later = planCarry(film, ".mp4", false, true);
    EXPECT_TRUE(later.subtitles.isEmpty());
    EXPECT_EQ(later.lostNote, QStringLiteral("subtitles not kept: ffmpeg cannot time them in a part of the clip "
                                             "converted into .mp4 (a .mkv keeps them)"));
    // These options already carry the subtitles as mov_text. forLaterStart has to take out both
    // their map and their codec and add -sn, but leave the maps of picture and sound, without
    // which ffmpeg would choose the streams by itself.
    const QString options = withCarried(QStringLiteral(" -vcodec libx264 "), film, ".mp4");
    EXPECT_EQ(words(forLaterStart(options, film, ".mp4")),
              words(QStringLiteral(" -map 0:v:0? -map 0:a:0? -vcodec libx264 -sn ")));
    // For .mkv the text comes back unchanged, compared here blank by blank and not by words.
    EXPECT_EQ(forLaterStart(options, film, ".mkv"), options);
}

// The clip carries one of everything, so a false in the table can only come from the output type.
TEST(CarryRule, FactsChaptersAndAttachmentsByOutputType)
{
    ClipCarry clip;
    clip.subtitleCodecs = {QStringLiteral("ass")};
    clip.attachments = 2;
    clip.chapters = {{0, 5, QStringLiteral("One")}};
    clip.creationTime = QStringLiteral("2021-06-05T10:20:30.000000Z");
    struct Case {
        QString ending;
        bool creationTime, chapters, attachments;
    };
    // The columns are creation time, chapters and attachments. Attachments go into .mkv only, .flv
    // takes the creation time but no chapters, and .avi and .wmv take none of the three.
    for (const Case &c : QList<Case>{{".mkv", true, true, true},
                                     {".mp4", true, true, false},
                                     {".webm", true, true, false},
                                     {".flv", true, false, false},
                                     {".avi", false, false, false},
                                     {".wmv", false, false, false}}) {
        SCOPED_TRACE(c.ending.toStdString());
        const CarryPlan p = planCarry(clip, c.ending);
        EXPECT_EQ(p.creationTime, c.creationTime);
        EXPECT_EQ(p.chapters, c.chapters);
        EXPECT_EQ(p.attachments, c.attachments);
    }
    // Fonts travel only with their subtitles.
    ClipCarry fontsOnly = clip;
    // The two attachments are still there, but with the subtitle list emptied the plan must not
    // include them.
    fontsOnly.subtitleCodecs.clear();
    EXPECT_FALSE(planCarry(fontsOnly, ".mkv").attachments);
    // A clip without a creation time promises none, nor one whose time no muxer could write.
    EXPECT_FALSE(planCarry(ClipCarry{}, ".mp4").creationTime);
    // The plan is what the finished output is later checked against. Promising a time like
    // "yesterday" would make that check report a loss that could not be avoided. A date with a
    // blank in place of the "T" and without a zone is still accepted.
    ClipCarry odd;
    odd.creationTime = QStringLiteral("yesterday");
    EXPECT_FALSE(planCarry(odd, ".mkv").creationTime);
    odd.creationTime = QStringLiteral("2021-06-05 10:20:30");
    EXPECT_TRUE(planCarry(odd, ".mkv").creationTime);
}

// withCarried adds to an option text, forSegment takes away again what a single piece of a
// conversion must not have. The checks go through words and valuesOf, since the order of the maps
// matters but the blanks do not.
TEST(CarryOptions, ConversionOptionsMapTheCarriedStreamsAndSegmentsLeaveThemOut)
{
    ClipCarry film;
    film.subtitleCodecs = {QStringLiteral("subrip"), QStringLiteral("dvd_subtitle")};
    film.chapters = {{0, 4, QStringLiteral("Start")}};
    film.creationTime = QStringLiteral("2021-06-05T10:20:30Z");
    const QString plain = QStringLiteral(" -acodec aac -ac 2 -s 320x240 -vcodec libx264 -vpre superfast ");

    // No map of its own: the picture and first sound are mapped too, else ffmpeg would take none.
    const QString mp4 = withCarried(plain, film, QStringLiteral(".mp4"));
    // Only the subrip track is mapped, because .mp4 cannot hold the dvd_subtitle one. The two
    // zeros mean different things: "0:s:0" is the track's place in the clip, "-c:s:0" its place in
    // the output.
    EXPECT_EQ(words(mp4), words(QStringLiteral(" -map 0:v:0? -map 0:a:0? ") + plain +
                                QStringLiteral(" -map_chapters 0 -map_metadata 0 -map 0:s:0? -c:s:0 mov_text ")));
    // Maps of the sound tracks stay as they are; "-sn" gives way to the carried subtitles.
    const QString tracks = QStringLiteral(" -map 0:v:0? -map 0:a ") + plain + QStringLiteral(" -sn ");
    // The text already maps "0:a", all sound tracks, so "0:a:0?" must not be added: it would bring
    // the first track in twice. Both subtitle tracks follow after the existing maps.
    const QStringList mkv = words(withCarried(tracks, film, QStringLiteral(".mkv")));
    EXPECT_EQ(valuesOf(mkv, "-map"), QStringList({"0:v:0?", "0:a", "0:s:0?", "0:s:1?"}));
    EXPECT_FALSE(mkv.contains("-sn"));
    // A target without subtitles drops them on purpose; a clip that carries nothing changes nothing.
    EXPECT_EQ(words(withCarried(plain, film, QStringLiteral(".avi"))), words(plain + QStringLiteral(" -sn ")));
    // Compared as a whole and not by words: with nothing to carry, the text must come back exactly
    // as it went in.
    EXPECT_EQ(withCarried(plain, ClipCarry{}, QStringLiteral(".mp4")), plain);
    ClipCarry dated;
    // A creation time alone needs only -map_metadata. No stream has to be mapped for it, so
    // ffmpeg's own choice of picture and sound may stand.
    dated.creationTime = film.creationTime;
    EXPECT_EQ(words(withCarried(plain, dated, QStringLiteral(".mp4"))), words(plain + QStringLiteral(" -map_metadata 0 ")));

    // Segments: no subtitles, no chapters (the run puts the clip's back after the join).
    const QStringList segment = words(forSegment(mp4));
    // The subtitle map is gone and the picture and sound maps are left. A -map_chapters of -1
    // tells ffmpeg to copy no chapters, which would otherwise happen by default and repeat them in
    // each piece.
    EXPECT_EQ(valuesOf(segment, "-map"), QStringList({"0:v:0?", "0:a:0?"}));
    EXPECT_EQ(valuesOf(segment, "-map_chapters"), QStringList{"-1"});
    EXPECT_TRUE(segment.contains("-sn"));
    // The codec option has to go together with the map, since it refers to a subtitle stream that
    // the piece no longer has.
    EXPECT_FALSE(segment.join(' ').contains("mov_text"));
    EXPECT_EQ(valuesOf(segment, "-map_metadata"), QStringList{"0"});
    // Options that never had anything carried into them gain neither -sn nor a -map_chapters.
    EXPECT_EQ(forSegment(plain), plain);
}

TEST(CarryChapters, RangesAndJoins)
{
    // Start and end are in seconds. The two chapters touch at 4 s and fill the clip's 12 s, which
    // is the last argument of chaptersInRange below.
    const QList<ChapterMark> film = {{0, 4, "Start"}, {4, 12, "Beach"}};
    struct Case {
        const char *what;
        double start, end;
        QList<ChapterMark> expected;
    };
    // Times in the result count from the start of the range. For 2 to 10, "Start" (0 to 4) becomes
    // 0 to 2, and "Beach" (4 to 12) is cut at 10 and becomes 2 to 8. An end of -1 means the clip's
    // end, so 6 to 12 gives 0 to 6. Starting right at 4 leaves "Start" no length, and it is
    // dropped.
    const QList<Case> cases = {
        {"inside", 5, 9, {{0, 4, "Beach"}}},
        {"straddling: the earlier chapter starts the part under its own name", 2, 10, {{0, 2, "Start"}, {2, 8, "Beach"}}},
        {"to the end", 6, -1, {{0, 6, "Beach"}}},
        {"before the chapters' end", 0, 3, {{0, 3, "Start"}}},
        {"on a boundary", 4, 12, {{0, 8, "Beach"}}},
        {"after every chapter", 13, 15, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chaptersInRange(film, c.start, c.end, 12), c.expected);
    }

    // Out of order, overlapping, without length, past the clip's end, not a number.
    const QList<ChapterMark> messy = {{6, 20, "C"}, {0, 8, "A"}, {3, 3, "B"}, {30, 40, "D"}, {qQNaN(), 1, "E"}};
    // Sorted by start, each chapter ends where the next one begins. A is shortened from 8 to 3, B
    // had no length and gets 3 to 6, and C is cut from 20 to the clip's 12. D starts after the end
    // and E has no valid start, so both are dropped.
    EXPECT_EQ(tidyChapters(messy, 12), (QList<ChapterMark>{{0, 3, "A"}, {3, 6, "B"}, {6, 12, "C"}}));

    // A join moves each clip's chapters by the clips before it.
    EXPECT_EQ(joinedChapters({{{0, 4, "Start"}, {4, 6, "Beach"}}, {{0, 6, "Beach"}}}, {6, 6}),
              (QList<ChapterMark>{{0, 4, "Start"}, {4, 6, "Beach"}, {6, 12, "Beach"}}));
}

TEST(CarryChapters, TheMetadataFileHoldsTitlesAsData)
{
    // The title holds the characters that mean something in an ffmetadata file, a line break,
    // control characters and a very long tail, so both escaping and length are tested.
    const QString hostile = QStringLiteral("a=b;c#d\\e\nf\x01g\r\t") + QString(100000, QLatin1Char('x'));
    // The time base is 1/1000, so 1.5 s is written as 1500 and 4.25 s as 4250. The second chapter
    // has an empty title and gets no title line.
    const QByteArray text = ffmetadataText({{1.5, 4.25, hostile}, {4.25, 9, QString()}});
    EXPECT_TRUE(text.startsWith(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4250\n"));
    // In the file a backslash stands before "=", ";", "#", the backslash itself and the line
    // break. The character 0x01 disappears, while the carriage return and the tab each become a
    // blank, hence the two blanks after "fg".
    const QString title = QStringLiteral("title=a\\=b\\;c\\#d\\\\e\\\nfg  ") + QString(100000, QLatin1Char('x')) +
                          QStringLiteral("\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=4250\nEND=9000\n");
    EXPECT_TRUE(QString::fromUtf8(text).endsWith(title)) << text.left(200).toStdString();
    // Every line of the file is one of ours: no title could start a section or a key.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_FALSE(line.startsWith("[") && line != "[CHAPTER]");
}

// A cut is planned without the carried parts, then carryIntoCut changes the planned job. The test
// reads the resulting steps to see that the last one takes everything from the right input and
// that the earlier ones stay free of it.
TEST(CarryCuts, TheOutputStepTakesFactsSubtitlesAndChaptersFromTheBoundedReading)
{
    ClipCarry film;
    film.subtitleCodecs = {QStringLiteral("subrip")};
    film.chapters = {{0, 4, "Start"}, {4, 12, "Beach"}};
    film.creationTime = QStringLiteral("2021-06-05T10:20:30Z");
    cut::CutSpec spec;
    spec.head = Command(QStringLiteral("/t/ffmpeg24503"), QStringLiteral("ffmpeg24503"));
    // The quotes and the blank in the name check that the path stays one argument, because below
    // it is looked up whole among the inputs.
    spec.clipPath = QStringLiteral("/v/film \"one\".mkv");
    spec.outputPath = QStringLiteral("/o/film.01.mkv");
    spec.sourceExtension = QStringLiteral(".mkv");
    spec.inputOptions = QStringLiteral(" -async 1 ");
    spec.audioOption = QStringLiteral(" -acodec copy ");
    spec.trailOptions = cutTrail(QStringLiteral(" -scodec copy -y "), film);
    // The range from 2 to 6 starts between the key frames at 0 and 3 s and touches both chapters,
    // so "Beach" has to appear in the chapter file.
    spec.start = 2;
    spec.end = 6;
    // Working files are named from this stem. The chapter file is the stem with "chapters.txt"
    // added, which is the name the checks below look for.
    spec.workStem = QStringLiteral("/o/.qmcut201-");
    const cut::ClipFrames frames = framesEvery(12, 3);

    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "key frame");
        spec.exact = exact;
        // A key frame cut may begin at another place than was asked for. For that reason cutCarry
        // is given job.start and not spec.start, or the chapters would be shifted against the
        // picture.
        cut::CutJob job = exact ? cut::planCut(frames, spec) : cut::planKeyFrameCut(frames, spec, "why");
        const CarryPlan kept =
            carryIntoCut(job, spec.clipPath, cutCarry(film, 12, ".mkv", job.start, spec.end, spec.workStem));
        EXPECT_TRUE(kept.creationTime);
        const QStringList out = job.steps.last().command.arguments();
        const QStringList inputs = valuesOf(out, "-i");
        // The chapter file has to be the last input. ffmpeg numbers its inputs in the order of the
        // -i options, and adding one at the end leaves the numbers already used in the maps valid.
        ASSERT_EQ(inputs.last(), QStringLiteral("/o/.qmcut201-chapters.txt"));
        // The clip's input number is worked out from the command and not assumed to be 0, as
        // pieces may stand before it. With the inputs piece, clip and chapter file, the clip would
        // be 1 and the chapters 2.
        const QString clip = QString::number(inputs.lastIndexOf(spec.clipPath));
        EXPECT_EQ(valuesOf(out, "-map_metadata"), QStringList{clip});
        EXPECT_TRUE(valuesOf(out, "-map").contains(clip + QStringLiteral(":s:0?")));
        EXPECT_EQ(valuesOf(out, "-map_chapters"), QStringList{QString::number(inputs.size() - 1)});
        EXPECT_EQ(valuesOf(out, "-bsf:s:0").size(), 1) << "subtitles end with the part";
        EXPECT_EQ(out.last(), spec.outputPath);
        // A leftover -sn would switch off the subtitles that the maps have just asked for.
        EXPECT_FALSE(out.contains("-sn"));
        // The file is written before the first step and goes with the pieces.
        EXPECT_EQ(job.steps.first().writeFile, QStringLiteral("/o/.qmcut201-chapters.txt"));
        // The chapter text travels inside the job's first step, and the file is listed among the
        // temporary ones, so whoever runs the job needs no knowledge of chapters.
        EXPECT_TRUE(job.steps.first().fileText.contains("title=Beach"));
        EXPECT_TRUE(job.tempFiles.contains(QStringLiteral("/o/.qmcut201-chapters.txt")));
        // Pieces keep only their pictures.
        for (int i = 0; i + 1 < job.steps.size(); ++i)
            EXPECT_EQ(valuesOf(job.steps.at(i).command.arguments(), "-map_metadata"), QStringList{"-1"});
        EXPECT_TRUE(job.steps.last().command.displayText().contains(QStringLiteral("\"/o/.qmcut201-chapters.txt\"")));
    }

    // A rotated clip's Matroska cut ends with mkvmerge, which writes its own date.
    spec.rotation = 90;
    spec.mkvmerge = Command(QStringLiteral("/t/mkvmerge"), QStringLiteral("mkvmerge"));
    // The job is a variable of its own because carryIntoCut alters the job it is given. Only the
    // creation time is looked at here: promising it would make the later check fail, as mkvmerge
    // runs last.
    cut::CutJob rotated = cut::planKeyFrameCut(frames, spec, "why");
    EXPECT_FALSE(carryIntoCut(rotated, spec.clipPath, cutCarry(film, 12, ".mkv", rotated.start, 6, spec.workStem))
                     .creationTime);
}

// The plan is the promise and OutputCarry is the finding. carryShortfall turns the difference into
// one sentence, or into an empty string if nothing is missing.
TEST(CarryCheck, AnOutputThatLostWhatItShouldHoldSaysWhat)
{
    CarryPlan plan;
    plan.subtitles = {{0, "mov_text"}, {1, "mov_text"}};
    plan.creationTime = true;
    // Only the lines with codec_type=subtitle are counted, one here against two in the plan. The
    // format line holds a further tag after the creation time, and that tag must not end up in the
    // value.
    const OutputCarry found = parseOutputCarry(
        {"stream|codec_type=video", "stream|codec_type=audio", "stream|codec_type=subtitle",
         "format|tag:creation_time=2021-06-05T10:20:30.000000Z|tag:title=x"});
    EXPECT_TRUE(found.read);
    EXPECT_EQ(found.subtitles, 1);
    EXPECT_EQ(found.creationTime, QStringLiteral("2021-06-05T10:20:30.000000Z"));
    EXPECT_EQ(carryShortfall(plan, found), QStringLiteral("The output lost 1 of the clip's 2 subtitle tracks"));
    // The opposite case: both subtitle tracks are there, but the format line has no creation time,
    // so the sentence names that alone.
    EXPECT_EQ(carryShortfall(plan, parseOutputCarry({"stream|codec_type=subtitle", "stream|codec_type=subtitle",
                                                     "format|filename=x"})),
              QStringLiteral("The output lost the clip's creation time"));
    OutputCarry all = found;
    // With the second track present nothing is missing, and the result is the empty string.
    all.subtitles = 2;
    EXPECT_EQ(carryShortfall(plan, all), QString());
    EXPECT_EQ(carryShortfall(plan, OutputCarry{}), QString()) << "an output that could not be read is judged elsewhere";
    // The note is taken back out of a finished row's text, where parts are separated by " - ". It
    // starts at "subtitles not kept" and ends before the hint about the double click, so changing
    // that separator or the note's first words would break this search.
    EXPECT_EQ(lostNoteIn(QStringLiteral("Completed [00:00:12] - subtitles not kept: .avi cannot hold subtitle tracks "
                                        "(1 track) - DoubleClick on the filename to view")),
              QStringLiteral("subtitles not kept: .avi cannot hold subtitle tracks (1 track)"));
}
