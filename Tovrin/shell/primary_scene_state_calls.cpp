#include "Tovrin/shell/primary_scene_state_calls.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QPromise>
#include <QUrl>

namespace tovrin::primary_scene_calls {

QFuture<TranscribeOncePlan> planTranscribeOnce(AppState& state, std::vector<URL> urls, bool replaceExisting) {
    QPromise<TranscribeOncePlan> planned;
    planned.start();
    try {
        std::vector<QUrl> selection;
        selection.reserve(urls.size());
        for (const auto& url : urls) selection.push_back(QUrl::fromLocalFile(QString::fromStdString(url.string())));
        TranscriptionCoordinator& coordinator = state.transcription();
        const TranscriptionSelectionPreflight preflight = coordinator.preflightSelection(selection, {});
        const bool nothing = preflight.eligibleURLs.empty() && (replaceExisting ? preflight.existingTranscriptURLs.empty() : true);
        if (nothing) throw NothingToTranscribe();
        planned.addResult(TranscribeOncePlan([&coordinator, preflight, replaceExisting] {
            return coordinator.transcribeOnce(preflight, replaceExisting);
        }));
    } catch (...) {
        planned.setException(std::current_exception());
    }
    planned.finish();
    return planned.future();
}

bool isNothingToTranscribe(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const NothingToTranscribe&) {
        return true;
    } catch (...) {
    }
    return false;
}

QFuture<void> openExternalURLs(AppState& state, std::vector<URL> urls) {
    return state.dispatchExternalOpen(std::move(urls), std::nullopt);
}

}  // namespace tovrin::primary_scene_calls
