/*
 * Builds each engine failure from its kind, the locale if one is involved, and a fixed sentence
 * that the runtime_error base returns from what().
 */
#include "Tovrin/transcription/transcription_engine_error.h"

namespace tovrin {

TranscriptionEngineError TranscriptionEngineError::localeUnsupported(const std::string& localeIdentifier) {
    // The identifier is kept apart from the text because equality compares kind and identifier,
    // not the message.
    return {Kind::localeUnsupported, localeIdentifier,
            "Transcription does not support the locale " + localeIdentifier + "."};
}

TranscriptionEngineError TranscriptionEngineError::speechAssetsUnavailable(const std::string& localeIdentifier) {
    return {Kind::speechAssetsUnavailable, localeIdentifier,
            "The on-device speech model for " + localeIdentifier + " could not be prepared."};
}

TranscriptionEngineError TranscriptionEngineError::audioExtractionUnavailable() {
    return {Kind::audioExtractionUnavailable, std::nullopt, "The audio track could not be extracted from this file."};
}

TranscriptionEngineError TranscriptionEngineError::noAudioTrack() {
    return {Kind::noAudioTrack, std::nullopt, "This file has no audio track."};
}

}  // namespace tovrin
