// The controller over a real transcript store in a temporary folder, with a
// hand-fired debounce timer, a hand-moved clock, a store wrapper that can
// hold a lookup or fail it, and rankers and tag searches whose futures the
// test finishes itself.
#include "Tovrin/transcriptsearch/transcriptsearch.h"

#include "tests/Tovrin/transcripts/db/store_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/pending_events.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_gate.h"
#include "tests/support/trace_names.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace tovrin {
namespace {

using test::processPendingEvents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Publication = TranscriptSearchController::Publication;

const std::string kFolder = "/m/a";
const std::string kPages = "/m/p";
// The whole message a failure shows, whichever part failed. The same code is looked for in the
// log, so both must change together.
const std::string kFailureText = "Transcript search is unavailable and could not complete.\n\nCode: TVR-SEA-0001";

// The real store, with a gate that holds full-text lookups and a switch that fails them.
class WatchedStore final : public TranscriptSearching {
public:
    explicit WatchedStore(std::shared_ptr<TranscriptStore> store) : m_store(std::move(store)) {}

    std::vector<TranscriptSegmentSearchRow> searchSegments(const std::string& expression,
                                                           const std::optional<std::string>& folder,
                                                           std::optional<std::int64_t> limit) const override {
        // The lookup is recorded, held and perhaps failed before the real store is asked, so a
        // held or failing call never reaches the database.
        passing(expression);
        return m_store->searchSegments(expression, folder, limit);
    }
    TranscriptSegmentPage searchSegmentPage(const std::string& expression, const std::optional<std::string>& folder,
                                            const std::optional<TranscriptSegmentCursor>& after, std::int64_t pageSize,
                                            const TranscriptSegmentFilter& accept) const override {
        passing(expression);
        return m_store->searchSegmentPage(expression, folder, after, pageSize, accept);
    }
    void visitMatchingSegments(const std::string& expression, const std::optional<std::string>& folder,
                               const TranscriptSegmentFilter& visit) const override {
        // Counted before the gate, so a count that is still held already shows in counts(). It has
        // a gate of its own so that a test can hold the count while the page lookups run through.
        ++m_counts;
        countGate.pass();
        // The switch is read after the gate: a test can hold the call, turn failing on and then
        // open the gate to fail a count that was already under way.
        if (m_failing) throw std::runtime_error("disk went away");
        m_store->visitMatchingSegments(expression, folder, visit);
    }
    std::vector<TranscriptSummary> searchFilePaths(const std::string& text, const std::optional<std::string>& folder,
                                                   std::optional<std::int64_t> limit) const override {
        // Lookups by name pass neither a gate nor the failure switch; only full-text lookups and
        // counts can be held or failed.
        return m_store->searchFilePaths(text, folder, limit);
    }
    std::vector<TranscriptSummary> searchFilePathWords(const std::string& term, const std::optional<std::string>& folder,
                                                       std::optional<std::int64_t> limit) const override {
        {
            // The lock covers just the list and is released before the store is asked, so terms()
            // does not wait for a lookup.
            std::lock_guard lock(m_lock);
            m_terms.push_back(term);
        }
        return m_store->searchFilePathWords(term, folder, limit);
    }

    void setFailing(bool failing) { m_failing = failing; }
    // Returns a copy made under the lock, because lookups may add to the list from another thread
    // while the test reads it.
    std::vector<std::string> expressions() const {
        std::lock_guard lock(m_lock);
        return m_expressions;
    }
    std::vector<std::string> terms() const {
        std::lock_guard lock(m_lock);
        return m_terms;
    }

    int counts() const { return m_counts; }

    mutable test::TestGate gate;       // closed: full-text lookups wait
    mutable test::TestGate countGate;  // closed: the counts of the matches wait

private:
    // The expression is stored before the gate, so a test can see what a held lookup asked for.
    // The inner block releases the lock first; waiting at a closed gate with the lock held would
    // block expressions() as well.
    void passing(const std::string& expression) const {
        {
            std::lock_guard lock(m_lock);
            m_expressions.push_back(expression);
        }
        gate.pass();
        if (m_failing) throw std::runtime_error("disk went away");
    }

