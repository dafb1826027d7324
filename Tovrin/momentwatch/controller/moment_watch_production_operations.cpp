// The bound operations of the production controller.
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "Tovrin/library/library_store.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

namespace tovrin {

TaskLauncher& MomentWatchController::tasks() {
    static TaskLauncher launcher(4);
    return launcher;
}

MomentWatchBoundOperations MomentWatchController::productionOperations(TranscriptionCoordinator&,
                                                                       std::shared_ptr<LibraryStore>, TagStoreProvider,
                                                                       std::shared_ptr<MomentWatchStoreAccess> access) {
    MomentWatchBoundOperations operations;
    MomentWatchStoreAccess::bind(operations, std::move(access));
    return operations;
}

void MomentWatchController::fillFirstObservedDates(MomentPage&, const LibraryStore&) {}

MomentWatchDefinition MomentWatchController::bindTagNames(const MomentWatchDefinition& definition, const TagStoreProvider&) {
    return definition;
}

}  // namespace tovrin
