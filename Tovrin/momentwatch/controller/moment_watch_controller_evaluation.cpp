// Evaluation of watches, invalidation by corpus changes and the debounced refresh.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

namespace tovrin {

void MomentWatchController::evaluate(const Uuid&, std::stop_token, std::function<void()> done) {
    if (done) postToMain(std::move(done));
}

void MomentWatchController::startEvaluation(const Uuid& id) { m_pendingInvalidations.erase(id); }

void MomentWatchController::handleCorpusChange(const TranscriptCorpusChange&) {}

void MomentWatchController::activateWatch(const std::optional<Uuid>&) {}

void MomentWatchController::scheduleRefresh() {}

void MomentWatchController::refreshPendingWatches(std::shared_ptr<MomentWatchTask>) {}

void MomentWatchController::refreshInTurn(std::shared_ptr<std::vector<Uuid>>, std::size_t,
                                          std::shared_ptr<MomentWatchTask>) {}

std::vector<Uuid> MomentWatchController::watchIDsAffected(const TranscriptCorpusAffectedScope&) const { return {}; }

std::uint64_t MomentWatchController::incrementGeneration(const Uuid& id) { return ++m_generations[id]; }

}  // namespace tovrin
