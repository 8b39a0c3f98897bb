// The sound operations through the job queue: a clip's sound extracted, a sound file converted,
// a clip's sound replaced by a sound file (every picture kept, the new sound under them) and MP3
// files joined, each judged by what the file plays.

#include "enginerig.h"
#include "mediacheck.h"
#include "soundclips.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace
{

using namespace enginetest;
using qm::job::State;

TEST(SoundOperations, ExtractAndConvertMakeSoundOfTheSourcesLength)
{
    const QString src = qmtest::newDir("eng-sound-src");
    const QString clip = cameraClip(src + QStringLiteral("camera.mp4"), 4);
    const QString wav = src + QStringLiteral("voice.wav");
    qmtest::BeepSound beep;
    // One second shorter than the clip, so the two cases expect different lengths.
    beep.seconds = 3;
    ASSERT_TRUE(qmtest::makeBeepSound(wav, beep));
    struct Case {
        const char *name;
        qm::req::SoundRequest::Kind kind;
        // The type is given without a dot, so the ending expected of the output is kept apart from
        // it.
        QString source, type, ending;
        double seconds;
    };
    const Case cases[] = {
        {"extract", qm::req::SoundRequest::Kind::Extract, clip, QStringLiteral("mp3"), QStringLiteral(".mp3"),
         4},
        {"convert", qm::req::SoundRequest::Kind::Convert, wav, QStringLiteral("ogg"), QStringLiteral(".ogg"),
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own save folder and its own rig, so no job or file of the first case
        // can be taken for one of the second.
        const QString save = qmtest::newDir(QStringLiteral("eng-sound-") + QString::fromLatin1(c.name));
        EngineRig rig(workBeside(save));
        qm::req::SoundRequest r;
        r.kind = c.kind;
        r.source = c.source;
        r.saveFolder = save;
        r.outputType = c.type;
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id));
        const qm::job::Job &j = rig.job(id);
        // Stops here if the job failed, since the lines after it read the first output.
        ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
        ASSERT_EQ(j.result.outputs.size(), 1);
        const QString out = j.result.outputs.first().path;
        EXPECT_TRUE(out.endsWith(c.ending)) << out.toStdString();
        EXPECT_EQ(j.output, out);
        // Judged by the sound heard in the file: 4 seconds for the clip and 3 for the voice, each
        // within a tenth of a second.
        EXPECT_NEAR(qmtest::heardSeconds(out), c.seconds, 0.1);
    }
}

TEST(SoundOperations, AClipWithoutSoundHasNothingToExtract)
{
    const QString src = qmtest::newDir("eng-nosound-src");
    // The final 0 leaves the clip without sound; the other clips here do not pass it.
    const QString clip = cameraClip(src + QStringLiteral("mute.mp4"), 2, QStringLiteral("320x240"), 0);
    const QString save = qmtest::newDir("eng-nosound-save");
    EngineRig rig(qmtest::newDir("eng-nosound-work"));
    qm::req::SoundRequest r;
    r.source = clip;
    r.saveFolder = save;
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    EXPECT_EQ(rig.job(id).state, State::Failed);
    // Looks for a fragment only, so the rest of the sentence may change without breaking the test.
    EXPECT_TRUE(rig.job(id).result.reason.contains(QLatin1String("no sound")))
        << rig.job(id).result.reason.toStdString();
    // A job that fails this way must not leave an empty or half-written file in the save folder.
    EXPECT_TRUE(filesIn(save).isEmpty());
}

