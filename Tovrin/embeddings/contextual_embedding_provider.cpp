#include "contextual_embedding_provider.h"

namespace tovrin {

namespace {
const char* describe(EmbeddingError::Kind kind) {
    switch (kind) {
    case EmbeddingError::Kind::modelUnavailable: return "The on-device embedding model is unavailable.";
    case EmbeddingError::Kind::assetsUnavailable: return "The embedding model assets could not be downloaded.";
    case EmbeddingError::Kind::emptyText: return "There is no text to embed.";
    }
    return "The on-device embedding model is unavailable.";
}

bool isBlank(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}
}  // namespace

EmbeddingError::EmbeddingError(Kind kind) : std::runtime_error(describe(kind)), m_kind(kind) {}

ContextualEmbeddingProvider::ContextualEmbeddingProvider() : m_modelIdentifier(kUnavailableModelIdentifier) {}

std::vector<float> ContextualEmbeddingProvider::embed(std::string_view text) {
    if (isBlank(text)) throw EmbeddingError(EmbeddingError::Kind::emptyText);
    throw EmbeddingError(EmbeddingError::Kind::modelUnavailable);
}

}  // namespace tovrin
