// The rules that hold a written output to what its run promised (pictures, sound, sync, a readable
// duration, clean first and last seconds), the size an output needs before a start, the write
// errors that fail a run, and the claim of a free output name.
#include "core/conversionresults.h"
#include "core/outputcheck.h"
#include "core/outputsize.h"
#include "core/pathrules.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::check;

namespace
{

// A clip's packets: n pictures of 40 ms from 0.
cut::ClipFrames picturesOfClip(int n)
{
    cut::ClipFrames f;
    f.read = true;
    f.frameDuration = 0.04;
    // Packet i starts at i * 0.04 s, so 250 pictures start at 0 to 9.96 s and the last one ends at
    // 10 s. The flag is set on every fiftieth, at 0, 2, 4 s and so on, so the range from 2 s used
    // below begins on a flagged picture.
    for (int i = 0; i < n; ++i)
        f.packets << cut::VideoPacket{i * 0.04, i % 50 == 0};
    return f;
}

// Builds the facts of a file by hand, in place of a parsed report. The callers pass -1 for a
// figure that is unknown or belongs to a stream that is not there. Subtitle tracks are not set
// here; the subtitle test fills that field itself.
StreamFacts streams(double duration, int pictures, double videoStart, double videoSeconds, int tracks,
                    double audioStart, double audioSeconds)
{
    StreamFacts s;
    s.read = true;
    s.duration = duration;
    s.pictures = pictures;
    s.videoStart = videoStart;
    s.videoSeconds = videoSeconds;
    s.soundTracks = tracks;
    s.audioStart = audioStart;
    s.audioSeconds = audioSeconds;
    return s;
}

} // namespace

TEST(OutputCheck, ReadsTheStreamsOfFfprobesCompactReport)
{
    // ffprobe 5.1 on a Matroska file (durations only in the tags) and on an MP4.
    const StreamFacts mkv = parseStreamFacts(
        {"stream|codec_type=video|start_time=0.023000|duration=N/A|nb_read_packets=200|tag:DURATION=00:00:08.023000000",
         "stream|codec_type=audio|start_time=0.000000|duration=N/A|nb_read_packets=346|tag:DURATION=00:00:08.023000000",
         "stream|codec_type=audio|start_time=0.000000|duration=N/A|nb_read_packets=346|tag:DURATION=00:00:07.000000000",
         "format|duration=8.023000"});
    EXPECT_TRUE(mkv.read);
    // The picture count is the video stream's nb_read_packets, a real count of packets and not a
    // figure worked out from duration and rate.
    EXPECT_EQ(mkv.pictures, 200);
    EXPECT_DOUBLE_EQ(mkv.videoStart, 0.023);
    // The stream's own duration is N/A here, so the seconds have to come from its DURATION tag:
    // 00:00:08.023 gives 8.023.
    EXPECT_NEAR(mkv.videoSeconds, 8.023, 1e-9);
    // Both audio lines count as tracks, though the sound's start and length are taken from one of
    // them.
    EXPECT_EQ(mkv.soundTracks, 2);
    EXPECT_NEAR(mkv.audioSeconds, 8.023, 1e-9); // the first track's
    EXPECT_DOUBLE_EQ(mkv.duration, 8.023);
    // Without a format line the duration stays at -1, yet the packets are still counted. The 744
    // case further down relies on this pair: pictures present, duration unreadable.
    const StreamFacts cut = parseStreamFacts({"stream|codec_type=video|start_time=N/A|duration=N/A|nb_read_packets=744"});
    EXPECT_EQ(cut.duration, -1);
    EXPECT_EQ(cut.pictures, 744);
    // A line that is neither a stream nor a format record leaves read false, which tells "nothing
    // was read" from "a file without streams".
    EXPECT_FALSE(parseStreamFacts({"Invalid data found when processing input"}).read);
}

