// Where the sound is heard in what the audio operations write: beeps at known times in the sources
// (a FLAC voice memo, a two-track camera clip, MP3 tracks), measured in the outputs after the real
// tools ran; and the sound replacement's beeps against the converted picture's flashes.
#include "audiorig.h"
#include "core/probereport.h"
#include "soundclips.h"
#include "window/progressmodel.h"

#include <gtest/gtest.h>

using audiotest::AudioRig;
using namespace qm;
using namespace std::chrono_literals;

namespace
{

// Pure sound must be heard within 10 ms of its time; sound under pictures within half a picture.
constexpr double kSoundTolerance = 0.010;
constexpr double kHalfPicture = 0.020;

// The facts the window's probe reads of a file, from the real adapter's report.
ProbeLines probedLines(const QString &path)
{
    const QString report = qmtest::runTool(AudioRig::tools() + QStringLiteral("ffmpeg24503"),
                                           {QStringLiteral("-cb"), QStringLiteral("-i"), path});
    return selectProbeLines(splitReportLines(report), DurationTest::Untrimmed);
}

void expectBeepsAt(const QString &path, const QList<double> &expected, int track = 0)
{
    const QList<double> heard = qmtest::beepTimes(path, track);
    ASSERT_EQ(heard.size(), expected.size()) << namePart(path).toStdString() << " track " << track;
    for (qsizetype i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard.at(i), expected.at(i), kSoundTolerance) << namePart(path).toStdString() << " beep " << i;
}

} // namespace

TEST(SoundMarks, AudioFilesKeepEveryBeepAtItsTime)
{
    const QString src = qmtest::newDir("sm-src"), save = qmtest::newDir("sm-save");
    AudioRig rig(qmtest::newDir("sm-extra"));
    const QList<double> beeps = {1.0, 2.5};

    // A phone's FLAC voice memo (mono, no bitrate on its stream line) into mp3 and wav.
    qmtest::BeepSound memo;
    memo.seconds = 3.5;
    memo.beeps = beeps;
    memo.rate = 48000;
    memo.channels = 1;
    const QString flac = src + QStringLiteral("voice memo.flac");
    ASSERT_TRUE(qmtest::makeBeepSound(flac, memo));
    rig.pickAudio(flac, save);
    rig.w.audio.audioFacts = parseAudioFacts(probedLines(flac));
    for (const char *type : {"mp3", "wav"}) {
        SCOPED_TRACE(type);
        rig.w.audio.controls = AudioRig::controls(QString::fromLatin1(type), 0, "Use Default", 4, "Use default");
        ASSERT_TRUE(rig.startAndWait(conv::AudioConvert));
        ASSERT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Done"))
            << rig.cell(ProgressModel::OutputInfo).toStdString();
        expectBeepsAt(save + QStringLiteral("voice memo-Convert.") + QString::fromLatin1(type), beeps);
    }

    // The sound of a two-track camera clip (H.264 with B-frames, AAC) into every type; Ogg and
    // WMA keep both tracks, each with its beeps in place.
    qmtest::FlashClip camera;
    camera.seconds = 3.5;
    camera.marks = beeps;
    camera.tracks = 2;
    const QString clip = src + QStringLiteral("camera.mp4");
    ASSERT_TRUE(qmtest::makeFlashClip(clip, camera));
    const ClipFacts facts = parseClipFacts(probedLines(clip), ClipFacts{});
    ASSERT_EQ(facts.audioTracks, 2);
    for (const char *type : {"mp3", "wma", "ogg", "aac", "ac3", "wav"}) {
        SCOPED_TRACE(type);
        rig.pickClip(clip, save);
        rig.w.in.clip = facts;
        rig.w.audio.controls = AudioRig::controls(QString::fromLatin1(type), 0, "Use Default", 4, "Use default");
        ASSERT_TRUE(rig.startAndWait(conv::AudioExtract));
        ASSERT_EQ(rig.cell(ProgressModel::Remaining), QStringLiteral("Done"))
            << rig.cell(ProgressModel::OutputInfo).toStdString();
        const QString out = save + QStringLiteral("camera-Audio.") + QString::fromLatin1(type);
        const int tracks = audio::holdsSeveralTracks(QString::fromLatin1(type)) ? 2 : 1;
        EXPECT_EQ(qmtest::audioTrackCount(out), tracks);
        for (int t = 0; t < tracks; ++t)
            expectBeepsAt(out, beeps, t);
    }
}

