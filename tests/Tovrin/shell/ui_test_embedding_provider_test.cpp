// The automation mode's text-embedding fixture: a pause, then a cancellation
// check, then [1, 0, 0] for every text.
#include "Tovrin/shell/ui_test_embedding_provider.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;

TEST(UITestEmbeddingProvider, EveryTextIsTheFirstAxisAfterThePause) {
    UITestEmbeddingProvider provider(kUITestEmbeddingModelIdentifier);
    EXPECT_EQ(provider.modelIdentifier(), "tovrin.ui-test.embedding.v1");
    // Empty, blank and non-ASCII texts get the same vector as an ordinary one: nothing is rejected
    // or trimmed into an error.
    for (const char* text : {"a segment", "", "  \n", "caf\u00E9 \xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(text);
        const auto start = Clock::now();
        EXPECT_EQ(provider.embed(text), (std::vector<float>{1.0f, 0.0f, 0.0f}));
        // Only a lower bound, since a loaded machine may stretch the pause. The steady clock keeps
        // changes of the system time out of the measurement.
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    }
    const NormalizedEmbedding embedding = provider.normalizedEmbedding("query");
    // The space pairs the model identifier with the vector's length, 3.
    EXPECT_EQ(embedding.space, EmbeddingSpaceIdentity::make("tovrin.ui-test.embedding.v1", 3));
}

TEST(UITestEmbeddingProvider, ChecksCancellationOnlyAfterThePause) {
    UITestEmbeddingProvider provider("fixture.other");
    std::stop_source stop;
    // The stop is already set when the call begins. A check made before the pause would throw at
    // once and miss the 20 ms bound below.
    stop.request_stop();
    const auto start = Clock::now();
    EXPECT_THROW(provider.normalizedEmbedding("text", stop.get_token()), CancellationError);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(provider.modelIdentifier(), "fixture.other");
}

TEST(UITestEmbeddingProvider, HasNoAssetsAndUnloadChangesNothing) {
    UITestEmbeddingProvider provider(kUITestEmbeddingModelIdentifier);
    EXPECT_FALSE(provider.assetsAreAvailable());
    // Unloading must leave the provider usable: the next call embeds as before.
    provider.unloadModel();
    EXPECT_EQ(provider.embed("after unload"), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(provider.assetsAreAvailable());
}

}  // namespace
}  // namespace tovrin
