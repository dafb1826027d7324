/*
 * Maps words in a text or file name to one of three fixed vectors. The public calls differ only in
 * the rule and the string they hand to one private routine, which waits its turn, pauses, checks
 * for a stop and then applies the rule.
 */
#include "ui_test_visual_search_embedding_provider.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QString>

#include <condition_variable>

namespace tovrin {

namespace {

// Ignores its argument, which is there only to fit the rule's signature.
std::vector<float> neitherColour(std::string_view) { return {0.0f, 0.0f, 1.0f}; }

}  // namespace

UITestVisualSearchEmbeddingProvider::UITestVisualSearchEmbeddingProvider(std::chrono::nanoseconds inferenceDelay)
    : m_embeddingSpace(EmbeddingSpaceIdentity::make(kUITestVisualSearchRecipeIdentifier, 3)), m_inferenceDelay(inferenceDelay) {}

std::vector<float> UITestVisualSearchEmbeddingProvider::vectorForText(std::string_view text) {
    const QString lowered = QString::fromUtf8(text.data(), qsizetype(text.size())).toLower();
    // "red" is tested first, so "blue and red" gives [1, 0, 0].
    if (lowered.contains(QLatin1String("red"))) return {1.0f, 0.0f, 0.0f};
    if (lowered.contains(QLatin1String("blue"))) return {0.0f, 1.0f, 0.0f};
    return {0.0f, 0.0f, 1.0f};
}

NormalizedEmbedding UITestVisualSearchEmbeddingProvider::embed(std::vector<float> (*rule)(std::string_view),
                                                               std::string_view input, std::stop_token stop) {
    // Held through the pause, so waiting calls add up: three at 20 ms take about 60 ms. A stop is
    // noticed only once this lock is obtained.
    std::unique_lock order(m_order);
    // A pause on the monotonic clock that a stop request cuts short.
    std::mutex pause;
    std::condition_variable_any woken;
    std::unique_lock lock(pause);
    const bool stopped = woken.wait_until(lock, stop, std::chrono::steady_clock::now() + m_inferenceDelay, [] { return false; });
    // The wait returns its predicate's value, false after a stop as after a timeout, so
    // stop_requested is what tells them apart.
    if (stopped || stop.stop_requested()) throw CancellationError();
    return NormalizedEmbedding::make(rule(input), m_embeddingSpace, 0.001);
}

NormalizedEmbedding UITestVisualSearchEmbeddingProvider::embedImage(const std::filesystem::path& file, std::stop_token stop) {
    const std::string name = file.filename().string();
    return embed(vectorForText, name, std::move(stop));
}

NormalizedEmbedding UITestVisualSearchEmbeddingProvider::embedImage(const QImage&, std::stop_token stop) {
    return embed(neitherColour, {}, std::move(stop));
}

NormalizedEmbedding UITestVisualSearchEmbeddingProvider::embedText(std::string_view text, std::stop_token stop) {
    return embed(vectorForText, text, std::move(stop));
}

}  // namespace tovrin
