// The list builders and the clip probe on a folder of real generated clips, through the ffmpeg
// adapter and the job table: every row filled in order, odd files giving their fallback rows,
// the stop flag ending a build, and a pick probe handing over to the pending-row step.

#include "core/command.h"
#include "platform/probecachefile.h"
#include "runner/jobtable.h"
#include "runner/monitors.h"
#include "testenv.h"
#include "window/clipprobe.h"
#include "window/listbuilder.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qm;
using namespace std::chrono_literals;

namespace
{

// A stand-in for the converter window's lists and sinks: one video list and one audio list.
struct Host {
    // The hooks hand out this table's address, so the Host has to outlive each ClipProbes built
    // from them. The tests keep that order by declaring the Host first, which destroys it last.
    JobTable jobs;
    QTreeWidget video, audio;
    QString videoFolder, audioFolder;
    QString tab = QStringLiteral("Video Source");
    // Read through a hook at the moment of the call, so a test raises it in the middle of a build
    // by plain assignment.
    bool listStop = false;
    bool audioBuild = false;
    QStringList memo, clipMemo, messages;
    // One counter for each of the three hand-over hooks, so a test can tell which step was called
    // and how often.
    int pendingSteps = 0, joinPendingSteps = 0, audioPendingSteps = 0;
    ClipFacts clipFacts;
    AudioFacts audioFacts;
    PartialClipValues partial;
    QString selectedExtension = QStringLiteral(".mp4");

    // The lambdas capture this and read the members when called: changing tab or videoFolder later
    // takes effect without building new hooks. The result is a separate copy, which tests adjust
    // (monitors, cache, ffmpegHead, probeSlots) before they pass it to ClipProbes.
    ProbeHooks hooks()
    {
        ProbeHooks h;
        h.jobs = &jobs;
        h.ffmpegHead =
            Command(qmtest::binDir() + QStringLiteral("tools/ffmpeg24503"), QStringLiteral("ffmpeg24503"))
                .options(QStringLiteral(" -cb "));
        h.showingTab = [this] { return tab; };
        // Two tab names share each tree, so switching from "Video Source" to "Join" keeps the same
        // rows. A name outside the four gives null.
        h.listOf = [this](const QString &t) -> QTreeWidget * {
            if (t == QLatin1String("Video Source") || t == QLatin1String("Join"))
                return &video;
            if (t == QLatin1String("Audio") || t == QLatin1String("Add Audio/Join MP3"))
                return &audio;
            return nullptr;
        };
        // Unlike listOf this has no null case: a tab that is not one of the two audio names gets
        // the video folder.
        h.folderOf = [this](const QString &t) {
            return t == QLatin1String("Audio") || t == QLatin1String("Add Audio/Join MP3") ? audioFolder
                                                                                           : videoFolder;
        };
        h.selectedClipExtension = [this] { return selectedExtension; };
        h.listStop = [this] { return listStop; };
        h.videoListCount = [this] { return video.topLevelItemCount(); };
        h.audioListCount = [this] { return audio.topLevelItemCount(); };
        h.setAudioBuild = [this](bool on) { audioBuild = on; };
        h.testMode = [] { return true; };
        h.clipFacts = &clipFacts;
        h.audioFacts = &audioFacts;
        h.partialClip = &partial;
        // The pick test finds the first two texts again in its partial option, " -ss 0:0:8 -t 15
        // "; the third does not appear there.
        h.partialTexts = [] { return QStringList{"0:0:8", "15", "00:00:15"}; };
        h.clearMemoInfo = [this] { memo.clear(); };
        h.memoInfo = [this](const QString &line) { memo << line; };
        h.clearMemoClipInfo = [this] { clipMemo.clear(); };
        h.memoClipInfo = [this](const QString &text) { clipMemo << text; };
        h.message = [this](const QString &text) { messages << text; };
        h.pendingRowStep = [this] { ++pendingSteps; };
        h.joinPendingRowStep = [this] { ++joinPendingSteps; };
        h.audioPendingRowStep = [this] { ++audioPendingSteps; };
        return h;
    }

