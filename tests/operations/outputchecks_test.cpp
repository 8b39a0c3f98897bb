// The facts a finished output's check reads, its probes run side by side: each clip's facts stay
// with that clip, and decode errors count only for an output that can be read. A join reads them
// through its probe helper: the helper's counted streams are what the ffprobe pass reads, for every
// kind of clip, and a joined file cut short shows.
#include "mediacheck.h"
#include "operations/outputcheckreader.h"
#include "operations/outputprobe.h"
#include "runner/probehelper.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace
{

// Puts the clips one after another into output with mkvmerge. The list must hold at least one
// clip, since the first is taken without a check.
bool mergeClips(const QStringList &clips, const QString &output)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-o"), output, clips.first()};
    // The plus sign makes mkvmerge append a file to the one before it; without it the clips'
    // tracks would lie side by side. Three clips give "a +b +c".
    for (qsizetype i = 1; i < clips.size(); ++i)
        args << QLatin1Char('+') + clips.at(i);
    QProcess p;
    p.start(QStringLiteral("mkvmerge"), args);
    // mkvmerge exits with 1 when it only has warnings and the output is written, and with 2 on an
    // error. Not starting, or running past 60 seconds, counts as failure too.
    return p.waitForFinished(60000) && p.exitCode() < 2;
}

QString builtProbeHelperProgram()
{
    return qmtest::binDir() + QStringLiteral("tools/qm-probe");
}

// What checkOutput hands to its callback, kept together: the facts of the output and source, and
// those of the counted clips, in the order the clips were given.
struct HelperCheckResult {
    qm::OutputCheckFacts facts;
    QList<qm::check::StreamFacts> clips;
};

// clips: counted for a join; source: read (headers only) for a conversion, when not empty.
HelperCheckResult checkThroughHelper(qm::ProbeHelper &helper, const QStringList &clips, const QString &output,
                                   const QString &source = QString())
{
    // Clips and source are queued before checkOutput, because its one callback delivers their
    // facts along with the output's.
    qm::OutputCheckReader check(QString(), helper);
    check.countClips(clips);
    if (!source.isEmpty())
        check.readSource(source);
    // Empty until the callback has run, which keeps "no answer yet" apart from an answer whose
    // facts are all unread.
    std::optional<HelperCheckResult> got;
    check.checkOutput(output, [&got](const qm::OutputCheckFacts &f, const QList<qm::check::StreamFacts> &each) {
        got = HelperCheckResult{f, each};
    });
    EXPECT_TRUE(qmtest::waitFor([&] { return got.has_value(); }, 120s));
    // A timeout is recorded by the EXPECT above but does not stop the function, so an empty result
    // is returned then. Callers that index the clips compare the sizes first.
    return got.value_or(HelperCheckResult{});
}

// Holds the helper's facts to the ffprobe pass field by field. Times must agree to within
// floating-point rounding, with no tolerance for a frame. Two unread results also agree, so the
// callers check some real counts as well.
void expectSameStreams(const qm::check::StreamFacts &helper, const qm::check::StreamFacts &ffprobe)
{
    EXPECT_EQ(helper.read, ffprobe.read);
    EXPECT_DOUBLE_EQ(helper.duration, ffprobe.duration);
    EXPECT_EQ(helper.pictures, ffprobe.pictures);
    EXPECT_DOUBLE_EQ(helper.videoStart, ffprobe.videoStart);
    EXPECT_DOUBLE_EQ(helper.videoSeconds, ffprobe.videoSeconds);
    EXPECT_EQ(helper.soundTracks, ffprobe.soundTracks);
    EXPECT_DOUBLE_EQ(helper.audioStart, ffprobe.audioStart);
    EXPECT_DOUBLE_EQ(helper.audioSeconds, ffprobe.audioSeconds);
    EXPECT_EQ(helper.subtitleTracks, ffprobe.subtitleTracks);
}

} // namespace