TEST(SoundMarks, JoinedMp3TracksFollowEachOtherWithoutGaps)
{
    const QString add = qmtest::newDir("smj-add"), join = qmtest::newDir("smj-join");
    AudioRig rig(qmtest::newDir("smj-extra"));
    // Three 6 s tracks with a beep 1 s into each; the last one at another rate and bitrate.
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        qmtest::BeepSound track;
        track.seconds = 6.0;
        track.rate = i == 2 ? 48000 : 44100;
        track.codecArgs = {"-c:a", "libmp3lame", "-b:a", i == 2 ? "192k" : "128k"};
        names << QStringLiteral("track %1.mp3").arg(i + 1);
        ASSERT_TRUE(qmtest::makeBeepSound(add + names.last(), track));
    }
    rig.tickAddAudio(add, names);
    rig.w.audio.joinAudioFolder = join;
    QString joined;
    QObject::connect(&rig.mp3, &Mp3JoinRun::joinFinished, [&](const QString &o, bool ok) {
        EXPECT_TRUE(ok);
        joined = o;
    });
    rig.mp3.btnJoinMp3FileClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return !joined.isEmpty(); }, 60s));
    expectBeepsAt(joined, {1.0, 7.0, 13.0});
    EXPECT_NEAR(qmtest::heardSeconds(joined), 18.0, kSoundTolerance);
}

TEST(SoundMarks, ReplacedSoundPlaysWithThePictures)
{
    const QString src = qmtest::newDir("smr-src"), save = qmtest::newDir("smr-save");
    const QString add = qmtest::newDir("smr-add"), join = qmtest::newDir("smr-join");
    AudioRig rig(qmtest::newDir("smr-extra"));
    const QList<double> marks = {1.0, 3.0};
    qmtest::FlashClip source;
    source.marks = marks;
    const QString clip = src + QStringLiteral("flash.mp4");
    ASSERT_TRUE(qmtest::makeFlashClip(clip, source));
    const int pictures = qmtest::countPictures(clip);

    // The sound to add: one MP3 with beeps where the clip flashes, applied as the add-sound file.
    qmtest::BeepSound song;
    song.seconds = 4.0;
    song.beeps = marks;
    song.codecArgs = {"-c:a", "libmp3lame", "-b:a", "128k"};
    ASSERT_TRUE(qmtest::makeBeepSound(add + QStringLiteral("song.mp3"), song));
    rig.tickAddAudio(add, {QStringLiteral("song.mp3")});
    rig.w.audio.joinAudioFolder = join;
    bool applied = false;
    QObject::connect(&rig.mp3, &Mp3JoinRun::applyFinished, [&](bool ok) { applied = ok; });
    rig.mp3.btnAddAudioClick();
    ASSERT_TRUE(qmtest::waitFor([&] { return applied; }, 30s));

    // mkvmerge puts the sound under .mp4, .avi and .mkv videos, MEncoder under .wmv, .asf and .flv.
    for (const char *type : {".mp4", ".avi", ".mkv", ".wmv", ".asf", ".flv"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(rig.convertReplacingSound(clip, save, QString::fromLatin1(type)));
        ASSERT_EQ(rig.lastResult, QStringLiteral("Done")) << rig.cell(ProgressModel::OutputInfo).toStdString();
        const QString out = save + QStringLiteral("flash-Convert") + QString::fromLatin1(type);
        EXPECT_EQ(qmtest::countPictures(out), pictures);
        const QList<double> flashes = qmtest::flashTimes(out), beeps = qmtest::beepTimes(out);
        ASSERT_EQ(flashes.size(), marks.size());
        ASSERT_EQ(beeps.size(), marks.size());
        for (qsizetype i = 0; i < marks.size(); ++i)
            EXPECT_NEAR(beeps.at(i) - flashes.at(i), 0.0, kHalfPicture) << "mark " << i;
    }
}
