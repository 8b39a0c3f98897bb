// The cores a run may use (affinity and CPU quota), and whether a conversion is split into
// segments for its encoder: the plan's segment count, its threads and its log.
#include "core/conversionplan.h"
#include "core/coreuse.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::conv;

TEST(CoreUse, QuotaAndAffinityGiveTheUsableCores)
{
    struct Quota {
        const char *text;
        std::optional<double> cores;
    };
    for (const Quota &q : {Quota{"max 100000", std::nullopt}, Quota{"50000 100000\n", 0.5},
                           Quota{"150000 100000", 1.5}, Quota{"200000 50000", 4.0}, Quota{"", std::nullopt},
                           Quota{"max", std::nullopt}, Quota{"-1 100000", std::nullopt},
                           Quota{"1 2 3", std::nullopt}, Quota{"x 100000", std::nullopt}}) {
        SCOPED_TRACE(q.text);
        EXPECT_EQ(cpuMaxCores(QString::fromLatin1(q.text)), q.cores);
    }
    struct Case {
        int affinity;
        QList<std::optional<double>> quotas;
        int usable;
    };
    for (const Case &c : {Case{15, {}, 15}, Case{2, {std::nullopt, std::nullopt}, 2}, Case{15, {0.5}, 1},
                          Case{15, {1.5, 8.0}, 1}, Case{15, {std::nullopt, 3.0}, 3}, Case{2, {8.0}, 2},
                          Case{0, {}, 1}, Case{15, {1.99999999999}, 2}}) {
        SCOPED_TRACE(c.affinity);
        EXPECT_EQ(usableCoreCount(c.affinity, c.quotas), c.usable);
    }
    EXPECT_EQ(offeredCoreCount(15), 6);
    EXPECT_EQ(offeredCoreCount(2), 2);
    EXPECT_EQ(headDecoderThreads(1), 1);
    EXPECT_EQ(headDecoderThreads(15), 2);
}

TEST(CoreUse, SegmentsOnlyWhereTheEncoderLeavesCoresIdle)
{
    struct Case {
        const char *options, *extension;
        int chosen, usable, segments;
    };
    const Case cases[] = {
        {" -vcodec libvpx -acodec libvorbis ", ".webm", 2, 2, 2}, // VP8 keeps one core busy
        {" -vcodec libvpx ", ".webm", 4, 2, 2},                  // no more segments than cores
        {" -vcodec libvpx ", ".webm", 2, 1, 1},                  // one core: one job
        {" -acodec libmp3lame ", ".avi", 3, 15, 3},              // MPEG-4 ASP by default
        {" -acodec aac ", ".flv", 2, 2, 2},
        {" -vcodec libx264 -vpre fast ", ".mp4", 2, 2, 1}, // x264 fills two cores alone
        {" -vcodec libx264 ", ".mkv", 3, 3, 1},
        {" -vcodec libx264 ", ".mp4", 4, 4, 4},
        {" -vcodec libx265 ", ".mkv", 6, 15, 6},
        {" -acodec aac ", ".mov", 2, 2, 1}, // ffmpeg's default for .mov is x264
        {" -vcodec mjpeg ", ".avi", 2, 1, 2}, // unknown: the choice stands
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.extension + " chosen " + std::to_string(c.chosen) + " usable " +
                     std::to_string(c.usable));
        const SegmentChoice choice =
            chooseSegments(c.chosen, c.usable, videoEncoderOf(QString::fromLatin1(c.options), QString::fromLatin1(c.extension)));
        EXPECT_EQ(choice.segments, c.segments);
        EXPECT_FALSE(choice.log.isEmpty());
    }
}

