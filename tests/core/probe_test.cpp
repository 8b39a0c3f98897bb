// The probe parses on recorded reports of real ffmpeg runs, fed whole, line by line and in chunks
// cut at awkward places, plus the report forms no generated clip gives.

#include "core/probecache.h"
#include "core/probecommand.h"
#include "core/probereport.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace qm;

namespace
{

QByteArray fixtureBytes(const QString &name)
{
    // Turned back into bytes because the report takes raw output, where a cut can fall anywhere,
    // even inside a character.
    return qmtest::readFixture(QStringLiteral("ffmpeg/probe-") + name + QStringLiteral(".txt")).toUtf8();
}

// Feeds the report in chunks of the given sizes (cycled), as the runner hands them over.
QStringList feedInChunks(const QByteArray &text, const std::vector<int> &sizes)
{
    ProbeReport report;
    qsizetype at = 0;
    // i counts chunks and picks the size, while at counts bytes. The sizes must be there and above
    // zero: an empty list would divide by zero, and a zero alone would never reach the end.
    for (size_t i = 0; at < text.size(); ++i) {
        const int n = sizes[i % sizes.size()];
        // mid() stops at the end of the text, so the last chunk may be shorter than n.
        report.append(text.mid(at, n));
        at += n;
    }
    return report.takeLines();
}

// Gives the lines of a report that arrives in one piece, the yardstick for the chunked feeds.
QStringList feedWhole(const QByteArray &text)
{
    ProbeReport report;
    report.append(text);
    return report.takeLines();
}

// Reads a clip the way the clip parse does, with the Trimmed duration test; the list row and the
// audio facts use Untrimmed. The previous facts matter for a clip without sound, which keeps their
// audio figures.
ClipFacts clipParse(const QStringList &lines, const ClipFacts &previous = {})
{
    return parseClipFacts(selectProbeLines(lines, DurationTest::Trimmed), previous);
}

struct ClipCase {
    const char *fixture;
    const char *duration;
    qint64 seconds;
    int videoBitrate;
    const char *frameSize;
    const char *frameRate;
    const char *aspectOption;
    bool noAudio;
    const char *abOption;
    const char *arOption;
    const char *listDuration; // the list row's second sub-item (first is the frame size or N/A)
};

// A figure that cannot be read falls back by itself: 00:30:00 (1800 s) for the duration, 5080 for
// the bitrate. So piped-mp4 has its real 2 s beside 5080. The sound options are held to limits:
// 256 kb/s becomes 192k, 22050 and 8000 Hz become 44100, while 62k, 64k and 48000 stay. 25:00:01
// is 25 * 3600 + 1 = 90001 s.
const ClipCase kClipCases[] = {
    {"h264-aac-mp4", "00:00:02", 2, 186, "320x240", "25", " -aspect 1.333", false, " -ab 127k ",
     " -ar 44100 ", "00:00:02"},
    // Matroska form: the output section repeats the stream lines; the last Video and Audio win.
    {"mkv-several-streams", "00:00:02", 2, 267, "160x120", "25", " -aspect 1.333", false, " -ab 192k ",
     " -ar 48000 ", "00:00:02"},
    {"no-audio-mp4", "00:00:02", 2, 45, "160x120", "29.97", " -aspect 1.333", true, " ", " ", "00:00:02"},
    {"audio-only-mp3", "00:00:02", 2, 129, "", "", " ", false, " -ab 128k ", " -ar 44100 ",
     "Invalid data found"},
    {"mono-22050-mp4", "00:00:02", 2, 110, "160x120", "25", " -aspect 1.333", false, " -ab 62k ",
     " -ar 44100 ", "00:00:02"},
    {"audio-256k-mp3", "00:00:02", 2, 259, "", "", " ", false, " -ab 192k ", " -ar 48000 ",
     "Invalid data found"},
    {"pcm-8000-stereo-avi", "00:00:02", 2, 518, "160x120", "25", " -aspect 1.333", false, " -ab 192k ",
     " -ar 44100 ", "00:00:02"},
    {"duration-na-h264", "00:30:00", 1800, 5080, "160x120", "25", " -aspect 1.333", true, " ", " ",
     "Invalid data found"},
    {"piped-mp4", "00:00:02", 2, 5080, "320x240", "25", " -aspect 1.333", false, " -ab 127k ", " -ar 44100 ",
     "00:00:02"},
    {"duration-25h-mkv", "25:00:01", 90001, 5080, "160x120", "25", " -aspect 1.333", true, " ", " ",
     "25:00:01"},
    {"not-media", "00:30:00", 1800, 5080, "", "", " ", true, " ", " ", "Invalid data found"},
    {"empty-file", "00:30:00", 1800, 5080, "", "", " ", true, " ", " ", "Invalid data found"},
    {"mpeg4-mp3-avi", "00:00:02", 2, 327, "160x120", "25", " -aspect 1.333", false, " -ab 64k ",
     " -ar 44100 ", "00:00:02"},
    {"mpeg1-mpg", "00:00:02", 2, 627, "160x120", "25", " -aspect 1.333", false, " -ab 192k ", " -ar 44100 ",
     "00:00:02"},
    {"mono-22050-wav", "00:00:02", 2, 353, "", "", " ", false, " -ab 192k ", " -ar 44100 ",
     "Invalid data found"},
};

} // namespace