    // These are the columns of the trees, not of their rows. An item's own columnCount() counts
    // the texts it holds, so a listed row answers 2 until something is written to column 2. The
    // tests rely on that to tell filled rows from untouched ones.
    Host()
    {
        video.setColumnCount(4);
        audio.setColumnCount(3);
    }
};

// Rows as the folder lister makes them: caption and size, in name order.
void fillList(QTreeWidget &list, const QString &folder)
{
    // Clearing deletes the old items, so no item pointer may be kept across a call. Folder and
    // name are joined without a separator, so the folder text must end in a slash.
    list.clear();
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        new QTreeWidgetItem(&list, {name, QString::number(QFileInfo(folder + name).size())});
}

// Gives the texts from column 2 on, after caption and size; a row not yet written gives an empty
// list. The row must exist, because topLevelItem() returns null past the end.
QStringList subItems(QTreeWidget &list, int row)
{
    QTreeWidgetItem *item = list.topLevelItem(row);
    QStringList items;
    for (int c = 2; c < item->columnCount(); ++c)
        items << item->text(c);
    return items;
}

// Replaces what the file held before. Empty bytes succeed too: write() returns 0, which equals the
// size, and an empty file is left behind.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The names begin with a to g, so name order fixes which row holds which clip: rows 0 to 3 are
// real clips, rows 4 to 6 give the fallback.
TEST(ListBuilder, VideoBuildFillsEveryRowInOrder)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("videolist"));
    const QString &dir = host.videoFolder;
    ASSERT_TRUE(qmtest::makeClip(dir + "a clip.mp4"));
    qmtest::ClipSpec mkv;
    mkv.extraArgs = {"-c:v", "libx264", "-c:a", "libvorbis"};
    ASSERT_TRUE(qmtest::makeClip(dir + "b.mkv", mkv));
    qmtest::ClipSpec silent;
    silent.audio = false;
    silent.size = QStringLiteral("176x144");
    ASSERT_TRUE(qmtest::makeClip(dir + "c silent.avi", silent));
    // The quotes, dollar, semicolon and backticks all mean something to a shell. The row must
    // still show normal facts, so the name has to reach the tool unchanged.
    ASSERT_TRUE(qmtest::makeClip(dir + "d it's \"odd\" $HOME; `x`.mp4"));
    ASSERT_TRUE(writeFile(dir + "e empty.mp4", {}));
    ASSERT_TRUE(writeFile(dir + "f gone.mp4", "x"));
    ASSERT_TRUE(writeFile(dir + "g notes.avi", QByteArray(4000, 'q')));
    fillList(host.video, dir);
    // Stops the test here if a file is missing from the list, since the checks below address rows
    // by number.
    ASSERT_EQ(host.video.topLevelItemCount(), 7);
    ASSERT_TRUE(QFile::remove(dir + "f gone.mp4")); // vanishes between listing and probing

    // The builder works through the probes and the probes through the host, so the three are
    // declared in that order and destroyed in reverse.
    ClipProbes probes(host.hooks());
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    QList<int> launchedOrder;
    builder.start();
    // Watch the launches: rows are launched in list order, several at once.
    ASSERT_TRUE(qmtest::waitFor(
        [&] {
            // Each poll notes the highest launched row if it differs from the last note. Several
            // launches may fall between two polls, so the notes can skip rows, for example 1, 3,
            // 6. The isRunning() test keeps out the -1 that the finished builder reports.
            if (builder.isRunning() &&
                (launchedOrder.isEmpty() || launchedOrder.last() != builder.highestLaunched()))
                launchedOrder << builder.highestLaunched();
            return host.memo.contains(QStringLiteral("Build Video List Done."));
        },
        60s));
    EXPECT_FALSE(builder.isRunning());
    // Both counters are back at their resting values once the build is over, ready for the next
    // start().
    EXPECT_EQ(builder.nextIndex(), 0);
    EXPECT_EQ(builder.highestLaunched(), -1);
    // Strictly greater is right because equal neighbours are not noted. With fewer than two notes
    // the loop checks nothing.
    for (int i = 1; i < launchedOrder.size(); ++i)
        EXPECT_GT(launchedOrder[i], launchedOrder[i - 1]);

    // An empty file, a vanished file and 4000 bytes of text all give this same pair. A failed
    // probe still fills its row, so the build can finish.
    const QStringList invalid = {"N/A", "Invalid data found"};
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 2), (QStringList{"176x144", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 3), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 4), invalid);
    EXPECT_EQ(subItems(host.video, 5), invalid);
    EXPECT_EQ(subItems(host.video, 6), invalid);

    // Join tab: the other done message; an empty list ends at once with it.
    host.tab = QStringLiteral("Join");
    // The same builder is started a second time. It sees the new tab through the showingTab hook,
    // and the emptied list leaves it no row to probe.
    host.video.clear();
    host.memo.clear();
    builder.start();
    ASSERT_TRUE(qmtest::waitFor([&] { return !builder.isRunning(); }, 5s));
    // Comparing the whole memo also proves that the done line comes once and that no other line
    // joins it.
    EXPECT_EQ(host.memo, QStringList{"Build Join Video List Done."});
}

