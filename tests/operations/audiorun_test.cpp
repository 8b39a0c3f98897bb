// The audio operations driven through their window interfaces, on clips and tones made at test time
// and the real tool adapters: extract and convert, the MP3 join and "Apply", and the sound
// replacement after a conversion.
#include "core/clipcarry.h"
#include "core/pathrules.h"
#include "core/timerules.h"
#include "operations/addsoundrun.h"
#include "mediacheck.h"
#include "operations/audiohost.h"
#include "operations/audiorun.h"
#include "operations/conversionhost.h"
#include "operations/conversionrun.h"
#include "operations/mp3join.h"
#include "runner/cancel.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "audiorig.h"
#include "listwindow.h"
#include "testenv.h"
#include "window/progresslist.h"
#include "window/progressmodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <unistd.h>

using namespace qm;
using namespace std::chrono_literals;
using audiotest::AudioRig;

namespace
{

// Folder and name are joined as they stand, so the folder has to end with a slash, as it does for
// the other helpers here that take a folder.
QString makeSoundTestClip(const QString &folder, const QString &name, double seconds, bool audio = true,
                   const QStringList &extra = {})
{
    qmtest::ClipSpec spec;
    spec.seconds = seconds;
    spec.audio = audio;
    spec.extraArgs = extra;
    const QString path = folder + name;
    qmtest::makeClip(path, spec);
    return path;
}

// A tone as an MP3 with ID3v2 and ID3v1 tags (and the encoder's "Info" frame).
QString makeTaggedMp3(const QString &folder, const QString &name, double seconds, int hz)
{
    const QString path = folder + name;
    // Starts at -1, so a tool that never reports an exit code cannot pass for one that ended with
    // 0.
    int code = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner",
                     "-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds),
                     "-ac",
                     "2",
                     "-c:a",
                     "libmp3lame",
                     "-b:a",
                     "128k",
                     "-id3v2_version",
                     "3",
                     "-write_id3v1",
                     "1",
                     "-metadata",
                     QStringLiteral("title=Tone %1").arg(hz),
                     path},
                    &code);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(code, 0) << path.toStdString();
    return path;
}

// ffprobe's figure of one entry of the first stream of a kind ("a:0", "sample_rate").
QString streamEntry(const QString &path, const QString &stream, const QString &entry)
{
    // The entry is put straight after "stream=", so a caller can ask for several values and add
    // another section, as in "codec_name,sample_rate:format=duration". The output format drops
    // section wrappers and keys, which leaves one bare value per line.
    return qmtest::runTool(QStringLiteral("ffprobe"),
                           {"-v", "error", "-select_streams", stream, "-show_entries", "stream=" + entry,
                            "-of", "default=nw=1:nk=1", path})
        .trimmed();
}

// Seconds of sound a file holds, by decoding it to the end.
double decodedSoundSeconds(const QString &path)
{
    // The length is the latest end of a packet in the first sound stream, its start plus its
    // duration: a last packet at 1.97 lasting 0.026 gives 1.996. It comes from the packets' own
    // times and not from the duration ffprobe states for the file. No packets give 0.
    const QString out =
        qmtest::runTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                    "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    double last = 0;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(','));
        // A line with fewer than two fields is passed over, and a field that is no number counts
        // as 0, so neither can raise the maximum wrongly.
        if (f.size() >= 2)
            last = std::max(last, f.at(0).toDouble() + f.at(1).toDouble());
    }
    return last;
}