TEST(OutputCheck, AnOutputIsHeldToWhatTheRunPromised)
{
    const cut::ClipFrames clip = picturesOfClip(250); // 10 s
    // The source's own picture count is -1 because the promise counts the clip's packets instead.
    // Its pictures start 23 ms after its sound, and an output of the whole clip is measured
    // against that offset, not against zero.
    const StreamFacts source = streams(10, -1, 0.023, 10, 1, 0, 10);
    struct Case {
        const char *name;
        Promise promise;
        StreamFacts output;
        int decodeErrors;
        const char *failure; // part of it; empty: a result
        const char *note;    // part of the one note; empty: none
    };
    // An end of -1 means up to the clip's end, so this promises 250 pictures. One more is let
    // through (251), one fewer is not (249).
    const Promise whole = conversionPromise(clip, source, 0, -1, 0, true, true);
    // The 1 is the number of seams. It widens the window at both ends: 249 and 252 pictures pass,
    // while 248 still fails.
    const Promise twoSegments = conversionPromise(clip, source, 0, -1, 1, true, true);
    // From 2 to 6 s is 4 s, or 4 / 0.04 = 100 pictures. 101 passes as a repeated last picture, but
    // 104 fails because the output then begins ahead of the mark.
    const Promise range = conversionPromise(clip, source, 2, 6, 0, true, true);
    // With sound not wanted, an output without a sound track is a result. The same output held to
    // the first promise would fail with "no sound".
    const Promise noSound = conversionPromise(clip, source, 0, -1, 0, false, true);
    // The sync cases compare the video start less the sound start with the source's 23 ms. 40 ms
    // is 17 ms off, under half a picture (20 ms), and stays silent. 66 ms gives a note of 43 ms
    // later; 0 against a sound start of 20 ms gives 43 ms earlier. 500 ms is 477 ms off and fails.
    // The range from 2 s is measured from zero instead, so its 40 ms is noted in full.
    const Case cases[] = {
        {"whole", whole, streams(10, 250, 0.04, 10, 1, 0.0, 10), 0, "", ""},
        {"one picture repeated", whole, streams(10, 251, 0.04, 10, 1, 0.0, 10), 0, "", ""},
        {"a picture lost", whole, streams(10, 249, 0.04, 10, 1, 0.0, 10), 0, "249 of the range's 250", ""},
        {"744 of 1500 after a full disk", whole, streams(-1, 744, 0, -1, 1, 0, -1), 0, "duration cannot be read", ""},
        {"a seam may drop one", twoSegments, streams(10, 249, 0.04, 10, 1, 0.0, 10), 0, "", ""},
        {"but not two", twoSegments, streams(10, 248, 0.04, 10, 1, 0.0, 10), 0, "248 of", ""},
        {"the range's pictures", range, streams(4, 100, 0, 4, 1, 0, 4), 0, "", ""},
        {"the last picture repeated", range, streams(4, 101, 0, 4, 1, 0, 4), 0, "", ""},
        {"an early start holds more", range, streams(4, 104, 0, 4, 1, 0, 4), 0, "starts before the mark", ""},
        {"a seam may repeat one", twoSegments, streams(10, 252, 0.04, 10, 1, 0.0, 10), 0, "", ""},
        {"uncounted", whole, streams(10, -1, 0.04, 10, 1, 0, 10), 0, "could not be counted", ""},
        {"decode errors", whole, streams(10, 250, 0.04, 10, 1, 0, 10), 3, "3 decode errors", ""},
        {"sound lost", whole, streams(10, 250, 0.04, 10, 0, -1, -1), 0, "no sound", ""},
        {"sound not wanted", noSound, streams(10, 250, 0.023, 10, 0, -1, -1), 0, "", ""},
        {"sound stops early", whole, streams(10, 250, 0.04, 10, 1, 0, 8.9), 0, "sound ends 1.1 s before", ""},
        {"within half a picture of the clip's 23 ms", whole, streams(10, 250, 0.04, 10, 1, 0, 10), 0, "", ""},
        {"a picture late", whole, streams(10, 250, 0.066, 10, 1, 0, 10), 0, "", "43 ms later against the sound"},
        {"a picture early", whole, streams(10, 250, 0.0, 10, 1, 0.02, 10), 0, "", "43 ms earlier"},
        {"far off", whole, streams(10, 250, 0.5, 10, 1, 0, 10), 0, "starts 477 ms after the sound", ""},
        {"a range starts with its sound", range, streams(4, 100, 0.04, 4, 1, 0, 4), 0, "", "40 ms later"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = judgeOutput(c.promise, c.output, c.decodeErrors);
        // The first character tells an empty text from a filled one. Only a part of the message is
        // compared, so its wording may change around that part.
        if (*c.failure)
            EXPECT_TRUE(v.failure.contains(QLatin1String(c.failure))) << v.failure.toStdString();
        else
            EXPECT_TRUE(v.failure.isEmpty()) << v.failure.toStdString();
        if (*c.note) {
            // This has to be an ASSERT: first() on an empty list is not allowed, so the test must
            // stop here if the note did not come.
            ASSERT_EQ(v.notes.size(), 1);
            EXPECT_TRUE(v.notes.first().contains(QLatin1String(c.note))) << v.notes.first().toStdString();
        } else if (!*c.failure) {
            // A case that expects a failure and names no note skips this check, so a failed
            // verdict may carry notes without breaking the test.
            EXPECT_TRUE(v.notes.isEmpty()) << v.notes.join(QLatin1Char('|')).toStdString();
        }
    }
}

TEST(OutputCheck, ADamagedClipIsJudgedByWhatItHolds)
{
    // The first 40 % of a 10 s clip: 97 pictures, while its header says 10 s.
    const cut::ClipFrames clip = picturesOfClip(97);
    // The header's 10 s would make 250 pictures. The promise must follow the packets instead, or
    // each output of a damaged clip would be failed for pictures that never existed.
    const StreamFacts source = streams(10, -1, 0, 10, 1, 0, 10);
    const Promise p = conversionPromise(clip, source, 0, -1, 0, true, true);
    EXPECT_EQ(p.pictures, 97);
    // The output holds all 97 pictures, 97 * 0.04 = 3.88 s, so it is a good result although it is
    // far shorter than the header says.
    const Verdict v = judgeOutput(p, streams(3.9, 97, 0, 3.88, 1, 0, 3.9), 0);
    EXPECT_TRUE(v.failure.isEmpty()) << v.failure.toStdString();
    // The whole list is compared, so this must be the one note. Times are given to one decimal:
    // 3.88 s is said as 3.9.
    EXPECT_EQ(v.notes, QStringList{QStringLiteral("the clip ends at 3.9 s of 10.0")});
    // A range inside what the clip holds says nothing of it being short.
    EXPECT_EQ(conversionPromise(clip, source, 0, 3, 0, true, true).pictures, 75);
}

TEST(OutputCheck, PicturesAreCountedOnlyWhereTheCountIsKept)
{
    // A new frame rate adds or drops pictures, which makes the source's count useless for the
    // output. The rate can come as an output option, as an fps filter behind another filter, or as
    // MEncoder's -ofps.
    EXPECT_TRUE(setsFrameRate({"-i", "a.mkv", "-r", "30", "b.mp4"}));
    EXPECT_TRUE(setsFrameRate({"-i", "a.mkv", "-vf", "scale=320:240,fps=25", "b.mp4"}));
    EXPECT_TRUE(setsFrameRate({"a.mkv", "-ofps", "25", "-o", "b.avi"}));
    // A filter chain alone is no sign of a new rate, and neither is an option like -b:v that
    // merely resembles a rate.
    EXPECT_FALSE(setsFrameRate({"-i", "a.mkv", "-vf", "scale=320:240", "-b:v", "1M", "b.mp4"}));
    EXPECT_FALSE(variableRate(picturesOfClip(50)));
    // Thirty pictures 40 ms apart end with one at 1.16 s. The ten added ones start at 1.2 s, still
    // 40 ms on, and then follow at 100 ms, so it is the change of spacing inside the clip that
    // makes its rate variable.
    cut::ClipFrames phone = picturesOfClip(30);
    for (int i = 0; i < 10; ++i)
        phone.packets << cut::VideoPacket{1.2 + i * 0.1, false};
    EXPECT_TRUE(variableRate(phone));
    // The suffix is compared without regard to case.
    EXPECT_TRUE(keepsPictureTimes(QStringLiteral(".MKV")));
    EXPECT_FALSE(keepsPictureTimes(QStringLiteral(".avi")));
}

TEST(OutputSize, TheEstimateFollowsTheBitRatesTheCommandSets)
{
    using conv::OutputEstimate;
    const qint64 clip = 100'000'000; // a 100 MB clip of 100 s
    struct Case {
        const char *name;
        QStringList args;
        // The length of the run's output, which may be shorter than the clip. The clip's own 100 s
        // are passed separately so that a share of its size can be worked out.
        qint64 seconds;
        qint64 bytes;
        OutputEstimate::From from;
    };
    // Rates give (video + sound) * seconds / 8 and a twentieth more: 928,000 * 100 / 8 =
    // 11,600,000, then 12,180,000. Where the sound's rate is not given, 320k is taken: 1,320,000 *
    // 8 / 8 * 1.05 = 1,386,000. A copy takes its share of the clip and a tenth more: 33 of 100 s
    // is 33,000,000, then 36,300,000. A quality setting says nothing of size, so the clip's own
    // size is taken as it is.
    const Case cases[] = {
        {"video and sound rates", {"-i", "c", "-b:v", "800k", "-b:a", "128k", "o.mp4"}, 100, 12'180'000,
         OutputEstimate::From::BitRates},
        {"old forms", {"-i", "c", "-b", "1.5M", "-ab", "96k", "o.mp4"}, 10, 2'094'750, OutputEstimate::From::BitRates},
        {"sound of its own rate unknown", {"-i", "c", "-b:v", "1000000", "o.mp4"}, 8, 1'386'000,
         OutputEstimate::From::BitRates},
        {"no sound", {"-i", "c", "-b:v", "1M", "-an", "o.mp4"}, 8, 1'050'000, OutputEstimate::From::BitRates},
        {"MEncoder", {"c", "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vbitrate=800", "-oac", "mp3lame", "-lameopts",
                      "cbr:br=128", "-o", "o.avi"}, 100, 12'180'000, OutputEstimate::From::BitRates},
        {"a copy of a third", {"-ss", "0", "-i", "c", "-acodec", "copy", "-vcodec", "copy", "o.mkv"}, 33, 36'300'000,
         OutputEstimate::From::SourceSize},
        {"a quality, no rate", {"-i", "c", "-crf", "22", "o.mp4"}, 100, clip, OutputEstimate::From::SourceSize},
        {"WAV at its samples' rate", {"-i", "c", "-vn", "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2", "o.wav"},
         10, 1'852'200, OutputEstimate::From::BitRates},
        {"WAV of the default rate, mono", {"-i", "c", "-vn", "-acodec", "pcm_s24le", "-ac", "1", "o.wav"}, 10,
         1'512'000, OutputEstimate::From::BitRates},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OutputEstimate e = conv::estimateOutputBytes(c.args, c.seconds, clip, 100);
        // The origin is checked with the bytes, as two ways of estimating could meet at the same
        // number.
        EXPECT_EQ(e.from, c.from);
        EXPECT_EQ(e.bytes, c.bytes);
    }
    EXPECT_EQ(conv::bitRateOf(QStringLiteral("128k")), 128'000);
    // With true, a bare number counts in thousands, the way vbitrate=800 is meant in the MEncoder
    // case above. A number with its own k, as in the line before, needs no such help.
    EXPECT_EQ(conv::bitRateOf(QStringLiteral("800"), true), 800'000);
    // Text that is no number gives 0 and not an error, so the estimate can treat it like a rate
    // that was not set.
    EXPECT_EQ(conv::bitRateOf(QStringLiteral("fast")), 0);
}

// A join copies its clips (a tenth more for the container), unless its command encodes at rates.
TEST(OutputSize, AJoinNeedsItsClipsAgain)
{
    using conv::OutputEstimate;
    // The length is 0 here and does not matter: a copying join is sized from its clips alone,
    // 30,000,000 and a tenth more.
    const OutputEstimate copy =
        conv::estimateJoinBytes({"-q", "-o", "j.mkv", "a.mkv", "+", "b.mkv"}, 0, 30'000'000);
    EXPECT_EQ(copy.from, OutputEstimate::From::SourceSize);
    EXPECT_EQ(copy.bytes, 33'000'000);
    // Once the command sets bit rates the clips' 30,000,000 bytes no longer count: 928,000 * 100 /
    // 8 * 1.05 = 12,180,000, the same as for a conversion.
    const OutputEstimate encoded =
        conv::estimateJoinBytes({"-i", "list", "-b:v", "800k", "-b:a", "128k", "j.mp4"}, 100, 30'000'000);
    EXPECT_EQ(encoded.from, OutputEstimate::From::BitRates);
    EXPECT_EQ(encoded.bytes, 12'180'000);
    // With neither rates nor a known clip size there is nothing to reckon from. The answer is then
    // Unknown, which must not be read as "needs no space".
    EXPECT_EQ(conv::estimateJoinBytes({"-o", "j.mkv"}, 0, 0).from, OutputEstimate::From::Unknown);
}

TEST(ConversionResults, AWriteErrorFailsTheRunAndDeletesTheOutput)
{
    struct Case {
        QStringList text;
        const char *reason;
    };
    // The first row is used again below to end a whole run, so it has to stay a full disk case.
    const Case cases[] = {
        // ffmpeg 5.1 on a full disk: the muxer's error, then the adapter's line.
        {{"[mp4 @ 0x55] Error writing trailer of /v/out.mp4: No space left on device",
          "Error while encoding: Error writing trailer of /v/out.mp4: No space left on device"},
         "the disk is full"},
        {{"av_interleaved_write_frame(): Disk quota exceeded"}, "the disk is full"},
        // mkvmerge 74 joining onto a full disk.
        {{"Error: An exception occurred when writing the destination file. The drive may be full. Exception details: "
          "reading from/writing to the file error; No space left to write to"},
         "the disk is full"},
        {{"frame=  10", "Could not write header for output file #0 (incorrect codec parameters ?): Input/output error"},
         "the output could not be written: Could not write header"},
        {{"Error while encoding: ffmpeg ended with exit code 1"}, ""},
        // Names are no errors.
        {{"Input #0, matroska,webm, from '/v/No space left on device':", "Output #0, mp4, to '/v/Error writing.mp4':"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.join('|').toStdString());
        const QString why = conv::writeFailure(c.text);
        // The reason must open the message, while an empty one demands that no write error is seen
        // at all.
        EXPECT_TRUE(*c.reason ? why.startsWith(QLatin1String(c.reason)) : why.isEmpty()) << why.toStdString();
    }
    conv::RunEnd end;
    end.runId = 3;
    end.outputPath = QStringLiteral("/v/out.mp4");
    // The file has a size, so it could pass for a finished one. The write error in the text must
    // outweigh that.
    end.outputSize = 9'000'000;
    end.jobText = cases[0].text;
    const conv::RunOutcome o = conv::runOutcome(end);
    EXPECT_TRUE(o.failed);
    EXPECT_TRUE(o.deleteOutput);
    EXPECT_EQ(o.reason, conv::kDiskFullReason);
    EXPECT_EQ(o.runRow.remaining, conv::kFailedWord);
    // The check of the file fails a run the same way; its notes ride on a kept one.
    end.jobText.clear();
    // The text is now clear of errors, so the shortfall alone has to fail the run, and it is
    // handed on word for word as the reason.
    end.shortfall = QStringLiteral("The output holds 97 of the range's 250 pictures");
    EXPECT_EQ(conv::runOutcome(end).reason, end.shortfall);
    // The same RunEnd is used again. Without this the shortfall would stay and the notes would
    // never be seen on a kept output.
    end.shortfall.clear();
    end.notes = {QStringLiteral("the clip ends at 3.9 s of 10.0")};
    const conv::RunOutcome kept = conv::runOutcome(end);
    EXPECT_EQ(kept.result, conv::kDoneWord);
    EXPECT_EQ(kept.notes, end.notes);
    EXPECT_TRUE(kept.runRow.outputInfo.endsWith(QLatin1String(" - the clip ends at 3.9 s of 10.0")));
    // Sound tracks the container could not take are said with the notes.
    end.soundNote = conv::soundKeptNote(2, 6, 1, 2, QStringLiteral("/v/out.avi"));
    // The sound note adds two entries, lost tracks and lost channels, and they come after the note
    // that was already there.
    EXPECT_EQ(conv::runOutcome(end).notes,
              (QStringList{QStringLiteral("the clip ends at 3.9 s of 10.0"), QStringLiteral("1 of 2 sound tracks kept (AVI takes one)"),
                           QStringLiteral("5.1 sound mixed down to stereo")}));
}

TEST(PathRules, AClaimTakesTheNextFreeNameWhenAnotherRunGotThereFirst)
{
    QStringList onDisk = {QStringLiteral("/v/clip.avi")};
    // Captures the list by reference, so a file that appears during a claim is seen at the next
    // look.
    const auto taken = [&](const QString &p) { return onDisk.contains(p); };
    // Another run creates clip01.avi between the look and this run's claim.
    int claims = 0;
    const auto claim = [&](const QString &p) {
        ++claims;
        if (p == QLatin1String("/v/clip01.avi")) {
            // The rival's file has to be on the list before the claim is refused. Otherwise
            // clip01.avi would look free again and the search would not move on.
            onDisk << p;
            return false;
        }
        onDisk << p;
        return true;
    };
    // clip.avi is taken, so clip01.avi is tried first and lost to the other run; clip02.avi is
    // then free and claimed.
    EXPECT_EQ(claimNextFreeName(QStringLiteral("/v/clip.avi"), false, false, taken, claim), QStringLiteral("/v/clip02.avi"));
    // Two claims, not three: clip.avi is ruled out by the look alone.
    EXPECT_EQ(claims, 2);
    // A folder that takes no file gives no name (and no endless loop).
    EXPECT_TRUE(claimNextFreeName(QStringLiteral("/ro/clip.avi"), false, false, [](const QString &) { return false; },
                                  [](const QString &) { return false; })
                    .isEmpty());
}

TEST(OutputCheck, ASoundOutputHoldsTheSourcesSoundOverTheRange)
{
    // A 60 s clip whose sound ends at 58 s.
    const StreamFacts clip = streams(60, -1, 0, 60, 1, 0, 58);
    struct Case {
        const char *name;
        double from, to;
        StreamFacts output;
        int decodeErrors;
        const char *failure;
    };
    // What is owed is the part of the range that has sound. From 50 to 60 s that is 58 - 50 = 8 s,
    // so 8 s is complete. From 10 to 20 s all 10 s are owed, and 9.4 s is too short. The figure in
    // that message is the sound's length, not the file's duration of 9 s.
    const Case cases[] = {
        {"whole", 0, -1, streams(58, -1, -1, -1, 1, 0, 58), 0, ""},
        {"the clip's sound ends first", 50, 60, streams(8, -1, -1, -1, 1, 0, 8), 0, ""},
        {"cut short", 0, -1, streams(30, -1, -1, -1, 1, 0, 30), 0, "30.0 s of the 58.0 s"},
        {"a range cut short", 10, 20, streams(9, -1, -1, -1, 1, 0, 9.4), 0, "9.4 s of the 10.0 s"},
        {"no sound", 0, -1, streams(58, -1, -1, -1, 0, -1, -1), 0, "no sound"},
        {"no duration", 0, -1, streams(-1, -1, -1, -1, 1, 0, -1), 0, "cannot be read"},
        {"garbled", 0, -1, streams(58, -1, -1, -1, 1, 0, 58), 2, "2 decode errors"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString failure = judgeSoundOutput(clip, c.from, c.to, c.output, c.decodeErrors).failure;
        EXPECT_TRUE(*c.failure ? failure.contains(QLatin1String(c.failure)) : failure.isEmpty()) << failure.toStdString();
    }
}

TEST(OutputCheck, AJoinHoldsEveryClipLessOnePictureASeam)
{
    const QList<StreamFacts> clips = {streams(2, 50, 0.02, 2, 1, 0, 2), streams(3, 75, 0, 3, 1, 0, 3),
                                      streams(1, 25, 0, 1, 1, 0, 1)};
    // 50 + 75 + 25 = 150 pictures, and three clips meet at two seams.
    const Promise p = joinPromise(clips);
    EXPECT_EQ(p.pictures, 150);
    EXPECT_EQ(p.seams, 2);
    EXPECT_TRUE(p.soundPromised);
    // One picture may go at each seam, so 150 - 2 = 148 is the least that passes and 147 fails.
    EXPECT_TRUE(judgeOutput(p, streams(6, 148, 0.02, 6, 1, 0, 6), 0).failure.isEmpty());
    EXPECT_FALSE(judgeOutput(p, streams(6, 147, 0.02, 6, 1, 0, 6), 0).failure.isEmpty());
    // Clips the probe could not count are not counted in the join either.
    EXPECT_EQ(joinPromise({streams(2, -1, 0, 2, 0, -1, -1), streams(2, 50, 0, 2, 0, -1, -1)}).pictures, -1);
}

// What the decoder says counts, what the null output says of the time stamps it is handed does not
// (lines from a real ffmpeg 5.1 decode of an H.264 .mpg).
TEST(OutputCheck, DecodeErrorsAreTheDecodersLinesOnly)
{
    // Four lines go in and two count: the null output's complaint and the empty line are left out,
    // the two from h264 stay.
    EXPECT_EQ(check::decodeErrorCount({QStringLiteral("[h264 @ 0x5601749a7580] co located POCs unavailable"),
                                       QStringLiteral("[null @ 0x556647d75980] Application provided invalid, non "
                                                      "monotonically increasing dts to muxer in stream 0: 36 >= 33"),
                                       QStringLiteral(""),
                                       QStringLiteral("[h264 @ 0x5601749b4b40] mmco: unref short failure")}),
              2);
    EXPECT_EQ(check::decodeErrorCount({}), 0);
}

// A join that lost the first clip's subtitle tracks says so; one that kept them, or of clips that
// had none, says nothing.
TEST(OutputCheck, AJoinSaysWhenItLostTheFirstClipsSubtitles)
{
    const auto facts = [](int subtitles) {
        check::StreamFacts f;
        f.read = true;
        f.subtitleTracks = subtitles;
        return f;
    };
    EXPECT_EQ(check::joinSubtitleNote({facts(2), facts(2)}, facts(0)),
              QStringLiteral("subtitles not kept: the joined file holds 0 of the first clip's 2 subtitle tracks"));
    EXPECT_TRUE(check::joinSubtitleNote({facts(1), facts(1)}, facts(1)).isEmpty());
    // The comparison is with the first clip alone. Tracks that just the second clip had may vanish
    // without a word.
    EXPECT_TRUE(check::joinSubtitleNote({facts(0), facts(1)}, facts(0)).isEmpty());
    // With no clips there is no first one to look at, so the list must be checked before it is
    // read.
    EXPECT_TRUE(check::joinSubtitleNote({}, facts(0)).isEmpty());
    EXPECT_EQ(check::parseStreamFacts({QStringLiteral("stream|codec_type=video|start_time=0.000000"),
                                       QStringLiteral("stream|codec_type=subtitle|start_time=0.500000"),
                                       QStringLiteral("format|duration=3.000000")})
                  .subtitleTracks,
              1);
}