// The probe tool behind a stand-in that takes its time over files named "slow" (under the tool's
// name, so Cancel counts it among our tools).
QString slowProbeTool(const QString &folder, int seconds)
{
    const QString tool = folder + QStringLiteral("ffmpeg24503");
    // "$*" joins all the arguments, so "slow" is matched anywhere in them, the clip's folder
    // included. A test's clip folder must not contain that word, or its quick clips would sleep
    // too.
    const QByteArray body = "#!/bin/sh\ncase \"$*\" in *slow*) sleep " + QByteArray::number(seconds) +
                            ";; esac\nexec '" + qmtest::binDir().toUtf8() + "tools/ffmpeg24503' \"$@\"\n";
    // An empty path reports the failure; callers assert on it before they build a command from it.
    if (!writeFile(tool, body))
        return {};
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return tool;
}

TEST(ListBuilder, RaisingTheStopFlagEndsTheBuild)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("stoplist"));
    ASSERT_TRUE(qmtest::makeClip(host.videoFolder + "clip0.mp4"));
    for (int i = 1; i < 6; ++i)
        ASSERT_TRUE(writeFile(host.videoFolder + QStringLiteral("clip%1 slow.mp4").arg(i), "not media"));
    fillList(host.video, host.videoFolder);
    const QString tool = slowProbeTool(qmtest::newDir(QStringLiteral("stop tool")), 2);
    ASSERT_FALSE(tool.isEmpty());

    // One probe at a time, and every row after the first takes its time: the flag is up before a
    // second row can fill, however many cores the machine has and however fast it is.
    ProbeHooks h = host.hooks();
    h.ffmpegHead = Command(tool, QStringLiteral("ffmpeg24503")).options(QStringLiteral(" -cb "));
    h.probeSlots = 1;
    ClipProbes probes(h);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    builder.start();
    // The user clicks the list once the first row is in.
    ASSERT_TRUE(qmtest::waitFor([&] { return host.video.topLevelItem(0)->columnCount() > 2; }, 30s));
    host.listStop = true;
    ASSERT_TRUE(
        qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Video List Done.")); }, 5s));
    EXPECT_FALSE(builder.isRunning());
    EXPECT_EQ(builder.nextIndex(), 0);
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:02"}));
    // The probe in flight when the flag rose still fills its own row, never another one; the rows
    // after it stay empty.
    ASSERT_TRUE(qmtest::waitFor([&] { return !probes.inFlight(ClipProbes::Kind::List); }, 10s));
    int filled = 0;
    for (int r = 0; r < 6; ++r)
        filled += host.video.topLevelItem(r)->columnCount() > 2 ? 1 : 0;
    EXPECT_LT(filled, 6);
    for (int r = 1; r < 6; ++r) {
        if (host.video.topLevelItem(r)->columnCount() > 2) {
            EXPECT_EQ(subItems(host.video, r), (QStringList{"N/A", "Invalid data found"}));
        }
    }
}

