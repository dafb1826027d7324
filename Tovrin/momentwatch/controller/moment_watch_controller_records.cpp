// Loading the saved watches and the commands that change them.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

namespace tovrin {

std::shared_ptr<MomentWatchTask> MomentWatchController::load(std::function<void()> done) {
    if (done) postToMain(std::move(done));
    return std::make_shared<MomentWatchTask>();
}
void MomentWatchController::create(MomentWatchDefinition, Completion) {}
void MomentWatchController::update(MomentWatchDefinition, Completion) {}
void MomentWatchController::rename(Uuid, std::string, Completion) {}
void MomentWatchController::delete_(Uuid, Completion) {}
void MomentWatchController::deleteUnsupported(std::string, Completion) {}
void MomentWatchController::reorder(std::vector<Uuid>, Completion) {}
std::string MomentWatchController::backupData() const { return {}; }
void MomentWatchController::restoreBackup(std::string, std::set<std::string>,
                                          std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)>) {}
void MomentWatchController::refreshTagDependentWatches() {}
void MomentWatchController::applyLoadedRecords(std::vector<MomentWatchStoredRecord>) {}
void MomentWatchController::reportLoadFailure(std::exception_ptr) {}
void MomentWatchController::evaluateInTurn(std::shared_ptr<std::vector<Uuid>>, std::size_t, std::shared_ptr<MomentWatchTask>,
                                           std::function<void()>) {}
void MomentWatchController::createPrepared(MomentWatchDefinition, Completion) {}
void MomentWatchController::restoreNext(std::shared_ptr<MomentWatchRestorePlan>, std::size_t,
                                        std::function<void(std::optional<MomentWatchRestorePlan>, std::exception_ptr)>) {}
std::vector<MomentWatchDefinition> MomentWatchController::loadedDefinitions() const { return {}; }
MomentWatchDefinition MomentWatchController::carryTagBindings(MomentWatchDefinition edited, const MomentWatchDefinition&) {
    return edited;
}
Json encodeMomentWatchControllerState(const MomentWatchController&) { return Json::object(); }

}  // namespace tovrin
