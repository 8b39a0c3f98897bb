// The rules of a conversion run: Start's checks, naming, the kind of run, the plan's commands and
// log, the result rows and the multi-core progress sums.
#include "core/conversionplan.h"
#include "core/conversionprogress.h"
#include "core/conversionresults.h"
#include "core/conversionrules.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qm;
using namespace qm::conv;

namespace {

// Builds inputs that planConversion accepts as they stand, so a test changes just the fields it is
// about. `seconds` sets durationSeconds alone: durationText stays 00:01:00, so a length other than
// 60 would leave number and text apart. The chosen core count, test mode and partial range are
// left to the caller.
ConversionInputs clipInputs(const QString &fileName, qint64 seconds)
{
    ConversionInputs in;
    in.startupDone = true;
    in.hasSelectedClip = true;
    in.clipFileName = fileName;
    in.clipPath = QStringLiteral("/v/") + fileName;
    in.clipSize = 1000;
    in.saveFolder = QStringLiteral("/s/");
    // Start-up is flagged twice, here and in the inputs themselves. Clearing this copy alone is
    // enough to make planConversion refuse, which the end of the plan test relies on.
    in.controls.startupDone = true;
    in.controls.selectedClip = fileName;
    in.controls.convertType = QStringLiteral(".mp4");
    in.clip.durationSeconds = seconds;
    in.clip.durationText = QStringLiteral("00:01:00");
    in.clip.frameSize = QStringLiteral("160x120");
    in.volumeText = QStringLiteral("1 (No gain)");
    in.sharpnessText = QStringLiteral("N/A");
    in.soundText = QStringLiteral("Included");
    in.coreCount = 4;
    return in;
}

// The second folder is the one that shows up in the expected segment paths, such as
// /x/clip.03.mp4.
const RunFolders folders{QStringLiteral("/t/"), QStringLiteral("/x/")};

}  // namespace

TEST(ConversionRules, StartChecksAndTexts)
{
    // Free space equal to the needed size is enough: the comparison is a strict "less than".
    EXPECT_TRUE(lacksFreeSpace(999, 1000));
    EXPECT_FALSE(lacksFreeSpace(1000, 1000));
    EXPECT_FALSE(lacksFreeSpace(-1, 1000));  // unknown free space never blocks
    // 57252249 bytes is just under 54.6 MB (57252249 / 1048576 = 54.5999...), so the expected 54.5
    // pins down that the size is cut to one decimal and not rounded.
    EXPECT_EQ(freeSpaceMessage(QStringLiteral("/media/usb"), 57252249),
              QStringLiteral("The current availabe freespace on this drive (/media/usb) is less than the source "
                             "filesize [54.5 MB]\nPlease free up some space before processing."));

    struct Span {
        const char *start, *end;
        qint64 seconds;
    };
    // A span of one second counts as 0, while two seconds give 2. Fields need no leading zeros:
    // 0:0:8 to 0:1:0 is 60 - 8 = 52. A range that runs backwards or does not parse gives 0 instead
    // of a negative number or an error.
    for (const Span &s : {Span{"00:00:10", "00:00:11", 0}, Span{"00:00:10", "00:00:12", 2}, Span{"0:0:8", "0:1:0", 52},
                          Span{"00:00:12", "00:00:10", 0}, Span{"x", "00:00:10", 0}})
        EXPECT_EQ(clockSpan(QString::fromLatin1(s.start), QString::fromLatin1(s.end)), s.seconds) << s.start << s.end;

    // An empty convert type falls back to .avi; a given extension passes through unchanged.
    EXPECT_EQ(outputExtensionOf(QStringLiteral("")), QStringLiteral(".avi"));
    EXPECT_EQ(outputExtensionOf(QStringLiteral(".mkv")), QStringLiteral(".mkv"));
    // Just the last suffix is dropped, so my.clip.avi keeps its inner dot. The flag picks the
    // ending: true for a whole clip, false for a partial one.
    EXPECT_EQ(outputBase("/s/", "my.clip.avi", true, ".mp4"), QStringLiteral("/s/my.clip-Convert.mp4"));
    EXPECT_EQ(outputBase("/s/", "clip.avi", false, ".mp4"), QStringLiteral("/s/clip-Partial.mp4"));
}

