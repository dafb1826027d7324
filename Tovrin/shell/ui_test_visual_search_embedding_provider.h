#pragma once
// The Visual Search fixture of the automation launch mode: three-value unit
// vectors chosen by plain text rules, after a fixed pause, so that every
// visual query's results are known in advance.
//
//   UITestVisualSearchEmbeddingProvider provider(UITestVisualSearchEmbeddingProvider::kControlledDelay);
//   provider.embedText("a bored cat");   // [1, 0, 0]: "bored" holds "red"
//
// Operations run one at a time, in order; any thread; the calls block.

#include "Tovrin/visualsearch/image_embedding_providing.h"

#include <chrono>
#include <mutex>

namespace tovrin {

inline constexpr const char* kUITestVisualSearchRecipeIdentifier = "tovrin.ui-test.visual-search.v1";

class UITestVisualSearchEmbeddingProvider final : public VisualSearchEmbeddingProviding {
public:
    // "controlled" and "controlled-slow".
    static constexpr std::chrono::milliseconds kControlledDelay{20};
    static constexpr std::chrono::milliseconds kControlledSlowDelay{750};

    explicit UITestVisualSearchEmbeddingProvider(std::chrono::nanoseconds inferenceDelay);

    // Lower-cased: "red" anywhere gives [1, 0, 0], else "blue" [0, 1, 0],
    // else [0, 0, 1].
    static std::vector<float> vectorForText(std::string_view text);

    const EmbeddingSpaceIdentity& embeddingSpace() const override { return m_embeddingSpace; }
    std::chrono::nanoseconds inferenceDelay() const { return m_inferenceDelay; }

    // Each pauses inferenceDelay (a stop during the pause throws
    // CancellationError), checks stop, then computes: a file by its name
    // (extension included), a decoded image always [0, 0, 1], a text by its words.
    NormalizedEmbedding embedImage(const std::filesystem::path& file, std::stop_token stop = {}) override;
    NormalizedEmbedding embedImage(const QImage& image, std::stop_token stop = {}) override;
    NormalizedEmbedding embedText(std::string_view text, std::stop_token stop = {}) override;
    void releaseModels() override {}

private:
    NormalizedEmbedding embed(std::vector<float> (*rule)(std::string_view), std::string_view input, std::stop_token stop);

    EmbeddingSpaceIdentity m_embeddingSpace;
    std::chrono::nanoseconds m_inferenceDelay;
    std::mutex m_order;  // one operation at a time
};

}  // namespace tovrin
