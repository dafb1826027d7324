#pragma once
// Text embedding providers. EmbeddingProviding is how the rest of the system
// embeds text; ContextualEmbeddingProvider is the on-device production one,
// over the Latin-script TextEmbeddingModel of this computer. Without a model
// it names the "unavailable" space and every embedding fails with
// modelUnavailable.
//
//   auto provider = std::make_shared<ContextualEmbeddingProvider>();   // reads no model file
//   NormalizedEmbedding v = provider->normalizedEmbedding("a segment", stop);
//
// Calls block; make them off the main thread. One runs at a time per provider.

#include "Tovrin/embeddings/embedding_space.h"
#include "Tovrin/embeddings/text_embedding_model.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class EmbeddingError : public std::runtime_error {
public:
    enum class Kind { modelUnavailable = 1, assetsUnavailable, emptyText };
    explicit EmbeddingError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class EmbeddingProviding {
public:
    virtual ~EmbeddingProviding() = default;
    // The recipe identifier of the provider's embedding space.
    virtual const std::string& modelIdentifier() const = 0;
    // One vector of 32-bit floats for the text; throws EmbeddingError, the
    // model's errors, or CancellationError when the provider checks stop.
    virtual std::vector<float> embed(std::string_view text, std::stop_token stop) = 0;
    virtual bool assetsAreAvailable() = 0;
    virtual void unloadModel() = 0;
    // Whether there is a model to embed with at all. Without one Related
    // Search is unavailable rather than failing: nothing is prepared and no
    // failure is reported (every embedding would fail with modelUnavailable).
    virtual bool hasModel() const { return true; }

    // embed, then the space of modelIdentifier() and the count of values, then
    // a NormalizedEmbedding at tolerance 0.001. Every caller embeds through
    // this; errors pass through unchanged.
    NormalizedEmbedding normalizedEmbedding(std::string_view text, std::stop_token stop = {});
};

class ContextualEmbeddingProvider final : public EmbeddingProviding {
public:
    static constexpr const char* kUnavailableModelIdentifier =
        "natural-language-contextual|script=latin|unavailable|recipe=segment-token-mean-l2-v1";

    // The model of latinScriptTextEmbeddingModel(); never fails, never loads.
    ContextualEmbeddingProvider();
    // The given model (null: none).
    explicit ContextualEmbeddingProvider(std::shared_ptr<TextEmbeddingModel> selectedModel);

    // The eleven "|"-joined recipe fields for a model.
    static std::string recipeIdentifier(const TextEmbeddingModel& model);

    const std::string& modelIdentifier() const override { return m_modelIdentifier; }
    std::vector<float> embed(std::string_view text, std::stop_token stop = {}) override;
    bool assetsAreAvailable() override;
    void unloadModel() override;
    // A text embedding model was found (its assets may still be refused).
    bool hasModel() const override { return m_selectedModel != nullptr; }

private:
    TextEmbeddingModel& loadModel();  // with m_mutex held

    std::mutex m_mutex;
    std::string m_modelIdentifier;
    std::shared_ptr<TextEmbeddingModel> m_selectedModel;
    bool m_loaded = false;
};

}  // namespace tovrin
