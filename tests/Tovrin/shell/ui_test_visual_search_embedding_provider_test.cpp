// The automation mode's Visual Search fixture: its space, its colour-word
// rules for names, images and queries, the pause and the stop.
#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace tovrin {
namespace {

using Clock = std::chrono::steady_clock;
// Unit vectors along the three axes. Normalizing leaves them as they are, so the tests can compare
// them exactly.
const std::vector<float> kRed{1, 0, 0}, kBlue{0, 1, 0}, kOther{0, 0, 1};

TEST(UITestVisualSearchEmbeddingProvider, ColourWordsChooseTheVector) {
    UITestVisualSearchEmbeddingProvider provider(UITestVisualSearchEmbeddingProvider::kControlledDelay);
    EXPECT_EQ(provider.embeddingSpace(), EmbeddingSpaceIdentity::make("tovrin.ui-test.visual-search.v1", 3));
    // Matching ignores case. "r e d" is there to show that the letters must stand together.
    const struct {
        const char* text;
        std::vector<float> vector;
    } texts[] = {
        {"a RED barn", kRed}, {"a bored cat", kRed},      // plain substrings: "bored" holds "red"
        {"red and blue", kRed}, {"Blue sky", kBlue},      // red is tested first
        {"green field", kOther}, {"", kOther}, {"r e d", kOther},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text);
        const auto start = Clock::now();
        const NormalizedEmbedding embedding = provider.embedText(c.text);
        // The pause applies to each call, not only the first.
        EXPECT_GE(Clock::now() - start, UITestVisualSearchEmbeddingProvider::kControlledDelay);
        EXPECT_EQ(embedding.values, c.vector);
        EXPECT_EQ(embedding.space, provider.embeddingSpace());
    }
    // Files by their name, extension included; decoded pictures are never coloured.
    EXPECT_EQ(provider.embedImage(std::filesystem::path("/photos/Blue Hour.JPG")).values, kBlue);
    EXPECT_EQ(provider.embedImage(std::filesystem::path("/red/sky.png")).values, kOther);  // the folder does not count
    EXPECT_EQ(provider.embedImage(std::filesystem::path("/photos/frame.redraw")).values, kRed);
    // Filled with pure red, so a rule that looked at pixels would answer kRed.
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    EXPECT_EQ(provider.embedImage(red).values, kOther);
    provider.releaseModels();
    // Releasing the models must not stop later calls from working.
    EXPECT_EQ(provider.embedText("red").values, kRed);
}

TEST(UITestVisualSearchEmbeddingProvider, AStopDuringThePauseIsThrown) {
    // The long delay of 750 ms leaves ample time for the stop to land inside the pause. Should it
    // come before the other thread has started, the call still has to throw, so the test does not
    // depend on timing.
    UITestVisualSearchEmbeddingProvider slow(UITestVisualSearchEmbeddingProvider::kControlledSlowDelay);
    EXPECT_EQ(slow.inferenceDelay(), std::chrono::milliseconds(750));
    std::stop_source stop;
    // Captures by reference, which holds because get() below waits for the call before the
    // provider and the stop source go out of scope.
    auto call = std::async(std::launch::async, [&] { return slow.embedText("red", stop.get_token()); });
    stop.request_stop();
    EXPECT_THROW(call.get(), CancellationError);

    std::stop_source before;
    before.request_stop();
    // With no pause at all the stop is still noticed. The picture does not exist, and the expected
    // error is the cancellation, not a missing file.
    UITestVisualSearchEmbeddingProvider quick(std::chrono::nanoseconds(0));
    EXPECT_THROW(quick.embedImage(std::filesystem::path("red.png"), before.get_token()), CancellationError);
}

}  // namespace
}  // namespace tovrin