int countOf(const QByteArray &bytes, const QByteArray &needle)
{
    int n = 0;
    // The search goes on one byte after each hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (qsizetype i = bytes.indexOf(needle); i >= 0; i = bytes.indexOf(needle, i + 1))
        ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AUDIO (EXTRACT)

TEST(AudioRun, ExtractWholeAndPartialWithFreeNames)
{
    // The save folder's name holds a dollar sign, backquotes, single quotes and a space, and the
    // clip's name double quotes and a non-ASCII letter. A path that was expanded or split on its
    // way to the tools would miss the names checked below.
    const QString src = qmtest::newDir("ex-src"), save = qmtest::newDir("ex-save$ `x` 'q'");
    const QString clip =
        makeSoundTestClip(src, "clïp \"one\".avi", 4, true, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    AudioRig rig(qmtest::newDir("ex-extra"));
    rig.pickClip(clip, save);

    ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Done"));
    EXPECT_TRUE(rig.cell(ProgressModel::OutputInfo).startsWith(QStringLiteral("Completed.  [")));
    EXPECT_FALSE(rig.w.busy);
    const QString whole = save + QStringLiteral("clïp \"one\"-Audio.mp3");
    qmtest::Probe p = qmtest::probe(whole);
    EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
    EXPECT_TRUE(p.videoCodec.isEmpty());
    EXPECT_NEAR(p.duration, 4.0, 0.1);

    // The partial range, to wav this time: 1 s in, 2 s long; the next free name.
    rig.w.in.partial = true;
    // The length is given twice, as a number and inside the option text; the two have to agree,
    // here 2 s.
    rig.w.in.partialValues.partialSeconds = 2;
    rig.w.in.partialValues.partialClipOption = QStringLiteral(" -ss 00:00:01 -t 2 ");
    rig.w.audio.controls = AudioRig::controls("wav", 0, "Use Default", 4, "Use default");
    ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
    // Just the .mp3 name is taken so far, so the .wav gets the plain name without a number: the
    // extension is part of what makes a name free.
    p = qmtest::probe(save + QStringLiteral("clïp \"one\"-Audio.wav"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("pcm_s16le"));
    EXPECT_NEAR(p.duration, 2.0, 0.1);

    // The partial range stays in the window's inputs until it is switched off, and would otherwise
    // cut this run to 2 s as well.
    rig.w.in.partial = false;
    rig.w.audio.controls = AudioRig::controls("mp3", 0, "Use Default", 4, "Use default");
    ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
    // The same type as the first run finds "-Audio.mp3" taken and moves on to "-Audio01.mp3".
    EXPECT_TRUE(QFileInfo::exists(save + QStringLiteral("clïp \"one\"-Audio01.mp3")));
    EXPECT_NEAR(qmtest::probe(whole).duration, 4.0, 0.1); // the first result is untouched
}

TEST(AudioRun, ExtractKeepsTheTracksTheTypeHoldsAndSaysWhatItKept)
{
    // A camera clip with a stereo track and a 5.1 track, which ffmpeg on its own would prefer.
    const QString src = qmtest::newDir("ex2-src"), save = qmtest::newDir("ex2-save");
    qmtest::CameraClip spec;
    spec.seconds = 2;
    spec.audioTracks = 2;
    // Gives the second sound track, index 1, six channels; the first keeps what makeCameraClip
    // gives it.
    spec.extraArgs = {"-ac:a:1", "6"};
    const QString clip = src + QStringLiteral("camera.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    // Proves the measure before it is relied on: it hears the clip's first track, 330 Hz. In the
    // outputs a 440 Hz track would then fall outside the allowed 285 to 375.
    ASSERT_NEAR(qmtest::toneFrequency(clip), 330, 5);
    AudioRig rig(qmtest::newDir("ex2-extra"));
    struct Case {
        const char *type;
        int tracks;
        const char *note;
    };
    // Ogg and ASF hold several tracks; MP3, AAC and WAV one, and the row says the rest was left.
    for (const Case &c : {Case{"mp3", 1, " - 1 of 2 sound tracks kept (MP3 takes one)"},
                          Case{"wav", 1, " - 1 of 2 sound tracks kept (WAV takes one)"},
                          Case{"ogg", 2, " - 2 sound tracks kept"}, Case{"wma", 2, " - 2 sound tracks kept"}}) {
        SCOPED_TRACE(c.type);
        rig.pickClip(clip, save);
        // pickClip does not set the number of tracks, so the test gives it; it has to match the
        // two tracks made above, which the notes name.
        rig.w.in.clip.audioTracks = 2;
        rig.w.audio.controls = AudioRig::controls(c.type, 0, "Use Default", 4, "Use default");
        ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
        EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
        EXPECT_TRUE(rig.cell(ProgressModel::OutputInfo).endsWith(QString::fromLatin1(c.note)))
            << rig.cell(ProgressModel::OutputInfo).toStdString();
        const QString out = save + QStringLiteral("camera-Audio.") + QString::fromLatin1(c.type);
        // The tracks are counted in the file itself, so a row that claims more or fewer than were
        // written is caught.
        EXPECT_EQ(qmtest::audioTrackCount(out), c.tracks);
        // The clip's first track (330 Hz, the second is 440 Hz) comes first; WMA's decoded
        // silence before the sound adds a few zero crossings.
        EXPECT_NEAR(qmtest::toneFrequency(out), 330, 45);
    }
}

TEST(AudioRun, ExtractRefusalsAndFailures)
{
    const QString src = qmtest::newDir("exf-src"), save = qmtest::newDir("exf-save");
    AudioRig rig(qmtest::newDir("exf-extra"));

    // A clip without sound: at once a "Failed!" row that says so, no busy window, no file.
    rig.pickClip(makeSoundTestClip(src, "silent.avi", 1, false, {"-c:v", "mpeg4"}), save);
    // No run has started for this clip yet, so the pending-row step writes to the row after the
    // current one, and the refusal can be read there before Start is pressed.
    const int before = rig.run.runId();
    rig.w.in.operation = conv::AudioExtract;
    rig.run.pendingRowStep();
    EXPECT_EQ(rig.w.cell(before + 1, ProgressModel::OutputInfo), audio::kNoSoundTrackReason);
    // Start is called directly and nothing is waited for: the failed row must be complete when the
    // click returns.
    rig.run.btnStartClick();
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_EQ(rig.cell(ProgressModel::OutputInfo), audio::kNoSoundTrackReason);
    EXPECT_FALSE(rig.w.busy);
    EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());

    // A typed type without a codec is refused before anything runs.
    rig.pickClip(makeSoundTestClip(src, "clip.avi", 1, true, {"-c:v", "mpeg4"}), save);
    rig.w.audio.controls.typeText = QStringLiteral("flac");
    // Emptied so that the count of 1 below belongs to this refusal alone. The count is an ASSERT
    // because first() needs a list that is not empty.
    rig.w.messages.clear();
    rig.run.btnStartClick();
    ASSERT_EQ(rig.w.messages.size(), 1);
    EXPECT_TRUE(rig.w.messages.first().contains(QLatin1String("flac")));
    EXPECT_FALSE(rig.w.busy);

    // A save folder no one can write into: "Failed!" with the reason, never "Done".
    rig.w.audio.controls.typeText = QStringLiteral("mp3");
    // A plain file is put where the save folder should be. Nothing can be created below it, even
    // by root, whom a folder without write permission would not stop.
    const QString blocked = qmtest::newDir("exf-blocked") + QStringLiteral("plain");
    QFile(blocked).open(QIODevice::WriteOnly);
    rig.w.in.saveFolder = blocked + QLatin1Char('/');
    ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    // The wording of the reason is left open; the test asks just that the row gives one.
    EXPECT_FALSE(rig.cell(ProgressModel::OutputInfo).isEmpty());
    EXPECT_FALSE(rig.w.busy);
}

TEST(AudioRun, CancelEndsFailedAndLeavesNoFile)
{
    const QString src = qmtest::newDir("exc-src"), save = qmtest::newDir("exc-save");
    AudioRig rig(qmtest::newDir("exc-extra"));
    // Long enough to be running when Cancel comes; small enough to make quickly.
    rig.pickClip(
        makeSoundTestClip(src, "long.mkv", 5, true, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"}),
        save);
    rig.w.audio.controls = AudioRig::controls("ogg", 0, "Use Default", 4, "Use default");
    rig.w.in.operation = conv::AudioExtract;
    const int before = rig.finished;
    // Start is pressed directly, because startAndWait would not return until the run was over and
    // there would be nothing left to cancel.
    rig.run.btnStartClick();
    // If the job had already ended, or never started, the checks after Cancel would say nothing
    // about cancelling, so the test stops here in that case.
    ASSERT_TRUE(rig.jobs.isRunning(jobname::AudioExtract));
    rig.cancel.btnCancelClick();
    // The 20 s leave ample room for the one second of kill grace the rig sets.
    ASSERT_TRUE(qmtest::waitFor([&] { return rig.finished > before; }, 20s));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    EXPECT_FALSE(rig.w.busy);
    // The clip has sound and the type is a valid one, so a file here could be nothing but the
    // unfinished output of the cancelled job.
    EXPECT_FALSE(QFileInfo::exists(save + QStringLiteral("long-Audio.ogg")));
}

// ---------------------------------------------------------------------------------------------
// AUDIO (CONVERT)

TEST(AudioRun, ConvertToEveryTypeWithRateAndBitrate)
{
    const QString folder = qmtest::newDir("cv-audio"), save = qmtest::newDir("cv-save");
    const QString song = folder + QStringLiteral("song.wav");
    int code = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "1", song},
                    &code);
    ASSERT_EQ(code, 0);
    AudioRig rig(qmtest::newDir("cv-extra"));
    rig.pickAudio(song, save);

    // No selected audio file: refused with the described message.
    rig.w.audio.hasSelectedAudio = false;
    rig.w.in.operation = conv::AudioConvert;
    rig.run.btnStartClick();
    ASSERT_EQ(rig.w.messages.size(), 1);
    EXPECT_EQ(rig.w.messages.first(), QStringLiteral("Please select an audio file in list to start !"));
    EXPECT_FALSE(rig.w.busy);
    rig.w.audio.hasSelectedAudio = true;

    struct Case {
        const char *type, *codec, *rate, *bitrate;
    };
    // The source is mono at 44100 Hz, so most rows also change the sample rate. The empty bitrate
    // of wav stands for "Use default", since the bitrate of plain PCM follows from its rate,
    // sample size and channels.
    const Case cases[] = {
        {"aac", "aac", "48000", "96k"},   {"ac3", "ac3", "48000", "128k"},
        {"mp3", "mp3", "22050", "32k"},   {"wav", "pcm_s16le", "32000", ""},
        {"wma", "wmav2", "44100", "64k"}, {"ogg", "vorbis", "48000", "128k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The order matters, as the position in these lists is sent along with the text. "Use
        // default" sits in the middle of the bitrates at 4: the aac row gives 4 for "48000" and 2
        // for "96k", the wav row 2 for "32000" and 4 for its empty bitrate.
        const QStringList rates = {"Use Default", "22050", "32000", "44100", "48000"};
        const QStringList bitrates = {"32k",  "64k",  "96k",  "128k", "Use default",
                                      "160k", "192k", "224k", "256k"};
        const QString rate = QString::fromLatin1(c.rate), bitrate = QString::fromLatin1(c.bitrate);
        rig.w.audio.controls = AudioRig::controls(QString::fromLatin1(c.type), int(rates.indexOf(rate)), rate,
                                             bitrate.isEmpty() ? 4 : int(bitrates.indexOf(bitrate)),
                                             bitrate.isEmpty() ? QStringLiteral("Use default") : bitrate);
        ASSERT_TRUE(rig.startAndWait(conv::AudioConvert));
        EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Done"));
        const QString out = save + QStringLiteral("song-Convert.") + QString::fromLatin1(c.type);
        EXPECT_EQ(rig.cell(ProgressModel::FullPath), out);
        // codec, sample rate, channels, bitrate, then the duration.
        const QStringList f =
            streamEntry(out, "a:0", "codec_name,sample_rate,channels,bit_rate:format=duration")
                .split(QLatin1Char('\n'));
        // Four values of the stream and one of the file make five lines; with fewer, the at()
        // calls below would run past the end of the list.
        ASSERT_EQ(f.size(), 5) << f.join(',').toStdString();
        EXPECT_EQ(f.at(0), QString::fromLatin1(c.codec));
        EXPECT_EQ(f.at(1), rate);
        // The source has one channel, so the 2 shows that the conversion itself makes the sound
        // stereo.
        EXPECT_EQ(f.at(2), QStringLiteral("2"));
        if (c.type == QLatin1String("mp3") || c.type == QLatin1String("ac3")) {
            // ffprobe gives bits per second and the choice ends in "k": 32000 / 1000 is compared
            // with "32k" without its last letter, 32. The other types are not held to their
            // figure.
            EXPECT_NEAR(f.at(3).toDouble() / 1000, bitrate.chopped(1).toDouble(), 1.0);
        }
        // Lossy encoders work in whole frames and pad the ends, so the length may be off by some
        // hundredths of a second.
        EXPECT_NEAR(f.at(4).toDouble(), 2.0, 0.15);
        // The format note of the result: the distortion warning for 32k, none for 96k.
        const QString info = rig.cell(ProgressModel::OutputInfo);
        // An equality of two truths, so it checks both ways: the mp3 row at 32k and the wma row at
        // 64k must end with the warning, and the other four must not.
        EXPECT_EQ(info.endsWith(audio::kDistortionWarning),
                  bitrate == QLatin1String("32k") || bitrate == QLatin1String("64k"))
            << info.toStdString();
    }
    // Without an audio save folder the file goes beside its source.
    rig.w.audio.audioSaveFolder = folder + QStringLiteral("missing/");
    rig.w.audio.controls = AudioRig::controls("mp3", 0, "Use Default", 4, "Use default");
    ASSERT_TRUE(rig.startAndWait(conv::AudioConvert));
    EXPECT_EQ(rig.cell(ProgressModel::FullPath), folder + QStringLiteral("song-Convert.mp3"));
}

TEST(AudioRun, ConvertOfANonAudioFileFails)
{
    const QString folder = qmtest::newDir("cvf-audio"), save = qmtest::newDir("cvf-save");
    QFile fake(folder + QStringLiteral("fake.mp3"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The name says MP3, but the letter z repeated holds no MPEG frame header, which begins with a
    // 0xFF byte, so there is no sound to find.
    fake.write(QByteArray(4000, 'z'));
    fake.close();
    AudioRig rig(qmtest::newDir("cvf-extra"));
    rig.pickAudio(fake.fileName(), save);
    ASSERT_TRUE(rig.startAndWait(conv::AudioConvert));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    // A failed conversion may not leave an empty or partial file behind either.
    EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Join MP3 File In List

TEST(Mp3Join, JoinsTaggedFilesForTheirWholeLengthThenTakesTheNextName)
{
    const QString add = qmtest::newDir("mj-add"), join = qmtest::newDir("mj-join");
    const QStringList names = {"a one.mp3", "b $two.mp3", "c 'three'.mp3"};
    double sum = 0;
    int hz = 300;
    for (const QString &n : names) {
        // The files are asked to last 1.3, 1.5 and 1.7 s, about 4.5 s together. The sum uses the
        // measured lengths, as encoding pads them a little. Losing even the shortest file would
        // miss the sum by far more than the 0.1 s allowed.
        sum += qmtest::probe(makeTaggedMp3(add, n, 1.0 + hz / 1000.0, hz)).duration;
        hz += 200;
    }
    AudioRig rig(qmtest::newDir("mj-extra"));
    // Four rows with three ticked: an unticked row must not keep the others from being joined.
    rig.tickAddAudio(add, names, 4);
    rig.w.audio.joinAudioFolder = join;

    QString joined;
    bool ok = false;
    // The slot serves both joins of this test and writes to these locals; a filled `joined` is
    // what tells the waits that a join has ended.
    QObject::connect(&rig.mp3, &Mp3JoinRun::joinFinished,
                     [&](const QString &o, bool k) { joined = o, ok = k; });
    rig.mp3.btnJoinMp3FileClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return !joined.isEmpty(); }, 20s));
    EXPECT_TRUE(ok);
    EXPECT_EQ(joined, join + QStringLiteral("Joined.mp3"));
    // A join has a row in the same list as the conversions and takes its number from the same run
    // object, so runId() points at it.
    const int id = rig.run.runId();
    EXPECT_EQ(rig.w.cell(id, ProgressModel::Caption), joined);
    EXPECT_EQ(rig.w.cell(id, ProgressModel::OutputInfo), kJoinedDoneText);

    // Two measures of the same length. An info frame carried over from the first file would make
    // the first one say about 1.3 s, while the packets still added up to the whole.
    EXPECT_NEAR(qmtest::probe(joined).duration, sum, 0.1);
    EXPECT_NEAR(decodedSoundSeconds(joined), sum, 0.2);
    QFile f(joined);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("ID3"));
    // "ID3" followed by the byte 3 opens an ID3v2.3 tag, the version makeTaggedMp3 writes. Each
    // source has one at its start, so a count above 1 means a tag was left in the middle of the
    // sound.
    EXPECT_EQ(countOf(bytes, "ID3\x03"), 1);
    EXPECT_EQ(countOf(bytes, "Info"), 1); // one info frame, of the joined length
    // In an ID3v1 tag the title comes right after "TAG", and the titles here begin with "Tone".
    // The tag takes the last 128 bytes of a file, so the one that is left must be at the very end.
    EXPECT_EQ(countOf(bytes, "TAGTone"), 1);
    EXPECT_EQ(bytes.right(128).left(3), QByteArray("TAG"));

    // Has to be emptied before the second join, or the wait would end at once on the first join's
    // name.
    joined.clear();
    rig.mp3.btnJoinMp3FileClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return !joined.isEmpty(); }, 20s));
    EXPECT_EQ(joined, join + QStringLiteral("Joined01.mp3"));
    EXPECT_EQ(rig.run.runId(), id + 1);
}

