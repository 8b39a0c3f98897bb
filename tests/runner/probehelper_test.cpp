// The probe helper: one process answers for many clips with the report the probe tool prints,
// and a file that hangs or kills it costs only that file's answer.
#include "core/probereport.h"
#include "mediacheck.h"
#include "runner/probehelper.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <csignal>
#include <optional>
#include <sys/stat.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

QString builtProbeHelper()
{
    return qmtest::binDir() + QStringLiteral("tools/qm-probe");
}

// What the window and the command line read from a report: the list row, the clip facts and the
// audio facts.
struct HelperReadFacts {
    QStringList row;
    ClipFacts clip;
    AudioFacts audio;
};

HelperReadFacts helperReportFacts(const QStringList &report)
{
    HelperReadFacts f;
    f.row = parseListRow(selectProbeLines(report, DurationTest::Untrimmed));
    f.clip = parseClipFacts(selectProbeLines(report, DurationTest::Trimmed), ClipFacts());
    f.audio = parseAudioFacts(selectProbeLines(report, DurationTest::Untrimmed));
    return f;
}

void expectSameHelperFacts(const HelperReadFacts &a, const HelperReadFacts &b)
{
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.clip.durationText, b.clip.durationText);
    EXPECT_EQ(a.clip.videoBitrate, b.clip.videoBitrate);
    EXPECT_EQ(a.clip.frameSize, b.clip.frameSize);
    EXPECT_EQ(a.clip.rotation, b.clip.rotation);
    EXPECT_EQ(a.clip.frameRate, b.clip.frameRate);
    EXPECT_EQ(a.clip.audioBitrateOption, b.clip.audioBitrateOption);
    EXPECT_EQ(a.clip.audioFrequencyOption, b.clip.audioFrequencyOption);
    EXPECT_EQ(a.clip.noAudio, b.clip.noAudio);
    EXPECT_EQ(a.clip.audioTracks, b.clip.audioTracks);
    EXPECT_EQ(a.clip.widestAudioChannels, b.clip.widestAudioChannels);
    EXPECT_EQ(a.audio.audioDurationText, b.audio.audioDurationText);
    EXPECT_EQ(a.audio.channelsText, b.audio.channelsText);
    EXPECT_EQ(a.audio.audioBitrateText, b.audio.audioBitrateText);
}

// Probes every path through one helper and waits for all the answers.
QHash<QString, ProbeAnswer> probeAllOnHelper(ProbeHelper &helper, const QStringList &paths, std::chrono::seconds limit = 120s)
{
    QHash<QString, ProbeAnswer> answers;
    int calls = 0;
    for (const QString &p : paths)
        helper.probe(p, [&answers, &calls](const ProbeAnswer &a) {
            answers.insert(a.path, a);
            ++calls;
        });
    EXPECT_TRUE(qmtest::waitFor([&] { return calls >= paths.size(); }, limit));
    EXPECT_EQ(calls, paths.size());
    return answers;
}

QString makeHangingFifo(const QString &path)
{
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

} // namespace