TEST(ConversionRules, RunTimeMessageAndPendingInfo)
{
    const QString medium = QStringLiteral("Medium   (Average Filesize - Fast)");
    EXPECT_EQ(runTimeMessage(medium, ".mp4", false), QStringLiteral("Run time message"));
    EXPECT_EQ(runTimeMessage(medium, ".mp4", true), QStringLiteral("Run time message - Some Custom Settings Applied"));
    // The lossless warning replaces the normal message altogether instead of being added to it.
    EXPECT_EQ(runTimeMessage("Lossless (Largest Filesize)", ".mp4", false),
              QStringLiteral("WARNING: Lossless encoding is extremely slow for this build !"));
    // The webm warning wins over both the lossless quality and the custom settings flag, and the
    // extension is matched whatever its letter case.
    EXPECT_EQ(runTimeMessage("Lossless (Largest Filesize)", ".WEBM", true),
              QStringLiteral("WARNING: webm encoding is extremely slow for this build !"));
    // These three texts are the neutral values. Each check below changes a single one of them, so
    // a setting that hasCustomSettings stopped looking at would show up by itself.
    EXPECT_FALSE(hasCustomSettings("1 (No gain)", "N/A", "Same as original"));
    EXPECT_TRUE(hasCustomSettings("2 (100% gain)", "N/A", "Same as original"));
    EXPECT_TRUE(hasCustomSettings("1 (No gain)", "+10%", "Same as original"));
    EXPECT_TRUE(hasCustomSettings("1 (No gain)", "N/A", "640x480"));

    // The frame text brings its own trailing blank and the builder adds another, hence two blanks
    // at the end. Neutral volume and sharpness texts leave their brackets out.
    EXPECT_EQ(pendingInfoText("00:01:00", "160x120 ", "1 (No gain)", "N/A"),
              QStringLiteral("Duration: [00:01:00] Frame: 160x120  "));
    EXPECT_EQ(pendingInfoText("00:01:00", "160x120 ", "2 (100% gain)", "+10%"),
              QStringLiteral("Duration: [00:01:00] Frame: 160x120  [Vol Boost: 2 (100% gain)] [Sharpness: +10%] "));
}

TEST(ConversionRules, KindOfRunByCoresExtensionAndThreshold)
{
    // The rules are applied in order: one core gives a single job, then equal extensions give a
    // trim of any length, then an output of .wmv or .asf gives a single job, and last the length
    // decides. That is why .wmv to .wmv is still a trim.
    struct Case {
        int cores;
        const char *source, *output;
        qint64 seconds;
        bool testMode;
        RunKind kind;
    };
    // The length limit is 55 seconds in test mode and 68 otherwise, and a clip exactly at the
    // limit is split: 55 passes where 54 does not. The equal-extension test minds letter case, but
    // the .asf rule does not, as .ASF shows.
    const Case cases[] = {
        {1, ".avi", ".avi", 600, false, RunKind::Single},  // one core never trims
        {2, ".avi", ".avi", 10, false, RunKind::Trim},
        {2, ".AVI", ".avi", 10, false, RunKind::Single},  // letter case counts
        {4, ".avi", ".mp4", 60, true, RunKind::MultiCore},
        {4, ".avi", ".mp4", 60, false, RunKind::Single},  // 60 is below 68
        {2, ".avi", ".mp4", 55, true, RunKind::MultiCore},
        {2, ".avi", ".mp4", 54, true, RunKind::Single},
        {2, ".avi", ".mp4", 68, false, RunKind::MultiCore},
        // Segments of these would lose pictures in the join: one job, however long.
        {2, ".avi", ".wmv", 600, false, RunKind::Single},
        {4, ".mp4", ".ASF", 600, true, RunKind::Single},
        {2, ".wmv", ".wmv", 600, false, RunKind::Trim},
        {2, ".avi", ".mpg", 600, false, RunKind::MultiCore},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runKind(c.cores, c.source, c.output, c.seconds, c.testMode), c.kind)
            << c.cores << c.source << c.output << c.seconds << c.testMode;
    // Both log texts take the clip length first and the limit second, in whole seconds.
    EXPECT_EQ(shortClipLog(60, 68), QStringLiteral("Input clip 60 < 68 secs.  Will run Partial convert in one thread only."));
    EXPECT_EQ(multiCoreLog(60, 55), QStringLiteral("Input clip 60 > 55 secs"));
}

