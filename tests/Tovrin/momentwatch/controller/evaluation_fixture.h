/*
 * Runs a real MomentWatchController in tests that decide themselves when each operation answers
 * and when time passes. The constructor ties the controller to a clock, a trace and a failure list
 * that the fixture keeps. loadWatches() comes next: it answers the load and the first evaluations
 * by itself and then hands the answering back to the test. From there a test moves time with
 * advance(), waits for calls, resolves them through ops and reads the outcome from the live state,
 * the intervals and the failures. The free functions build the pages, errors and corpus changes to
 * feed in.
 */
#pragma once
// A controller over scripted operations with a fake debounce clock, a
// memory signpost sink and a list of reported failures; watches are loaded
// through the controller's own load, their first evaluation answered at once.
#include "tests/Tovrin/momentwatch/controller/scripted_watch_operations.h"

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::test {

using namespace std::chrono_literals;

inline MomentPage page(std::vector<MomentMatch> matches, std::optional<MomentPageCursor> next = std::nullopt) {
    return MomentPage{std::move(matches), std::move(next)};
}

// Splits off the folder at the last slash: "/m/a/x.mov" gives the pair "/m/a" and "/m/a/x.mov".
inline MomentPageCursor cursorAt(const std::string& path) {
    return MomentPageCursor{path.substr(0, path.rfind('/')), path};
}

inline std::exception_ptr queryFailure() { return std::make_exception_ptr(std::runtime_error("index read failed")); }
// A separate exception type from queryFailure(), so a test can answer a call as cancelled or as
// failed and compare what the controller makes of each.
inline std::exception_ptr cancelled() { return std::make_exception_ptr(CancellationError()); }

inline TranscriptCorpusChange settledChange(std::int64_t revision, std::set<std::string> folders) {
    return {revision, TranscriptCorpusChangeReason::transcriptUpserted,
            TranscriptCorpusAffectedScope::directories(folders), TranscriptCorpusChangePhase::settled};
}
// Has the same reason and scope as settledEverywhere(), which differs only in its phase; together
// they play the start and the end of an index rebuild. The caller picks the revisions.
inline TranscriptCorpusChange rebuildingChange(std::int64_t revision) {
    return {revision, TranscriptCorpusChangeReason::indexRebuild, TranscriptCorpusAffectedScope::allDirectories(),
            TranscriptCorpusChangePhase::rebuilding};
}
inline TranscriptCorpusChange settledEverywhere(std::int64_t revision) {
    return {revision, TranscriptCorpusChangeReason::indexRebuild, TranscriptCorpusAffectedScope::allDirectories(),
            TranscriptCorpusChangePhase::settled};
}

class EvaluationFixture : public ::testing::Test {
protected:
    EvaluationFixture() {
        ops->enabled = {"/m/a", "/m/b", "/m/c"};
        m_controller = std::make_unique<MomentWatchController>(ops.operations());
        // The fake timer shares the fixture's clock and is set before anything is loaded, so
        // delays run out only through advance().
        m_controller->setDelayTimer(std::make_unique<FakeDelayTimer>(clock));
        m_controller->setSignposter(std::make_shared<Signposter>(kAppLogSubsystem,
                                                                 MomentWatchController::kSignpostCategory, trace));
        m_controller->setFailureReporter([this](const TovrinFailure& failure) { failures.push_back(failure); });
    }
    ~EvaluationFixture() override {
        // The controller goes first and the event queue is emptied after it. The other members
        // still exist in the destructor's body, so callbacks that are still queued can reach them
        // and don't run on into the next test.
        m_controller.reset();
        drainEvents();
    }

    MomentWatchController& controller() { return *m_controller; }

    // Loads the watches; each first evaluation answers with firstPages[i]
    // (an empty page when not given) and the counts {1, 1, 1}.
    void loadWatches(const std::vector<MomentWatchDefinition>& watches, std::vector<MomentPage> firstPages = {}) {
        // Pages are looked up by watch id, so the order in which the controller evaluates the
        // watches doesn't matter. The map is shared with the callback, which keeps it alive.
        // Surplus pages are ignored.
        auto pages = std::make_shared<std::map<Uuid, MomentPage>>();
        for (std::size_t i = 0; i < watches.size() && i < firstPages.size(); ++i) (*pages)[watches[i].id()] = firstPages[i];
        ops->autoPage = [pages](const ScriptedWatchOperations::PageCall& call) {
            auto found = pages->find(call.definition.id());
            return found == pages->end() ? MomentPage{} : found->second;
        };
        ops->autoSummary = [](const ScriptedWatchOperations::SummaryCall&) { return MomentWatchExactSummary{1, 1, 1}; };
        bool loaded = false;
        controller().load([&] { loaded = true; });
        // The reply can only be taken once the controller's call has been recorded.
        ASSERT_TRUE(runUntil([&] { return !ops->loads.empty(); }));
        ScriptedWatchOperations::Records records;
        std::int64_t order = 0;
        for (const auto& watch : watches)
            records.push_back(MomentWatchStoredRecord{watch.id().lowercase(), order++, watch});
        ops.takeLoad().reply.resolve(records);
        ASSERT_TRUE(runUntil([&] { return loaded; }));
        // From here on, page and summary calls wait in ops until the test resolves them. The log
        // is emptied so that it holds only what happens after loading.
        ops->autoPage = nullptr;
        ops->autoSummary = nullptr;
        ops->log.clear();
    }

    const MomentWatchLiveState& live(const MomentWatchDefinition& watch) {
        const MomentWatchLiveState* state = controller().state(watch.id());
        // Throwing fails the test with the name of the watch, where a null pointer would be
        // dereferenced otherwise.
        if (!state) throw std::logic_error("no live state for " + watch.name());
        return *state;
    }
    MomentWatchFreshness::Kind freshness(const MomentWatchDefinition& watch) { return live(watch).freshness.kind; }

    // Waits for the page and summary calls of one evaluation.
    bool waitForEvaluationCalls(std::size_t pages = 1, std::size_t summaries = 1) {
        // Asks for at least this many recorded calls, so additional ones don't spoil the wait.
        return runUntil([&] { return ops->pages.size() >= pages && ops->summaries.size() >= summaries; });
    }
    void advance(std::chrono::nanoseconds by) { FakeDelayTimer::advance(*clock, by); }

    // Begun and ended intervals by name; ended ones with an error message counted apart.
    struct IntervalCounts {
        int begun = 0;
        int ended = 0;
        // Counts the end events that carry a message, whatever its text; ended counts those
        // without one.
        int endedTwice = 0;
    };
    std::map<std::string, IntervalCounts> intervals() const {
        std::map<std::string, IntervalCounts> counts;
        for (const auto& event : trace->events()) {
            if (event.phase == 'b') ++counts[event.name].begun;
            if (event.phase == 'e') ++(event.message.empty() ? counts[event.name].ended : counts[event.name].endedTwice);
        }
        return counts;
    }

    ScriptedWatchOperations ops;
    std::shared_ptr<FakeDelayTimer::Clock> clock = std::make_shared<FakeDelayTimer::Clock>();
    std::shared_ptr<MemoryTraceSink> trace = std::make_shared<MemoryTraceSink>();
    std::vector<TovrinFailure> failures;

private:
    // Declared last, so it is destroyed before the clock, the trace and the failure list that it
    // was given.
    std::unique_ptr<MomentWatchController> m_controller;
};

}  // namespace tovrin::test