TEST(ProbeParse, RecordedReportsGiveTheClipFactsAndListRow)
{
    for (const ClipCase &c : kClipCases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray text = fixtureBytes(QString::fromLatin1(c.fixture));
        // Rows like not-media expect nothing but fallbacks, which an unread fixture could give as
        // well. Stopping here keeps such a row from passing for the wrong reason.
        ASSERT_FALSE(text.isEmpty());
        const ClipFacts f = clipParse(feedWhole(text));
        EXPECT_EQ(f.durationText, QString::fromLatin1(c.duration));
        EXPECT_EQ(f.durationSeconds, c.seconds);
        EXPECT_EQ(f.videoBitrate, c.videoBitrate);
        EXPECT_EQ(f.frameSize, QString::fromLatin1(c.frameSize));
        EXPECT_EQ(f.frameRate, QString::fromLatin1(c.frameRate));
        EXPECT_EQ(f.aspectOption, QString::fromLatin1(c.aspectOption));
        EXPECT_EQ(f.noAudio, c.noAudio);
        // The note and the flag must agree: there is a note exactly when the clip has no sound.
        EXPECT_EQ(f.noAudioNote.isEmpty(), !c.noAudio);
        EXPECT_EQ(f.audioBitrateOption, QString::fromLatin1(c.abOption));
        EXPECT_EQ(f.audioFrequencyOption, QString::fromLatin1(c.arOption));
        // None of these reports has a "monotone" line, so the mark must stay off throughout.
        EXPECT_FALSE(f.interleaved);

        const QStringList row = parseListRow(selectProbeLines(feedWhole(text), DurationTest::Untrimmed));
        const QString size = QString::fromLatin1(c.frameSize);
        // Without a frame size the row is N/A and "Invalid data found", even for an MP3 whose
        // duration was read well. The table's listDuration is therefore used just for rows that
        // have a size, as with duration-na-h264, where the size stands beside the invalid
        // duration.
        EXPECT_EQ(row, (QStringList{size.isEmpty() ? QStringLiteral("N/A") : size,
                                    size.isEmpty() ? QStringLiteral("Invalid data found")
                                                   : QString::fromLatin1(c.listDuration)}));
        EXPECT_EQ(clipRowItems(f.frameSize, f.durationText).size(), 2);
    }
}

