/*
 * Turns a text into one vector of length 1 by averaging the vectors a model gives its tokens.
 * embed trims the text, takes the mutex, has loadModel fetch and load the model on first need,
 * then takes the mean and scales it. normalizedEmbedding wraps the embed of whichever provider it
 * is called on and checks the result against a space named by the provider's recipe string. The
 * loaded flag, guarded by the mutex, carries state from one embed to the next until unloadModel
 * clears it.
 */
#include "contextual_embedding_provider.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cmath>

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

// UTF-16 (what the model's token ranges count in), trimmed of Unicode white
// space and newlines at both ends.
std::u16string trimmedUtf16(std::string_view text) {
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const char16_t* units = whole.getBuffer();
    std::int32_t begin = 0;
    std::int32_t end = whole.length();
    while (begin < end) {
        std::int32_t next = begin;
        UChar32 c;
        // Steps over a whole code point, two units for a surrogate pair, and begin moves only once
        // that code point proves to be white space.
        U16_NEXT(units, next, end, c);
        if (!u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U16_PREV(units, begin, previous, c);
        if (!u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::u16string(units + begin, units + end);
}
}  // namespace

EmbeddingError::EmbeddingError(Kind kind) : std::runtime_error(describe(kind)), m_kind(kind) {}

NormalizedEmbedding EmbeddingProviding::normalizedEmbedding(std::string_view text, std::stop_token stop) {
    std::vector<float> values = embed(text, std::move(stop));
    // The size is read before the values are moved away. An empty result gives dimension 0, so it
    // fails here as invalidDimension and never reaches the emptyVector check.
    const auto space = EmbeddingSpaceIdentity::make(modelIdentifier(), static_cast<std::int64_t>(values.size()));
    return NormalizedEmbedding::make(std::move(values), space, 0.001);
}

ContextualEmbeddingProvider::ContextualEmbeddingProvider() : ContextualEmbeddingProvider(latinScriptTextEmbeddingModel()) {}

// The identifier is declared before the model in the class, so it is built from the parameter
// before the parameter is moved from.
ContextualEmbeddingProvider::ContextualEmbeddingProvider(std::shared_ptr<TextEmbeddingModel> selectedModel)
    : m_modelIdentifier(selectedModel ? recipeIdentifier(*selectedModel) : kUnavailableModelIdentifier),
      m_selectedModel(std::move(selectedModel)) {}

std::string ContextualEmbeddingProvider::recipeIdentifier(const TextEmbeddingModel& model) {
    // Spaces are compared by this text, so a change to the trimming, pooling or scaling in embed
    // needs a change here, or old and new vectors would pass as comparable.
    return "natural-language-contextual|model=" + model.identifier() + "|revision=" + std::to_string(model.revision()) +
           "|dimension=" + std::to_string(model.dimension()) + "|max-sequence=" +
           std::to_string(model.maximumSequenceLength()) +
           "|script=latin|preprocess=trim|pool=all-token-mean|normalize=float32-l2|retrieval-unit=segment|recipe=v1";
}

TextEmbeddingModel& ContextualEmbeddingProvider::loadModel() {
    if (m_loaded) return *m_selectedModel;
    if (!m_selectedModel) throw EmbeddingError(EmbeddingError::Kind::modelUnavailable);
    if (!m_selectedModel->hasAvailableAssets()) {
        // Nothing is cached: the next embedding asks again.
        const TextModelAssetAnswer answer = m_selectedModel->requestAssets();
        if (answer.kind != TextModelAssetAnswer::Kind::available) {
            if (answer.error) throw TextEmbeddingModelError(*answer.error);
            throw EmbeddingError(EmbeddingError::Kind::assetsUnavailable);
        }
    }
    m_selectedModel->load();
    // Set only after load returns: if load throws, the next embedding tries again.
    m_loaded = true;
    return *m_selectedModel;
}

std::vector<float> ContextualEmbeddingProvider::embed(std::string_view text, std::stop_token stop) {
    const std::u16string trimmed = trimmedUtf16(text);
    if (trimmed.empty()) throw EmbeddingError(EmbeddingError::Kind::emptyText);
    std::lock_guard lock(m_mutex);
    // Checked after the wait for the lock, so a request cancelled while another embedding ran does
    // not load or run the model.
    checkCancellation(stop);
    TextEmbeddingModel& model = loadModel();
    const std::vector<TextTokenVector> tokens = model.tokenVectors(trimmed);

    const auto dimension = static_cast<std::size_t>(model.dimension());
    std::vector<double> sums(dimension, 0.0);
    std::size_t count = 0;
    for (const auto& token : tokens) {
        // A token vector of another length adds only the places it shares with the dimension, yet
        // still counts in full towards the mean.
        const std::size_t shared = std::min(dimension, token.values.size());
        for (std::size_t i = 0; i < shared; ++i) sums[i] += token.values[i];
        ++count;
    }
    if (count == 0) throw EmbeddingError(EmbeddingError::Kind::emptyText);

    std::vector<float> values(dimension);
    // Tokens {3, 0} and {3, 8} sum to {6, 8}, mean {3, 4}; the magnitude is 5 and the result {0.6,
    // 0.8}.
    for (std::size_t i = 0; i < dimension; ++i) values[i] = static_cast<float>(sums[i] / static_cast<double>(count));
    float squares = 0.0f;
    for (const float v : values) squares += v * v;
    // An all-zero mean is returned as zeros, which normalizedEmbedding then refuses as
    // zeroMagnitude.
    if (squares > 0.0f) {
        const float magnitude = std::sqrt(squares);
        for (float& v : values) v /= magnitude;
    }
    return values;
}

bool ContextualEmbeddingProvider::assetsAreAvailable() {
    std::lock_guard lock(m_mutex);
    return m_selectedModel && m_selectedModel->hasAvailableAssets();
}

void ContextualEmbeddingProvider::unloadModel() {
    std::lock_guard lock(m_mutex);
    if (!m_loaded) return;
    m_selectedModel->unload();
    m_loaded = false;
}

}  // namespace tovrin