TEST(ListBuilder, CancelStoppingTheMonitorGroupEndsTheBuild)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("cancellist"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(writeFile(host.videoFolder + QStringLiteral("clip%1 slow.mp4").arg(i), "not media"));
    fillList(host.video, host.videoFolder);
    // Every probe takes its time, so none can end before Cancel, however fast the machine is.
    const QString tool = slowProbeTool(qmtest::newDir(QStringLiteral("cancel tool")), 30);
    ASSERT_FALSE(tool.isEmpty());
    Monitors monitors;
    ProbeHooks hooks = host.hooks();
    hooks.ffmpegHead = Command(tool, QStringLiteral("ffmpeg24503")).options(QStringLiteral(" -cb "));
    hooks.monitors = &monitors;
    ClipProbes probes(hooks);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    builder.start();
    EXPECT_TRUE(monitors.isRunning(builder.monitorName()));
    EXPECT_EQ(monitors.periodMs(builder.monitorName()), 110);
    ASSERT_TRUE(qmtest::waitFor([&] { return builder.highestLaunched() >= 0; }, 10s));
    // What Cancel does: the group stops and our tools are ended.
    monitors.stopGroup(monitor::ThreadGroupCancel);
    host.jobs.cancelOwnJobs();
    ASSERT_TRUE(qmtest::waitFor([&] { return !builder.isRunning(); }, 30s));
    EXPECT_EQ(host.memo, QStringList{"Build Video List Done."});
    EXPECT_EQ(host.video.topLevelItem(4)->columnCount(), 2);
}

