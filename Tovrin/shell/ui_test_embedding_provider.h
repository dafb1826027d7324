#pragma once
// The text-embedding fixture of the automation launch mode: every text is
// [1, 0, 0] after a short pause, so runs are quick and every vector is known.
//
//   UITestEmbeddingProvider provider(kUITestEmbeddingModelIdentifier);

#include "Tovrin/embeddings/contextual_embedding_provider.h"

#include <chrono>
#include <string>

namespace tovrin {

inline constexpr const char* kUITestEmbeddingModelIdentifier = "tovrin.ui-test.embedding.v1";

class UITestEmbeddingProvider final : public EmbeddingProviding {
public:
    static constexpr std::chrono::milliseconds kPause{20};

    explicit UITestEmbeddingProvider(std::string modelIdentifier) : m_modelIdentifier(std::move(modelIdentifier)) {}

    const std::string& modelIdentifier() const override { return m_modelIdentifier; }
    // Pauses kPause on the monotonic clock, then throws CancellationError when
    // stop was requested; otherwise [1, 0, 0] whatever the text.
    std::vector<float> embed(std::string_view text, std::stop_token stop = {}) override;
    bool assetsAreAvailable() override { return false; }
    void unloadModel() override {}

private:
    std::string m_modelIdentifier;
};

}  // namespace tovrin
