/*
 * Turns the scene's requests into calls on the areas of the application state, converting paths
 * and fixing some arguments on the way. Planning is the one call with logic of its own: it runs at
 * once and hands back a deferred start, while the others forward directly and return what the area
 * returns.
 */
#include "Tovrin/shell/primary_scene_state_calls.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"

#include <QPromise>
#include <QUrl>

namespace tovrin::primary_scene_calls {

// The future is already finished on return, with either a plan or an error; no transcription has
// been started by the plan's closure yet.
QFuture<TranscribeOncePlan> planTranscribeOnce(AppStateAreas& state, std::vector<URL> urls, bool replaceExisting) {
    QPromise<TranscribeOncePlan> planned;
    planned.start();
    try {
        std::vector<QUrl> selection;
        selection.reserve(urls.size());
        for (const auto& url : urls) selection.push_back(QUrl::fromLocalFile(QString::fromStdString(url.string())));
        const IntelligenceState::TranscribeOncePlan plan =
            state.intelligence().planTranscribeOnce(selection, replaceExisting);
        // The closure can run long after this call, so it keeps this pointer and the preflight by
        // value instead of the state reference.
        AppStateAreasPointer target(&state);
        planned.addResult(TranscribeOncePlan([target, preflight = plan.preflight]() -> QFuture<void> {
            // With the state gone, running the plan does nothing and still counts as success.
            if (!target) return QtFuture::makeReadyFuture();
            return target->intelligence().startPlannedTranscription(preflight);
        }));
    } catch (...) {
        // A throw from the path conversion or the planning reaches the caller through the future,
        // not as an exception from this call.
        planned.setException(std::current_exception());
    }
    // Needed on both paths: a promise destroyed unfinished cancels its future.
    planned.finish();
    return planned.future();
}

QFuture<void> openExternalURLs(AppStateAreas& state, std::vector<URL> urls) {
    return state.browserViewing().openExternalURLs(std::move(urls));
}

QFuture<void> installMonitoredFixtureFolders(AppStateAreas& state, std::vector<URL> folders, bool manyScopes) {
    return state.intelligence().installUITestMonitoredFolders(std::move(folders), manyScopes);
}

QFuture<void> installFutureCapability(AppStateAreas& state, URL folder) {
    return state.intelligence().installUITestFutureCapability(std::move(folder));
}

QFuture<bool> enableVisualSearch(AppStateAreas& state, URL folder, bool scanImmediately) {
    return state.search().setVisualSearchEnabled(folder, true, scanImmediately);
}

QFuture<void> prepareDemoStudio(AppStateAreas& state, std::int64_t limit, std::chrono::nanoseconds timeout) {
    return state.browserListing().warmDemoStudioThumbnails(limit, timeout);
}

QFuture<void> dispatchSystemOpen(AppStateAreas& state, URL url) {
    return state.browserViewing().dispatchExternalOpen({std::move(url)}, std::nullopt);
}

void showMomentWatch(AppStateAreas& state, const Uuid& id) { state.watches().showMomentWatch(id); }

}  // namespace tovrin::primary_scene_calls