    std::shared_ptr<TranscriptStore> m_store;
    mutable std::mutex m_lock;
    mutable std::vector<std::string> m_expressions;
    mutable std::vector<std::string> m_terms;
    // Atomic because the test sets it while lookups read it on another thread.
    std::atomic<bool> m_failing{false};
    mutable std::atomic<int> m_counts{0};
};

// Debounce waits that the test fires, in order.
class ManualTimer {
public:
    // The callbacks keep a pointer to this timer and to the test's clock, so both must outlive the
    // controller that is given them.
    TranscriptSearchController::Timing timing(TranscriptSearchController::Clock::time_point* now) {
        TranscriptSearchController::Timing t;
        t.after = [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> fire) {
            delays.push_back(delay);
            // The context is held by a QPointer, which turns null when the object is destroyed, so
            // fire() can skip waits of a controller that has since been replaced.
            m_pending.push_back({QPointer<QObject>(context), std::move(fire)});
        };
        // Reads through the pointer at each call, so moving the test's clock is seen at once by a
        // controller that already exists.
        t.now = [now] { return *now; };
        return t;
    }
    void fire() {
        // The list is moved out before any callback runs. A callback that schedules a new wait
        // would otherwise grow the vector being iterated; this way the new wait stays for the next
        // fire().
        auto pending = std::move(m_pending);
        m_pending.clear();
        // Runs every wait that is pending, superseded ones included, as real timers would.
        // Dropping the outdated ones is left to the controller, and that is what the tests check.
        for (auto& [context, fire] : pending)
            if (context) fire();
    }
    std::size_t pendingCount() const { return m_pending.size(); }
    std::vector<std::chrono::milliseconds> delays;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_pending;
};

// Only the path, segment and folder vary, as these decide whether a related row is kept. The
// snippet is the plain text, without marks.
TranscriptSegmentSearchRow relatedRow(const std::string& file, std::int64_t segment, const std::string& folder = kFolder) {
    TranscriptSegmentSearchRow row;
    row.filePath = file;
    row.directoryPath = folder;
    row.language = "en-US";
    row.segmentIndex = segment;
    row.text = "related text";
    row.snippet = row.text;
    row.rank = 0.2;
    return row;
}

// Carries no evidence and no presentation, so a hit made from it shows the fallback snippet
// "Tagged moment".
MomentMatch moment(const std::string& path, double start, double end) {
    MomentMatch match;
    match.mediaPath = path;
    match.interval = MomentInterval(start, end);
    return match;
}

// One string per hit, such as "/m/a/a.mov#0", in displayed order, so a single comparison checks
// files, hits and order. A file found only by its name has no hits and gives "#-" in place of an
// index.
std::vector<std::string> hitKeys(const std::vector<SearchResultFile>& files) {
    std::vector<std::string> keys;
    for (const auto& file : files) {
        if (file.segmentHits.empty()) keys.push_back(file.filePath + "#-");
        for (const auto& hit : file.segmentHits) keys.push_back(file.filePath + "#" + std::to_string(hit.segmentIndex));
    }
    return keys;
}

class TranscriptSearchControllerTest : public ::testing::Test {
protected:
    // One indexed store for the suite: no case writes to it.
    static void SetUpTestSuite() {
        s_folder = std::make_unique<test::TempFolder>();
        // The database lies inside the temporary folder, so the folder is made first here and
        // removed last in the teardown.
        s_store = std::make_shared<TranscriptStore>(s_folder->path() / "transcripts.sqlite");
        index("/m/a/a.mov", kFolder, {"the budget memo", "budget for May", "memo final"});
        index("/m/a/Report 2024.mov", kFolder, {"quarterly forecast"});
        index("/m/a/report 10.mov", kFolder, {"nothing here"});
        index("/m/a/report 9.mov", kFolder, {"nothing there"});
        index("/m/b/other.mov", "/m/b", {"budget elsewhere"});
        // Pages: 13 files of 10 segments in /m/p, half "reviews budget" with
        // 0 to 4 more words (five ranks, each tied in all files), half a
        // longer "review plan ...", which the phrase "reviews" reaches by its
        // stem, ranks below them all, and the query filter drops.
        for (int file = 0; file < 13; ++file) {
            std::vector<std::string> texts;
            for (int i = 0; i < 10; ++i) {
                std::string text = i % 2 ? "review plan for the next year and then" : "reviews budget";
                // Only even segments grow: segment 0 stays "reviews budget", and segment 6 becomes
                // "reviews budget words words words". The different lengths are what give the five
                // ranks.
                for (int extra = 0; i % 2 == 0 && extra < i / 2; ++extra) text += " words";
                texts.push_back(text);
            }
            index("/m/p/talk" + std::to_string(file) + ".mov", kPages, texts);
        }
    }
    static void TearDownTestSuite() {
        // The store lets go of its database before the folder holding the file is deleted.
        s_store.reset();
        s_folder.reset();
    }
    // Each test wraps the shared store in its own watcher, so recorded lookups, counts and gates
    // start fresh while the index is built only once.
    TranscriptSearchControllerTest() : m_watched(std::make_shared<WatchedStore>(s_store)) { makeController(); }
    ~TranscriptSearchControllerTest() override {
        // A lookup still held at a gate would wait for ever and keep its thread. The gates are
        // opened here because this body runs before any member, the controller included, is
        // destroyed.
        m_watched->gate.open();
        m_watched->countGate.open();
    }

    static void index(const std::string& file, const std::string& folder, const std::vector<std::string>& texts) {
        auto document = test::makeDocument(texts);
        s_store->indexTranscript(file, folder, document, test::unixTime(1000), test::unixTime(2000),
                                 document.effectiveCompletion());
    }
    // May be called several times in one test. The store, timer, clock and trace live on, so
    // recorded lookups and events add up across controllers, and a test that loops over cases must
    // compare with the sizes from before.
    void makeController(bool withStore = true) {
        // The old controller goes before the new one is made, so its pending waits find a null
        // context and do not run.
        m_controller.reset();
        auto store = withStore ? std::shared_ptr<TranscriptSearching>(m_watched) : nullptr;
        // The store pointer is copied into the callback, so the choice between a store and none
        // holds for the life of this controller.
        m_controller = std::make_unique<TranscriptSearchController>([store] { return store; }, m_timer.timing(&m_now),
                                                                    m_trace);
        // Made anew with each controller, so the publication count starts at zero and is not mixed
        // with that of the previous one.
        m_published = std::make_unique<QSignalSpy>(m_controller.get(), &TranscriptSearchController::published);
    }
    TranscriptSearchController& controller() { return *m_controller; }

    // Fires the debounce and waits for the next publication; its kind.
    std::optional<Publication> fireAndWait() {
        // Taken before the timer fires, so a publication made while fire() itself runs would be
        // counted too.
        const auto before = m_published->count();
        m_timer.fire();
        if (!QTest::qWaitFor([&] { return m_published->count() > before; }, test::eventWaitMs())) return std::nullopt;
        // Reads the first publication after the mark, not the latest, so one that follows quickly
        // is not mistaken for it. Argument 0 of the signal is the kind and argument 1 the search
        // generation.
        return m_published->at(before).at(0).value<Publication>();
    }
    // Sees only publications that come after the call. It must be called before the event loop has
    // delivered the awaited one, or it runs into the time limit and returns nothing.
    std::optional<Publication> waitForPublication() {
        const auto before = m_published->count();
        if (!QTest::qWaitFor([&] { return m_published->count() > before; }, test::eventWaitMs())) return std::nullopt;
        return m_published->at(before).at(0).value<Publication>();
    }
    std::vector<std::string> traceNames(char phase) const { return test::traceNames(*m_trace, phase); }
    // A ranker whose answers the test gives; the futures it handed out.
    std::deque<QPromise<TranscriptSemanticRows>>& installHeldRanker() {
        m_controller->setSemanticRanker([this](const std::string& words, const std::string& folder) {
            m_rankerCalls.push_back(words + "|" + folder);
            // A deque keeps references to its elements valid when more are added at the end, so a
            // promise a test has picked out survives later ranker calls.
            auto& promise = m_rankerPromises.emplace_back();
            // Started but not finished, so the controller stays in its related phase until the
            // test adds rows and finishes the promise.
            promise.start();
            return promise.future();
        });
        return m_rankerPromises;
    }