TEST(Mp3Join, BadListsGiveMessagesOrAFailedRowAndNoFile)
{
    const QString add = qmtest::newDir("mjb-add"), join = qmtest::newDir("mjb-join");
    makeTaggedMp3(add, "good.mp3", 1, 440);
    // The temporary QFile closes at the end of the statement and leaves a file of 0 bytes.
    QFile(add + QStringLiteral("empty.mp3")).open(QIODevice::WriteOnly);
    QFile text(add + QStringLiteral("text.mp3"));
    text.open(QIODevice::WriteOnly);
    text.write("this is a text file, not a song\n");
    text.close();
    AudioRig rig(qmtest::newDir("mjb-extra"));
    rig.w.audio.joinAudioFolder = join;

    // Two different refusals, in the order the messages are compared: a list without rows, then a
    // list of three rows with none ticked.
    rig.tickAddAudio(add, {}, 0);
    rig.mp3.btnJoinMp3FileClick();
    rig.tickAddAudio(add, {}, 3);
    rig.mp3.btnJoinMp3FileClick();
    EXPECT_EQ(rig.w.messages, (QStringList{kNoMp3InListMessage, kCheckMp3Message}));
    EXPECT_TRUE(QDir(join).entryList(QDir::Files).isEmpty());

    // Each list pairs the good file with one bad one: empty, plain text, or not there at all. The
    // bad file comes first in one list and last in the others. One bad file fails the whole join;
    // it is not left out.
    for (const QStringList &ticked :
         {QStringList{"good.mp3", "empty.mp3"}, QStringList{"text.mp3", "good.mp3"},
          QStringList{"good.mp3", "vanished.mp3"}}) {
        SCOPED_TRACE(ticked.join(',').toStdString());
        rig.tickAddAudio(add, ticked);
        // `ok` starts as true, so the check for false passes just when the signal really brought a
        // failure.
        bool done = false, ok = true;
        auto c = QObject::connect(&rig.mp3, &Mp3JoinRun::joinFinished, [&](const QString &, bool k) {
            done = true;
            ok = k;
        });
        rig.mp3.btnJoinMp3FileClick();
        ASSERT_TRUE(qmtest::waitFor([&] { return done; }, 20s));
        // The slot holds references to this round's `done` and `ok`. Left connected, it would
        // write to variables that no longer exist when the next join ends.
        QObject::disconnect(c);
        EXPECT_FALSE(ok);
        EXPECT_EQ(rig.w.cell(rig.run.runId(), ProgressModel::Remaining), QStringLiteral("Failed!"));
        EXPECT_TRUE(QDir(join).entryList(QDir::Files).isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Apply and the sound replacement

TEST(AddSound, ConvertedVideosCarryTheAppliedSound)
{
    const QString src = qmtest::newDir("as-src"), save = qmtest::newDir("as-save");
    const QString add = qmtest::newDir("as-add"), join = qmtest::newDir("as-join");
    const QString extra = qmtest::newDir("as-extra");
    const QStringList names = {"one.mp3", "two.mp3", "three.mp3"};
    // Three tones of one second each, at 300, 500 and 700 Hz, so the applied sound should last
    // about 3 s.
    for (int i = 0; i < names.size(); ++i)
        makeTaggedMp3(add, names.at(i), 1.0, 300 + 200 * i);
    AudioRig rig(extra);
    rig.w.audio.joinAudioFolder = join;

    // "Apply" with three ticked files: they are joined into the add-sound file.
    rig.tickAddAudio(add, names);
    bool applied = false;
    // `applied` becomes true on success alone, so an Apply that fails shows up as a timeout of the
    // wait.
    QObject::connect(&rig.mp3, &Mp3JoinRun::applyFinished, [&](bool ok) { applied = ok; });
    rig.mp3.btnAddAudioClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return applied; }, 20s));
    // Apply hands the joined file to the window through setAddSoundFile, and FakeWindow::inputs
    // passes it on to the conversions below. The window must be told to show the video source
    // exactly once.
    EXPECT_EQ(rig.w.sound, join + QStringLiteral("addaudio.mp3"));
    EXPECT_EQ(rig.w.shownVideoSource, 1);
    EXPECT_TRUE(rig.w.log.contains(QStringLiteral("AddAudio is on: ") + rig.w.sound));
    // Measured, since MP3 padding makes the file slightly longer than its tones; the outputs are
    // compared with this figure and not with a round 3.
    const double soundSeconds = decodedSoundSeconds(rig.w.sound);
    EXPECT_NEAR(soundSeconds, 3.0, 0.2);

    const QString clip = makeSoundTestClip(src, "clip.avi", 2, true, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    for (const char *type : {".avi", ".wmv"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(rig.convertReplacingSound(clip, save, QString::fromLatin1(type), 90s));
        EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
        EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Done"));
        EXPECT_FALSE(rig.w.busy);
        const QString out = save + QStringLiteral("clip-Convert") + QString::fromLatin1(type);
        const qmtest::Probe p = qmtest::probe(out);
        EXPECT_EQ(p.width, 160);
        EXPECT_FALSE(p.videoCodec.isEmpty());
        EXPECT_EQ(p.audioCodec, QStringLiteral("mp3"));
        // The clip lasts 2 s and the sound about 3, so this also shows that the sound is not cut
        // to the length of the pictures.
        EXPECT_NEAR(decodedSoundSeconds(out), soundSeconds, 0.15);
        // The replacement works through a file called "addaudio" plus the type in the extra
        // folder, which has to be gone when the run is done.
        EXPECT_FALSE(QFileInfo::exists(extra + QStringLiteral("addaudio") + QString::fromLatin1(type)));
    }
}

// The sound replacement of an .mp4 goes through mkvmerge, which cannot read MP4 text subtitles: the
// converted video held the clip's subtitles as mov_text, the replaced one holds none, and its row
// says so beside Done.
TEST(AddSound, AReplacementThatLosesTheVideosSubtitlesSaysSo)
{
    const QString src = qmtest::newDir("ass-src"), save = qmtest::newDir("ass-save");
    const QString add = qmtest::newDir("ass-add"), join = qmtest::newDir("ass-join");
    makeTaggedMp3(add, "one.mp3", 2.0, 500);
    AudioRig rig(qmtest::newDir("ass-extra"));
    rig.w.audio.joinAudioFolder = join;
    rig.tickAddAudio(add, {"one.mp3"});
    bool applied = false;
    QObject::connect(&rig.mp3, &Mp3JoinRun::applyFinished, [&](bool ok) { applied = ok; });
    rig.mp3.btnAddAudioClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return applied; }, 20s));

    const QString srt = src + QStringLiteral("lines.srt");
    QFile lines(srt);
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    // One line of text from 0.2 to 1.5 s, inside the 2 s of the film.
    lines.write("1\n00:00:00,200 --> 00:00:01,500\nHello\n");
    lines.close();
    const QString clip = src + QStringLiteral("film.mkv");
    int rc = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-f", "lavfi", "-i",
                     "sine=d=2", "-i", srt, "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "aac",
                     "-c:s", "srt", clip},
                    &rc);
    ASSERT_EQ(rc, 0);
    // The clip's facts as the probe of the picked clip gives them.
    rig.w.in.clip.carried = parseClipCarry(
        qmtest::runTool(QStringLiteral("ffmpeg"), {"-hide_banner", "-i", clip}).split(QLatin1Char('\n')));
    // The one subtitle track has to be known before the run, or there would be no loss to report;
    // it is the 1 in "0 of the video's 1".
    ASSERT_EQ(rig.w.in.clip.carried.subtitleCodecs.size(), 1);

    ASSERT_TRUE(rig.convertReplacingSound(clip, save, QStringLiteral(".mp4"), 90s));
    // Lost subtitles are a note on the row and not a failure: the run still ends as Done.
    EXPECT_EQ(rig.lastResult, QStringLiteral("Done"));
    EXPECT_TRUE(rig.cell(ProgressModel::OutputInfo)
                    .contains(QLatin1String("subtitles not kept: the sound replacement kept 0 of the video's 1 "
                                            "subtitle tracks")))
        << rig.cell(ProgressModel::OutputInfo).toStdString();
}

