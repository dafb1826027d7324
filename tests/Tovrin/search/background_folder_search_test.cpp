// The background folder search with a snapshot provider the test can hold,
// waiting on publications with a generous bound.
#include "Tovrin/search/background_folder_search.h"

#include "tests/support/event_wait.h"
#include "tests/support/pending_events.h"
#include "tests/support/test_gate.h"

#include <QCoreApplication>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace tovrin {
namespace {

using test::processPendingEvents;
using ::testing::ElementsAre;
using Request = BackgroundFolderSearch::Request;

// Tests expect matches as positions in this list, so its order and spelling are part of the
// results: "rep" gives 0, 2 and 4, "notes" gives 1 and "holiday" gives 3. Inserting a name shifts
// them all.
const std::vector<std::string> kNames{"Report May.mov", "notes.txt", "report-final.pdf", "Holiday.mov", "Reporter.mp3"};

// A text that fails to parse is reported here but does not end the test, which then goes on with a
// default query.
CanonicalSearchQuery query(const std::string& text) {
    auto parsed = CanonicalSearchQueryParser::parse(text);
    EXPECT_TRUE(parsed.query) << text;
    return parsed.query.value_or(CanonicalSearchQuery{});
}

class BackgroundFolderSearchTest : public ::testing::Test {
protected:
    // The held snapshots go on, then the tasks are joined, before anything they use goes.
    ~BackgroundFolderSearchTest() override {
        // The order matters: a snapshot still waiting at a closed gate would keep the join in the
        // reset from finishing.
        m_gate.open();
        m_search.reset();
    }

    // Every snapshot of the given generation, counted by whether it was asked for paths.
    BackgroundFolderSearch::SnapshotProvider provider(std::int64_t generation,
                                                      std::vector<std::string> names = kNames) {
        // The names are copied into the lambda because a task may call it after ask() has
        // returned. The fixture is captured by pointer and so has to outlive the tasks.
        return [this, generation, names](bool paths) {
            (paths ? m_pathSnapshots : m_nameSnapshots)++;
            // The counter goes up before the gate, so a held snapshot is counted even if its
            // search is later cancelled.
            m_gate.pass();
            BackgroundFolderSearch::Snapshot snapshot{generation, names, std::nullopt};
            if (paths) {
                snapshot.paths.emplace();
                // Paths run parallel to names, so index 3 is "/media/2024/Holiday.mov" in one and
                // "Holiday.mov" in the other.
                for (const auto& name : names) snapshot.paths->push_back("/media/2024/" + name);
            }
            return snapshot;
        };
    }
    // The key consists of the text, the generation and the filters. The eligible list and the wish
    // for paths are passed beside it, so requests differing only in those carry equal keys. The
    // provider gets the same generation as the key.
    Request ask(const std::string& text, std::int64_t generation = 1, bool paths = false,
                std::optional<std::vector<bool>> eligible = std::nullopt, std::set<MediaFilter> filters = {}) {
        return m_search->search(query(text), {text, generation, std::move(filters)}, paths, std::move(eligible),
                                provider(generation), [this](const BackgroundFolderSearch::Result& result) {
                                    m_results.push_back(result);
                                });
    }
    // Runs the event loop until enough results are in, or returns false on timeout. More results
    // than asked for also pass, so tests that need an exact number drain the pending events and
    // check the size afterwards.
    bool waitForResults(std::size_t count) {
        return QTest::qWaitFor([&] { return m_results.size() >= count; }, test::eventWaitMs());
    }