TEST(ListBuilder, AudioBuildFillsInfoAndLowersTheAudioBuildFlag)
{
    Host host;
    // Has to be set before the build: listOf and folderOf answer by tab, and the default tab would
    // lead to the video list and folder.
    host.tab = QStringLiteral("Audio");
    host.audioFolder = qmtest::newDir(QStringLiteral("audiolist"));
    qmtest::ClipSpec mp3;
    mp3.video = false;
    ASSERT_TRUE(qmtest::makeClip(host.audioFolder + "a song.mp3", mp3));
    qmtest::ClipSpec wav;
    wav.video = false;
    wav.channels = 1;
    wav.sampleRate = 22050;
    ASSERT_TRUE(qmtest::makeClip(host.audioFolder + "b voice.wav", wav));
    fillList(host.audio, host.audioFolder);

    ClipProbes probes(host.hooks());
    ListBuilder builder(ListBuilder::Kind::Audio, probes);
    // The test raises the flag itself, so finding it lowered afterwards shows that the builder
    // called setAudioBuild(false).
    host.audioBuild = true;
    builder.start();
    ASSERT_TRUE(
        qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Audio List Done.")); }, 30s));
    EXPECT_FALSE(host.audioBuild);
    EXPECT_EQ(subItems(host.audio, 0),
              QStringList{"Duration: 00:00:02; Frequency: 44100; Bitrate: 128kb/s; Channels: 2 (Stereo)"});
    // The bitrate fits 16-bit mono samples: 22050 x 16 x 1 = 352800 bits a second, shown as
    // 352kb/s.
    EXPECT_EQ(subItems(host.audio, 1),
              QStringList{"Duration: 00:00:02; Frequency: 22050; Bitrate: 352kb/s; Channels: 1 (Mono)"});
    EXPECT_EQ(host.audioPendingSteps, 0); // a build hands over nothing

    // Picking a row probes it and hands over to the audio pending-row step.
    host.audio.topLevelItem(0)->setSelected(true);
    probes.requestAudioInformation();
    // The facts are read as soon as the counter moves, so they must be stored before the hand-over
    // step is called.
    ASSERT_TRUE(qmtest::waitFor([&] { return host.audioPendingSteps == 1; }, 30s));
    EXPECT_EQ(host.audioFacts.audioFrequencyText, QStringLiteral("44100"));
    EXPECT_EQ(host.audioFacts.audioDurationSeconds, 2);
    EXPECT_FALSE(host.clipMemo.isEmpty()); // the whole report shown for a pick
}

// In name order "low rate.mkv" is row 0 and "silent.mp4" is row 1. The first has sound at 22050 Hz
// and the second has none, so their facts can be told apart.
TEST(ClipProbe, PickFillsFactsRowAndHandsOver)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("pick"));
    qmtest::ClipSpec low;
    low.size = QStringLiteral("320x240");
    low.sampleRate = 22050;
    ASSERT_TRUE(qmtest::makeClip(host.videoFolder + "low rate.mkv", low));
    qmtest::ClipSpec silent;
    silent.audio = false;
    ASSERT_TRUE(qmtest::makeClip(host.videoFolder + "silent.mp4", silent));
    fillList(host.video, host.videoFolder);
    ClipProbes probes(host.hooks());

    probes.requestClipInformation(); // nothing selected
    // Checked without waiting: with no row selected the request answers by message at once.
    EXPECT_EQ(host.messages, QStringList{"Please select a file in list to get info"});

    // The Host does not derive the extension from the selection, so the test has to keep it in
    // step with the picked row by hand.
    host.selectedExtension = QStringLiteral(".mkv");
    host.video.topLevelItem(0)->setSelected(true);
    probes.requestClipInformation();
    ASSERT_TRUE(qmtest::waitFor([&] { return host.pendingSteps == 1; }, 30s));
    EXPECT_EQ(host.clipFacts.frameSize, QStringLiteral("320x240"));
    EXPECT_EQ(host.clipFacts.durationSeconds, 2);
    // 320 / 240 = 1.3333, written with three decimals.
    EXPECT_EQ(host.clipFacts.aspectOption, QStringLiteral(" -aspect 1.333"));
    EXPECT_FALSE(host.clipFacts.noAudio);
    // The clip's own rate is 22050 Hz, yet the option asks for 44100: a low source rate is not
    // carried over into the option.
    EXPECT_EQ(host.clipFacts.audioFrequencyOption, QStringLiteral(" -ar 44100 "));
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"320x240", "00:00:02"}));
    EXPECT_EQ(host.partial.partialClipOption, QStringLiteral(" -ss 0:0:8 -t 15 "));
    EXPECT_TRUE(host.clipMemo.last().contains(QStringLiteral("Clip Duration=00:00:02 - Done in:")));

    // A second pick while the first runs waits for it; the last pick's facts and hand-over win.
    host.selectedExtension = QStringLiteral(".mp4");
    // With the Join tab showing, the hand-over goes to the join step, so joinPendingSteps counts
    // from 0 while pendingSteps keeps its 1 from the first pick.
    host.tab = QStringLiteral("Join");
    host.video.topLevelItem(0)->setSelected(false);
    host.video.topLevelItem(1)->setSelected(true);
    // The three requests, for rows 1, 0 and 1, follow each other with no wait between them, so the
    // later two arrive while the first probe is still busy.
    probes.requestClipInformation();
    host.video.topLevelItem(1)->setSelected(false);
    host.video.topLevelItem(0)->setSelected(true);
    probes.requestClipInformation();
    host.video.topLevelItem(0)->setSelected(false);
    host.video.topLevelItem(1)->setSelected(true);
    probes.requestClipInformation();
    ASSERT_TRUE(qmtest::waitFor(
        [&] { return host.joinPendingSteps == 1 && !probes.inFlight(ClipProbes::Kind::Clip); }, 30s));
    EXPECT_EQ(host.joinPendingSteps, 1);
    EXPECT_TRUE(host.clipFacts.noAudio);
    // The silent clip has no rate to report, so this value must survive from the earlier pick;
    // noAudio is what tells the two cases apart.
    EXPECT_EQ(host.clipFacts.audioFrequency, 44100); // kept from the clip before
    // The first of the three picks ran at once and the last one waited for it: the row in
    // between was replaced in the queue, so it was not probed again.
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"160x120", "00:00:02", "160x120", "00:00:02"}));
    // Row 0 keeps the single pair from its first pick. A pick appends its two texts instead of
    // replacing them, as the doubled pair in row 1 shows, so another probe would be visible here.
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"320x240", "00:00:02"}));
}