TEST(ProbeHelper, ReportsReadAsTheProbeToolsDoForEveryKindOfClip)
{
    const QString dir = qmtest::newDir("helper-clips");
    QStringList paths;
    const auto camera = [&](const char *name, qmtest::CameraClip spec) {
        const QString path = dir + QString::fromUtf8(name);
        ASSERT_TRUE(qmtest::makeCameraClip(path, spec));
        paths << path;
    };
    camera("b-frames.mp4", {});
    qmtest::CameraClip phone;
    phone.rotation = 90;
    phone.vfr = true;
    camera("upright phone.mp4", phone);
    qmtest::CameraClip twoTracks;
    twoTracks.audioTracks = 2;
    twoTracks.channels = 6;
    camera("two tracks.mkv", twoTracks);
    qmtest::CameraClip silent;
    silent.audioTracks = 0;
    silent.codec = QStringLiteral("mpeg4");
    camera("silent.avi", silent);
    qmtest::ClipSpec song;
    song.video = false;
    song.seconds = 3;
    ASSERT_TRUE(qmtest::makeClip(dir + "song.mp3", song));
    paths << dir + "song.mp3";
    QFile junk(dir + QStringLiteral("garbage.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, '\x5a'));
    junk.close();
    paths << junk.fileName() << dir + QStringLiteral("gone $name.mkv");

    ProbeHelper helper(builtProbeHelper(), 2);
    const QHash<QString, ProbeAnswer> answers = probeAllOnHelper(helper, paths);
    EXPECT_EQ(helper.starts(), 1);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(answers.contains(path));
        EXPECT_TRUE(answers[path].read);
        const QString tool = qmtest::runTool(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"),
                                             {QStringLiteral("-cb"), QStringLiteral("-i"), path});
        expectSameHelperFacts(helperReportFacts(answers[path].report), helperReportFacts(splitReportLines(tool)));
    }
    // The facts are real ones, not two empty reports agreeing.
    EXPECT_EQ(helperReportFacts(answers[paths.at(0)].report).row, (QStringList{"320x240", "00:00:06"}));
    EXPECT_EQ(helperReportFacts(answers[paths.at(1)].report).clip.rotation, 90);
    EXPECT_EQ(helperReportFacts(answers[paths.at(2)].report).clip.audioTracks, 2);
    EXPECT_EQ(helperReportFacts(answers[junk.fileName()].report).row, (QStringList{"N/A", "Invalid data found"}));

    // The program's shared helper (the output checks' way in) answers the same.
    std::optional<ProbeAnswer> shared;
    ASSERT_TRUE(probeWithSharedHelper(paths.at(2), [&shared](const ProbeAnswer &a) { shared = a; }));
    ASSERT_TRUE(qmtest::waitFor([&] { return shared.has_value(); }, 60s));
    EXPECT_EQ(shared->report, answers[paths.at(2)].report);
}

TEST(ProbeHelper, AFileThatHangsItIsGivenUpAndTheRestGoOnInANewHelper)
{
    const QString dir = qmtest::newDir("helper-hang");
    const QString clip = dir + QStringLiteral("fine.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(clip, {}));
    // Opening a named pipe that nobody writes blocks for ever.
    const QString stuck = makeHangingFifo(dir + QStringLiteral("stuck.mkv"));

    ProbeHelper helper(builtProbeHelper(), 2, 4000);
    const QHash<QString, ProbeAnswer> answers = probeAllOnHelper(helper, {stuck, clip, dir + "other.mkv"});
    EXPECT_FALSE(answers[stuck].read);
    EXPECT_EQ(helperReportFacts(answers[stuck].report).row, (QStringList{"N/A", "Invalid data found"}));
    EXPECT_TRUE(answers[clip].read);
    EXPECT_EQ(helperReportFacts(answers[clip].report).row, (QStringList{"320x240", "00:00:06"}));
    EXPECT_TRUE(answers[dir + "other.mkv"].read); // a missing file is answered, not hung on
    // The stuck helper was ended; a new one takes later work.
    const QHash<QString, ProbeAnswer> later = probeAllOnHelper(helper, {clip});
    EXPECT_EQ(helperReportFacts(later[clip].report).row, (QStringList{"320x240", "00:00:06"}));
    EXPECT_EQ(helper.starts(), 2);
    EXPECT_EQ(helper.pending(), 0);

    // A request's own limit holds over the helper's: a count stuck on the pipe is given up after
    // its two seconds, not the helper's ten minutes, and the next count is answered.
    ProbeHelper patient(builtProbeHelper(), 1, 10 * 60 * 1000);
    std::optional<ProbeAnswer> stuckCount, fineCount;
    patient.probe(stuck, [&stuckCount](const ProbeAnswer &a) { stuckCount = a; }, ProbeKind::Streams, 2000);
    patient.probe(clip, [&fineCount](const ProbeAnswer &a) { fineCount = a; }, ProbeKind::Streams, 60000);
    ASSERT_TRUE(qmtest::waitFor([&] { return stuckCount && fineCount; }, 90s));
    EXPECT_FALSE(stuckCount->read);
    EXPECT_TRUE(fineCount->read);
    EXPECT_TRUE(fineCount->report.join('\n').contains(QLatin1String("stream|codec_type=video")));
}

TEST(ProbeHelper, OnlyTheFileThatKillsTheHelperIsGivenUp)
{
    const QString dir = qmtest::newDir("helper-crash");
    // A stand-in helper that answers every file and dies on any whose name holds "crash".
    const QString fake = qmtest::writeScript(dir, QStringLiteral("fake-probe"),
                                             "while IFS=' ' read -r id path; do\n"
                                             "  case \"$path\" in *crash*) kill -SEGV $$ ;; esac\n"
                                             "  r=\"  Duration: 00:00:07.00, start: 0.000000, bitrate: 9 kb/s\"\n"
                                             "  printf '@%s %s\\n%s\\n' \"$id\" $(( ${#r} + 1 )) \"$r\"\n"
                                             "done\n");
    ProbeHelper helper(fake, 3);
    const QStringList paths{dir + "a.mp4", dir + "crash.mp4", dir + "b.mp4", dir + "c.mp4", dir + "d.mp4"};
    const QHash<QString, ProbeAnswer> answers = probeAllOnHelper(helper, paths);
    for (const QString &p : paths) {
        SCOPED_TRACE(p.toStdString());
        const bool crashes = p.contains(QLatin1String("crash"));
        EXPECT_EQ(answers[p].read, !crashes);
        if (!crashes) {
            EXPECT_EQ(helperReportFacts(answers[p].report).row, (QStringList{"N/A", "00:00:07"}));
        }
    }
    EXPECT_GE(helper.starts(), 3); // the first death, the file alone, the rest

    // A helper that cannot start at all: every file is answered as unread, none waits for ever.
    ProbeHelper none(dir + QStringLiteral("no-such-helper"), 2);
    const QHash<QString, ProbeAnswer> unread = probeAllOnHelper(none, {dir + "a.mp4", dir + "b.mp4"});
    EXPECT_FALSE(unread[dir + "a.mp4"].read);
    EXPECT_FALSE(unread[dir + "b.mp4"].read);
}
