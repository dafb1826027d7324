// The application state's two transcript search controllers over the
// coordinator's store, their one shared tag search and the semantic ranker
// over the state's transcript embedding service.
#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/embeddings/table_embedding_provider.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using Publication = TranscriptSearchController::Publication;


// The table provider, counting what it is asked to embed.
class CountingProvider final : public EmbeddingProviding {
public:
    explicit CountingProvider(std::map<std::string, std::vector<float>> table) : m_table("table-v1", std::move(table)) {}
    const std::string& modelIdentifier() const override { return m_table.modelIdentifier(); }
    // The count goes up before the table is asked, so a lookup that fails counts as a request too.
    std::vector<float> embed(std::string_view text, std::stop_token stop) override {
        ++embedded;
        return m_table.embed(text, stop);
    }
    bool assetsAreAvailable() override { return true; }
    void unloadModel() override {}

    // Atomic, so that the test can read the count whichever thread the embedding runs on.
    std::atomic<int> embedded{0};

private:
    TableEmbeddingProvider m_table;
};

// Indexes one transcript with a single segment before any state exists. Each test may still change
// the service inputs and then makes its own state, so the changes have to come before makeState.
class AppStateSearchTest : public ::testing::Test {
protected:
    AppStateSearchTest() {
        // Uses the support folder of the services and the store's own file name, which is how a
        // state made later finds the row written here.
        m_store = std::make_shared<TranscriptStore>(m_services.supportFolder / TranscriptStore::kDatabaseFileName);
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = 2;
        document.segments.push_back({0, 0, 2, std::nullopt, "the budget review"});
        // The paths are just strings in the index; no media file is created for them. "/m/a" is
        // the folder the searches below are limited to.
        m_store->indexTranscript("/m/a/talk.mov", "/m/a", document, SystemTime(std::chrono::seconds(100)),
                                 SystemTime(std::chrono::seconds(200)), document.effectiveCompletion());
        m_services.inputs.embeddingProvider = m_provider;
    }

    // Searches through the controller and waits for its publication.
    std::optional<Publication> searched(TranscriptSearchController& controller, const std::string& query) {
        // The spy's wait runs an event loop and returns true for a signal emitted during the wait.
        // The helper therefore relies on the controller publishing after search has returned; no
        // publication in time gives nullopt.
        QSignalSpy published(&controller, &TranscriptSearchController::published);
        controller.search(query, "/m/a", true);
        if (!published.wait(test::eventWaitMs())) return std::nullopt;
        return published.at(0).at(0).value<Publication>();
    }
    // The rows the ranker answers.
    std::vector<TranscriptSegmentSearchRow> ranked(AppStateAreas& state, const std::string& words) {
        // Calls the ranker directly, without a search around it, so the tests see its rows alone.
        auto rows = state.services().transcriptSearch().semanticRanker()(words, "/m/a");
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows.isFinished(); }, test::eventWaitMs()));
        // A future that ended without a result, or is still running after the timeout, counts as
        // no rows; asking it for its result could block.
        return rows.resultCount() ? rows.result() : std::vector<TranscriptSegmentSearchRow>{};
    }

    test::TempFolder m_folder;
    // Takes its paths from m_folder, which must therefore be declared first and is destroyed last.
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.withVisualSearch = false}};
    std::shared_ptr<TranscriptStore> m_store;
    // The query and the segment's text share the vector {1, 0}, so they are as similar as two
    // texts can be and the segment has to be ranked for "budget".
    std::shared_ptr<CountingProvider> m_provider =
        std::make_shared<CountingProvider>(std::map<std::string, std::vector<float>>{
            {"budget", {1, 0}}, {"the budget review", {1, 0}}});
};

