// The MP3 join is held to what it promises: its name is taken as it is chosen (two joins at once,
// from two programs, never share a file), a join that cannot fit is refused before it writes, a disk
// that fills while it writes fails it with nothing left behind, and a written file that does not
// play for its inputs' length is no result (tests/operations/mp3joincheck_test.cpp).
#include "operations/mp3join.h"
#include "programrun.h"
#include "smalldisk.h"
#include "soundclips.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

constexpr double kMp3Frame = 1152.0 / 44100.0;

// A tone of the given length as a constant-rate MP3.
QString toneMp3(const QString &path, double seconds, int hz, const QString &bitrate = QStringLiteral("128k"))
{
    int rc = -1;
    qmtest::runTool(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds),
                     "-ac", "2", "-c:a", "libmp3lame", "-b:a", bitrate, path},
                    &rc);
    EXPECT_EQ(rc, 0) << path.toStdString();
    return path;
}

// The last JSON event of a command-line run.
QJsonObject lastMp3Event(const QString &out)
{
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

QStringList mp3FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(Mp3JoinWhole, TwoJoinsAtOnceNeverShareAFile)
{
    // Both programs join through "Joined.mp3" in the folder of --out before the file gets its name.
    const QString in = qmtest::newDir("mjr-in");
    const QStringList first = {toneMp3(in + "a.mp3", 1.3, 300), toneMp3(in + "b.mp3", 1.7, 500)};
    const QStringList second = {toneMp3(in + "c.mp3", 2.5, 700), toneMp3(in + "d.mp3", 1.1, 900)};
    const QString save = qmtest::newDir("mjr-save");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        QProcess one, two;
        for (QProcess *p : {&one, &two}) {
            p->setWorkingDirectory(save);
            p->setStandardInputFile(QProcess::nullDevice());
        }
        one.start(qmtest::binDir() + "quillmoor",
                  QStringList{"mp3join"} + first + QStringList{"--out", save + "ab.mp3", "--json"});
        two.start(qmtest::binDir() + "quillmoor",
                  QStringList{"mp3join"} + second + QStringList{"--out", save + "cd.mp3", "--json"});
        ASSERT_TRUE(one.waitForFinished(120000));
        ASSERT_TRUE(two.waitForFinished(120000));
        const QJsonObject a = lastMp3Event(QString::fromUtf8(one.readAllStandardOutput()));
        const QJsonObject b = lastMp3Event(QString::fromUtf8(two.readAllStandardOutput()));
        ASSERT_EQ(a.value("event").toString(), QStringLiteral("done"))
            << QJsonDocument(a).toJson().toStdString();
        ASSERT_EQ(b.value("event").toString(), QStringLiteral("done"))
            << QJsonDocument(b).toJson().toStdString();
        EXPECT_EQ(mp3FilesIn(save), (QStringList{"ab.mp3", "cd.mp3"}));
        // Each file holds its own two tones, end to end.
        EXPECT_NEAR(qmtest::heardSeconds(save + "ab.mp3"), 3.0, kMp3Frame);
        EXPECT_NEAR(qmtest::heardSeconds(save + "cd.mp3"), 3.6, kMp3Frame);
        QFile::remove(save + "ab.mp3");
        QFile::remove(save + "cd.mp3");
    }
}

TEST(Mp3JoinWhole, ANearlyFullDiskRefusesTheJoinOrFailsItAndKeepsNothing)
{
    qmtest::SmallDisk disk(20, 18);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    // Two minutes at 192 kbit/s: 2.9 MB, where the disk has under 2 MB.
    const QString in = qmtest::newDir("mjf-in");
    const QStringList long2 = {toneMp3(in + "one.mp3", 60, 440, "192k"),
                               toneMp3(in + "two.mp3", 60, 660, "192k")};
    const QString whole = toneMp3(in + "whole.mp3", 120, 550, "192k");

    // Told before anything is written.
    const qmtest::ProgramRun refused = qmtest::runQuillmoor(
        QStringList{"mp3join"} + long2 + QStringList{"--out", disk.folder() + "j.mp3", "--json"}, in);
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    const QJsonObject said = lastMp3Event(refused.out);
    EXPECT_EQ(said.value("event").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(said.value("reason").toString().contains(QLatin1String("The output needs about ")))
        << said.value("reason").toString().toStdString();
    EXPECT_TRUE(disk.leftovers().isEmpty()) << disk.leftovers().join(' ').toStdString();

    // Written until the disk is full: the join (ffmpeg) and the copy of one file alike say so.
    for (const QStringList &inputs : {long2, QStringList{whole}}) {
        SCOPED_TRACE(inputs.size());
        const qm::Mp3JoinResult r =
            qm::joinMp3Files(inputs, disk.folder() + "Joined.mp3", qmtest::binDir() + "tools/");
        EXPECT_EQ(r.error, QStringLiteral("the disk is full"));
        QFile::remove(disk.folder() + "Joined.mp3");
    }
}