TEST(AddSound, AFailedReplacementKeepsTheSilentVideo)
{
    const QString src = qmtest::newDir("asf-src"), save = qmtest::newDir("asf-save");
    const QString join = qmtest::newDir("asf-join"), extra = qmtest::newDir("asf-extra");
    AudioRig rig(extra);
    // An add-sound file that is no sound at all, and a stale temporary file of an earlier pass.
    rig.w.sound = join + QStringLiteral("addaudio.mp3");
    QFile bad(rig.w.sound);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // At 5000 bytes the file is above the limit of 100 in FakeWindow::inputs, so its path reaches
    // the conversion and the failure comes from trying to use it.
    bad.write(QByteArray(5000, 'q'));
    bad.close();
    const QString stale = extra + QStringLiteral("addaudio.avi");
    makeSoundTestClip(src, "stale.avi", 1, true, {"-c:v", "mpeg4"});
    // This is the very name the replacement to .avi uses for its temporary file. A replacement
    // that failed without writing anything could otherwise take this playable 1 s video for its
    // own result.
    QFile::copy(src + QStringLiteral("stale.avi"), stale);

    rig.pickClip(makeSoundTestClip(src, "clip.mp4", 2, true, {"-c:v", "libx264", "-preset", "ultrafast"}), save);
    rig.w.in.controls.convertType = QStringLiteral(".avi");
    rig.w.in.controls.soundIndex = 1;
    rig.w.in.soundText = QStringLiteral("Add Sound (Replace)");
    ASSERT_TRUE(rig.startAndWait(conv::Convert, 90s));
    EXPECT_EQ(rig.lastResult, QStringLiteral("Failed!"));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    const QString out = save + QStringLiteral("clip-Convert.avi");
    // The row must say where the converted video is, since "Failed!" alone would suggest there is
    // none.
    EXPECT_TRUE(rig.cell(ProgressModel::OutputInfo).contains(QStringLiteral("kept at ") + out));
    const qmtest::Probe p = qmtest::probe(out);
    EXPECT_NEAR(p.duration, 2.0, 0.2); // the converted video, not the stale 1 s file
    EXPECT_FALSE(p.videoCodec.isEmpty());
    // The leftover is removed even though the replacement failed, so it cannot be picked up by a
    // later run.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(rig.w.busy);

    // An add-sound file of 80 bytes is no sound either: said at once, the video kept.
    bad.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Below the limit of 100 bytes, so FakeWindow::inputs leaves the sound file out although "Add
    // Sound (Replace)" is still chosen.
    bad.write(QByteArray(80, 'q'));
    bad.close();
    ASSERT_TRUE(rig.startAndWait(conv::Convert, 90s));
    EXPECT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Failed!"));
    // The video kept from the first run still holds the plain name, so this one is numbered 01. It
    // must be a readable video in spite of the failed row.
    EXPECT_TRUE(qmtest::probe(save + QStringLiteral("clip-Convert01.avi")).ok);
}

