#pragma once
// A job queue over the engine's real operations, with every event it said kept for the test:
// the states and phases a job went through, its percents in order, and its end.

#include "engine/engineoperations.h"
#include "mediacheck.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace enginetest
{

using namespace std::chrono_literals;

inline qm::EngineSetup engineSetupIn(const QString &workFolder, bool testMode = true)
{
    qm::EngineSetup s;
    s.toolFolder = qmtest::binDir() + QStringLiteral("tools/");
    s.workFolder = workFolder;
    s.coreCount = 2;
    // The chosen segments run whatever the machine (the tests are about the segments, not about
    // whether they pay).
    s.usableCores = 8;
    s.affinityCores = 8;
    s.testMode = testMode; // segments from 55 s on
    return s;
}

// Everything in a folder, hidden files and folders too.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct EngineRig {
    explicit EngineRig(const QString &workFolder, bool testMode = true)
        : work(workFolder), queue(qm::engineOperations(engineSetupIn(workFolder, testMode)))
    {
        QObject::connect(&queue, &qm::JobQueue::jobChanged, &queue, [this](const qm::job::Job &j) {
            events << j;
            if (onChange)
                onChange(j);
        });
    }
    QString work;
    qm::JobQueue queue;
    QList<qm::job::Job> events;
    std::function<void(const qm::job::Job &)> onChange;

    const qm::job::Job &job(qm::job::JobId id) const { return *queue.find(id); }
    bool waitEnded(qm::job::JobId id, std::chrono::milliseconds limit = 180s)
    {
        return qmtest::waitFor([&] { return qm::job::isFinal(job(id).state); }, limit);
    }
    QList<qm::job::State> statesOf(qm::job::JobId id) const
    {
        QList<qm::job::State> s;
        for (const qm::job::Job &j : events)
            if (j.id == id && (s.isEmpty() || s.last() != j.state))
                s << j.state;
        return s;
    }
    QList<qm::job::Phase> phasesOf(qm::job::JobId id) const
    {
        QList<qm::job::Phase> p;
        for (const qm::job::Job &j : events)
            if (j.id == id && j.state == qm::job::State::Running &&
                (p.isEmpty() || p.last() != j.progress.phase))
                p << j.progress.phase;
        return p;
    }
    QList<int> percentsOf(qm::job::JobId id) const
    {
        QList<int> p;
        for (const qm::job::Job &j : events)
            if (j.id == id)
                p << j.percent;
        return p;
    }
    // The files the runs left in the work folder (their own folders are removed with them).
    QStringList leftInWork() const { return filesIn(work); }
};

// A work folder of its own beside a test's save folder (ends with '/').
inline QString workBeside(const QString &save)
{
    return qmtest::newDir(QStringLiteral("work-") + QFileInfo(save.chopped(1)).fileName());
}

inline bool doneState(qm::job::State s)
{
    return s == qm::job::State::Done || s == qm::job::State::DoneWithNotes;
}

// A camera's clip (H.264 with B-frames, a key frame every 2 s) of this length and frame size.
inline QString cameraClip(const QString &path, double seconds,
                          const QString &size = QStringLiteral("320x240"), int audioTracks = 1)
{
    qmtest::CameraClip spec;
    spec.seconds = seconds;
    spec.size = size;
    spec.audioTracks = audioTracks;
    qmtest::makeCameraClip(path, spec);
    return path;
}

} // namespace enginetest
