/*
 * Performs an action requested over the channel on the application's models and answers with JSON.
 * serveIntentRequest picks the action by verb and starts it through AppStateIntentCalls, which
 * forwards planning, starting and opening to the models. The action hands back a future, and
 * answerWhenDone turns its result or its exception into the answer, so the call itself returns
 * without waiting.
 */
#include "Tovrin/shell/intent_request_service.h"

#include "Tovrin/appstate/browser/browser_opening.h"
#include "Tovrin/appstate/intelligence/intelligence_model.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/shell/intent_command_line.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QUrl>

#include <memory>

namespace tovrin {

namespace {

// The state's models as the actions' planner, starter and dispatcher.
class AppStateIntentCalls final : public OneTimeTranscriptionPlanner,
                                  public OneTimeTranscriptionStarter,
                                  public ExternalOpenDispatcher {
public:
    // Copies the struct but not the models, which are references and must outlive this object.
    explicit AppStateIntentCalls(IntentModels models) : m_models(models) {}

    TranscribeOnceIntentPlan planTranscribeOnce(const std::vector<std::filesystem::path>& urls,
                                                bool replaceExisting) override {
        std::vector<QUrl> selection;
        selection.reserve(urls.size());
        // fromLocalFile takes the text as a plain path: in "take#2.wav" a URL parser would cut the
        // name at the "#".
        for (const auto& url : urls) selection.push_back(QUrl::fromLocalFile(QString::fromStdString(url.native())));
        IntelligenceModel::TranscribeOncePlan plan = m_models.intelligence.planTranscribeOnce(selection, replaceExisting);
        return {std::move(plan.preflight), plan.fileCount};
    }

    QFuture<void> transcribeOnce(const TranscriptionSelectionPreflight& plan, bool replaceExisting) override {
        return m_models.transcription.transcribeOnce(plan, replaceExisting);
    }

    QFuture<void> dispatchExternalOpen(std::vector<std::filesystem::path> urls,
                                       std::optional<std::filesystem::path> item) override {
        return m_models.opening.dispatchExternalOpen(std::move(urls), std::move(item));
    }

private:
    IntentModels m_models;
};

// Callers name T themselves, because a lambda cannot be deduced as a std::function.
template <typename T>
void answerWhenDone(QObject* context, QFuture<T> future, std::function<Json(QFuture<T>&)> success,
                    SingleInstanceServer::ResultAnswer answer) {
    continueOn(context, future, [success = std::move(success), answer = std::move(answer)](QFuture<T> done) mutable {
        try {
            // Rethrows the exception a failed future stores. A QFuture<void> has no result to
            // fetch, so without this call a failed open would be answered as a success.
            done.waitForFinished();
            answer(success(done));
        } catch (...) {
            answer(intentFailureJson(std::current_exception()));
        }
    });
}

}  // namespace

void serveIntentRequest(IntentModels models, std::function<void()> bringForward, SingleInstanceRequest request,
                        SingleInstanceServer::ResultAnswer answer) {
    // Shared because the actions receive it by reference and may still be running after this
    // function returns. The success lambdas capture it without using it, just to keep it alive
    // until the future is done.
    auto calls = std::make_shared<AppStateIntentCalls>(models);
    QObject* context = &models.intelligence;
    std::vector<IntentFile> files(request.paths.begin(), request.paths.end());
    switch (request.verb) {
    case SingleInstanceRequest::Verb::transcribeOnceAction: {
        // The same object is passed twice, once as planner and once as starter.
        auto performed = performTranscribeOnce(files, request.replaceExisting, *calls, *calls);
        answerWhenDone<TranscribeOnceIntentResult>(
            context, performed, [calls](QFuture<TranscribeOnceIntentResult>& done) { return transcribeOnceIntentJson(done.result()); },
            std::move(answer));
        return;
    }
    case SingleInstanceRequest::Verb::openAction: {
        // Skipped for a request without paths, and for an unset function, whose call would throw.
        if (bringForward && !files.empty()) bringForward();
        // Only the first path is opened. With none, a file without a path goes in, and the action
        // decides the outcome.
        auto performed = performOpenInTovrin(files.empty() ? IntentFile() : files.front(), *calls);
        answerWhenDone<void>(context, performed, [calls](QFuture<void>&) { return openIntentJson(); }, std::move(answer));
        return;
    }
    default: break;
    }
    // The answer is still unmoved here, as the cases that move it return. The error comes out as
    // "failed" with this text.
    answer(intentFailureJson(std::make_exception_ptr(std::runtime_error("The request is not an action."))));
}

}  // namespace tovrin
