#pragma once
// Two constructions of the application state, each timed as one launch
// interval so a trace of a launch shows what they cost: the audio viewer
// model and the contextual embedding provider.
//
//   auto audio = makeMeasuredAudioViewerState();               // "AudioPlayerConstruction"
//   auto provider = makeMeasuredEmbeddingProvider(given);      // given, or "ContextualEmbeddingConstruction"

#include <memory>

namespace tovrin {

class AudioViewerState;
class EmbeddingProviding;

// "AudioPlayerConstruction": a new, idle audio viewer model.
std::shared_ptr<AudioViewerState> makeMeasuredAudioViewerState();
// "ContextualEmbeddingConstruction": a new provider, only when none is handed
// in; a handed-in provider is returned as it is, with no interval.
std::shared_ptr<EmbeddingProviding> makeMeasuredEmbeddingProvider(std::shared_ptr<EmbeddingProviding> handedIn = nullptr);

}  // namespace tovrin