    static inline std::unique_ptr<test::TempFolder> s_folder;
    static inline std::shared_ptr<TranscriptStore> s_store;
    std::shared_ptr<WatchedStore> m_watched;
    std::shared_ptr<MemoryTraceSink> m_trace = std::make_shared<MemoryTraceSink>();
    // Stands still unless a test moves it, so measured times come out as exact numbers.
    TranscriptSearchController::Clock::time_point m_now{};
    ManualTimer m_timer;
    std::vector<std::string> m_rankerCalls;
    std::deque<QPromise<TranscriptSemanticRows>> m_rankerPromises;
    // Declared after the store, trace, clock, timer and promises it uses. Members are destroyed in
    // reverse order, so the controller goes before all of them.
    std::unique_ptr<TranscriptSearchController> m_controller;
    std::unique_ptr<QSignalSpy> m_published;
};

TEST_F(TranscriptSearchControllerTest, OnlyTheLastOfQuickSearchesRunsAfterATenthOfASecond) {
    controller().search("bu", kFolder, false);
    controller().search("bud", kFolder, false);
    controller().search("  budget\n", kFolder, false);
    // Each call schedules a wait of its own and none is withdrawn. All three fire together below,
    // and only the one belonging to generation 3 may reach the index.
    EXPECT_THAT(m_timer.delays, ElementsAre(std::chrono::milliseconds(100), std::chrono::milliseconds(100),
                                            std::chrono::milliseconds(100)));
    EXPECT_TRUE(controller().isSearching());
    EXPECT_EQ(controller().requestedQuery(), "budget");
    EXPECT_EQ(controller().searchGeneration(), 3);
    EXPECT_TRUE(m_watched->expressions().empty()) << "nothing runs before the wait";

    EXPECT_EQ(fireAndWait(), Publication::exact);
    // A bare word is looked up as a prefix, so "budget" would also find "budgeting". The single
    // entry shows that "bu" and "bud" never ran.
    EXPECT_THAT(m_watched->expressions(), ElementsAre("\"budget\"*"));
    ASSERT_EQ(m_published->count(), 1);
    EXPECT_EQ(m_published->at(0).at(1).toLongLong(), 3);
    // The third segment, "memo final", lacks the word, and /m/b/other.mov has it but lies outside
    // the searched folder.
    EXPECT_THAT(hitKeys(controller().results()), ElementsAre("/m/a/a.mov#0", "/m/a/a.mov#1"));
    EXPECT_EQ(controller().lastCompletedQuery(), "budget");
    EXPECT_EQ(controller().lastCompletedDirectoryPath(), kFolder);
    EXPECT_FALSE(controller().hasSearchTask());
}

TEST_F(TranscriptSearchControllerTest, ASearchStartedWhileAnotherWaitsForTheIndexLeavesItUnpublished) {
    auto& promises = installHeldRanker();
    m_watched->gate.close();
    controller().search("budget", kFolder, false);
    m_timer.fire();
    // Waiting for the arrival makes sure the first search is really inside its lookup when the
    // second one starts, and not still waiting for its debounce.
    ASSERT_TRUE(m_watched->gate.waitForArrivals(1));
    ASSERT_EQ(promises.size(), 1u) << "the related work starts before the exact lookups";
    EXPECT_EQ(m_rankerCalls.front(), "budget|/m/a");

    controller().search("forecast", kFolder, false);
    EXPECT_TRUE(promises.front().isCanceled()) << "the superseded search's related work is cancelled";
    // Opening the gate lets the outdated lookup finish first or alongside the new one; its rows
    // must be dropped whichever order they come in.
    m_watched->gate.open();
    EXPECT_EQ(fireAndWait(), Publication::exact);
    ASSERT_EQ(m_published->count(), 1);
    EXPECT_EQ(m_published->at(0).at(1).toLongLong(), 2);
    EXPECT_THAT(hitKeys(controller().results()), ElementsAre("/m/a/Report 2024.mov#0"));
    // Finishing the cancelled promise must not cause a publication either. The count of two
    // checked below, one exact and one related, includes this case.
    promises.front().finish();
    promises.back().addResult(TranscriptSemanticRows{});
    promises.back().finish();
    EXPECT_EQ(waitForPublication(), Publication::related);
    processPendingEvents();
    EXPECT_EQ(m_published->count(), 2) << "the first search never publishes";

    // Cleared while waiting: nothing at all.
    m_watched->gate.close();
    controller().search("memo", kFolder, false);
    m_timer.fire();
    // Arrivals add up over the gate's life: "budget" was the first, "forecast" the second and
    // "memo" is the third.
    ASSERT_TRUE(m_watched->gate.waitForArrivals(3));
    controller().clear();
    m_watched->gate.open();
    // Gives a late result of the cleared search its chance to arrive, since the next lines check
    // that nothing came.
    processPendingEvents();
    EXPECT_EQ(m_published->count(), 2);
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(controller().requestedQuery(), "");
    // Every begun interval ended, the superseded ones included.
    EXPECT_EQ(traceNames('b').size(), 3u);
    EXPECT_EQ(traceNames('e').size(), 3u);
}

// Which repeats start a new search, from each state a first search can leave.
TEST_F(TranscriptSearchControllerTest, RepeatsAreSkippedUnlessRefreshedOrAfterAFailure) {
    // The states a repeat can meet: still waiting or looking up, exact results shown with related
    // ones to come, finished, or ended by an error.
    enum class After { running, findingRelated, completed, failed };
    struct Case {
        const char* name;
        After after;
        std::string folder;
        bool refresh;
        bool starts;
        bool refreshing;
    };
    const std::vector<Case> cases{
        {"same while running", After::running, kFolder, false, false, false},
        {"same while related results come", After::findingRelated, kFolder, false, false, false},
        {"same after it completed", After::completed, kFolder, false, false, false},
        {"same after a failure", After::failed, kFolder, false, true, false},
        {"another folder", After::completed, "/m/b", false, true, false},
        {"refresh of the completed folder", After::completed, kFolder, true, true, true},
        {"refresh in another folder", After::completed, "/m/b", true, true, false},
        {"refresh before anything completed", After::running, kFolder, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        // Only this case gets a ranker. Its promise stays open, which keeps the search in the
        // related phase when the repeat comes.
        if (c.after == After::findingRelated) installHeldRanker();
        m_watched->setFailing(c.after == After::failed);
        controller().search("budget", kFolder, false);
        // For the running state the timer is simply not fired, so the first search is still in its
        // debounce when the repeat arrives.
        if (c.after != After::running) {
            ASSERT_TRUE(fireAndWait());
            EXPECT_EQ(controller().isFindingRelated(), c.after == After::findingRelated);
        }
        // Turned off before the repeat, so that what starts a new search is the remembered failure
        // and not a store that still fails.
        m_watched->setFailing(false);
        const auto generation = controller().searchGeneration();
        controller().search("budget", c.folder, c.refresh);
        // A search that starts takes a new generation, so an unchanged number means that the
        // repeat was skipped.
        EXPECT_EQ(controller().searchGeneration() != generation, c.starts);
        // A refresh counts as refreshing only for the folder whose results are complete. With
        // /m/b, or before anything completed, the search starts as an ordinary one.
        EXPECT_EQ(controller().isRefreshing(), c.refreshing);
        if (c.starts) { EXPECT_TRUE(controller().isSearching()); }
        // Lets the case run to its end: waits are fired, held promises finished without rows, and
        // queued events handled before the next controller replaces this one.
        m_timer.fire();
        for (auto& promise : m_rankerPromises) promise.finish();
        m_rankerPromises.clear();
        processPendingEvents();
    }
}

TEST_F(TranscriptSearchControllerTest, BlankTextClearsEverything) {
    controller().search("budget", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    ASSERT_FALSE(controller().results().empty());
    // Attached after the first results are in, so the one notification counted is that of the
    // clearing.
    QSignalSpy results(&controller(), &TranscriptSearchController::resultsChanged);
    controller().search(" \n\t ", kFolder, false);
    EXPECT_EQ(results.count(), 1);
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(controller().lastCompletedQuery(), "");
    EXPECT_EQ(controller().requestedDirectoryPath(), std::nullopt);
    EXPECT_EQ(controller().lastCompletedDirectoryPath(), std::nullopt);
    EXPECT_EQ(controller().lastMeasurement(), std::nullopt);
    EXPECT_FALSE(controller().isSearching());
    EXPECT_EQ(m_timer.pendingCount(), 0u) << "blank text starts no search";
}

// The corpus route on the fixture folder: what the index is asked, what the
// full query keeps and how the exact phase is counted.
TEST_F(TranscriptSearchControllerTest, TheExactPhaseKeepsWhatTheFullQueryAccepts) {
    struct Case {
        std::string query;
        std::vector<std::string> expressions;
        std::vector<std::string> terms;
        std::vector<std::string> hits;  // "#-": a file found by its name
        // Rows the index returned, before the full query filters them. In the first case three are
        // read and two kept.
        std::int64_t keywordRowsRead;
        std::int64_t nameCandidatesRead;
    };
    const std::vector<Case> cases{
        // The match expression is broader than the query: the filter drops "memo final".
        {"budget OR (memo NOT final)", {"(\"budget\"* OR \"memo\"*)"}, {}, {"/m/a/a.mov#0", "/m/a/a.mov#1"}, 3, 0},
        {"budget NOT memo", {"\"budget\"* NOT \"memo\"*"}, {}, {"/m/a/a.mov#1"}, 1, 0},
        // Names only: no full-text query; name order counts digits by value and ignores case.
        {"name:report", {}, {"report"}, {"/m/a/report 9.mov#-", "/m/a/report 10.mov#-", "/m/a/Report 2024.mov#-"}, 0, 3},
        // A name clause that also needs transcript text: the row form wins, the other names drop.
        {"name:report forecast", {"\"forecast\"*"}, {"report"}, {"/m/a/Report 2024.mov#0"}, 1, 3},
        // Either: a file with hits is not found again by its name.
        {"forecast OR name:report", {"\"forecast\"*"}, {"report"},
         {"/m/a/Report 2024.mov#0", "/m/a/report 9.mov#-", "/m/a/report 10.mov#-"}, 1, 3},
        {"tag:travel OR budget", {}, {}, {}, 0, 0},  // the tag route: see its own test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        makeController();
        // Installed for all cases, though only the tag query uses it; the others must show a
        // full-text or name lookup instead.
        m_controller->setTagSearch([](const std::string&, const std::string&) {
            return QtFuture::makeReadyFuture(std::vector<MomentMatch>{});
        });
        // The watcher outlives the controllers made in this loop, so only lookups recorded after
        // this point belong to the case.
        const auto expressionsBefore = m_watched->expressions().size();
        const auto termsBefore = m_watched->terms().size();
        controller().search(c.query, kFolder, false);
        const auto publication = fireAndWait();
        ASSERT_TRUE(publication);
        const auto expressions = m_watched->expressions();
        const auto terms = m_watched->terms();
        EXPECT_EQ(std::vector<std::string>(expressions.begin() + std::ptrdiff_t(expressionsBefore), expressions.end()),
                  c.expressions);
        EXPECT_EQ(std::vector<std::string>(terms.begin() + std::ptrdiff_t(termsBefore), terms.end()), c.terms);
        EXPECT_EQ(hitKeys(controller().results()), c.hits);
        // The tag route leaves no measurement and no index counts, so the checks below do not
        // apply to it.
        if (*publication == Publication::tags) continue;
        ASSERT_TRUE(controller().lastMeasurement());
        const auto& m = *controller().lastMeasurement();
        EXPECT_EQ(m.keywordRowsRead, c.keywordRowsRead);
        EXPECT_EQ(m.nameQueries, std::int64_t(c.terms.size()));
        EXPECT_EQ(m.nameCandidatesRead, c.nameCandidatesRead);
        EXPECT_EQ(m.exactFiles, std::int64_t(controller().results().size()));
        // All on one page: counted at once, files found by name included.
        ASSERT_TRUE(controller().exactMatchCount());
        // Files found by name add to the file count but not to the segment count: "forecast OR
        // name:report" gives one segment in three files.
        EXPECT_EQ(controller().exactMatchCount()->segments,
                  std::count_if(c.hits.begin(), c.hits.end(), [](const std::string& hit) { return !hit.ends_with("#-"); }));
        EXPECT_EQ(controller().exactMatchCount()->files, std::int64_t(controller().results().size()));
        EXPECT_EQ(m.relatedReadyMilliseconds, std::nullopt);
        EXPECT_FALSE(controller().isFindingRelated());
    }
}

// A query that matches segments by what they lack cannot be answered from
// the index, which finds segments by what they hold: it is refused, never
// answered with the subset its positive terms find.
TEST_F(TranscriptSearchControllerTest, QueriesMatchingByAbsenceAloneAreRefusedWithADiagnostic) {
    for (const char* query : {"NOT memo", "budget OR NOT memo", "NOT name:report", "(budget NOT memo) OR NOT final"}) {
        SCOPED_TRACE(query);
        makeController();
        // A normal search first leaves results behind, so the empty list after the refusal shows
        // that they were removed and not just never there.
        controller().search("forecast", kFolder, false);
        ASSERT_EQ(fireAndWait(), Publication::exact);
        const auto lookups = m_watched->expressions().size();
        controller().search(query, kFolder, false);
        EXPECT_EQ(fireAndWait(), Publication::noQuery);
        EXPECT_EQ(m_watched->expressions().size(), lookups) << "the index is not asked";
        EXPECT_THAT(controller().results(), IsEmpty());
        EXPECT_EQ(controller().errorMessage(), std::nullopt);
        // A refused query still counts as completed, so the screen can move on from searching
        // without an error being shown.
        EXPECT_EQ(controller().lastCompletedQuery(), query);
        // The reason comes from the query compiler, which is asked directly here; the controller's
        // own error message stays empty.
        const auto diagnostic = CompiledCorpusQuery::compile(query).diagnostic;
        ASSERT_TRUE(diagnostic);
        EXPECT_EQ(diagnostic->kind, SearchQueryDiagnosticKind::unsupportedNegation);
    }
}

// The first page is the best kPageSize rows the query keeps; the count of all
// of them and the later pages follow it, in the order of the whole ranked list.
TEST_F(TranscriptSearchControllerTest, CountsAndLaterPagesFollowTheFirstPage) {
    std::vector<TranscriptSegmentSearchRow> ranked;
    // The expected order comes from an unlimited lookup in the real store, with the rows that
    // match only by their stem removed, as the query filter does.
    for (const auto& row : s_store->searchSegments("\"reviews\"", kPages, std::nullopt))
        if (row.text.starts_with("reviews")) ranked.push_back(row);
    // 13 files with five even segments each. The index itself matches twice as many, 130, counting
    // the "review plan" rows that are dropped.
    ASSERT_EQ(ranked.size(), 65u);
    // Shown grouped by file, in the order of each file's first row.
    auto shown = [&](std::size_t rows) {
        // Any number of leading rows is grouped as the controller groups them, so the same helper
        // gives the first page and the full list.
        return hitKeys(TranscriptSearchController::resultFiles(
            std::vector<TranscriptSegmentSearchRow>(ranked.begin(), ranked.begin() + std::ptrdiff_t(rows)), {}, std::nullopt));
    };
    QSignalSpy counted(&controller(), &TranscriptSearchController::exactMatchCountChanged);
    // Holding the count shows that the first page is published without waiting for it.
    m_watched->countGate.close();

    controller().search("\"reviews\"", kPages, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    EXPECT_EQ(hitKeys(controller().results()), shown(TranscriptSearchController::kPageSize));
    EXPECT_TRUE(controller().hasMoreResults());
    EXPECT_EQ(controller().lastMeasurement()->exactSegments, TranscriptSearchController::kPageSize);
    // More rows may be read than are shown, because dropped ones count as read, but the reading
    // ends once the page is full and so stays below 130.
    EXPECT_GE(controller().lastMeasurement()->keywordRowsRead, TranscriptSearchController::kPageSize);
    EXPECT_LT(controller().lastMeasurement()->keywordRowsRead, 130) << "the page stops before the last match";
    EXPECT_EQ(controller().lastCompletedQuery(), "\"reviews\"") << "the search is complete without its count";
    EXPECT_TRUE(controller().isCountingMatches());
    EXPECT_EQ(controller().exactMatchCount(), std::nullopt);

    // The clock moves before the gate opens; moved afterwards, the count might already have taken
    // its time and not report 30.
    m_now += std::chrono::milliseconds(30);
    m_watched->countGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().isCountingMatches(); }, test::eventWaitMs()));
    ASSERT_TRUE(controller().exactMatchCount());
    EXPECT_EQ(controller().exactMatchCount()->segments, 65);
    EXPECT_EQ(controller().exactMatchCount()->files, 13);
    EXPECT_DOUBLE_EQ(controller().exactMatchCount()->readyMilliseconds, 30);
    EXPECT_EQ(counted.count(), 1);

    EXPECT_TRUE(controller().loadMoreResults());
    EXPECT_TRUE(controller().isLoadingMoreResults());
    EXPECT_FALSE(controller().loadMoreResults()) << "one page at a time";
    EXPECT_EQ(waitForPublication(), Publication::page);
    // Rows of the second page join the files already shown where those have hits, giving the same
    // grouping as one list of 65 rows would.
    EXPECT_EQ(hitKeys(controller().results()), shown(ranked.size()));
    EXPECT_FALSE(controller().hasMoreResults());
    EXPECT_FALSE(controller().isLoadingMoreResults());
    EXPECT_FALSE(controller().loadMoreResults());
    // Loading the second page needs no new count; the one made after the first page still holds.
    EXPECT_EQ(m_watched->counts(), 1);
}

// A count or a later page that fails leaves the shown page as it is: the
// count stays unknown, the page's failure is shown and no more are offered.
TEST_F(TranscriptSearchControllerTest, AFailedCountOrLaterPageKeepsTheShownPage) {
    m_watched->countGate.close();
    controller().search("\"reviews\"", kPages, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    // Kept to compare with after both failures, as neither may remove or reorder what is on
    // screen.
    const auto shown = hitKeys(controller().results());
    test::LogCapture log;
    // Set while the count is held, so the first page has succeeded and only the work after it
    // fails.
    m_watched->setFailing(true);
    m_watched->countGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().isCountingMatches(); }, test::eventWaitMs()));
    // A count that failed leaves the number unknown and shows no message, unlike the failed page
    // below, which the user asked for.
    EXPECT_EQ(controller().exactMatchCount(), std::nullopt);
    EXPECT_EQ(controller().errorMessage(), std::nullopt);

    ASSERT_TRUE(controller().loadMoreResults());
    EXPECT_EQ(waitForPublication(), Publication::failure);
    m_watched->setFailing(false);
    EXPECT_EQ(controller().errorMessage(), kFailureText);
    EXPECT_EQ(hitKeys(controller().results()), shown);
    EXPECT_FALSE(controller().hasMoreResults());
    EXPECT_FALSE(controller().loadMoreResults());
    int reports = 0;
    // The comparison adds 1 for each matching record and 0 for the rest.
    for (const auto& record : log.records()) reports += record.line.find("code=TVR-SEA-0001 operation=") != std::string::npos;
    EXPECT_EQ(reports, 2) << "the count's and the page's";
}