    std::vector<BackgroundFolderSearch::Result> m_results;
    std::atomic<int> m_nameSnapshots{0};
    std::atomic<int> m_pathSnapshots{0};
    test::TestGate m_gate;  // holds the snapshots while closed
    std::unique_ptr<BackgroundFolderSearch> m_search = std::make_unique<BackgroundFolderSearch>();
};

TEST_F(BackgroundFolderSearchTest, TheSameRequestStartsOneSearch) {
    m_gate.close();
    EXPECT_EQ(ask("rep"), Request::preparationStarted);
    EXPECT_EQ(ask("rep"), Request::skipped) << "while pending";
    m_gate.open();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(ask("rep"), Request::skipped) << "once published";
    // The generation is unchanged, so the prepared names serve this request too and the snapshot
    // count below stays at 1.
    EXPECT_EQ(ask("rep", 1, false, std::nullopt, {MediaFilter::videos}), Request::preparationReused)
        << "other filters are another key";
    ASSERT_TRUE(waitForResults(2));
    EXPECT_EQ(m_nameSnapshots, 1);
    EXPECT_THAT(m_results[0].indices, ElementsAre(0, 2, 4));
    // Candidates are the names considered, not the matches: five looked at, three found.
    EXPECT_EQ(m_results[0].candidates, 5);
    EXPECT_GE(m_results[0].milliseconds, 0);
    EXPECT_EQ(m_search->published(), m_results[1]);
    EXPECT_EQ(m_search->pendingKey(), std::nullopt);
    EXPECT_FALSE(m_search->hasSearchTask());
}

TEST_F(BackgroundFolderSearchTest, TypingOnBeforeAResultReusesThePreparationAndPublishesOnlyTheLatest) {
    m_gate.close();
    EXPECT_EQ(ask("re"), Request::preparationStarted);
    // Waiting for the arrival makes sure that the next request comes while the first preparation
    // is really under way.
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    EXPECT_EQ(ask("repo"), Request::preparationReused);
    m_gate.open();
    ASSERT_TRUE(waitForResults(1));
    // Draining the events gives a stray result for "re" the chance to show up before the size is
    // checked.
    processPendingEvents();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].key.query, "repo");
    EXPECT_THAT(m_results[0].indices, ElementsAre(0, 2, 4));
    EXPECT_EQ(m_nameSnapshots, 1);
}

TEST_F(BackgroundFolderSearchTest, APathClauseRebuildsThePreparationWhichThenServesNameQueries) {
    EXPECT_EQ(ask("rep"), Request::preparationStarted);
    ASSERT_TRUE(waitForResults(1));
    // The generation is the same, but the existing preparation was made without paths and cannot
    // answer a path clause, so a second snapshot is taken.
    EXPECT_EQ(ask("path:2024 holiday", 1, true), Request::preparationStarted);
    ASSERT_TRUE(waitForResults(2));
    EXPECT_THAT(m_results[1].indices, ElementsAre(3));
    EXPECT_EQ(ask("notes", 1, false), Request::preparationReused);
    ASSERT_TRUE(waitForResults(3));
    EXPECT_THAT(m_results[2].indices, ElementsAre(1));
    EXPECT_EQ(m_nameSnapshots, 1);
    EXPECT_EQ(m_pathSnapshots, 1);
    // A new generation of the list is prepared anew.
    EXPECT_EQ(ask("notes", 2, false), Request::preparationStarted);
    ASSERT_TRUE(waitForResults(4));
    EXPECT_EQ(m_nameSnapshots, 2);
}

TEST_F(BackgroundFolderSearchTest, ANewGenerationCancelsTheOldPreparationAndItsResultNeverArrives) {
    m_gate.close();
    EXPECT_EQ(ask("rep", 1), Request::preparationStarted);
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    // Only the generation differs from the held request, which is enough to make the preparation
    // under way useless.
    EXPECT_EQ(ask("rep", 2), Request::preparationStarted);
    m_gate.open();
    ASSERT_TRUE(waitForResults(1));
    processPendingEvents();
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].key.sortedGeneration, 2);
}