TEST(ListBuilder, AFolderListedBeforeFillsFromTheCacheAndProbesOnlyChangedFiles)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("cachedlist"));
    const QString &dir = host.videoFolder;
    ASSERT_TRUE(qmtest::makeClip(dir + "a.mp4"));
    qmtest::ClipSpec wide;
    wide.size = QStringLiteral("176x144");
    // The tab in the name checks that such a name survives the way into the cache file and back:
    // the second build must find it and run no probe.
    ASSERT_TRUE(qmtest::makeClip(dir + "b\ttab.avi", wide));
    const QString work = qmtest::newDir(QStringLiteral("cache"));
    const QString cacheFile = work + QStringLiteral("listinfo.cache");
    // The probe tool behind a stand-in that counts its runs.
    const QString counter = work + QStringLiteral("runs");
    const QString tool = work + QStringLiteral("counting-ffmpeg");
    // Each run appends one line to the counter file. Then exec replaces the shell with the real
    // tool, so output and exit code come from the tool itself, and "$@" passes arguments with
    // spaces on unsplit.
    ASSERT_TRUE(writeFile(tool, ("#!/bin/sh\necho run >> '" + counter + "'\nexec '" + qmtest::binDir() +
                                 "tools/ffmpeg24503' \"$@\"\n")
                                    .toUtf8()));
    // A file made by writeFile() is not executable, so the script could not be started without
    // this.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A missing counter file means that no probe ran, because build() removes it before each
    // build.
    const auto runs = [&] {
        QFile f(counter);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };

    // Makes a new cache object, probes and builder for each call, so facts can pass from one build
    // to the next through the cache file alone. The cache is declared before the probes that hold
    // its address. No save() is called here, so the second build's zero probes also show that the
    // file is written without one.
    const auto build = [&](int &probes) {
        QFile::remove(counter);
        ProbeCacheFile cache(cacheFile);
        ProbeHooks h = host.hooks();
        h.ffmpegHead = Command(tool, QStringLiteral("ffmpeg24503")).options(QStringLiteral(" -cb "));
        h.cache = &cache;
        ClipProbes clipProbes(h);
        ListBuilder builder(ListBuilder::Kind::Video, clipProbes);
        // The list is made anew each time, as rows written by the previous build would otherwise
        // look filled before this one starts.
        fillList(host.video, dir);
        host.memo.clear();
        builder.start();
        const bool done = qmtest::waitFor(
            [&] { return host.memo.contains(QStringLiteral("Build Video List Done.")); }, 30s);
        probes = runs();
        return done;
    };
    int probes = 0;
    ASSERT_TRUE(build(probes));
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"176x144", "00:00:02"}));

    // Listed again: the rows fill from the cache, no probe runs.
    ASSERT_TRUE(build(probes));
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"176x144", "00:00:02"}));

    // A file replaced by another of other facts is probed again; a damaged cache is only slow.
    qmtest::ClipSpec longer;
    longer.seconds = 3;
    ASSERT_TRUE(qmtest::makeClip(dir + "a.mp4", longer));
    ASSERT_TRUE(build(probes));
    // Under the same name the file now holds 3 seconds instead of 2, so its stored facts no longer
    // fit. The other file is untouched and still comes from the cache: one probe, not two.
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:03"}));
    // The length 12 takes in two control bytes, seven letters, a tab, the V and a tab, 2 + 7 + 3,
    // and stops before the newline. The damaged file therefore ends in an unfinished line.
    ASSERT_TRUE(writeFile(cacheFile, QByteArray("\x01\x02garbage\tV\t\n", 12)));
    ASSERT_TRUE(build(probes));
    // Nothing usable is left in the cache, so both files are probed again and the rows come out as
    // before.
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"176x144", "00:00:02"}));
}