TEST(ProbeParse, ChunksCutAnywhereJoinAgain)
{
    // Single bytes cut at each possible place. The mixed sizes shift the cuts from line to line,
    // and the large one may take many lines at once.
    const std::vector<std::vector<int>> cuts = {{1}, {2, 3}, {7}, {13, 1, 64}, {2048}};
    for (const ClipCase &c : kClipCases) {
        SCOPED_TRACE(c.fixture);
        QByteArray text = fixtureBytes(QString::fromLatin1(c.fixture));
        // Taken before the line ends are changed below, so the CR LF form is compared with the
        // plain one.
        const QStringList whole = feedWhole(text);
        for (const auto &sizes : cuts)
            EXPECT_EQ(feedInChunks(text, sizes), whole);
        // The same report with CR LF line ends (as a Windows build prints) reads the same.
        text.replace("\n", "\r\n");
        // Cuts after five bytes and then one can part a CR from its LF, which must not yield an
        // extra empty line or leave a CR behind.
        EXPECT_EQ(feedInChunks(text, {5, 1}), whole);
        // Line by line.
        ProbeReport byLine;
        // takeLines() hands out lines without their ends, so each gets its newline back before it
        // is fed again.
        for (const QString &line : whole)
            byLine.append(line.toUtf8() + "\n");
        EXPECT_EQ(byLine.takeLines(), whole);
    }
}

TEST(ProbeParse, CutInsideAMarkerStillFindsTheDuration)
{
    const QByteArray text = fixtureBytes(QStringLiteral("h264-aac-mp4"));
    // Four bytes into "Duration:" puts the cut inside the very word the parse looks for. A search
    // chunk by chunk would miss it; it is found because the lines are joined first.
    const qsizetype at = text.indexOf("Duration:") + 4; // "Dura" | "tion: 00:00:02.00, ..."
    ProbeReport report;
    report.append(text.left(at));
    report.append(text.mid(at));
    EXPECT_EQ(clipParse(report.takeLines()).durationText, QStringLiteral("00:00:02"));
    // Taking the lines empties the report, so nothing of this run is left for the next one.
    EXPECT_TRUE(report.isEmpty());
}

TEST(ProbeParse, DescribedLines)
{
    struct Case {
        QStringList report;
        QString duration;
        qint64 seconds;
        int videoBitrate;
        QString frameSize;
        QString abOption, arOption;
    };
    // Seconds are whole and the fraction is dropped: 00:01:23.45 gives 83, and 100:00:00.99 gives
    // 360000. A missing audio line leaves both options at a single space, while an audio line with
    // unreadable numbers gives 192k and 44100. The two cases differ, as the first means no sound
    // and the second sound of unknown figures.
    const Case cases[] = {
        {{"  Duration: 00:01:23.45, start: 0.000000, bitrate: 1234 kb/s"},
         "00:01:23",
         83,
         1234,
         "",
         " ",
         " "},
        {{"  Duration: N/A, bitrate: N/A"}, "00:30:00", 1800, 5080, "", " ", " "},
        {{"  Stream #0:1(und): Audio: aac (LC), 22050 Hz, stereo, fltp, 256 kb/s"},
         "00:30:00",
         1800,
         5080,
         "",
         " -ab 192k ",
         " -ar 44100 "},
        {{"    Stream #0:0: Video: h264 (High), yuv420p, 1280x720 [SAR 1:1 DAR 16:9], 1500 kb/s, 29.97 fps, "
          "29.97 tbr"},
         "00:30:00",
         1800,
         5080,
         "1280x720",
         " ",
         " "},
        // "N/A" where numbers belong: every figure falls back, nothing stops the parse.
        {{"  Duration: N/A, start: N/A, bitrate: N/A kb/s",
          "    Stream #0:0: Video: h264, yuv420p, N/AxN/A, N/A kb/s, N/A tbr",
          "    Stream #0:1: Audio: aac, N/A Hz, stereo, fltp, N/A kb/s"},
         "00:30:00",
         1800,
         5080,
         "",
         " -ab 192k ",
         " -ar 44100 "},
        // 24 hours and more are read, not rejected.
        {{"  Duration: 100:00:00.99, start: 0.000000, bitrate: 99 kb/s"},
         "100:00:00",
         360000,
         99,
         "",
         " ",
         " "},
        // An Input line with "Duration:" in the file name is replaced by the real Duration line.
        {{"Input #0, mov, from '/a/Duration: 9.mp4':",
          "  Duration: 00:00:05.00, start: 0.0, bitrate: 50 kb/s"},
         "00:00:05",
         5,
         50,
         "",
         " ",
         " "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report.join(QLatin1Char('|')).toStdString());
        const ClipFacts f = clipParse(c.report);
        EXPECT_EQ(f.durationText, c.duration);
        EXPECT_EQ(f.durationSeconds, c.seconds);
        EXPECT_EQ(f.videoBitrate, c.videoBitrate);
        EXPECT_EQ(f.frameSize, c.frameSize);
        EXPECT_EQ(f.audioBitrateOption, c.abOption);
        EXPECT_EQ(f.audioFrequencyOption, c.arOption);
    }
    // No video line leaves the size empty; N/A is put in by the list row, not by the clip facts.
    EXPECT_EQ(clipParse({"  Duration: N/A, bitrate: N/A"}).frameSize, QString());
    // The two halves of the row are judged apart: the size is still shown when the duration is
    // unreadable.
    EXPECT_EQ(parseListRow(selectProbeLines(
                  {"  Duration: N/A, bitrate: N/A", "  Stream #0:0: Video: h264, yuv420p, 640x480, 25 tbr"},
                  DurationTest::Untrimmed)),
              (QStringList{"640x480", "Invalid data found"}));
    // The audio parse has its own fallback of ten minutes, against thirty in the clip parse.
    EXPECT_EQ(parseAudioFacts(selectProbeLines({"  Duration: N/A, bitrate: N/A"}, DurationTest::Untrimmed))
                  .audioDurationText,
              QStringLiteral("00:10:00"));
}

