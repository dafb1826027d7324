#include "Tovrin/shell/primary_scene_state_calls.h"

#include "Tovrin/appstate/app_state.h"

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
        const AppState::TranscribeOncePlan plan = state.planTranscribeOnce(selection, replaceExisting);
        QPointer<AppState> target(&state);
        planned.addResult(TranscribeOncePlan([target, preflight = plan.preflight]() -> QFuture<void> {
            if (!target) return QtFuture::makeReadyFuture();
            return target->startPlannedTranscription(preflight);
        }));
    } catch (...) {
        planned.setException(std::current_exception());
    }
    planned.finish();
    return planned.future();
}

QFuture<void> openExternalURLs(AppState& state, std::vector<URL> urls) { return state.openExternalURLs(std::move(urls)); }

}  // namespace tovrin::primary_scene_calls
