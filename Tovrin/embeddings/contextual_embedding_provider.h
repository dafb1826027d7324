#pragma once
// Text embedding providers. EmbeddingProviding is how the rest of the system
// embeds text; ContextualEmbeddingProvider is the on-device production one.
// No contextual sentence model ships on this platform yet, so the provider
// names the "unavailable" space and every embedding fails with
// modelUnavailable until a model is chosen.
//
//   auto provider = std::make_shared<ContextualEmbeddingProvider>();
//   provider->modelIdentifier();   // "natural-language-contextual|script=latin|unavailable|..."

#include <stdexcept>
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
    // One unit-length vector for the text; throws EmbeddingError.
    virtual std::vector<float> embed(std::string_view text) = 0;
    virtual bool assetsAreAvailable() = 0;
    virtual void unloadModel() = 0;
};

class ContextualEmbeddingProvider final : public EmbeddingProviding {
public:
    static constexpr const char* kUnavailableModelIdentifier =
        "natural-language-contextual|script=latin|unavailable|recipe=segment-token-mean-l2-v1";

    ContextualEmbeddingProvider();  // never fails

    const std::string& modelIdentifier() const override { return m_modelIdentifier; }
    std::vector<float> embed(std::string_view text) override;
    bool assetsAreAvailable() override { return false; }
    void unloadModel() override {}

private:
    std::string m_modelIdentifier;
};

}  // namespace tovrin
