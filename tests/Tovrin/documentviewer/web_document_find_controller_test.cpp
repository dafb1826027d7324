// Literal web find on a fake clock and a fake page: the debounce, one find
// at a time, stale answers, the time limit and failures.
#include "Tovrin/documentviewer/web_document_find_controller.h"

#include "tests/Tovrin/thumbnails/thumbnail_test_doubles.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The binary's Qt environment is made in document_viewer_controller_test.cpp.
namespace tovrin {
namespace {

using namespace std::chrono_literals;
using Phase = WebDocumentFindController::Phase;

// A page whose finds the test answers by hand.
class FakeFind final : public WebDocumentFindTarget {
public:
    // Keeps the answer callback, so a test can answer in time, after a failure or not at all.
    struct Call {
        QString query;
        bool backwards;
        std::function<void(bool)> done;
    };
    // Does not call done itself: the find stays in flight until the test answers it.
    void find(const QString& query, bool backwards, std::function<void(bool)> done) override {
        calls.push_back({query, backwards, std::move(done)});
    }
    std::vector<Call> calls;
};

class WebFind : public ::testing::Test {
protected:
    WebFind() : m_find(m_timers, m_sink) {}

    // The preview's part: attach, then finish loading.
    void loadPage() {
        // The page is attached and made ready while the phase is still loading. Only then does the
        // phase go to idle and schedule() queue a find for the current query, which is empty here.
        m_find.reset();
        m_find.setWebView(m_page);
        m_find.setPhase(Phase::loading);
        m_find.setReady(true);
        m_find.setPhase(Phase::idle);
        m_find.schedule();
    }
    // Loaded, with the load's own find of the empty query answered.
    void loadedPage() {
        loadPage();
        m_timers->advance(120ms);
        // Fixes the load's find at index 0, so the first find of a test's own is calls[1].
        ASSERT_EQ(m_page->calls.size(), 1u);
        m_page->calls[0].done(false);
    }
    std::size_t intervals(char phase) const {
        std::size_t count = 0;
        for (const auto& event : m_sink->events())
            if (event.phase == phase && event.name == "LiteralFind" && event.category == "DocumentFind") ++count;
        return count;
    }

    // The timers and the sink stand before m_find because its constructor takes them.
    std::shared_ptr<test::FakeTimers> m_timers = std::make_shared<test::FakeTimers>();
    std::shared_ptr<MemoryTraceSink> m_sink = std::make_shared<MemoryTraceSink>();
    std::shared_ptr<FakeFind> m_page = std::make_shared<FakeFind>();
    WebDocumentFindController m_find;
};

TEST_F(WebFind, TypingQuicklyRunsOneFindForTheWholeQueryAfterTheDebounce) {
    loadPage();
    m_timers->advance(120ms);  // the load's own find of the empty query
    ASSERT_EQ(m_page->calls.size(), 1u);
    m_page->calls[0].done(false);
    EXPECT_EQ(m_find.phase(), Phase::idle);

    m_find.update("n", false);
    m_timers->advance(50ms);
    m_find.update("ne", false);
    m_timers->advance(50ms);
    m_find.update("nee", false);
    EXPECT_EQ(m_find.phase(), Phase::searching);
    // Each update starts the 120 ms again. At the end of this step the first update is 50 + 50 +
    // 119 = 219 ms old, and still no find has run for it.
    m_timers->advance(119ms);
    EXPECT_EQ(m_page->calls.size(), 1u);
    m_timers->advance(1ms);
    ASSERT_EQ(m_page->calls.size(), 2u);
    EXPECT_EQ(m_page->calls[1].query, "nee");
    EXPECT_FALSE(m_page->calls[1].backwards);
    EXPECT_TRUE(m_find.inFlight());
    m_page->calls[1].done(true);
    EXPECT_EQ(m_find.phase(), Phase::match);
    EXPECT_TRUE(m_find.canStep());
    // One for the load's empty query and one for the typed word: the updates that were overtaken
    // left no interval.
    EXPECT_EQ(intervals('b'), 2u);
    EXPECT_EQ(intervals('e'), 2u);

    // The query is unchanged; a new direction is enough for another find.
    m_find.update("nee", true);  // a step back
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 3u);
    EXPECT_TRUE(m_page->calls[2].backwards);
    m_page->calls[2].done(false);
    EXPECT_EQ(m_find.phase(), Phase::noMatch);
}

TEST_F(WebFind, AChangeDuringAFindIsServedByOneFollowUpFind) {
    loadedPage();
    m_find.update("a", false);
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 2u);
    m_find.update("ab", false);
    // Both changes come while the first find is in flight. Only the last query and direction are
    // kept for the follow-up.
    m_find.update("ab", true);
    m_timers->advance(120ms);  // the debounced find meets the find in flight
    EXPECT_EQ(m_page->calls.size(), 2u);
    m_page->calls[1].done(true);  // the old revision's answer is not shown
    EXPECT_EQ(m_find.phase(), Phase::searching);
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 3u);
    EXPECT_EQ(m_page->calls[2].query, "ab");
    EXPECT_TRUE(m_page->calls[2].backwards);
    m_page->calls[2].done(false);
    EXPECT_EQ(m_find.phase(), Phase::noMatch);
}