TEST(ProbeParse, NoAudioKeepsThePreviousFiguresAndMonotoneMarksInterleaved)
{
    ClipFacts previous = clipParse(feedWhole(fixtureBytes(QStringLiteral("mpeg4-mp3-avi"))));
    // Makes sure the earlier clip really had 64 kb/s, or the carried figure checked below would
    // prove nothing.
    ASSERT_EQ(previous.audioBitrate, 64);
    // The fixture gives 44100. Another value is set so that a figure carried over can be told from
    // one that was simply filled in.
    previous.audioFrequency = 48000;
    const ClipFacts f = clipParse(feedWhole(fixtureBytes(QStringLiteral("no-audio-mp4"))), previous);
    EXPECT_TRUE(f.noAudio);
    EXPECT_EQ(f.noAudioNote, QStringLiteral("================No Audio============"));
    EXPECT_EQ(f.audioBitrate, 64);
    EXPECT_EQ(f.audioFrequency, 48000);
    // The figures are kept but the option is blank, so the earlier clip's 64 kb/s does not turn up
    // as an option for a clip without sound.
    EXPECT_EQ(f.audioBitrateOption, QStringLiteral(" "));

    // The next clip with sound clears the note again; a "monotone" line marks it interleaved.
    QStringList report = feedWhole(fixtureBytes(QStringLiteral("mpeg4-mp3-avi")));
    // Put among the real lines, as the warning may turn up anywhere in a report.
    report.insert(2, QStringLiteral("[avi @ 0x55d] non monotone timestamps"));
    // The silent clip's facts go in as the previous ones, to show that its flag and note do not
    // stick.
    const ClipFacts g = clipParse(report, f);
    EXPECT_FALSE(g.noAudio);
    EXPECT_TRUE(g.noAudioNote.isEmpty());
    EXPECT_TRUE(g.interleaved);
    // The options bring their own spaces along, which is why the text reads " -ab 64k ," with a
    // gap before the comma. Just the beginning is compared, so more may follow.
    EXPECT_TRUE(
        clipInfoSummary(g, QStringLiteral("00:00:00:012"))
            .startsWith(QStringLiteral(" - Interleaved file \nVideo bitrate=327, fps=25 frame size=160x120, "
                                       "Audio bitrate= -ab 64k , Audio Freg= -ar 44100 \n, AspectRatio= "
                                       "-aspect 1.333, Clip Duration=00:00:02 - Done in:00:00:00:012")));
}

