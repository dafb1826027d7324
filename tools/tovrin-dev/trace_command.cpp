// Runs the start-up constructions that are timed as launch intervals, so a
// trace (TOVRIN_TRACE=FILE) can be checked from outside.
#include "command_registry.h"

#include "Tovrin/appstate/measured_service_construction.h"
#include "Tovrin/embeddings/contextual_embedding_provider.h"
#include "Tovrin/mediaviewers/audio_viewer_state.h"
#include "Tovrin/shell/measured_service_construction.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <cstdlib>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

TOVRIN_DEV_COMMAND("trace launch-intervals",
                   "Build the audio viewer model, the embedding provider and the agent lifecycle inside their launch intervals "
                   "[--provider-given]",
                   {"provider-given"}, [](Arguments& a) {
    const auto audio = makeMeasuredAudioViewerState();
    std::shared_ptr<EmbeddingProviding> given;
    if (a.has("provider-given")) given = std::make_shared<ContextualEmbeddingProvider>();
    const auto provider = makeMeasuredEmbeddingProvider(given);
    const auto lifecycle = makeMeasuredAgentLifecycle();

    // Where this process's events went, which is not TOVRIN_TRACE itself when another process held it.
    const auto trace = processTraceFile();
    printJson(Json{{"audioViewerIdle", audio && !audio->isPlaying() && !audio->loadedURL()},
                   {"embeddingModelIdentifier", provider->modelIdentifier()},
                   {"expectedAgentBuild", lifecycle.expectedAgentBuild ? Json(*lifecycle.expectedAgentBuild) : Json()},
                   {"expectedAgentExecutableSHA256",
                    lifecycle.expectedAgentExecutableSHA256 ? Json(*lifecycle.expectedAgentExecutableSHA256) : Json()},
                   {"traceFile", trace ? Json(*trace) : Json()}});
    return 0;
});

}  // namespace