TEST_F(WebFind, QueriesBeforeTheLoadWaitAndClearingEndsIdleOrLoading) {
    m_find.reset();
    m_find.setWebView(m_page);
    // The query is kept, but the phase stays at loading until the page is ready.
    m_find.update("word", false);
    EXPECT_EQ(m_find.phase(), Phase::loading);
    m_find.update("", false);
    EXPECT_EQ(m_find.phase(), Phase::loading);
    m_find.update("word", false);
    m_timers->advance(1s);
    EXPECT_TRUE(m_page->calls.empty());

    m_find.setReady(true);
    m_find.setPhase(Phase::idle);
    // Finds the word that was kept from before the load, with no further update.
    m_find.schedule();
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 1u);
    EXPECT_EQ(m_page->calls[0].query, "word");
    m_page->calls[0].done(true);
    EXPECT_EQ(m_find.phase(), Phase::match);

    // Clearing shows idle at once. A find of the empty query still goes to the page, and its
    // negative answer must not turn idle into noMatch.
    m_find.update("", false);
    EXPECT_EQ(m_find.phase(), Phase::idle);
    EXPECT_FALSE(m_find.canStep());
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 2u);
    EXPECT_EQ(m_page->calls[1].query, "");
    m_page->calls[1].done(false);
    EXPECT_EQ(m_find.phase(), Phase::idle);
}

TEST_F(WebFind, APageThatNeverAnswersFailsAfterFiveSecondsAndStaysFailed) {
    loadedPage();
    m_find.update("x", false);
    m_timers->advance(120ms);
    // The limit counts from the start of the find, not from the typing: this stops 1 ms short of
    // 5,000.
    m_timers->advance(4999ms);
    EXPECT_EQ(m_find.phase(), Phase::searching);
    m_timers->advance(1ms);
    EXPECT_EQ(m_find.phase(), Phase::failed);
    EXPECT_FALSE(m_find.ready());
    m_page->calls[1].done(true);  // late
    EXPECT_EQ(m_find.phase(), Phase::failed);
    EXPECT_FALSE(m_find.inFlight());
    // The page is no longer ready, so no find is started, and a new query alone does not bring the
    // controller out of failed.
    m_find.update("y", false);
    m_timers->advance(1s);
    EXPECT_EQ(m_page->calls.size(), 2u);
    EXPECT_EQ(m_find.phase(), Phase::failed);
}

TEST_F(WebFind, AFailureDuringAFindDropsItsAnswerAndAPageReadyAgainFindsWithoutAReset) {
    loadedPage();
    m_find.update("word", false);
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 2u);
    // The find in flight is given up at once, so both its later answer and its time limit must
    // come to nothing.
    m_find.markFailed();
    EXPECT_EQ(m_find.phase(), Phase::failed);
    EXPECT_FALSE(m_find.inFlight());
    m_page->calls[1].done(true);
    EXPECT_EQ(m_find.phase(), Phase::failed);
    m_timers->advance(10s);  // the old find's time limit was cancelled
    EXPECT_EQ(m_find.phase(), Phase::failed);

    // A completed jump makes the page ready again without a reset.
    m_find.setReady(true);
    m_find.setPhase(Phase::idle);
    // This call and the update after it end in a single find, as the count of 3 below shows.
    m_find.schedule();
    m_find.update("word", false);
    EXPECT_EQ(m_find.phase(), Phase::searching);
    m_timers->advance(120ms);
    ASSERT_EQ(m_page->calls.size(), 3u);
    m_page->calls[2].done(true);
    EXPECT_EQ(m_find.phase(), Phase::match);
}

TEST_F(WebFind, AResetDuringTheDebounceLeavesTheSleepingTaskHarmless) {
    loadedPage();
    m_find.update("word", false);
    m_timers->advance(60ms);
    m_find.reset();
    m_find.setWebView(m_page);
    m_find.setReady(true);  // even a page ready at once gets no stale find
    // Covers the 60 ms that were left of the old debounce, with time to spare.
    m_timers->advance(1s);
    EXPECT_EQ(m_page->calls.size(), 1u);
    // reset() has put the phase back to loading, and setReady() alone does not change it.
    EXPECT_EQ(m_find.phase(), Phase::loading);
}

TEST_F(WebFind, LongQueriesAndAGonePageRunNoFind) {
    loadedPage();
    const QString longest(WebDocumentFindController::kMaximumQueryLength, QChar('a'));
    // One character over the maximum: the query is not sent, however long the wait.
    m_find.update(longest + "a", false);
    EXPECT_FALSE(m_find.canStep());
    m_timers->advance(1s);
    EXPECT_EQ(m_page->calls.size(), 1u);
    // The maximum length itself is still allowed.
    m_find.update(longest, false);
    m_timers->advance(120ms);
    EXPECT_EQ(m_page->calls.size(), 2u);
    m_page->calls[1].done(false);

    // The page's list of calls goes with it, so only the phase can be checked from here on. It
    // stays at searching because nothing answers.
    m_page.reset();
    m_find.update("other", false);
    m_timers->advance(1s);
    EXPECT_EQ(m_find.phase(), Phase::searching);
}

TEST_F(WebFind, PhaseChangesAreAnnouncedOnceEach) {
    int changes = 0;
    QObject::connect(&m_find, &WebDocumentFindController::changed, [&] { ++changes; });
    loadPage();  // loading (already) then idle
    EXPECT_EQ(changes, 1);
    m_find.update("a", false);
    m_find.update("ab", false);  // already searching
    // One change for idle during the load and one for searching; setting a phase that already
    // holds emits nothing.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tovrin