// The sound replacement after a run in segments: the joined pictures carry the applied sound for
// its whole length, every picture kept.
TEST(AddSound, ASegmentedRunCarriesTheAppliedSound)
{
    const QString src = qmtest::newDir("as-seg-src"), save = qmtest::newDir("as-seg-save");
    AudioRig rig(qmtest::newDir("as-seg-extra"));
    // The sound is set directly, without Apply. Its 50 s are shorter than the clip's 56, so
    // cutting the pictures to the sound would be noticed.
    rig.w.sound = makeTaggedMp3(qmtest::newDir("as-seg-add"), "tone.mp3", 50.0, 440);
    qmtest::CameraClip spec;
    spec.seconds = 56;
    // Long in time but small in size and slow in rate: 56 s at 10 pictures per second are about
    // 560 pictures, and a cut at 50 s would leave about 500.
    spec.size = QStringLiteral("96x64");
    spec.rate = 10;
    const QString clip = src + QStringLiteral("camera.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, spec));
    // The pictures are counted in the finished clip and not worked out from the rate, so the
    // comparison below can be exact.
    const int pictures = qmtest::countPictures(clip);
    for (const char *type : {".avi", ".mkv"}) {
        SCOPED_TRACE(type);
        rig.pickClip(clip, save);
        rig.w.in.coreCount = 2;
        rig.w.in.chosenCoreCount = 2;
        rig.w.in.usableCores = 8; // the segments run whatever the encoder
        ASSERT_TRUE(rig.convertReplacingSound(clip, save, QString::fromLatin1(type), 240s));
        // Makes sure the run really was split. A run in one piece could meet all the other checks
        // and leave the joining of segments untested.
        EXPECT_EQ(rig.run.plan().kind, conv::RunKind::MultiCore);
        EXPECT_EQ(rig.lastResult, QStringLiteral("Done"))
            << rig.cell(ProgressModel::OutputInfo).toStdString() << "\n"
            << rig.w.log.join('\n').toStdString();
        const QString out = save + QStringLiteral("camera-Convert") + QString::fromLatin1(type);
        EXPECT_EQ(qmtest::probe(out).audioCodec, QStringLiteral("mp3"));
        EXPECT_NEAR(decodedSoundSeconds(out), 50.0, 0.2);
        // An exact match, with no tolerance: a picture lost or doubled where two segments meet is
        // enough to fail.
        EXPECT_EQ(qmtest::countPictures(out), pictures) << rig.w.log.join('\n').toStdString();
    }
}
