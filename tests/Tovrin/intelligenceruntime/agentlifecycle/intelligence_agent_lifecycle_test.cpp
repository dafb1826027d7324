#include "Tovrin/intelligenceruntime/agentlifecycle/intelligence_agent_lifecycle.h"

#include "agentlifecycle_test_support.h"
#include "scripted_lifecycle.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace tovrin {
namespace {

using test::ScriptedLifecycle;
using test::snapshot;
using Error = IntelligenceAgentLifecycleError;
using Failure = IntelligenceAgentLifecycleFailure;
using Outcome = IntelligenceAgentLifecycleOutcome;
using State = IntelligenceAgentRunState;
using Calls = std::vector<std::string>;

const Failure kRefused = IntelligenceAgentClientFailure(IntelligenceAgentConnectionError{EACCES});
using test::kUnwritable;

using test::text;

TEST(IntelligenceAgentLifecycle, LaunchHandOffRefreshesAStaleAgentThenQuiesces) {
    struct Case {
        const char* name;
        std::function<void(ScriptedLifecycle&)> script;
        Calls calls;
        Outcome outcome;
    };
    const Case cases[] = {
        {"login item not enabled", [](auto& s) { s.enabled = {false}; }, {}, std::nullopt},
        {"current agent", [](auto&) {}, {"build", "digest", "quiesce"}, std::nullopt},
        {"no answer", [](auto& s) { s.builds = {test::clientTimedOut()}; }, {"build", "refresh", "quiesce"}, std::nullopt},
        {"another protocol version", [](auto& s) { s.builds = {test::incompatibleAgent()}; }, {"build", "refresh", "quiesce"}, std::nullopt},
        {"another build", [](auto& s) { s.builds = {std::string("41")}; }, {"build", "digest", "refresh", "quiesce"}, std::nullopt},
        {"a build that differs only in case", [](auto& s) { s.expectedBuild = "42a"; s.builds = {std::string("42A")}; },
         {"build", "digest", "refresh", "quiesce"}, std::nullopt},
        {"another digest", [](auto& s) { s.digests = {test::kOtherDigest}; }, {"build", "digest", "refresh", "quiesce"}, std::nullopt},
        {"the digest unanswered", [](auto& s) { s.digests = {kRefused}; }, {"build", "digest", "refresh", "quiesce"}, std::nullopt},
        {"no digest expected: builds alone", [](auto& s) { s.expectedDigest.reset(); }, {"build", "quiesce"}, std::nullopt},
        {"no build expected: nothing compared", [](auto& s) { s.expectedBuild.reset(); s.builds = {std::string("1")}; }, {"quiesce"},
         std::nullopt},
        {"the refresh fails: no quiesce", [](auto& s) { s.builds = {std::string("41")}; s.refreshes = {kUnwritable}; },
         {"build", "digest", "refresh"}, kUnwritable},
        {"the quiesce fails", [](auto& s) { s.quiesces = {kRefused}; }, {"build", "digest", "quiesce"}, kRefused},
        {"unavailable, nothing active, work queued", [](auto& s) { s.quiesces = {snapshot(State::unavailable, 0, 5)}; },
         {"build", "digest", "quiesce"}, std::nullopt},
        {"unavailable with active work", [](auto& s) { s.quiesces = {snapshot(State::unavailable, 1)}; }, {"build", "digest", "quiesce"},
         Failure(Error::agentDidNotQuiesce)},
        {"paused", [](auto& s) { s.quiesces = {snapshot(State::paused)}; }, {"build", "digest", "quiesce"}, Failure(Error::agentDidNotQuiesce)},
    };
    for (const auto& c : cases) {
        ScriptedLifecycle script;
        c.script(script);
        EXPECT_EQ(text(script.lifecycle().prepareForApplicationLaunch(5.0)), text(c.outcome)) << c.name;
        EXPECT_EQ(script.calls(), c.calls) << c.name;
    }
}

TEST(IntelligenceAgentLifecycle, ActivationAtQuitAcceptsAnyStateButUnavailable) {
    struct Case {
        const char* name;
        bool enabled;
        IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot> answer;
        Outcome outcome;
    };
    const Case cases[] = {
        {"not enabled: no call", false, snapshot(State::unavailable), std::nullopt},
        {"idle", true, snapshot(State::idle), std::nullopt},
        {"deferred", true, snapshot(State::deferred), std::nullopt},
        {"running", true, snapshot(State::running, 2), std::nullopt},
        {"unavailable", true, snapshot(State::unavailable), Failure(Error::agentDidNotActivate)},
        {"no answer", true, test::clientTimedOut(), test::clientTimedOut()},
    };
    for (const auto& c : cases) {
        ScriptedLifecycle script;
        script.enabled = {c.enabled};
        script.activations = {c.answer};
        EXPECT_EQ(text(script.lifecycle().activateForApplicationTermination()), text(c.outcome)) << c.name;
        EXPECT_EQ(script.calls(), c.enabled ? Calls{"activate"} : Calls{}) << c.name;
    }
}

TEST(IntelligenceAgentLifecycle, BoundedWaitPassesTheStepsOutcomeFromAnotherThread) {
    using Result = IntelligenceAgentLifecycleResult<std::string>;
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    const Result value = IntelligenceAgentLifecycle::runBlocking<Result>(10.0, [&]() -> Result {
        ranOn = std::this_thread::get_id();
        return std::string("42");
    });
    EXPECT_EQ(std::get<std::string>(value), "42");
    EXPECT_NE(ranOn, caller);

    const Result failed = IntelligenceAgentLifecycle::runBlocking<Result>(10.0, [] { return Result(kRefused); });
    EXPECT_EQ(text(std::get<Failure>(failed)), text(kRefused));
    const Outcome none = IntelligenceAgentLifecycle::runBlocking<Outcome>(10.0, [] { return Outcome(); });
    EXPECT_EQ(none, std::nullopt);
}

TEST(IntelligenceAgentLifecycle, BoundedWaitGivesUpOnASlowStepAndDropsItsLateResult) {
    using Result = IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot>;
    for (const double bound : {0.05, 0.0, -1.0}) {
        auto release = std::make_shared<std::promise<void>>();
        auto finished = std::make_shared<std::promise<void>>();
        const Result result = IntelligenceAgentLifecycle::runBlocking<Result>(bound, [gate = release->get_future().share(), finished] {
            gate.wait();
            finished->set_value();
            return Result(snapshot(State::running));
        });
        EXPECT_EQ(text(std::get<Failure>(result)), "timedOut") << bound;
        // The step goes on; what it stores now is dropped with its box.
        auto done = finished->get_future();
        release->set_value();
        EXPECT_EQ(done.wait_for(test::eventWait()), std::future_status::ready);
    }
}

TEST(IntelligenceAgentLifecycle, FailuresPrintTheirCaseNameOrTheirSourcesText) {
    const std::pair<Error, const char*> names[] = {
        {Error::timedOut, "timedOut"},
        {Error::agentDidNotQuiesce, "agentDidNotQuiesce"},
        {Error::agentDidNotActivate, "agentDidNotActivate"},
        {Error::serviceDidNotRefresh, "serviceDidNotRefresh"},
        {Error::serviceDidNotUnregister, "serviceDidNotUnregister"},
    };
    for (const auto& [error, name] : names) EXPECT_EQ(describeIntelligenceAgentLifecycleFailure(error), name);
    EXPECT_EQ(describeIntelligenceAgentLifecycleFailure(test::clientTimedOut()), "timedOut");
    EXPECT_EQ(describeIntelligenceAgentLifecycleFailure(kUnwritable), "cannotWriteEntry: Permission denied (errno 13)");
}

}  // namespace
}  // namespace tovrin