TEST(ConversionPlan, SingleTrimAndSegmentPlansWithTheirLogs)
{
    // The one state goes through all the plans below, so what is expected of them also covers a
    // state that has been used before.
    ConversionBuilderState state;
    // One core, whole clip: one command, "-Convert", the next free name past the taken one.
    ConversionInputs in = clipInputs(QStringLiteral("clip.avi"), 60);
    const QSet<QString> taken{QStringLiteral("/s/clip-Convert.mp4")};
    // Stands in for the look at the disk. With clip-Convert.mp4 reported as taken, the plan puts
    // 01 before the extension and asks again.
    const auto isTaken = [&](const QString &p) { return taken.contains(p); };
    ConversionPlan p = planConversion(in, folders, 60, state, isTaken);
    ASSERT_TRUE(p.built);
    EXPECT_EQ(p.kind, RunKind::Single);
    EXPECT_EQ(p.outputPath, QStringLiteral("/s/clip-Convert01.mp4"));
    // value() gives an empty string when the list is too short, so a missing log line fails the
    // comparison instead of stopping the program as at() may.
    EXPECT_EQ(p.log.value(0), kSingleCoreLog);
    // The thread count stands before -i, where ffmpeg applies it to reading the input and not to
    // the encoder.
    EXPECT_EQ(p.single.arguments().mid(0, 5), (QStringList{"-cb", "-threads", "2", "-i", "/v/clip.avi"}));
    EXPECT_EQ(p.single.arguments().mid(p.single.arguments().size() - 2),
              (QStringList{"-y", "/s/clip-Convert01.mp4"}));
    // All six segment paths are laid out even for a single job. Their numbers start at 01, so
    // index 2 is clip.03.
    EXPECT_EQ(p.segmentPaths.size(), 6);
    EXPECT_EQ(p.segmentPaths.at(2), QStringLiteral("/x/clip.03.mp4"));
    EXPECT_EQ(p.runDurationText, QStringLiteral("00:01:00"));

    // Partial: the range before the input, "-Partial".
    in.partial = true;
    in.startText = QStringLiteral("0:0:8");
    // The range is handed over as ready option text; the plan splits it at the blanks into
    // separate arguments. startText alone would not supply the length of 20 seconds.
    in.partialValues.partialClipOption = QStringLiteral(" -ss 0:0:8 -t 20 ");
    p = planConversion(in, folders, 20, state, isTaken);
    EXPECT_EQ(p.outputPath, QStringLiteral("/s/clip-Partial.mp4"));
    // With -ss and -t ahead of -i, ffmpeg seeks in the input and limits how much of it is read, so
    // their place in the list matters as much as their values.
    EXPECT_EQ(p.single.arguments().mid(0, 10),
              (QStringList{"-cb", "-threads", "2", "-ss", "0:0:8", "-t", "20", "-async", "1", "-i"}));

    // Two cores, same extension: the trim.
    in = clipInputs(QStringLiteral("film.avi"), 60);
    // The type now equals the clip's own extension, which together with two cores is what selects
    // the trim.
    in.controls.convertType = QStringLiteral(".avi");
    in.chosenCoreCount = 2;
    p = planConversion(in, folders, 60, state);
    EXPECT_EQ(p.kind, RunKind::Trim);
    EXPECT_EQ(p.log.value(0), QStringLiteral("Same input and output convert format, will cut or trim only."));
    EXPECT_TRUE(p.log.value(1).startsWith(QStringLiteral("DosRunTrim: ffmpeg24503 -cb -i \"/v/film.avi\" -acodec copy")));
    // The trim writes straight to the final output path, with no file in between.
    EXPECT_EQ(p.trim.trimTarget, p.outputPath);
    EXPECT_EQ(p.note, kTrimNote);

    // Four cores over 60 s in test mode: segments, their commands logged, then the join.
    in = clipInputs(QStringLiteral("clip.avi"), 60);
    in.chosenCoreCount = 4;
    in.testMode = true;
    p = planConversion(in, folders, 60, state);
    EXPECT_EQ(p.kind, RunKind::MultiCore);
    ASSERT_EQ(p.segmentCommands.size(), 4);
    // The start line appears twice before the line with the limit. The order is fixed here, so a
    // log line added in front would break this check.
    EXPECT_EQ(p.log.mid(0, 3), (QStringList{kCoreRunStartedLog, kCoreRunStartedLog, multiCoreLog(60, 55)}));
    EXPECT_TRUE(p.log.value(3).startsWith(QStringLiteral("Segments: 4 (4 cores may be used"))) << p.log.value(3).toStdString();
    // Four opening lines (the start line twice, the limit, the segment count), one line for each
    // of the four segment commands, and the join.
    EXPECT_EQ(p.log.size(), 4 + 4 + 1);
    // mkvmerge applies --sync to the file named after it, so the pair for tracks 0 and 1 has to
    // come again before the next segment.
    EXPECT_TRUE(p.log.last().startsWith(QStringLiteral("GetJoinALLString : mkvmerge --sync 0:-23 --sync 1:-23 \"/x/clip.01.mp4\" --sync")));
    EXPECT_EQ(p.coreUseMessage, QStringLiteral("Encoding using all 4 cores !"));
    // Outside test mode the same clip is one job.
    in.testMode = false;
    // Test mode is the sole change from the plan above: the limit goes from 55 to 68, and 60
    // seconds no longer reach it.
    p = planConversion(in, folders, 60, state);
    EXPECT_EQ(p.kind, RunKind::Single);
    EXPECT_EQ(p.log.value(0), QStringLiteral("Input clip 60 < 68 secs.  Will run Partial convert in one thread only."));
    EXPECT_EQ(p.log.value(1), p.single.displayText());
    EXPECT_TRUE(p.note.contains(QStringLiteral("Too short to split"))) << p.note.toStdString();

    // Before start-up nothing is built.
    in.controls.startupDone = false;
    EXPECT_FALSE(planConversion(in, folders, 60, state).built);
}

