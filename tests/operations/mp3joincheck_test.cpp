// A written "Joined.mp3" is held to its inputs before its row says it is done: a single ticked file
// is copied byte for byte, and one that holds no sound gives no result.
#include "audiorig.h"
#include "soundclips.h"
#include "window/progressmodel.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using audiotest::AudioRig;
using namespace qm;

// Both cases go through one rig and one join folder: each ticks a single file, starts the join and
// waits for joinFinished before the row and the folder are read.
TEST(Mp3JoinCheck, ASingleFileIsKeptOnlyWhenItPlays)
{
    const QString add = qmtest::newDir("mjk-add"), join = qmtest::newDir("mjk-join");
    int rc = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100:duration=1.5", "-c:a", "libmp3lame",
                     add + "tone.mp3"},
                    &rc);
    ASSERT_EQ(rc, 0);
    QFile text(add + QStringLiteral("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // 45 bytes forty times over, so 1800 bytes: the file exists and is not empty, and only trying
    // its sound tells it from an MP3.
    text.write(QByteArray("these are the words of a song, not its sound\n").repeated(40));
    text.close();
    AudioRig rig(qmtest::newDir("mjk-extra"));
    rig.w.audio.joinAudioFolder = join;

    struct Case {
        const char *ticked;
        bool written;
    };
    // The text file has to go first: the tone's output stays in the shared folder and would break
    // the check that the folder is empty.
    for (const Case &c : {Case{"notes.mp3", false}, Case{"tone.mp3", true}}) {
        SCOPED_TRACE(c.ticked);
        rig.tickAddAudio(add, {QString::fromLatin1(c.ticked)});
        bool done = false, ok = false;
        QString output;
        // Connected before the click, so a join that finishes at once is not missed. The lambda
        // writes to this turn's locals, so it is disconnected before they go out of scope.
        auto connection =
            QObject::connect(&rig.mp3, &Mp3JoinRun::joinFinished, [&](const QString &o, bool k) {
                done = true;
                ok = k;
                output = o;
            });
        rig.mp3.btnJoinMp3FileClick();
        ASSERT_TRUE(qmtest::waitFor([&] { return done; }, 60s));
        QObject::disconnect(connection);
        EXPECT_EQ(ok, c.written);
        const int id = rig.run.runId();
        if (c.written) {
            EXPECT_EQ(rig.w.cell(id, ProgressModel::OutputInfo), kJoinedDoneText);
            // One MP3 frame of slack: 1152 samples at 44100 a second is about 0.026 seconds, so
            // 1.474 to 1.526 passes.
            EXPECT_NEAR(qmtest::heardSeconds(output), 1.5, 1152.0 / 44100.0);
        } else {
            EXPECT_EQ(rig.w.cell(id, ProgressModel::Remaining), QStringLiteral("Failed!"));
            EXPECT_TRUE(rig.w.cell(id, ProgressModel::OutputInfo)
                            .contains(QLatin1String("no sound that can be decoded")))
                << rig.w.cell(id, ProgressModel::OutputInfo).toStdString();
            EXPECT_TRUE(QDir(join).entryList(QDir::Files).isEmpty());
        }
    }
}