TEST(ListBuilder, RowsProbedSideBySideAreWrittenAsTheirAnswersArrive)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("parallellist"));
    const QString &dir = host.videoFolder;
    ASSERT_TRUE(qmtest::makeClip(dir + "a slow.mp4"));
    qmtest::ClipSpec wide;
    wide.size = QStringLiteral("176x144");
    ASSERT_TRUE(qmtest::makeClip(dir + "b.mp4", wide));
    // A byte copy gives row 2 the same facts as row 1 without generating another clip.
    ASSERT_TRUE(QFile::copy(dir + "b.mp4", dir + "c.mp4"));
    fillList(host.video, dir);
    // The 4 seconds must outlast the probes of b.mp4 and c.mp4, which run one after the other in
    // the second slot; otherwise row 0 could be written before the check that it is still empty.
    const QString tool = slowProbeTool(qmtest::newDir(QStringLiteral("parallel tool")), 4);
    ASSERT_FALSE(tool.isEmpty());

    ProbeHooks h = host.hooks();
    h.ffmpegHead = Command(tool, QStringLiteral("ffmpeg24503")).options(QStringLiteral(" -cb "));
    // Two slots are the least that show the effect: one is held by the slow clip and the other
    // serves rows 1 and 2.
    h.probeSlots = 2;
    ClipProbes probes(h);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    builder.start();
    // The slow first row holds one probe; the other rows go through the second one meanwhile and
    // are written without waiting for it.
    ASSERT_TRUE(qmtest::waitFor([&] { return host.video.topLevelItem(2)->columnCount() > 2; }, 30s));
    EXPECT_EQ(host.video.topLevelItem(0)->columnCount(), 2);
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"176x144", "00:00:02"}));
    // All rows are launched by now, but the build counts as running until the last answer is
    // written.
    EXPECT_TRUE(builder.isRunning());
    EXPECT_FALSE(host.memo.contains(QStringLiteral("Build Video List Done.")));
    // The build ends once the slow row is written too.
    ASSERT_TRUE(
        qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Video List Done.")); }, 30s));
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 2), (QStringList{"176x144", "00:00:02"}));
}

TEST(ListBuilder, AnotherFolderOrCancelEndsTheProbesInFlight)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("abandonedlist"));
    for (const char *name : {"a slow.mp4", "b slow.mp4", "c slow.mp4"})
        ASSERT_TRUE(qmtest::makeClip(host.videoFolder + name));
    fillList(host.video, host.videoFolder);
    // The sleep of 60 seconds is far longer than the 10 second waits below, so a probe that is
    // gone in time must have been ended and cannot have finished by itself.
    const QString tool = slowProbeTool(qmtest::newDir(QStringLiteral("abandoned tool")), 60);
    ASSERT_FALSE(tool.isEmpty());
    const QString cacheFile =
        qmtest::newDir(QStringLiteral("abandoned cache")) + QStringLiteral("list.cache");
    ProbeCacheFile cache(cacheFile);
    Monitors monitors;
    ProbeHooks h = host.hooks();
    h.ffmpegHead = Command(tool, QStringLiteral("ffmpeg24503")).options(QStringLiteral(" -cb "));
    h.probeSlots = 2;
    h.cache = &cache;
    h.monitors = &monitors;
    ClipProbes probes(h);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    // With two slots and three slow clips, jobs 1 and 2 hold the first two rows and the third row
    // has to wait.
    const auto bothRunning = [&] {
        return host.jobs.isRunning(jobname::buildListInfo(1)) &&
               host.jobs.isRunning(jobname::buildListInfo(2));
    };

    // Another folder: its build ends the probes of the rows listed before, which stay unwritten.
    const QString listed = host.videoFolder;
    builder.start();
    ASSERT_TRUE(qmtest::waitFor(bothRunning, 10s));
    host.videoFolder = qmtest::newDir(QStringLiteral("empty folder"));
    host.video.clear();
    // Started again while the first build is still running, without stopping it first. The rows of
    // that build were deleted by the clear(), so its answers no longer have a place to go.
    builder.start();
    ASSERT_TRUE(qmtest::waitFor(
        [&] { return !probes.inFlight(ClipProbes::Kind::List) && !builder.isRunning(); }, 10s));

    // Cancel (the job table ends our probes, the monitor group stops): nothing is written or
    // remembered for the rows whose probes were ended.
    host.videoFolder = listed;
    fillList(host.video, host.videoFolder);
    host.memo.clear();
    builder.start();
    ASSERT_TRUE(qmtest::waitFor(bothRunning, 10s));
    host.jobs.cancelOwnJobs(500);
    monitors.stopGroup(monitor::ThreadGroupCancel);
    ASSERT_TRUE(qmtest::waitFor([&] { return !probes.inFlight(ClipProbes::Kind::List); }, 10s));
    // Two columns also rule out the fallback pair: a probe that was cancelled is not the same as a
    // file that could not be read.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(host.video.topLevelItem(r)->columnCount(), 2) << r;
    EXPECT_FALSE(builder.isRunning());
    // Written out on purpose, so that the fresh ProbeCacheFile below reads what would be
    // remembered. The third clip is left out of that check because its probe had no slot to start
    // in.
    cache.save();
    for (const char *name : {"a slow.mp4", "b slow.mp4"})
        EXPECT_FALSE(ProbeCacheFile(cacheFile).find('V', host.videoFolder + name)) << name;
}