TEST_F(AppStateSearchTest, BothControllersSearchTheCoordinatorsStore) {
    const auto state = m_services.makeState();
    for (auto* controller : {&state->transcriptSearch(), &state->tagSearch()}) {
        EXPECT_EQ(searched(*controller, "budget"), Publication::exact);
        // Stops the test before results()[0] is read from an empty list.
        ASSERT_EQ(controller->results().size(), 1u);
        EXPECT_EQ(controller->results()[0].filePath, "/m/a/talk.mov");
    }
    // Only the transcript results rank related segments.
    EXPECT_TRUE(bool(state->transcriptSearch().semanticRanker()));
    EXPECT_FALSE(bool(state->tagSearch().semanticRanker()));
}

TEST_F(AppStateSearchTest, AStoreThatCannotOpenFailsTheSearchWithItsMessage) {
    // Replaces the coordinator with one whose transcript store factory throws.
    m_services.inputs.transcription = std::make_shared<TranscriptionCoordinator>(
        nullptr, nullptr, nullptr, m_services.scheduler,
        []() -> std::shared_ptr<TranscriptStore> { throw std::runtime_error("disk gone"); },
        []() -> std::shared_ptr<LibraryStore> { throw std::runtime_error("not used"); }, nullptr,
        TranscriptionCoordinator::defaultBookmarkResolver);
    const auto state = m_services.makeState();
    // The state can still be made; the error shows up as a publication of the search. The text is
    // the general one, without "disk gone".
    EXPECT_EQ(searched(state->transcriptSearch(), "review"), Publication::failure);
    EXPECT_EQ(state->transcriptSearch().errorMessage(),
              "Transcript search is unavailable and could not complete.\n\nCode: TVR-SEA-0001");
}

TEST_F(AppStateSearchTest, OneTagSearchServesBothControllersThroughTheTagStoreFactory) {
    std::vector<std::string> made;
    // The factory throws on each call and notes that it was asked. It holds a reference to made,
    // which is declared before the state and so outlives it.
    m_services.inputs.makeUserTagStore = [&made]() -> std::shared_ptr<UserTagStore> {
        made.push_back("tags");
        throw std::runtime_error("the tag database is locked");
    };
    const auto state = m_services.makeState();
    EXPECT_EQ(searched(state->transcriptSearch(), "tag:travel"), Publication::failure);
    EXPECT_EQ(searched(state->tagSearch(), "tag:road"), Publication::failure);
    // Two searches, two calls: a failed opening is not remembered, so the next tag search tries
    // the factory again.
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(state->transcriptSearch().errorMessage(), state->tagSearch().errorMessage());
}

// The ranker compares stored vectors, so the segment is embedded first, under the same model
// identifier that the state's provider reports; otherwise there would be nothing to find.
TEST_F(AppStateSearchTest, TheRankerAsksTheEmbeddingServiceOnlyWhileSemanticSearchIsOn) {
    // The indexed segment's vector, in the provider's space.
    for (const auto& row : m_store->vectorRepository().pendingSegments(m_provider->modelIdentifier(), 10))
        m_store->storeEmbeddings({{row.segmentID, m_provider->normalizedEmbedding(row.text)}});
    const auto state = m_services.makeState();
    EXPECT_TRUE(state->window().semanticSearchEnabled()) << "on by default";
    const auto rows = ranked(*state, "budget");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath, "/m/a/talk.mov");

    // Read after the first ranking, so any further request to the provider would make the count
    // differ.
    const int asked = m_provider->embedded.load();
    state->window().setSemanticSearchEnabled(false);
    // The switch is written to the defaults at once, which is what lets the state made at the end
    // start with it off.
    EXPECT_EQ(m_services.defaults->value(WindowState::kSemanticSearchEnabledKey).toBool(), false);
    EXPECT_TRUE(ranked(*state, "budget").empty());
    EXPECT_EQ(m_provider->embedded.load(), asked) << "switched off, the service is not asked";

    // A later state reads the stored preference back.
    const auto again = m_services.makeState();
    EXPECT_FALSE(again->window().semanticSearchEnabled());
}

}  // namespace
}  // namespace tovrin
