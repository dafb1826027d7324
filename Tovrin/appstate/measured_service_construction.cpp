/*
 * Wraps each construction in a lambda that LaunchPerformance::measure runs under an interval name,
 * then hands the built object straight back to the caller.
 */
#include "Tovrin/appstate/measured_service_construction.h"

#include "Tovrin/core/launch_performance.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"

namespace tovrin {

std::shared_ptr<AudioViewerState> makeMeasuredAudioViewerState() {
    return LaunchPerformance::measure("AudioPlayerConstruction", [] { return std::make_shared<AudioViewerState>(); });
}

std::shared_ptr<EmbeddingProviding> makeMeasuredEmbeddingProvider(std::shared_ptr<EmbeddingProviding> handedIn) {
    if (handedIn) return handedIn;
    // The explicit return type makes the lambda yield the interface pointer rather than one to the
    // concrete provider.
    return LaunchPerformance::measure("ContextualEmbeddingConstruction", []() -> std::shared_ptr<EmbeddingProviding> {
        return std::make_shared<ContextualEmbeddingProvider>();
    });
}

}  // namespace tovrin