TEST(ConversionResults, OutcomesOfTheFinishingJobs)
{
    RunEnd base;
    base.runId = 7;
    base.outputPath = QStringLiteral("/s/clip-Convert.mp4");
    base.runDurationText = QStringLiteral("00:01:00");
    // Differs from runDurationText on purpose: the trim row must show this value, while the single
    // and join rows show the other.
    base.clipRuntimeText = QStringLiteral("00:00:20");
    base.frameSizeText = QStringLiteral("160x120 ");
    base.elapsed = QStringLiteral("00:00:05:120");
    // Differs from `elapsed` so that the check after the loop can tell which of the two a failed
    // single job shows.
    base.monitorElapsed = QStringLiteral("00:00:04:990");

    struct Case {
        const char *name;
        Finisher finisher;
        qint64 size;
        QString errorText, coreErrorText;
        QStringList jobText;
        bool canceled, soundReplace;
        QString result;
        bool deleteOutput;
        QString infoStart;
    };
    // Success depends on the output more than on the messages: 5000 bytes with errors is still
    // Done, with a warning in the row. A size of 0 or 1 fails, and so do 600 bytes when the tool
    // says nothing was encoded. Canceling fails the run even with 90000 bytes written. Each failed
    // case also asks for the output to be deleted.
    const Case cases[] = {
        {"clean single", Finisher::ShortClip, 5000, {}, {}, {}, false, false, "Done", false,
         "Completed [00:01:00] - Frame size: 160x120  - DoubleClick on the filename to view"},
        {"single with errors", Finisher::ShortClip, 5000, "Error while decoding stream", {}, {}, false, false, "Done",
         false, "Some failures occured. May or may not work ! [00:01:00] - Frame size:160x120 "},
        {"single without output", Finisher::ShortClip, 0, "Error while opening", {}, {}, false, false, "Failed!", true,
         "Oh crap! Probably try with different output format?"},
        {"undecodable, no error marker", Finisher::ShortClip, 0, {}, {},
         {"x.avi: Invalid data found when processing input"}, false, false, "Failed!", true,
         "The clip cannot be read (invalid data)"},
        {"nothing encoded", Finisher::ShortClip, 600, {}, {}, {"Output file is empty, nothing was encoded"}, false,
         false, "Failed!", true, "Output file is empty, nothing was encoded"},
        {"canceled", Finisher::ShortClip, 90000, {}, {}, {}, true, false, "Failed!", true, "Canceled by the user"},
        {"sound replace not yet", Finisher::ShortClip, 5000, {}, {}, {}, false, true, "Done", false, "Completed ["},
        {"trim done", Finisher::Trim, 5000, {}, {}, {}, false, false, "Done", false,
         "Completed [00:00:20] - Frame size: 160x120  - Cut without re-encoding (same type as the clip): the video "
         "options are not applied - DoubleClick"},
        {"trim without output", Finisher::Trim, 1, {}, {}, {"Permission denied"}, false, false, "Failed!", true,
         "Cut or trim failed: Permission denied"},
        {"join done", Finisher::SegmentJoin, 5000, {}, {}, {}, false, false, "Done", false,
         "Completed [00:01:00] - Frame size:160x120  - DoubleClick"},
        {"join with segment errors", Finisher::SegmentJoin, 5000, {}, "Error while decoding", {}, false, false, "Done",
         false, "Some failures occured. May or May not work !"},
        {"join without output", Finisher::SegmentJoin, 0, {}, {}, {"Error: no output"}, false, false, "Failed!", true,
         "Oh crap!"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so nothing set for one case leaks into the next.
        RunEnd end = base;
        end.finisher = c.finisher;
        end.outputSize = c.size;
        end.errorText = c.errorText;
        end.coreErrorText = c.coreErrorText;
        end.jobText = c.jobText;
        end.canceled = c.canceled;
        end.soundReplace = c.soundReplace;
        const RunOutcome o = runOutcome(end);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.runRow.remaining, c.result);
        EXPECT_EQ(o.deleteOutput, c.deleteOutput);
        EXPECT_TRUE(o.runRow.outputInfo.startsWith(c.infoStart)) << o.runRow.outputInfo.toStdString();
        EXPECT_FALSE(o.runRow.keepBar);
        EXPECT_EQ(o.runRow.runId, 7);
        if (c.result == QLatin1String("Done")) {
            EXPECT_EQ(o.runRow.progressText, QStringLiteral("100%"));
            EXPECT_EQ(o.runRow.fullPath, base.outputPath);
            EXPECT_EQ(o.runRow.size, c.size);
        } else {
            EXPECT_EQ(o.runRow.progressText, QStringLiteral("0%"));
            // The size is 0 even where bytes were written, as in the canceled case with its 90000.
            EXPECT_EQ(o.runRow.size, 0);  // an empty Size cell
            // ASSERT and not EXPECT, because the next line reads through the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(o.messageRow.has_value());
            EXPECT_TRUE(o.messageRow->outputInfo.startsWith(QStringLiteral("Some failures occured - ")));
            EXPECT_FALSE(o.reason.isEmpty());
        }
    }
    // The failed single job shows the monitor's last elapsed text; the sound note is said.
    RunEnd end = base;
    EXPECT_EQ(runOutcome(end).runRow.elapsed, QStringLiteral("00:00:04:990"));
    // `end` is changed step by step from here on, so each check depends on the assignments above
    // it.
    end.outputSize = 10;
    end.soundReplace = true;
    EXPECT_TRUE(runOutcome(end).runRow.outputInfo.endsWith(kSoundReplaceNotYet));
    end.soundReplace = false;
    EXPECT_EQ(runOutcome(end).messageInfo, QStringLiteral("Idle"));
    end.finisher = Finisher::SegmentJoin;
    EXPECT_EQ(runOutcome(end).messageRow->remaining, QStringLiteral("Success!"));

    // The given reason becomes the row's text as it is, without the wording runOutcome puts around
    // a failure.
    const RunOutcome aborted = abortOutcome(9, QStringLiteral("Segment job DosCoreCmd2 could not start"), "x");
    EXPECT_EQ(aborted.runRow.remaining, QStringLiteral("Failed!"));
    EXPECT_EQ(aborted.runRow.outputInfo, QStringLiteral("Segment job DosCoreCmd2 could not start"));
    // A cause the user can act on wins over the tool's closing words.
    EXPECT_EQ(failureReason({"frame=1", "clip: Permission denied", "Conversion failed!"}),
              QStringLiteral("clip: Permission denied"));
    // With no such cause, the line that reports the failure is taken, although "bye" comes after
    // it.
    EXPECT_EQ(failureReason({"frame=1", "Conversion failed!", "bye"}), QStringLiteral("Conversion failed!"));
    // With neither, the last line that is not blank is used.
    EXPECT_EQ(failureReason({"just a line", ""}), QStringLiteral("just a line"));
    EXPECT_EQ(failureReason({}), QStringLiteral("the tool wrote no output"));
}

