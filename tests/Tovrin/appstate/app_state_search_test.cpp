// The application state's two transcript search controllers over a real
// coordinator's store, their shared tag search and the one semantic ranker.
#include "Tovrin/appstate/appstate.h"
#include "Tovrin/intelligence/intelligence.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcripts.h"

#include "tests/Tovrin/appstate/app_state_test_support.h"
#include "tests/support/temp_folder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using Publication = TranscriptSearchController::Publication;

using test::kWaitMs;

class NoFinderActions final : public FinderActioning {
public:
    void reveal(const std::vector<QUrl>&) const override {}
    void openFolder(const QUrl&) const override {}
};

class AppStateSearchTest : public ::testing::Test {
protected:
    AppStateSearchTest() {
        auto store = std::make_shared<TranscriptStore>(m_folder.path() / "transcripts.sqlite");
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = 2;
        document.segments.push_back({0, 0, 2, std::nullopt, "the budget review"});
        store->indexTranscript("/m/a/talk.mov", "/m/a", document, SystemTime(std::chrono::seconds(100)),
                               SystemTime(std::chrono::seconds(200)), document.effectiveCompletion());
        m_coordinator = std::make_unique<TranscriptionCoordinator>(
            nullptr, nullptr, nullptr, std::make_shared<AdaptiveIntelligenceScheduler>(), [store] { return store; },
            []() -> std::shared_ptr<LibraryStore> { throw std::runtime_error("not used"); }, nullptr,
            TranscriptionCoordinator::defaultBookmarkResolver);
        m_state = std::make_unique<AppState>(m_center, std::make_unique<NoFinderActions>());
    }

    // Searches through the controller and waits for its publication.
    std::optional<Publication> searched(TranscriptSearchController& controller, const std::string& query) {
        QSignalSpy published(&controller, &TranscriptSearchController::published);
        controller.search(query, "/m/a", true);
        if (!published.wait(kWaitMs)) return std::nullopt;
        return published.at(0).at(0).value<Publication>();
    }

    test::TempFolder m_folder;
    BackgroundActivityCenter m_center{m_folder.path() / "jobs-history.json", 50, std::chrono::system_clock::now(),
                                      [] { return std::chrono::system_clock::now(); }, 2.0};
    std::unique_ptr<TranscriptionCoordinator> m_coordinator;
    std::unique_ptr<AppState> m_state;
};

TEST_F(AppStateSearchTest, BothControllersSearchTheCoordinatorsStoreWhileItLives) {
    for (auto* controller : {&m_state->transcriptSearch(), &m_state->tagSearch()}) {
        EXPECT_EQ(searched(*controller, "budget"), Publication::failure) << "no coordinator yet";
        m_state->setTranscriptionCoordinator(m_coordinator.get());
        EXPECT_EQ(searched(*controller, "budget"), Publication::exact);
        ASSERT_EQ(controller->results().size(), 1u);
        EXPECT_EQ(controller->results()[0].filePath, "/m/a/talk.mov");
        m_state->setTranscriptionCoordinator(nullptr);
    }
    m_state->setTranscriptionCoordinator(m_coordinator.get());
    m_coordinator.reset();
    EXPECT_EQ(searched(m_state->transcriptSearch(), "review"), Publication::failure) << "the coordinator is gone";
    EXPECT_EQ(m_state->transcriptSearch().errorMessage(),
              "Transcript search is unavailable and could not complete.\n\nCode: TVR-SEA-0001");
}

TEST_F(AppStateSearchTest, OneTagSearchServesBothAndOnlyTheTranscriptResultsRank) {
    std::vector<std::string> asked;
    m_state->setTagSearchQuery([&](const std::string& query, const std::string&) {
        asked.push_back(query);
        return QtFuture::makeReadyFuture(std::vector<MomentMatch>{});
    });
    EXPECT_EQ(searched(m_state->transcriptSearch(), "tag:travel"), Publication::tags);
    EXPECT_EQ(searched(m_state->tagSearch(), "tag:road"), Publication::tags);
    EXPECT_THAT(asked, ElementsAre("tag:travel", "tag:road"));
    EXPECT_TRUE(bool(m_state->transcriptSearch().semanticRanker()));
    EXPECT_FALSE(bool(m_state->tagSearch().semanticRanker()));
}

TEST_F(AppStateSearchTest, TheRankerAnswersNothingWhileSemanticSearchIsOff) {
    std::vector<std::string> asked;
    m_state->setRelatedSegments([&](const std::string& words, const std::string& folder) {
        asked.push_back(words + "|" + folder);
        TranscriptSegmentSearchRow row;
        row.filePath = "/m/a/near.mov";
        return QtFuture::makeReadyFuture(TranscriptSemanticRows{row});
    });
    const auto& ranker = m_state->transcriptSearch().semanticRanker();
    auto settings = std::make_shared<QSettings>(QString::fromStdString((m_folder.path() / "defaults.conf").string()),
                                                QSettings::IniFormat);
    m_state->setDefaults(settings);
    EXPECT_TRUE(m_state->semanticSearchEnabled()) << "on by default";
    EXPECT_EQ(ranker("budget", "/m/a").result().size(), 1u);

    m_state->setSemanticSearchEnabled(false);
    EXPECT_EQ(settings->value(AppState::kSemanticSearchEnabledKey).toString(), "false");
    EXPECT_TRUE(ranker("budget", "/m/a").result().empty());
    EXPECT_THAT(asked, ElementsAre("budget|/m/a"));

    // A later state reads the stored preference; without a source it answers nothing either.
    AppState again(m_center, std::make_unique<NoFinderActions>());
    again.setDefaults(std::make_shared<QSettings>(settings->fileName(), QSettings::IniFormat));
    EXPECT_FALSE(again.semanticSearchEnabled());
    again.setSemanticSearchEnabled(true);
    EXPECT_TRUE(again.transcriptSearch().semanticRanker()("budget", "/m/a").result().empty());
}

}  // namespace
}  // namespace tovrin