// Three outputs, whole, cut short and absent, are read directly first and then through one helper,
// so the direct results serve as the reference for the helper's.
TEST(OutputChecks, JoinFactsKeepEachClipInItsPlaceAndDamageShows)
{
    const QString dir = qmtest::newDir(QStringLiteral("join facts"));
    QStringList clips;
    int pictures = 0;
    // No two lengths are alike and they are not in order of size, so facts filed under the wrong
    // clip show up as a wrong picture count.
    for (const double seconds : {1.0, 2.4, 0.6, 1.6, 3.0}) {
        qmtest::CameraClip spec;
        spec.seconds = seconds;
        spec.size = QStringLiteral("160x96");
        spec.keySeconds = 1;
        clips << dir + QStringLiteral("clip %1.mkv").arg(clips.size());
        ASSERT_TRUE(qmtest::makeCameraClip(clips.last(), spec));
        pictures += qmtest::countPictures(clips.last());
    }
    const QString joined = dir + QStringLiteral("joined.mkv");
    ASSERT_TRUE(mergeClips(clips, joined));

    QList<qm::check::StreamFacts> each;
    const qm::OutputCheckFacts f = qm::readJoinCheckFacts(QString(), joined, clips, &each);
    ASSERT_EQ(each.size(), clips.size());
    for (qsizetype i = 0; i < clips.size(); ++i)
        EXPECT_EQ(each[i].pictures, qmtest::countPictures(clips[i])) << clips[i].toStdString();
    EXPECT_EQ(f.output.pictures, pictures);
    EXPECT_EQ(f.decodeErrors, 0);

    // The joined file cut off in its last second: the count and the last second's decode show it.
    const QString cut = dir + QStringLiteral("cut.mkv");
    QFile in(joined);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The clips last 8.6 seconds together, so dropping a tenth of the bytes takes roughly the last
    // second. The headers at the front survive, which is why the file still reads as a video but
    // with fewer pictures.
    out.write(bytes.left(bytes.size() * 9 / 10));
    out.close();
    each.clear();
    const qm::OutputCheckFacts damaged = qm::readJoinCheckFacts(QString(), cut, clips, &each);
    EXPECT_EQ(each.size(), clips.size());
    EXPECT_TRUE(damaged.output.read);
    EXPECT_LT(damaged.output.pictures, pictures);

    // An output that is not there: nothing read, no decode errors counted for it.
    const qm::OutputCheckFacts missing =
        qm::readJoinCheckFacts(QString(), dir + QStringLiteral("none.mkv"), clips, &each);
    EXPECT_FALSE(missing.output.read);
    EXPECT_EQ(missing.decodeErrors, 0);

    // The join's own check, through its probe helper, reads the same of all three and judges them.
    qm::ProbeHelper helper(builtProbeHelperProgram(), 2);
    const HelperCheckResult whole = checkThroughHelper(helper, clips, joined);
    EXPECT_EQ(whole.facts.output.pictures, pictures);
    EXPECT_EQ(whole.facts.decodeErrors, 0);
    // The promise is worked out from the clips alone and the output is then judged against it; an
    // empty failure text means it passed. The cut file below must give a text.
    EXPECT_TRUE(qm::check::judgeOutput(qm::check::joinPromise(whole.clips), whole.facts.output,
                                       whole.facts.decodeErrors)
                    .failure.isEmpty());
    const HelperCheckResult cutShort = checkThroughHelper(helper, clips, cut);
    expectSameStreams(cutShort.facts.output, damaged.output);
    EXPECT_FALSE(qm::check::judgeOutput(qm::check::joinPromise(cutShort.clips), cutShort.facts.output,
                                        cutShort.facts.decodeErrors)
                     .failure.isEmpty());
    const HelperCheckResult none = checkThroughHelper(helper, clips, dir + QStringLiteral("none.mkv"));
    EXPECT_FALSE(none.facts.output.read);
    EXPECT_EQ(none.facts.decodeErrors, 0);
    // Neither the damaged file nor the absent one made the helper start again.
    EXPECT_EQ(helper.starts(), 1);
}

// Source and output differ in length and in sound tracks, 3 seconds with two against 2 seconds
// with one, so facts swapped between them would fail.
TEST(OutputChecks, ConversionFactsCountTheOutputAndReadTheSourcesHeaders)
{
    const QString dir = qmtest::newDir(QStringLiteral("output facts"));
    qmtest::CameraClip spec;
    spec.seconds = 3;
    spec.size = QStringLiteral("160x96");
    spec.audioTracks = 2;
    const QString source = dir + QStringLiteral("source.mp4");
    ASSERT_TRUE(qmtest::makeCameraClip(source, spec));
    spec.seconds = 2;
    spec.audioTracks = 1;
    const QString output = dir + QStringLiteral("output.mkv");
    ASSERT_TRUE(qmtest::makeCameraClip(output, spec));

    const qm::OutputCheckFacts f = qm::readOutputCheckFacts(QString(), output, source);
    EXPECT_EQ(f.output.pictures, qmtest::countPictures(output));
    EXPECT_EQ(f.output.soundTracks, 1);
    // Sound is coded in whole frames, so the file need not end at exactly 2 seconds; 1.9 to 2.1
    // passes.
    EXPECT_NEAR(f.output.duration, 2, 0.1);
    EXPECT_TRUE(f.source.read);
    EXPECT_EQ(f.source.pictures, -1); // headers only
    EXPECT_EQ(f.source.soundTracks, 2);
    EXPECT_EQ(f.decodeErrors, 0);

    // The conversion's check through the program's probe helper reads the same.
    qm::ProbeHelper helper(builtProbeHelperProgram(), 2);
    // A conversion has no clips to count, so the list is empty and the source is given instead.
    const HelperCheckResult got = checkThroughHelper(helper, {}, output, source);
    expectSameStreams(got.facts.output, f.output);
    expectSameStreams(got.facts.source, f.source);
    EXPECT_EQ(got.facts.decodeErrors, 0);
}

