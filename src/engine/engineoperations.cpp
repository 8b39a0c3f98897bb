#include "engine/engineoperations.h"

#include "engine/convertoperation.h"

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
                [&](const auto &) -> std::unique_ptr<Operation> { return nullptr; },
            },
            job.request);
    };
}

} // namespace qm