TEST_F(TranscriptSearchControllerTest, ANewSearchDropsTheCountAndPagesOfTheOld) {
    m_watched->countGate.close();
    controller().search("\"reviews\"", kPages, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    // The old count is known to be under way, so what follows tests a late answer and not a count
    // that never started.
    ASSERT_TRUE(m_watched->countGate.waitForArrivals(1));
    controller().search("budget", kFolder, false);
    EXPECT_FALSE(controller().loadMoreResults()) << "the shown pages belong to a superseded search";
    EXPECT_FALSE(controller().hasMoreResults());
    EXPECT_FALSE(controller().isCountingMatches());
    ASSERT_EQ(fireAndWait(), Publication::exact);
    // The old count ends only after the new results are shown. Were it accepted, the 2 segments in
    // 1 file expected below would be replaced by numbers from the other folder.
    m_watched->countGate.open();
    processPendingEvents();
    // Everything on one page: counted at once, without a count of its own.
    ASSERT_TRUE(controller().exactMatchCount());
    EXPECT_EQ(controller().exactMatchCount()->segments, 2);
    EXPECT_EQ(controller().exactMatchCount()->files, 1);
    EXPECT_FALSE(controller().hasMoreResults());
    // The one count is that of the old search. The new one got its numbers from its single page
    // and did not ask the store.
    EXPECT_EQ(m_watched->counts(), 1);

    controller().clear();
    EXPECT_EQ(controller().exactMatchCount(), std::nullopt);
}

TEST_F(TranscriptSearchControllerTest, RelatedResultsFollowWithoutExactHitsOrOtherFolders) {
    auto& promises = installHeldRanker();
    QSignalSpy finding(&controller(), &TranscriptSearchController::isFindingRelatedChanged);
    controller().search("Budget", kFolder, false);
    m_now += std::chrono::milliseconds(7);  // the debounce is not measured
    m_timer.fire();
    // Moved after the timer fired but before the event loop delivers the result, so the exact
    // results are ready at 2.5 ms and the 7 ms before the firing stay out.
    m_now += std::chrono::microseconds(2500);
    EXPECT_EQ(waitForPublication(), Publication::exact);
    EXPECT_TRUE(controller().isFindingRelated());
    EXPECT_FALSE(controller().isSearching());
    EXPECT_THAT(controller().relatedResults(), IsEmpty());
    EXPECT_EQ(controller().lastCompletedQuery(), "") << "not finished before the related results";
    ASSERT_TRUE(controller().lastMeasurement());
    EXPECT_DOUBLE_EQ(controller().lastMeasurement()->exactReadyMilliseconds, 2.5);
    EXPECT_EQ(controller().lastMeasurement()->exactSegments, 2);

    // Same search typed again while related results come: skipped.
    controller().search("Budget", kFolder, false);
    // Still one promise: the repeat did not ask the ranker again. The ranker receives the words in
    // lower case, while the query keeps its "Budget" for display.
    ASSERT_EQ(promises.size(), 1u);
    EXPECT_EQ(m_rankerCalls.front(), "budget|/m/a");

    m_now += std::chrono::milliseconds(40);
    promises.front().addResult(TranscriptSemanticRows{relatedRow("/m/a/a.mov", 1),             // an exact hit already
                                relatedRow("/m/a/c.mov", 3),             // new
                                relatedRow("/m/b/other.mov", 0, "/m/b"),  // another folder
                                relatedRow("/m/a/c.mov", 1)}, -1);
    promises.front().finish();
    EXPECT_EQ(waitForPublication(), Publication::related);
    // The order of the ranker is kept, segment 3 before segment 1. The exact hit and the row from
    // the other folder are gone.
    EXPECT_THAT(hitKeys(controller().relatedResults()), ElementsAre("/m/a/c.mov#3", "/m/a/c.mov#1"));
    EXPECT_THAT(controller().relatedResults().front().segmentHits.front().evidence, IsEmpty());
    EXPECT_FALSE(controller().results().front().segmentHits.front().evidence.empty());
    const auto& m = *controller().lastMeasurement();
    EXPECT_DOUBLE_EQ(m.exactReadyMilliseconds, 2.5);
    // Measured from the same start as the exact time: 2.5 ms plus the 40 ms the clock moved since.
    EXPECT_DOUBLE_EQ(m.relatedReadyMilliseconds.value_or(-1), 42.5);
    // Ranked rows are counted before the drops, so four were ranked and two remain.
    EXPECT_EQ(m.relatedRowsRanked, 4);
    EXPECT_EQ(m.relatedSegments, 2);
    EXPECT_FALSE(controller().isFindingRelated());
    // Two changes, on with the exact publication and off with the related one; the skipped repeat
    // in between adds none.
    EXPECT_EQ(finding.count(), 2);
    EXPECT_EQ(controller().lastCompletedQuery(), "Budget");
    EXPECT_THAT(traceNames('n'), ElementsAre("TranscriptExactReady", "TranscriptRelatedReady"));
    EXPECT_THAT(traceNames('b'), ElementsAre("TranscriptSearch"));
    EXPECT_THAT(traceNames('e'), ElementsAre("TranscriptSearch"));
    for (const auto& event : m_trace->events()) EXPECT_EQ(event.category, "SearchPerformance");
}

TEST_F(TranscriptSearchControllerTest, RelatedWorkIsAskedOnlyForPlainWordsAndItsFailureIsNoRows) {
    auto& promises = installHeldRanker();
    // Quotes, an operator, a field name and parentheses each make the query more than plain words,
    // so no related phase follows.
    for (const char* query : {"\"budget memo\"", "budget AND memo", "name:budget", "(budget)"}) {
        controller().search(query, kFolder, false);
        ASSERT_EQ(fireAndWait(), Publication::exact) << query;
        EXPECT_FALSE(controller().isFindingRelated()) << query;
    }
    EXPECT_TRUE(promises.empty());

    controller().search("budget memo", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    ASSERT_EQ(promises.size(), 1u);
    // The error travels in the future, so the controller meets it when it takes the answer. It
    // still publishes the related phase, which is what lets the search end.
    promises.front().setException(std::make_exception_ptr(std::runtime_error("no model")));
    promises.front().finish();
    EXPECT_EQ(waitForPublication(), Publication::related);
    EXPECT_THAT(controller().relatedResults(), IsEmpty());
    EXPECT_EQ(controller().errorMessage(), std::nullopt);
    EXPECT_EQ(controller().lastMeasurement()->relatedRowsRanked, 0);
}

TEST_F(TranscriptSearchControllerTest, WithoutARankerTheExactPublicationCompletesTheSearch) {
    controller().search("budget", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    EXPECT_FALSE(controller().isFindingRelated());
    EXPECT_EQ(controller().lastCompletedQuery(), "budget");
    // With no related phase to wait for, the search is over at its first publication, in contrast
    // to a search with a ranker.
    EXPECT_FALSE(controller().hasSearchTask());
    EXPECT_THAT(traceNames('n'), ElementsAre("TranscriptExactReady"));
    // The begin and the exact results' event name the query, which pairs them with the key that typed it.
    for (const auto& event : m_trace->events())
        if (event.phase != 'e') { EXPECT_EQ(event.message, "budget") << event.name; }
}

TEST_F(TranscriptSearchControllerTest, EqualResultsAreStoredWithoutANotification) {
    controller().search("budget", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    // The spies start after the first search, so they see just the changes the refresh makes.
    QSignalSpy results(&controller(), &TranscriptSearchController::resultsChanged);
    QSignalSpy searching(&controller(), &TranscriptSearchController::isSearchingChanged);
    QSignalSpy query(&controller(), &TranscriptSearchController::requestedQueryChanged);
    // The refresh flag is needed here, as an equal search that has completed would otherwise be
    // skipped.
    controller().search("budget", kFolder, true);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    EXPECT_EQ(results.count(), 0);
    EXPECT_EQ(query.count(), 0);
    EXPECT_EQ(searching.count(), 2) << "on, then off";
}

TEST_F(TranscriptSearchControllerTest, AnIncompleteQueryEmptiesTheListsWithoutAnError) {
    controller().search("budget", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    controller().search("budget AND", kFolder, false);
    EXPECT_EQ(fireAndWait(), Publication::noQuery);
    EXPECT_THAT(controller().results(), IsEmpty());
    EXPECT_EQ(controller().errorMessage(), std::nullopt);
    EXPECT_EQ(controller().lastCompletedQuery(), "budget AND");
    EXPECT_FALSE(controller().isSearching());
    // Only the first search reached the index; the unfinished "budget AND" was not looked up as
    // "budget".
    EXPECT_EQ(m_watched->expressions().size(), 1u);
}

TEST_F(TranscriptSearchControllerTest, TagQueriesAreAnsweredByTheTagSearchOnePathAtATime) {
    std::vector<std::string> asked;
    controller().setTagSearch([&](const std::string& query, const std::string& folder) {
        asked.push_back(query + "|" + folder);
        auto elsewhere = moment("/m/b/z.mov", 5, 9);
        elsewhere.evidence = {{.summary = "tagged travel"}};
        // The answer is given out of order on purpose: z.mov comes first, and the two moments of
        // y.mov run backwards in time.
        return QtFuture::makeReadyFuture(
            std::vector<MomentMatch>{elsewhere, moment("/m/a/y.mov", 30, 40), moment("/m/a/y.mov", 10, 20)});
    });
    controller().search("NOT tag:travel budget", kFolder, false);
    EXPECT_EQ(fireAndWait(), Publication::tags);
    EXPECT_THAT(asked, ElementsAre("NOT tag:travel budget|/m/a"));
    EXPECT_TRUE(m_watched->expressions().empty()) << "a negated tag clause still takes the tag route";
    const auto& files = controller().results();
    ASSERT_EQ(files.size(), 2u);
    // The files are reordered, y.mov before z.mov, but the moments inside a file keep the order of
    // the answer, 30 before 10.
    EXPECT_EQ(files[0].filePath, "/m/a/y.mov");
    EXPECT_EQ(files[0].matchCount, 2);
    EXPECT_EQ(files[0].segmentHits[0].startSeconds, 30);
    EXPECT_EQ(files[0].segmentHits[0].snippet, "Tagged moment");
    EXPECT_EQ(files[0].durationSeconds, 40);
    EXPECT_EQ(files[1].filePath, "/m/b/z.mov");
    // The searched folder is used even for a file that lies in /m/b.
    EXPECT_EQ(files[1].directoryPath, kFolder);
    EXPECT_EQ(files[1].segmentHits[0].snippet, "tagged travel");
    EXPECT_EQ(controller().lastMeasurement(), std::nullopt);
    EXPECT_TRUE(traceNames('n').empty());
    EXPECT_EQ(controller().lastCompletedQuery(), "NOT tag:travel budget");
}

// Each failure ends the same way: reported once, the lists emptied, one message with the code.
TEST_F(TranscriptSearchControllerTest, FailuresAreReportedOnceAndShownWithTheirCode) {
    // Covers both ways a tag search can fail, by throwing when called and by returning a future
    // that holds an error, since the controller meets them at different points.
    enum class Fault { noStore, storeThrows, noTagSearch, tagSearchThrows, tagFutureFails };
    struct Case {
        const char* name;
        Fault fault;
        const char* query;
    };
    const std::vector<Case> cases{
        {"no store", Fault::noStore, "budget"},
        {"a lookup that throws", Fault::storeThrows, "budget"},
        {"a tag query without a tag search", Fault::noTagSearch, "tag:travel"},
        {"a tag search that throws", Fault::tagSearchThrows, "tag:travel"},
        {"a tag search whose answer fails", Fault::tagFutureFails, "tag:travel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeController(c.fault != Fault::noStore);
        if (c.fault == Fault::tagSearchThrows)
            controller().setTagSearch([](const std::string&, const std::string&) -> QFuture<std::vector<MomentMatch>> {
                throw std::runtime_error("tag store");
            });
        if (c.fault == Fault::tagFutureFails)
            controller().setTagSearch([](const std::string&, const std::string&) {
                QPromise<std::vector<MomentMatch>> promise;
                promise.start();
                // The error must be stored before the promise is finished. The returned future
                // shares the promise's state and so keeps the error after the local promise is
                // gone.
                promise.setException(std::make_exception_ptr(std::runtime_error("watch query")));
                promise.finish();
                return promise.future();
            });
        // A previous search leaves results behind.
        controller().search("forecast", kFolder, false);
        ASSERT_TRUE(fireAndWait());
        const bool hadResults = !controller().results().empty();
        // Without a store the preparing search fails as well, so that case starts from an empty
        // list.
        EXPECT_EQ(hadResults, c.fault != Fault::noStore);

        // Begins after the preparing search, so a failure reported there, as in the case without a
        // store, is not counted.
        test::LogCapture log;
        m_watched->setFailing(c.fault == Fault::storeThrows);
        controller().search(c.query, kFolder, true);
        EXPECT_EQ(fireAndWait(), Publication::failure);
        m_watched->setFailing(false);
        EXPECT_EQ(controller().errorMessage(), kFailureText);
        EXPECT_THAT(controller().results(), IsEmpty());
        EXPECT_FALSE(controller().isSearching());
        // A failed query is recorded as completed, yet the repeat below runs, so the failure
        // itself must also be remembered.
        EXPECT_EQ(controller().lastCompletedQuery(), c.query);
        int reports = 0;
        for (const auto& record : log.records())
            reports += record.line.find("code=TVR-SEA-0001 operation=") != std::string::npos;
        EXPECT_EQ(reports, 1);

        // The repeat after a failure runs again.
        const auto generation = controller().searchGeneration();
        controller().search(c.query, kFolder, false);
        EXPECT_EQ(controller().searchGeneration(), generation + 1);
        // The message goes as soon as the new search starts, before it is known whether that one
        // succeeds.
        EXPECT_EQ(controller().errorMessage(), std::nullopt);
        // Runs the repeat to its end, so its waits and events do not reach into the next case.
        m_timer.fire();
        processPendingEvents();
    }
}

TEST_F(TranscriptSearchControllerTest, AFailureKeepsTheRefreshFlagAndTheLastMeasurementOfTheFailedSearch) {
    controller().search("budget", kFolder, false);
    ASSERT_EQ(fireAndWait(), Publication::exact);
    m_watched->setFailing(true);
    controller().search("budget", kFolder, true);
    EXPECT_TRUE(controller().isRefreshing());
    EXPECT_EQ(controller().lastMeasurement(), std::nullopt) << "a started search forgets the measurement";
    EXPECT_EQ(fireAndWait(), Publication::failure);
    // The failure ends the search but does not reset the flag, so it cannot be used alone to tell
    // that a refresh is still running.
    EXPECT_TRUE(controller().isRefreshing());
}

TEST(TranscriptSearchMatchingSegments, KeepsTheSegmentsATranscriptSearchWouldMatch) {
    // One segment has only a longer form of "budget", one only "memo", and one both, so each query
    // below keeps a different set.
    const std::vector<TranscriptSegment> segments{
        {0, 0, 1, std::nullopt, "Budgeting starts"},
        {1, 1, 1, std::nullopt, "the memo"},
        {2, 2, 1, std::nullopt, "a budget memo"},
    };
    struct Case {
        const char* query;
        std::vector<std::int64_t> kept;
    };
    // Words match as prefixes and ignore case, so "budget" keeps "Budgeting starts". "NOT memo"
    // works here although the index search refuses it, because the segments themselves are at
    // hand. A query on names alone, an unfinished one and a blank one keep nothing.
    const std::vector<Case> cases{
        {"budget", {0, 2}},
        {"transcript:memo NOT budget", {1}},
        {"\"budget memo\"", {2}},
        {"NOT memo", {0}},
        {"name:report", {}},
        {"budget AND", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> kept;
        // Kept segments are compared by their own index and in order, so a result that is complete
        // but reordered would fail too.
        for (const auto& segment : TranscriptSearchController::matchingSegments(c.query, segments))
            kept.push_back(segment.index);
        EXPECT_EQ(kept, c.kept) << c.query;
    }
}

}  // namespace
}  // namespace tovrin
