// What the library sidebar asks of the state beyond its plain operations:
// the new order of the Moment Watches, reported when it cannot be kept.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"

#include "Tovrin/appstate/library_sidebar_presentation.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include <QPointer>
#include <QPromise>

namespace tovrin {

QFuture<void> LibrarySidebar::reorderMomentWatches(AppStateAreas& state, std::vector<Uuid> ids) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<MomentWatchesState> watches(&state.watches());
    state.services().momentWatches().reorder(std::move(ids), [watches, promise](std::exception_ptr error) {
        if (watches && error)
            watches->reportMomentWatchStoreFailure(LibrarySidebar::kReorderFailureTitle,
                                                   LibrarySidebar::kReorderFailureMessage,
                                                   LibrarySidebar::kReorderFailureRecovery, error);
        promise->finish();
    });
    return promise->future();
}

}  // namespace tovrin
