// The facts a finished output's check reads, its probes run side by side: each clip's facts stay
// with that clip, and decode errors count only for an output that can be read.
#include "mediacheck.h"
#include "operations/outputprobe.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

bool mergeClips(const QStringList &clips, const QString &output)
{
    QStringList args{QStringLiteral("-q"), QStringLiteral("-o"), output, clips.first()};
    for (qsizetype i = 1; i < clips.size(); ++i)
        args << QLatin1Char('+') + clips.at(i);
    QProcess p;
    p.start(QStringLiteral("mkvmerge"), args);
    return p.waitForFinished(60000) && p.exitCode() < 2;
}

} // namespace

TEST(OutputChecks, JoinFactsKeepEachClipInItsPlaceAndDamageShows)
{
    const QString dir = qmtest::newDir(QStringLiteral("join facts"));
    QStringList clips;
    int pictures = 0;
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
}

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
    EXPECT_NEAR(f.output.duration, 2, 0.1);
    EXPECT_TRUE(f.source.read);
    EXPECT_EQ(f.source.pictures, -1); // headers only
    EXPECT_EQ(f.source.soundTracks, 2);
    EXPECT_EQ(f.decodeErrors, 0);
}