// Compares the helper with the ffprobe pass over seven inputs, the last two of them unreadable.
// The checks at the end pick clips by position, so the order in which they are added matters.
TEST(OutputChecks, TheHelpersCountsAreTheProbeToolsForEveryKindOfClip)
{
    const QString dir = qmtest::newDir(QStringLiteral("join helper counts"));
    QStringList clips;
    // The name is added before the clip is made. A failed ASSERT in here leaves only the lambda,
    // and the test itself carries on. The spec comes by value, so each variant starts from its own
    // copy of the plain one.
    const auto camera = [&](const char *name, qmtest::CameraClip spec) {
        clips << dir + QString::fromUtf8(name);
        ASSERT_TRUE(qmtest::makeCameraClip(clips.last(), spec));
    };
    qmtest::CameraClip plain;
    plain.seconds = 2.4;
    plain.size = QStringLiteral("160x96");
    camera("b-frames.mkv", plain);
    qmtest::CameraClip phone = plain;
    phone.rotation = 90;
    phone.vfr = true;
    camera("upright phone.mp4", phone);
    qmtest::CameraClip twoTracks = plain;
    twoTracks.audioTracks = 2;
    camera("two tracks.mkv", twoTracks);
    qmtest::CameraClip silent = plain;
    silent.audioTracks = 0;
    silent.codec = QStringLiteral("mpeg4");
    camera("silent.avi", silent);
    qmtest::ClipSpec song;
    song.video = false;
    song.seconds = 2;
    clips << dir + QStringLiteral("song.mp3");
    ASSERT_TRUE(qmtest::makeClip(clips.last(), song));
    QFile junk(dir + QStringLiteral("garbage.mkv"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // One byte repeated has no Matroska header, so the file exists but cannot be opened as a
    // video.
    junk.write(QByteArray(4000, '\x5a'));
    junk.close();
    // The second name is never created. It also carries a space and a dollar sign, which a shell
    // would split or expand on the way to a tool.
    clips << junk.fileName() << dir + QStringLiteral("gone $name.mkv");

    qm::ProbeHelper helper(builtProbeHelperProgram(), 2);
    const QString joined = dir + QStringLiteral("joined.mkv");
    // The first clip joined to itself, not a join of the whole list: the expected count is then
    // simply twice that clip's, as checked below.
    ASSERT_TRUE(mergeClips({clips.at(0), clips.at(0)}, joined));
    const HelperCheckResult got = checkThroughHelper(helper, clips, joined);
    QList<qm::check::StreamFacts> probed;
    const qm::OutputCheckFacts expected = qm::readJoinCheckFacts(QString(), joined, clips, &probed);
    // Stops here on a short answer, since the loop below reads both lists by the same index.
    ASSERT_EQ(got.clips.size(), clips.size());
    for (qsizetype i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips.at(i).toStdString());
        expectSameStreams(got.clips.at(i), probed.at(i));
    }
    expectSameStreams(got.facts.output, expected.output);
    // Real counts, not two empty answers agreeing.
    EXPECT_EQ(got.clips.at(0).pictures, qmtest::countPictures(clips.at(0)));
    EXPECT_EQ(got.clips.at(2).soundTracks, 2);
    // Position 5 is the garbage file: it keeps its place in the list as unread instead of being
    // dropped, which would shift the clips after it.
    EXPECT_FALSE(got.clips.at(5).read);
    EXPECT_EQ(got.facts.output.pictures, 2 * got.clips.at(0).pictures);
    EXPECT_EQ(got.facts.decodeErrors, 0);
    EXPECT_EQ(helper.starts(), 1); // one process served every clip and the joined file
}