TEST(ProbeParse, AudioFactsAndInfoText)
{
    struct Case {
        const char *fixture;
        const char *info;
        qint64 seconds;
    };
    // Here the figures are shown as the report has them: 256kb/s and 22050 stay, though the clip
    // parse makes 192k and 44100 of the same files. What cannot be read is left empty, except for
    // the duration, which falls back to 00:10:00, or 600 s.
    const Case cases[] = {
        {"audio-only-mp3", "Duration: 00:00:02; Frequency: 44100; Bitrate: 128kb/s; Channels: 2 (Stereo)", 2},
        {"mono-22050-wav", "Duration: 00:00:02; Frequency: 22050; Bitrate: 352kb/s; Channels: 1 (Mono)", 2},
        {"audio-256k-mp3", "Duration: 00:00:02; Frequency: 48000; Bitrate: 256kb/s; Channels: 1 (Mono)", 2},
        {"not-media", "Duration: 00:10:00; Frequency: ; Bitrate: kb/s; Channels: ", 600},
        // FLAC's stream line ends with the sample format, not a bitrate.
        {"flac-memo", "Duration: 00:00:06; Frequency: 48000; Bitrate: kb/s; Channels: 1 (Mono)", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // Fed in small uneven chunks on purpose, so the audio parse also runs on lines that had to
        // be joined.
        const AudioFacts a = parseAudioFacts(selectProbeLines(
            feedInChunks(fixtureBytes(QString::fromLatin1(c.fixture)), {3, 11}), DurationTest::Untrimmed));
        EXPECT_EQ(audioInfoText(a), QString::fromLatin1(c.info));
        EXPECT_EQ(a.audioDurationSeconds, c.seconds);
    }
    const auto channels = [](const QString &line) {
        return parseAudioFacts(selectProbeLines({line}, DurationTest::Untrimmed)).channelsText;
    };
    // A count in words of "2 channels" must read the same as "stereo". Above two there is no name
    // to add, so six channels give the bare number.
    EXPECT_EQ(channels("  Stream #0:0: Audio: pcm_s16le, 44100 Hz, 2 channels, s16, 1411 kb/s"),
              QStringLiteral("2 (Stereo)"));
    EXPECT_EQ(channels("  Stream #0:0: Audio: pcm_s16le, 44100 Hz, 1 channels, s16, 705 kb/s"),
              QStringLiteral("1 (Mono)"));
    EXPECT_EQ(channels("  Stream #0:0: Audio: ac3, 48000 Hz, 6 channels, fltp, 448 kb/s"),
              QStringLiteral("6"));
}

TEST(ProbeParse, PartialClipValuesAndAspect)
{
    const PartialClipValues p =
        partialClipValues(QStringLiteral("0:0:8"), QStringLiteral("15"), QStringLiteral("00:00:15"));
    EXPECT_EQ(p.partialSeconds, 15);
    EXPECT_EQ(p.clipRuntimeText, QStringLiteral("00:00:15"));
    // The option starts and ends with a space, so it can be set between others without running
    // into them.
    EXPECT_EQ(p.partialClipOption, QStringLiteral(" -ss 0:0:8 -t 15 "));
    // A length that is no number counts as 0 seconds.
    EXPECT_EQ(partialClipValues("0:0:8", "x", "").partialSeconds, 0);

    // 1280 / 720 = 1.7777..., rounded to three decimals.
    EXPECT_EQ(aspectOfFrameSize(QStringLiteral("1280x720")).option, QStringLiteral(" -aspect 1.778"));
    // A height of 0 would mean dividing by zero. The option is then a single space, the same as
    // for no size at all.
    EXPECT_EQ(aspectOfFrameSize(QStringLiteral("640x0")).option, QStringLiteral(" "));
    EXPECT_EQ(aspectOfFrameSize(QStringLiteral("N/A")).ratio, 0.0);
}

TEST(ProbeCommand, PiecesAndTheMatroskaForm)
{
    const Command head = Command(QStringLiteral("/t/ffmpeg24503"), QStringLiteral("ffmpeg24503"))
                             .options(QStringLiteral(" -cb "));
    // Quotes, a dollar sign, a semicolon and spaces would be changed or split by a shell. The name
    // must arrive as one argument, exactly as it is.
    const QString odd = QStringLiteral("/clips/my \"best\" $HOME; clip.mkv");
    const Command mkv = clipInfoCommand(head, odd, isMatroskaProbe(QStringLiteral(".MKV")));
    // The Matroska form copies three frames to a throwaway output, so its report gains an output
    // section. Other files get the bare -i form checked next, which has no output.
    EXPECT_EQ(mkv.arguments(),
              (QStringList{"-cb", "-i", odd, "-ss", "0", "-vframes", "3", "-acodec", "copy", "-vcodec",
                           "copy", "-scodec", "copy", "-f", "rawvideo", "-y", "NUL"}));
    EXPECT_EQ(clipInfoCommand(head, "/c/a.mp4", isMatroskaProbe(".mp4")).displayText(),
              QStringLiteral("ffmpeg24503 -cb -i \"/c/a.mp4\""));
    // Folder and name are joined into one argument, and the space in the name does not split it.
    EXPECT_EQ(listInfoCommand(head, "/c/", "b c.avi").arguments(), (QStringList{"-cb", "-i", "/c/b c.avi"}));
    EXPECT_EQ(audioInfoCommand(head, "/a/x.mp3").arguments(), (QStringList{"-cb", "-i", "/a/x.mp3"}));
}

TEST(ProbeCache, KeepsOddNamesWholeAndSkipsDamagedLines)
{
    ProbeCacheEntries entries;
    // Tab and newline part the fields and lines of the cache, so they must be escaped inside a
    // name. The literal %41 must come back as it is and not as "A", so the percent sign has to be
    // escaped too.
    entries.insert(probeCacheKey('V', "/clips/a\tb\nc %41.mp4"), {1234, 1700000000123, {"640x480", "00:01:05"}});
    entries.insert(probeCacheKey('A', "/music/ü.mp3"), {99, 5, {"Duration: 00:00:03; Frequency: 44100"}});
    const QByteArray text = writeProbeCache(entries);
    EXPECT_EQ(readProbeCache(text), entries);

    // A damaged line is skipped, the rest is kept; a file that is not a cache gives nothing.
    QByteArray damaged = text;
    // Three kinds of damage go in after the first line: a size that is no number, an unknown kind
    // Q and a line with too few fields. Each must be dropped by itself, without ending the read.
    damaged.insert(damaged.indexOf('\n') + 1, "V\tnot-a-size\t1\t%2Fx\tx\nQ\t1\t1\t%2Fy\ty\nV\t1\t1\n");
    EXPECT_EQ(readProbeCache(damaged), entries);
    // The entry itself is well formed, but the cache's first line is not there, so the whole text
    // is refused.
    EXPECT_TRUE(readProbeCache("V\t1\t1\t%2Fx\tx\n").isEmpty());
    // The length is given because the data starts with a zero byte, at which a plain string would
    // end at once.
    EXPECT_TRUE(readProbeCache(QByteArray("\0\xff", 2)).isEmpty());
}

TEST(ProbeParse, PhoneClipsShowTheirDisplayedShapeAndEverySoundTrack)
{
    // A portrait phone clip stored 320x180 with a quarter turn, a stereo and a 5.1 track.
    const QStringList report = feedWhole(fixtureBytes(QStringLiteral("portrait-two-tracks-mp4")));
    const ClipFacts facts = clipParse(report);
    EXPECT_EQ(facts.rotation, 270);
    // A quarter turn swaps the sides, so the stored 320x180 is shown as 180x320. The list row
    // below must agree with the clip facts.
    EXPECT_EQ(facts.frameSize, QStringLiteral("180x320"));
    // 180 / 320 = 0.5625. Two decimals are enough here, so the check does not hang on how the
    // third is rounded.
    EXPECT_TRUE(facts.aspectOption.startsWith(QStringLiteral(" -aspect 0.56")));
    EXPECT_EQ(facts.audioTracks, 2);
    EXPECT_EQ(facts.audioChannels, 2);
    // Kept apart from audioChannels: one track is stereo, but the widest has 5.1, that is six
    // channels.
    EXPECT_EQ(facts.widestAudioChannels, 6);
    EXPECT_EQ(parseListRow(selectProbeLines(report, DurationTest::Untrimmed)).value(0),
              QStringLiteral("180x320"));

    // Only the first video stream's rotation counts, and nothing after "Output #".
    const QStringList twoVideos = {
        "  Stream #0:0: Video: h264, yuv420p, 640x480, 25 fps, 25 tbr",
        "    Side data:",
        "      displaymatrix: rotation of 180.00 degrees",
        "  Stream #0:1: Video: mjpeg, yuvj420p, 320x240, 90k tbn (attached pic)",
        "      displaymatrix: rotation of -90.00 degrees",
        "Output #0, matroska, to 'x.mkv':",
        "  Stream #0:0: Audio: ac3, 48000 Hz, stereo, fltp, 192 kb/s",
    };
    const ProbeLines lines = selectProbeLines(twoVideos);
    // The second video's -90 comes later and must not replace the 180.
    EXPECT_EQ(lines.rotation, 180);
    // Lines after "Output #" describe what is written. The Matroska form repeats its streams
    // there, so counting them would find more tracks than the clip has.
    EXPECT_TRUE(lines.audioChannels.isEmpty());

    struct Channels {
        const char *line;
        int channels;
    };
    // A layout is summed: 5.1 is 6 and 7.1 is 8, with or without a suffix like (side). A line that
    // names no layout counts as 2.
    for (const Channels &c : {Channels{"Audio: aac (LC), 48000 Hz, mono, fltp", 1},
                              Channels{"Audio: aac (LC), 48000 Hz, stereo, fltp, 127 kb/s", 2},
                              Channels{"Audio: ac3, 48000 Hz, 5.1(side), fltp, 448 kb/s", 6},
                              Channels{"Audio: truehd, 48000 Hz, 7.1, s32 (24 bit)", 8},
                              Channels{"Audio: pcm_s16le, 44100 Hz, 4 channels, s16, 2822 kb/s", 4},
                              Channels{"Audio: aac, 44100 Hz, quad, fltp", 4}, Channels{"Audio: mp3", 2}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(channelsOf(QString::fromLatin1(c.line)), c.channels);
    }
    // A half turn is 180 whichever way it is written, and -0.00 is plainly 0.
    for (const auto &[text, degrees] : {std::pair{"displaymatrix: rotation of 90.00 degrees", 90},
                                        std::pair{"displaymatrix: rotation of -180.00 degrees", 180},
                                        std::pair{"displaymatrix: rotation of -0.00 degrees", 0}})
        EXPECT_EQ(displayRotationOf(QString::fromLatin1(text)), degrees) << text;
    // The older rotate tag has a different form and is not read as a turn; the displaymatrix line
    // is the one that counts.
    EXPECT_FALSE(displayRotationOf(QStringLiteral("rotate          : 90")));
    EXPECT_EQ(displayedFrameSize(QStringLiteral("1280x720"), 90), QStringLiteral("720x1280"));
    EXPECT_EQ(displayedFrameSize(QStringLiteral("1280x720"), 180), QStringLiteral("1280x720"));
    // An unknown size stays empty, even with a quarter turn that would swap its sides.
    EXPECT_EQ(displayedFrameSize(QString(), 90), QString());
}