TEST(SoundOperations, AReplacedSoundPlaysUnderEveryPictureOfTheClip)
{
    const QString src = qmtest::newDir("eng-addsound-src");
    const QString save = qmtest::newDir("eng-addsound-save");
    const QString clip = cameraClip(src + QStringLiteral("camera.mkv"), 4);
    const QString sound = src + QStringLiteral("beeps.mp3");
    qmtest::BeepSound beep;
    beep.seconds = 4;
    // Two beeps at known times show more than a length would: sound that is shifted, stretched or
    // cut moves or loses one of them.
    beep.beeps = {1.0, 2.5};
    ASSERT_TRUE(qmtest::makeBeepSound(sound, beep));
    EngineRig rig(qmtest::newDir("eng-addsound-work"));
    qm::req::AddSoundRequest r;
    r.clip = clip;
    r.sound = sound;
    r.saveFolder = save;
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
    ASSERT_EQ(j.result.outputs.size(), 1);
    const QString out = j.result.outputs.first().path;
    // Sets the count the job itself measured on its output against a count of the source made by
    // the test.
    EXPECT_EQ(j.result.outputs.first().measured.pictures, qmtest::countPictures(clip));
    // The new sound's beeps, heard at their own times against the first picture.
    const QList<double> heard = qmtest::beepTimes(out);
    ASSERT_EQ(heard.size(), 2);
    // Times are taken from the first picture, because a file's video need not start at zero. With
    // a video start of 0.02, a beep heard at 1.03 counts as 1.01 and passes.
    EXPECT_NEAR(heard.at(0) - qmtest::videoStart(out), 1.0, 0.06);
    EXPECT_NEAR(heard.at(1) - qmtest::videoStart(out), 2.5, 0.06);
    // The output must be the only file there, so anything made on the way has to be gone by the
    // time the job ends.
    EXPECT_EQ(filesIn(save), QStringList{QFileInfo(out).fileName()});
}

TEST(SoundOperations, Mp3FilesJoinIntoTheNamedFile)
{
    const QString src = qmtest::newDir("eng-mp3-src");
    const QString save = qmtest::newDir("eng-mp3-save");
    QStringList files;
    for (const char *name : {"one.mp3", "two.mp3"}) {
        qmtest::BeepSound beep;
        beep.seconds = 2;
        files << src + QString::fromLatin1(name);
        ASSERT_TRUE(qmtest::makeBeepSound(files.last(), beep));
    }
    EngineRig rig(qmtest::newDir("eng-mp3-work"));
    qm::req::Mp3JoinRequest r;
    r.files = files;
    // This request names the output file itself and not a folder, and the job must write to
    // exactly that path.
    r.output = save + QStringLiteral("both.mp3");
    const auto id = rig.queue.add(r);
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    ASSERT_TRUE(doneState(j.state)) << j.result.reason.toStdString();
    ASSERT_EQ(j.result.outputs.size(), 1);
    EXPECT_EQ(j.result.outputs.first().path, r.output);
    // 2 + 2 seconds. A gap or a loss at the seam of more than 0.06 seconds fails here, and the two
    // beeps, one from each file, show that both parts are in.
    EXPECT_NEAR(qmtest::heardSeconds(r.output), 4.0, 0.06);
    EXPECT_EQ(qmtest::beepTimes(r.output).size(), 2);
    EXPECT_EQ(filesIn(save), QStringList{QStringLiteral("both.mp3")});
}

} // namespace

namespace
{

TEST(SoundOperations, AReplacementThatFailsKeepsTheConvertedVideoAndNamesIt)
{
    const QString src = qmtest::newDir("eng-badsound-src");
    const QString save = qmtest::newDir("eng-badsound-save");
    const QString clip = cameraClip(src + QStringLiteral("camera.mkv"), 3);
    const QString notSound = src + QStringLiteral("noise.mp3");
    QFile f(notSound);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and can be read but holds no sound, so the job fails on its content and not
    // on a missing path.
    f.write(QByteArray(4096, 'x'));
    f.close();
    EngineRig rig(workBeside(save));
    const auto id = rig.queue.add(qm::req::AddSoundRequest{clip, notSound, save});
    ASSERT_TRUE(rig.waitEnded(id));
    const qm::job::Job &j = rig.job(id);
    EXPECT_EQ(j.state, State::Failed);
    EXPECT_FALSE(j.result.reason.isEmpty());
    // Failed does not mean without outputs: the job still lists the converted video, which is how
    // the user learns where it is. Code that reads a failed job must not take its outputs to be
    // empty.
    ASSERT_EQ(j.result.outputs.size(), 1);
    const QString kept = j.result.outputs.first().path;
    EXPECT_EQ(qmtest::countPictures(kept), qmtest::countPictures(clip))
        << "the converted video is never lost";
    // The kept video stands alone in the save folder, with no remains of the failed replacement
    // beside it.
    EXPECT_EQ(filesIn(save), QStringList{QFileInfo(kept).fileName()});
}

} // namespace