namespace
{

ConversionInputs coreUseLongClip(const QString &type, int chosen, int usable, int affinity)
{
    ConversionInputs in;
    in.startupDone = true;
    in.hasSelectedClip = true;
    in.clipFileName = QStringLiteral("long.mkv");
    in.clipPath = QStringLiteral("/v/long.mkv");
    in.saveFolder = QStringLiteral("/s/");
    in.controls.startupDone = true;
    in.controls.selectedClip = in.clipFileName;
    in.controls.convertType = type;
    in.clip.durationSeconds = 200;
    in.clip.durationText = QStringLiteral("00:03:20");
    in.clip.frameSize = QStringLiteral("1280x720");
    in.volumeText = QStringLiteral("1 (No gain)");
    in.sharpnessText = QStringLiteral("N/A");
    in.soundText = QStringLiteral("Included");
    in.chosenCoreCount = chosen;
    in.coreCount = std::min(usable, 6);
    in.usableCores = usable;
    in.affinityCores = affinity;
    return in;
}

// The value of the last "-threads" of an argument list, 0 when none.
int lastThreadsArg(const QStringList &args)
{
    const qsizetype at = args.lastIndexOf(QStringLiteral("-threads"));
    return at >= 0 ? args.value(at + 1).toInt() : 0;
}

} // namespace

TEST(CoreUse, PlansAskForNoMoreThreadsThanTheUsableCores)
{
    const RunFolders folders{QStringLiteral("/t/"), QStringLiteral("/x/")};
    ConversionBuilderState state;

    // Pinned to two of fifteen CPUs: two VP8 segments of one encoder thread each (not 15 / 2).
    ConversionPlan p = planConversion(coreUseLongClip(QStringLiteral(".webm"), 2, 2, 2), folders, 200, state);
    ASSERT_EQ(p.kind, RunKind::MultiCore);
    ASSERT_EQ(p.segmentCommands.size(), 2);
    for (const Command &c : p.segmentCommands) {
        EXPECT_EQ(lastThreadsArg(c.arguments()), 1) << c.arguments().join(' ').toStdString();
        EXPECT_EQ(c.arguments().mid(0, 3), (QStringList{"-cb", "-threads", "2"}));
    }
    EXPECT_TRUE(p.log.join('\n').contains(QStringLiteral("Segments: 2 (libvpx"))) << p.log.join('\n').toStdString();

    // The same two cores into .mp4: one x264 job, and the log and the row say why.
    p = planConversion(coreUseLongClip(QStringLiteral(".mp4"), 2, 2, 2), folders, 200, state);
    EXPECT_EQ(p.kind, RunKind::Single);
    EXPECT_TRUE(p.log.join('\n').contains(QStringLiteral("One job: libx264 fills the 2 cores"))) << p.log.join('\n').toStdString();
    EXPECT_EQ(p.log.last(), p.single.displayText());
    EXPECT_TRUE(p.note.contains(QStringLiteral("one job"))) << p.note.toStdString();
    // ffmpeg counts the affinity itself: no encoder threads are forced on the one job.
    EXPECT_EQ(lastThreadsArg(p.single.arguments()), 2);

    // A quota of one and a half cores on fifteen CPUs: one job, told to use one core, and one
    // decoder thread in the head.
    p = planConversion(coreUseLongClip(QStringLiteral(".mp4"), 2, 1, 15), folders, 200, state);
    EXPECT_EQ(p.kind, RunKind::Single);
    EXPECT_EQ(p.single.arguments().mid(0, 3), (QStringList{"-cb", "-threads", "1"}));
    EXPECT_EQ(lastThreadsArg(p.single.arguments()), 1);
    EXPECT_FALSE(p.single.displayText().contains(QStringLiteral("-threads 1 -y"))); // executed, not shown

    // Fifteen usable cores, four x264 segments chosen: each takes its share.
    p = planConversion(coreUseLongClip(QStringLiteral(".mp4"), 4, 15, 15), folders, 200, state);
    ASSERT_EQ(p.kind, RunKind::MultiCore);
    ASSERT_EQ(p.segmentCommands.size(), 4);
    EXPECT_EQ(lastThreadsArg(p.segmentCommands.first().arguments()), 3);
}
