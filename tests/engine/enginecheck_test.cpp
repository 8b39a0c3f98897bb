// Requests the engine's check refuses when their turn comes, each with its reason and before any
// tool runs: missing or unreadable paths, an output that exists, cores the machine does not give.

#include "enginerig.h"

#include <gtest/gtest.h>

#include <QFile>

namespace
{

using namespace enginetest;
using qm::job::State;

// All cases share one rig and run one after another. Each request starts from a valid form and is
// spoiled in one respect, so the reason found can only belong to that fault.
TEST(EngineCheck, BadRequestsAreRefusedBeforeAnythingRuns)
{
    const QString dir = qmtest::newDir("eng-check");
    const QString clip = dir + QStringLiteral("clip.mp4");
    const QString taken = dir + QStringLiteral("taken.mp4");
    for (const QString &path : {clip, taken}) {
        // The file object ends with each turn of the loop, which closes it and writes out its 17
        // bytes before anything else looks at the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really a clip");
    }
    const QString locked = dir + QStringLiteral("locked.mp4");
    QFile(clip).copy(locked);
    // An empty set of permissions takes away reading for everyone, while the file still exists;
    // this keeps "cannot be read" apart from "no such file".
    QFile(locked).setPermissions({});
    qm::req::ConvertRequest convert;
    convert.source = clip;
    convert.saveFolder = dir;
    struct Case {
        const char *name;
        qm::req::Request request;
        const char *reasonHolds;
    };
    qm::req::ConvertRequest missing = convert;
    missing.source = dir + QStringLiteral("gone.mp4");
    qm::req::ConvertRequest tooMany = convert;
    // The rig's setup states 8 usable cores, so 999 is out of reach whatever machine runs the
    // test.
    tooMany.cores = 999;
    qm::req::ConvertRequest noFolder = convert;
    noFolder.saveFolder = dir + QStringLiteral("nowhere/");
    qm::req::ConvertRequest unreadable = convert;
    unreadable.source = locked;
    qm::req::JoinRequest join;
    join.clips = {clip, clip};
    join.output = taken;
    std::vector<Case> cases = {
        {"missing source", missing, "no such file"},
        {"cores 999", tooMany, "999 cores"},
        {"no save folder", noFolder, "does not exist"},
        {"output exists", join, "exists already"},
    };
    // The permissions are tried out instead of assumed: where the file still opens, the request
    // would not be refused for this reason, so the case is left out.
    if (!QFile(locked).open(QIODevice::ReadOnly)) // root reads everything
        cases.push_back({"unreadable source", unreadable, "cannot be read"});
    EngineRig rig(qmtest::newDir("eng-check-work"));
    // The rig's constructor installs no check, so it is set here, before the first request is
    // added, with the same setup values as the operations.
    rig.queue.setCheck(qm::engineCheck(engineSetupIn(rig.work)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = rig.queue.add(c.request);
        // A refusal needs no tool, so 10 s is enough in place of the usual 180 s.
        ASSERT_TRUE(rig.waitEnded(id, 10s));
        const qm::job::Job &j = rig.job(id);
        EXPECT_EQ(j.state, State::Failed);
        EXPECT_TRUE(j.result.refused);
        EXPECT_TRUE(j.result.reason.contains(QLatin1String(c.reasonHolds))) << j.result.reason.toStdString();
        EXPECT_EQ(rig.statesOf(id), (QList<State>{State::Pending, State::Failed})) << "it never ran";
    }
    // The 17 bytes are the length of the text written at the start; a join that had touched its
    // output would most likely change it.
    EXPECT_EQ(QFile(taken).size(), 17) << "the output that was there stays as it was";
}

} // namespace

namespace
{

// The file exists and can be opened, so its content alone is at fault. Convert, split and sound
// extraction must all report it in the same words, naming the file.
TEST(EngineCheck, AFileTheToolsCannotReadFailsWithTheProbesWords)
{
    const QString dir = qmtest::newDir("eng-unreadable");
    const QString fake = dir + QStringLiteral("holiday.mp4");
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes, so the tools meet all 4096 of them.
    f.close();
    qm::req::ConvertRequest convert;
    convert.source = fake;
    convert.saveFolder = dir;
    qm::req::SplitRequest split;
    split.source = fake;
    split.saveFolder = dir;
    qm::req::SoundRequest sound;
    sound.source = fake;
    sound.saveFolder = dir;
    EngineRig rig(qmtest::newDir("eng-unreadable-work"));
    for (const qm::req::Request &r :
         {qm::req::Request(convert), qm::req::Request(split), qm::req::Request(sound)}) {
        SCOPED_TRACE(qm::req::operationName(r).toStdString());
        const auto id = rig.queue.add(r);
        ASSERT_TRUE(rig.waitEnded(id, 60s));
        const qm::job::Job &j = rig.job(id);
        EXPECT_EQ(j.state, State::Failed);
        EXPECT_TRUE(j.result.reason.startsWith(QLatin1String("not a clip the tools can read")))
            << j.result.reason.toStdString();
        // The reason has to end with the full path, so no tool output may follow it.
        EXPECT_TRUE(j.result.reason.endsWith(fake)) << j.result.reason.toStdString();
    }
    // The source sits in the save folder too, so its name alone in the list means none of the
    // three runs left an output.
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("holiday.mp4")});
}

} // namespace