TEST(ConversionProgress, SegmentSumsPercentAndTheJoinMonitor)
{
    MultiCoreRun run;
    run.runId = 3;
    run.segments = 2;
    // With a duration of 100 seconds, the segments' seconds add up directly to the percent.
    run.durationSeconds = 100;
    run.outputPath = QStringLiteral("/s/c-Convert.mp4");
    run.runDurationText = QStringLiteral("00:01:40");
    run.frameSizeText = QStringLiteral("160x120 ");
    // Carries the segments' values from one step to the next, so the steps below must stay in this
    // order.
    MultiCoreTotals t;

    // Nothing yet: no row.
    MultiCoreStep s = multiCoreStep(t, {QString(), QString()}, 0, run, "e0", false);
    EXPECT_FALSE(s.show);
    EXPECT_FALSE(s.allEnded);

    // 20 + 5 = 25 of 100 seconds gives 25%, and the remaining 75 seconds read 00:01:15. The
    // leading numbers are the sizes, which are summed as well.
    s = multiCoreStep(t, {"1048576 time=20", "2048 time=5"}, 0, run, "e1", true);
    ASSERT_TRUE(s.show);
    EXPECT_EQ(s.row.progressText, QStringLiteral("25%"));
    EXPECT_EQ(s.row.remaining, QStringLiteral("00:01:15"));
    EXPECT_EQ(s.row.size, 1048576 + 2048);
    EXPECT_EQ(s.row.outputInfo,
              QStringLiteral("Processing: 25% [00:00:25] of [00:01:40] Clip Duration - Frame size: 160x120 "));
    EXPECT_EQ(s.testLine, QStringLiteral("1048576 time=20"));
    // The label holds the summed time as a clock, the seconds of the two segments, and their sum.
    EXPECT_EQ(s.labelText, QStringLiteral("00:00:25  20  5  25"));

    // A smaller size never lowers the total; 12,000,000 seconds are ignored for that segment.
    s = multiCoreStep(t, {"1000 time=30", "4096 time=12000000"}, 1, run, "e2", false);
    // 30 from the first segment plus the 5 the second one had before: 35%.
    EXPECT_EQ(s.row.progressText, QStringLiteral("35%"));
    // A segment's earlier time (a late redraw) never takes the percent back.
    s = multiCoreStep(t, {"1000 time=20", "4096 time=5"}, 1, run, "e2", false);
    EXPECT_EQ(s.row.progressText, QStringLiteral("35%"));
    s = multiCoreStep(t, {"1000 time=30", "4096 time=5"}, 1, run, "e2", false);
    // The first segment keeps its largest size, 1048576, despite the later 1000; the second has
    // grown from 2048 to 4096.
    EXPECT_EQ(t.totalSize, 1048576 + 4096);
    // A line that does not parse reports and keeps the segment's value.
    s = multiCoreStep(t, {"abc time=31", "4096 time=10"}, 2, run, "e3", false);
    EXPECT_EQ(s.errors.size(), 1);
    // The unreadable line leaves the first segment at 30, although its time=31 could be read, and
    // the second moves on to 10.
    EXPECT_EQ(t.totalSeconds, 40);
    // The count of ended segments, 2, has reached run.segments. A line that did not parse does not
    // hold this back.
    EXPECT_TRUE(s.allEnded);
    // Totals above D leave the row; 100% shows no percent text.
    s = multiCoreStep(t, {"1000 time=90", "4096 time=20"}, 2, run, "e4", false);
    EXPECT_FALSE(s.show);
    // 90 + 20 = 110 was over the duration and must leave nothing behind. Had the 90 been kept, it
    // would win over the 80 here, the sum would be 110 again and the row would stay hidden.
    s = multiCoreStep(t, {"1000 time=80", "4096 time=20"}, 2, run, "e5", false);
    EXPECT_TRUE(s.show);
    EXPECT_EQ(s.row.progressText, QString());
    EXPECT_EQ(s.row.remaining, QStringLiteral("00:01:40"));

    // Between the last segment and the finished join the row is held at 99% with one second left,
    // and keepBar is set, unlike in the rows of runOutcome.
    const RowUpdate end = endOfEncodingRow(t, run);
    EXPECT_EQ(end.remaining, QStringLiteral("00:00:01"));
    EXPECT_EQ(end.progressText, QStringLiteral("99%"));
    EXPECT_TRUE(end.fullPath.isEmpty());
    EXPECT_TRUE(end.keepBar);

    JoinStep j = joinMonitorStep(t, run, false, 0, "e6");
    EXPECT_FALSE(j.show);
    // The join's share is the size of the output so far against the segments' total: half of
    // 1052672 bytes gives the 50% looked for below.
    j = joinMonitorStep(t, run, true, t.totalSize / 2, "e7");
    ASSERT_TRUE(j.show);
    EXPECT_EQ(j.row.remaining, QStringLiteral("Finalizing..."));
    // The run's percent never goes back in the join: the join's own share is in the status line.
    EXPECT_EQ(j.row.progressText, QStringLiteral("99%"));
    EXPECT_EQ(j.row.percent, 99);
    EXPECT_TRUE(j.statusText.contains(QStringLiteral(" [50%] ")));
    EXPECT_EQ(j.row.outputInfo, QStringLiteral("Porting output file, please wait..."));
    EXPECT_TRUE(j.statusText.startsWith(QStringLiteral("Porting: /s/c-Convert.mp4 [")));
    EXPECT_TRUE(j.statusText.endsWith(QStringLiteral(" [e7] RunID = 3")));
}