TEST_F(BackgroundFolderSearchTest, WhatMatches) {
    struct Case {
        const char* query;
        std::optional<std::vector<bool>> eligible;
        std::vector<std::int64_t> indices;
        std::int64_t candidates;
    };
    // With no eligible list all five names are candidates. In the first case 0, 3 and 4 are
    // eligible, giving three candidates, of which 0 and 4 match "rep". In the second, 4 would
    // match but lies beyond the end of the list.
    const std::vector<Case> cases{
        {"rep", std::vector<bool>{true, false, false, true, true}, {0, 4}, 3},
        {"rep", std::vector<bool>{false, true, true}, {2}, 2},  // a short list: the rest are ineligible
        {"NOT report", std::nullopt, {1, 3}, 5},
        {"transcript:report", std::nullopt, {}, 5},
        {"path:media", std::nullopt, {}, 5},  // no path tokens were asked for
        {"\"report may\" OR holiday", std::nullopt, {0, 3}, 5},
    };
    // A fresh generation per case keeps the keys apart. "rep" occurs twice with different eligible
    // lists, which the key does not hold, so under one generation the second request would be
    // skipped.
    std::int64_t generation = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        m_results.clear();
        ask(c.query, ++generation, false, c.eligible);
        ASSERT_TRUE(waitForResults(1));
        EXPECT_EQ(m_results[0].indices, c.indices);
        EXPECT_EQ(m_results[0].candidates, c.candidates);
    }
}

TEST_F(BackgroundFolderSearchTest, CancelAndInvalidateDropWhatIsInFlight) {
    m_gate.close();
    ask("rep");
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    // Cancelling drops the task, the preparation and the pending key at once, while the snapshot
    // is still held at the gate.
    m_search->cancel();
    EXPECT_FALSE(m_search->hasSearchTask());
    EXPECT_FALSE(m_search->hasPreparation());
    EXPECT_EQ(m_search->pendingKey(), std::nullopt);
    m_gate.open();
    processPendingEvents();
    EXPECT_TRUE(m_results.empty());

    // Invalidation keeps the preparation: the same key runs again without a new snapshot.
    EXPECT_EQ(ask("rep"), Request::preparationStarted);
    ASSERT_TRUE(waitForResults(1));
    m_search->invalidateResults();
    EXPECT_EQ(m_search->published(), std::nullopt);
    EXPECT_TRUE(m_search->hasPreparation());
    // Clearing the published result is what lets the same key run again; otherwise it would be
    // skipped as in the first test.
    EXPECT_EQ(ask("rep"), Request::preparationReused);
    m_search->invalidateResults();
    processPendingEvents();
    EXPECT_EQ(m_results.size(), 1u) << "the invalidated request never publishes";
    // One snapshot was taken for the cancelled request and one for the repeat after it; the reused
    // preparation needed none.
    EXPECT_EQ(m_nameSnapshots, 2);
}

TEST_F(BackgroundFolderSearchTest, AReleasedOwnerPublishesNothing) {
    ask("rep");
    // The gate is open here, so the task may have finished already; a result waiting for delivery
    // must still not reach the callback.
    m_search.reset();
    processPendingEvents();
    EXPECT_TRUE(m_results.empty());
}

TEST(BackgroundFolderSearchWork, StopsAtTheCancellationChecksAndHandlesNamesItCannotDecode) {
    // The only match sits at the very last index, so an unstopped scan has to get through all 3000
    // names to find it.
    std::vector<std::string> names(3000, "clip.mov");
    names[2999] = "\xff\xfe report.mov";  // no UTF-8: its bytes still leave the word
    const BackgroundFolderSearch::Snapshot snapshot{7, names, std::nullopt};
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(BackgroundFolderSearch::prepare(snapshot, false, stopped.get_token()), std::nullopt);
    // A snapshot without names gives no preparation even though the default token can never be
    // stopped.
    EXPECT_EQ(BackgroundFolderSearch::prepare({7, std::nullopt, std::nullopt}, false, {}), std::nullopt);

    const auto prepared = BackgroundFolderSearch::prepare(snapshot, true, {});
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->generation, 7);
    EXPECT_FALSE(prepared->includesPaths) << "paths were needed but not given";
    EXPECT_EQ(prepared->documents.size(), 3000u);
    const auto expression = query("report").expression;
    // A stopped scan returns nullopt, which callers can tell from an empty list meaning that
    // nothing matched.
    EXPECT_EQ(BackgroundFolderSearch::matchingIndices(expression, *prepared, std::nullopt, stopped.get_token()),
              std::nullopt);
    EXPECT_THAT(BackgroundFolderSearch::matchingIndices(expression, *prepared, std::nullopt, {}).value(),
                ElementsAre(2999));
}

}  // namespace
}  // namespace tovrin