TEST(ListBuilder, ThroughTheProbeHelperRowsMatchAndAFileThatHangsItIsGivenUp)
{
    Host host;
    host.videoFolder = qmtest::newDir(QStringLiteral("helperlist"));
    host.audioFolder = qmtest::newDir(QStringLiteral("helperaudio"));
    const QString &dir = host.videoFolder;
    ASSERT_TRUE(qmtest::makeClip(dir + "a clip.mp4"));
    qmtest::ClipSpec silent;
    silent.audio = false;
    silent.size = QStringLiteral("176x144");
    ASSERT_TRUE(qmtest::makeClip(dir + "b silent.avi", silent));
    ASSERT_TRUE(writeFile(dir + "c notes.avi", QByteArray(4000, 'q')));
    // A named pipe nobody writes: opening it hangs for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "d stuck.mkv").constData(), 0600), 0);
    ASSERT_TRUE(qmtest::makeClip(dir + "e last.mp4"));
    fillList(host.video, dir);
    // The folder lister leaves pipes out; a file on a stalled network share hangs the same way.
    host.video.insertTopLevelItem(3, new QTreeWidgetItem(QStringList{"d stuck.mkv", "0"}));
    qmtest::ClipSpec song;
    song.video = false;
    ASSERT_TRUE(qmtest::makeClip(host.audioFolder + "song.mp3", song));
    ASSERT_TRUE(qmtest::makeClip(host.audioFolder + "tune.ogg", song));
    fillList(host.audio, host.audioFolder);

    ProbeHooks h = host.hooks();
    h.probeHelper = qmtest::binDir() + QStringLiteral("tools/qm-probe");
    h.probeTimeoutMs = 4000;
    h.probeSlots = 2;
    ClipProbes probes(h);
    ListBuilder builder(ListBuilder::Kind::Video, probes);
    builder.start();
    ASSERT_TRUE(qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Video List Done.")); }, 60s));
    const QStringList invalid = {"N/A", "Invalid data found"};
    EXPECT_EQ(subItems(host.video, 0), (QStringList{"160x120", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 1), (QStringList{"176x144", "00:00:02"}));
    EXPECT_EQ(subItems(host.video, 2), invalid);
    EXPECT_EQ(subItems(host.video, 3), invalid);
    EXPECT_EQ(subItems(host.video, 4), (QStringList{"160x120", "00:00:02"})) << host.memo.join('\n').toStdString();
    EXPECT_TRUE(host.memo.contains(dir + "d stuck.mkv: The probe helper hung on this file: it cannot be read."))
        << host.memo.join('\n').toStdString();
    EXPECT_FALSE(probes.inFlight(ClipProbes::Kind::List));

    // The audio rows read through the helper say what the probe tool's own runs say.
    host.tab = QStringLiteral("Audio");
    ListBuilder audio(ListBuilder::Kind::Audio, probes);
    audio.start();
    ASSERT_TRUE(qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Audio List Done.")); }, 60s));
    const QStringList viaHelper{subItems(host.audio, 0).value(0), subItems(host.audio, 1).value(0)};
    fillList(host.audio, host.audioFolder);
    host.memo.clear();
    ClipProbes byTool(host.hooks());
    ListBuilder audioByTool(ListBuilder::Kind::Audio, byTool);
    audioByTool.start();
    ASSERT_TRUE(qmtest::waitFor([&] { return host.memo.contains(QStringLiteral("Build Audio List Done.")); }, 60s));
    EXPECT_EQ(viaHelper, (QStringList{subItems(host.audio, 0).value(0), subItems(host.audio, 1).value(0)}));
    EXPECT_TRUE(viaHelper.value(0).startsWith(QStringLiteral("Duration: 00:00:02;"))) << viaHelper.value(0).toStdString();
}
