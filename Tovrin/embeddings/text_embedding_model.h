#pragma once
// The contextual text model the embedding provider drives: what the provider
// uses of a platform model and nothing more. The production source reads a
// user-installed model folder (text_embedding_model_folder.h); until an
// executable installs it, the source is the null one and there is no model.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// A failure of the model itself (load or embedding), with the runtime's text.
class TextEmbeddingModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One token's vector and its place in the text, in UTF-16 code units. A
// special token has an empty range at the edge of the text.
struct TextTokenVector {
    std::vector<double> values;
    std::int64_t location = 0;
    std::int64_t length = 0;
};

struct TextModelAssetAnswer {
    enum class Kind { available = 1, notAvailable, failed };
    Kind kind = Kind::notAvailable;
    std::optional<std::string> error;  // the platform's error, when it gave one
};

class TextEmbeddingModel {
public:
    virtual ~TextEmbeddingModel() = default;
    virtual std::string identifier() const = 0;
    virtual std::int64_t revision() const = 0;
    virtual std::int64_t dimension() const = 0;
    virtual std::int64_t maximumSequenceLength() const = 0;
    virtual bool hasAvailableAssets() = 0;
    // Answers at once or after a download; never throws.
    virtual TextModelAssetAnswer requestAssets() = 0;
    // Throws TextEmbeddingModelError.
    virtual void load() = 0;
    virtual void unload() = 0;
    // Every token vector of the text, in order; the model may stop at its
    // maximum sequence length. Throws TextEmbeddingModelError; needs load().
    virtual std::vector<TextTokenVector> tokenVectors(std::u16string_view text) = 0;
};

// The Latin-script model of this computer, or null when there is none. Asks
// the installed source; never loads a model.
using TextEmbeddingModelSource = std::function<std::shared_ptr<TextEmbeddingModel>()>;
std::shared_ptr<TextEmbeddingModel> latinScriptTextEmbeddingModel();
// Replaces the source for the whole process; an empty function restores the null one.
void installTextEmbeddingModelSource(TextEmbeddingModelSource source);

}  // namespace tovrin
