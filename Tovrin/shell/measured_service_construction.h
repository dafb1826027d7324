#pragma once
// Three start-up constructions, each timed as one launch interval so a trace
// of a launch shows what they cost: the audio viewer model, the contextual
// embedding provider and the agent lifecycle the application expects.

#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include <memory>

namespace tovrin {

class AudioViewerState;
class EmbeddingProviding;

// "AudioPlayerConstruction": a new, idle audio viewer model.
std::shared_ptr<AudioViewerState> makeMeasuredAudioViewerState();
// "ContextualEmbeddingConstruction": a new provider, only when none is handed
// in; a handed-in provider is returned as it is, with no interval.
std::shared_ptr<EmbeddingProviding> makeMeasuredEmbeddingProvider(std::shared_ptr<EmbeddingProviding> handedIn = nullptr);
// "HelperIdentity": the production lifecycle with a 2 s request timeout. Its
// own "HelperExecutableHash" interval lies inside.
IntelligenceAgentLifecycle makeMeasuredAgentLifecycle();

}  // namespace tovrin
