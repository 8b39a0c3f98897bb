/*
 * Turns a job's request into the operation that runs it, and gathers the machine facts that
 * operations and request checks need. A setup is filled once from the start-up state; the factory
 * and the check are closures made from it, so a queue can keep them after the caller's setup is
 * gone. When a job's turn comes, the queue calls the check first and then the factory.
 */
#include "engine/engineoperations.h"

#include "engine/convertoperation.h"
#include "engine/joinoperation.h"
#include "engine/mp3joinoperation.h"
#include "engine/ripoperation.h"
#include "engine/slideshowoperation.h"
#include "engine/soundoperation.h"
#include "engine/splitoperation.h"

#include "platform/startupstate.h"

#include <QDir>
#include <QFileInfo>

namespace qm
{

namespace
{

// Merges the call operators of several lambdas into one overloaded object, so std::visit picks the
// lambda by the type the request holds.
template <class... F> struct OperationOf : F... {
    using F::operator()...;
};
// Lets OperationOf{...} deduce its types from the lambdas. Before C++20 an aggregate does not get
// this deduction by itself.
template <class... F> OperationOf(F...) -> OperationOf<F...>;

} // namespace

JobQueue::Factory engineOperations(const EngineSetup &setup)
{
    // The setup is captured by value, because the queue calls this long after engineOperations()
    // has returned.
    return [setup](const job::Job &job) -> std::unique_ptr<Operation> {
        // std::visit wants one return type from all the lambdas, hence the spelled-out base
        // pointer on each. A request type without a matching lambda does not compile, so a new one
        // cannot be forgotten here.
        return std::visit(OperationOf{
                              [&](const req::ConvertRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<ConvertOperation>(setup, r);
                              },
                              [&](const req::CutRequest &r) -> std::unique_ptr<Operation> {
                                  // A cut has no operation class of its own: conversionOf()
                                  // rewrites it as a conversion, as it does for an added sound
                                  // below.
                                  return std::make_unique<ConvertOperation>(setup, conversionOf(r));
                              },
                              [&](const req::AddSoundRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<ConvertOperation>(setup, conversionOf(r));
                              },
                              [&](const req::SplitRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<SplitOperation>(setup, r);
                              },
                              [&](const req::JoinRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<JoinOperation>(setup, r);
                              },
                              [&](const req::SoundRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<SoundOperation>(setup, r);
                              },
                              [&](const req::Mp3JoinRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<Mp3JoinOperation>(setup, r);
                              },
                              [&](const req::SlideshowRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<SlideshowOperation>(setup, r);
                              },
                              [&](const req::RipRequest &r) -> std::unique_ptr<Operation> {
                                  return std::make_unique<RipOperation>(setup, r);
                              },
                          },
                          job.request);
    };
}

EngineSetup engineSetupFromStartup(const QString &workFolder)
{
    const StartupState &s = startupState();
    EngineSetup setup;
    setup.toolFolder = s.systemFolder;
    setup.workFolder = workFolder;
    // The extra tool folder must end with '/' for the ".." to work: "/app/tools/" becomes
    // "/app/tools/..", cleaned to "/app". cleanPath() drops the final slash, so it is put back.
    setup.dataFolder = QDir::cleanPath(s.extraToolFolder + QStringLiteral("..")) + QLatin1Char('/');
    setup.coreCount = s.coreCount;
    setup.usableCores = s.usableCores;
    setup.affinityCores = s.affinityCores;
    setup.testMode = s.testMode;
    return setup;
}

req::RequestContext engineContext(const EngineSetup &setup)
{
    req::RequestContext c;
    c.usableCores = setup.usableCores;
    // Captures nothing and asks the file system at each call, so the answer is as fresh as the
    // check that uses it.
    c.path = [](const QString &path) {
        const QFileInfo info(path);
        req::RequestContext::PathState s;
        // Existence is tested first, since isDir() is also false for a missing path, which would
        // then pass as a File.
        s.kind = !info.exists() ? req::RequestContext::PathKind::Missing
                 : info.isDir() ? req::RequestContext::PathKind::Folder
                                : req::RequestContext::PathKind::File;
        s.readable = info.isReadable();
        s.writable = info.isWritable();
        return s;
    };
    return c;
}

JobQueue::Check engineCheck(const EngineSetup &setup)
{
    // The context is built once, so the core count stays as it was when the check was made, while
    // path states are read anew per request.
    return [context = engineContext(setup)](const req::Request &r) { return req::check(r, context); };
}

} // namespace qm