TEST(ConversionResults, TheRowSaysWhatBecameOfTheSound)
{
    // Tracks and channels of the clip are set against those found in the output. Six channels are
    // named 5.1.
    struct Case {
        int clipTracks, clipChannels, outTracks, outChannels;
        const char *output;
        const char *note;
    };
    // A track note needs a clip with more than one track, and a channel note needs 5.1 sound in
    // the clip, so mono turned into stereo says nothing. When both apply, the track note comes
    // first. An output without sound gets no note at all.
    const Case cases[] = {
        {2, 2, 2, 2, "/s/a.mkv", " - 2 sound tracks kept"},
        {2, 2, 1, 2, "/s/a.avi", " - 1 of 2 sound tracks kept (AVI takes one)"},
        {3, 2, 1, 2, "/s/a.flv", " - 1 of 3 sound tracks kept (FLV takes one)"},
        {1, 6, 1, 6, "/s/a.mp4", " - 5.1 sound kept"},
        {1, 6, 1, 2, "/s/a.avi", " - 5.1 sound mixed down to stereo"},
        {2, 6, 1, 2, "/s/a.wmv",
         " - 1 of 2 sound tracks kept (WMV takes one) - 5.1 sound mixed down to stereo"},
        {1, 2, 1, 2, "/s/a.mp4", ""},
        {1, 1, 1, 2, "/s/a.avi", ""},
        {2, 6, 0, 0, "/s/a.mp4", ""}, // "No Sound" chosen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(soundKeptNote(c.clipTracks, c.clipChannels, c.outTracks, c.outChannels,
                                QString::fromLatin1(c.output)),
                  QString::fromLatin1(c.note));
    }
    // The note follows the frame size in the result row.
    RunEnd e;
    e.outputPath = QStringLiteral("/s/a.mkv");
    e.outputSize = 5000;
    e.runDurationText = QStringLiteral("00:00:06");
    // No trailing blank here, unlike in the other tests, so the note's own leading blank is the
    // single one between them.
    e.frameSizeText = QStringLiteral("180x320");
    e.soundNote = QStringLiteral(" - 2 sound tracks kept");
    EXPECT_EQ(
        runOutcome(e).runRow.outputInfo,
        QStringLiteral("Completed [00:00:06] - Frame size: 180x320 - 2 sound tracks kept - DoubleClick on "
                       "the filename to view"));
}

TEST(ConversionRules, RunIdsStepOverTheMessageRowAndTheSplitRows)
{
    // The counter starts at 1; run 100 is followed by 102, run 200 by 213, and a long session
    // never meets a reserved row.
    EXPECT_EQ(nextRunId(1), 2);
    // 101 is reserved, so the counter goes from 100 straight to 102.
    EXPECT_EQ(nextRunId(100), 102);
    // 201 to 212 are reserved, twelve IDs in a row; with 101 that makes the 13 counted at the end.
    EXPECT_EQ(nextRunId(200), 213);
    int id = 1;
    // A thousand runs are enough to take the counter past both reserved ranges.
    for (int run = 0; run < 1000; ++run) {
        id = nextRunId(id);
        // Stops at the first reserved ID, since the following ones are derived from it.
        ASSERT_FALSE(isReservedRowId(id)) << id;
    }
    EXPECT_EQ(id, 1014); // 1 + 1000 + the 13 reserved IDs stepped over
}
