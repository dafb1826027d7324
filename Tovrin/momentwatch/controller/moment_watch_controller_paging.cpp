// The next page of a watch and the builder's preview.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

namespace tovrin {

std::shared_ptr<MomentWatchTask> MomentWatchController::loadNextPage(const Uuid&, std::function<void()> done) {
    if (done) postToMain(std::move(done));
    return std::make_shared<MomentWatchTask>();
}

std::shared_ptr<MomentWatchTask> MomentWatchController::preview(
    MomentWatchDefinition, std::function<void(std::optional<MomentWatchPreview>, std::exception_ptr)> done) {
    if (done) {
        postToMain([done] { done(std::nullopt, std::make_exception_ptr(MomentWatchQueryError())); });
    }
    return std::make_shared<MomentWatchTask>();
}

bool MomentWatchController::isEvaluationInFlight(const Uuid& id) const {
    auto found = m_inFlightEvaluations.find(id);
    return found != m_inFlightEvaluations.end() && !found->second.empty();
}

}  // namespace tovrin
