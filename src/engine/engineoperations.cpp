#include "engine/engineoperations.h"

#include "engine/convertoperation.h"
#include "engine/joinoperation.h"
#include "engine/mp3joinoperation.h"
#include "engine/soundoperation.h"
#include "engine/splitoperation.h"

namespace qm {

namespace {

template <class... F> struct OperationOf : F... {
    using F::operator()...;
};
template <class... F> OperationOf(F...) -> OperationOf<F...>;

} // namespace

JobQueue::Factory engineOperations(const EngineSetup &setup)
{
    return [setup](const job::Job &job) -> std::unique_ptr<Operation> {
        return std::visit(
            OperationOf{
                [&](const req::ConvertRequest &r) -> std::unique_ptr<Operation> {
                    return std::make_unique<ConvertOperation>(setup, r);
                },
                [&](const req::CutRequest &r) -> std::unique_ptr<Operation> {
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
                [&](const auto &) -> std::unique_ptr<Operation> { return nullptr; },
            },
            job.request);
    };
}

} // namespace qm
