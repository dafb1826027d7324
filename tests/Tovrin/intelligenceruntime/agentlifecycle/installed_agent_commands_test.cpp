/*
 * Runs the two installed-agent commands against a scripted lifecycle, so no real agent process is
 * started, and checks exit code, written text and lifecycle calls. A test fills a table of cases,
 * each with a script that changes what the lifecycle answers, and run() turns a case into a
 * CommandRun to compare with the expected values. The argument test covers when a command runs at
 * all, the next two cover what the handoff and disable commands do, and the last one takes their
 * JSON records through encoding and decoding. Expected texts are written out literally, so a
 * change in key order, escaping or wording fails here.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"

#include "agentlifecycle_test_support.h"
#include "scripted_lifecycle.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

using test::ScriptedLifecycle;
using test::snapshot;
using Error = IntelligenceAgentLifecycleError;
using Failure = IntelligenceAgentLifecycleFailure;
using State = IntelligenceAgentRunState;
using Calls = std::vector<std::string>;

// The flags are spelled out here, so a command that starts to look for another text fails these
// tests.
constexpr const char* kSettle = "--release-settle-background-agent";
constexpr const char* kDisable = "--install-disable-background-intelligence";
using test::kUnwritable;

// Builds the line the handoff writes for one attempt. The key order attempt, result, reason, stage
// matters because the text is compared as a whole. For example, (2, "passed", nullptr,
// "replacement-startup") gives attempt 2, result passed and the stage, with no reason key.
std::string attemptLine(int attempt, const char* result, const char* reason, const char* stage) {
    std::string json = "{\"attempt\":" + std::to_string(attempt) + ",\"result\":\"" + result + "\"";
    // A null reason leaves the key out altogether, as a passed attempt has none.
    if (reason) json += std::string(",\"reason\":\"") + reason + "\"";
    return "Installed handoff attempt: " + json + ",\"stage\":\"" + stage + "\"}\n";
}
// Good for a pass at the first try; a pass at the second try has attempt 2 and needs its own line.
const std::string kPassed = attemptLine(1, "passed", nullptr, "replacement-startup");

// One run of a command on a scripted lifecycle, with what it wrote.
struct CommandRun {
    // Empty when the command was not asked for, which is different from 0, a command that ran and
    // succeeded.
    std::optional<std::int32_t> code;
    std::vector<std::string> output;  // one element per write
    // All error writes joined together, so attempt lines and the final failure are compared in the
    // order they were written, however they were split.
    std::string error;
    // Stays empty when the command ends without asking for a lifecycle.
    std::vector<double> requestTimeouts;  // of each lifecycle made
    Calls calls;
};

// Runs Command once. The script is applied before the command starts, so it must set up all
// answers in advance.
template <typename Command>
CommandRun run(const std::vector<std::string>& arguments, const std::function<void(ScriptedLifecycle&)>& script = {}) {
    ScriptedLifecycle scripted;
    if (script) script(scripted);
    CommandRun result;
    // The callbacks hold references to the locals above, which is sound because the context does
    // not outlive this call. The timeout is noted before the lifecycle is handed out, so the tests
    // can check both its value and how often one was made.
    InstalledCommandContext context{[&](double timeout) {
                                        result.requestTimeouts.push_back(timeout);
                                        return scripted.lifecycle();
                                    },
                                    [&](std::string_view text) { result.output.emplace_back(text); },
                                    [&](std::string_view text) { result.error += text; }};
    result.code = Command::runIfRequested(arguments, context);
    // Read after the command has returned, so the list covers the whole run.
    result.calls = scripted.calls();
    return result;
}

// Three outcomes are told apart: no code when the flag is absent or stands first, 0 for the flag
// alone, and 2 with a usage text when anything else accompanies it, before or after.
TEST(InstalledAgentCommands, OnlyTheFlagAloneAfterTheExecutableRunsACommand) {
    const std::string settleUsage = "The installed-agent handoff accepts no additional arguments.\n";
    const std::string disableUsage = "The background-intelligence disable command accepts no additional arguments.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::int32_t> code;
    };
    for (const auto& [flag, usage, isSettle] : {std::tuple{kSettle, settleUsage, true}, std::tuple{kDisable, disableUsage, false}}) {
        // Built anew for each flag, because the rows contain it. The last row holds both flags and
        // is given to both commands, so each must refuse it with its own usage text.
        const Case cases[] = {
            {{"tovrin"}, std::nullopt},
            {{}, std::nullopt},
            {{"tovrin", "--ui-testing"}, std::nullopt},
            {{flag}, std::nullopt},  // only as the executable path
            {{"tovrin", flag}, 0},
            {{"tovrin", flag, flag}, 2},
            {{"tovrin", "--verbose", flag}, 2},
            {{"tovrin", flag, "--verbose"}, 2},
            {{"tovrin", kSettle, kDisable}, 2},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.arguments));
            // Not enabled: a run that does run answers at once.
            const auto script = [](ScriptedLifecycle& s) { s.enabled = {false}; };
            // The command is a template argument, so the choice has to be made between two calls.
            const CommandRun r = isSettle ? run<InstalledAgentHandoffCommand>(c.arguments, script)
                                   : run<InstalledBackgroundIntelligenceDisableCommand>(c.arguments, script);
            EXPECT_EQ(r.code, c.code);
            // An empty optional is not equal to 2, so runs that were not asked for must also leave
            // the error text empty.
            EXPECT_EQ(r.error, c.code == 2 ? usage : "");
            EXPECT_EQ(r.output.size(), c.code == 0 ? 1u : 0u);
            // A refused or unrequested command must not make a lifecycle at all. One that runs
            // makes exactly one, with 14 seconds per request for the handoff and 2 for the disable
            // command.
            EXPECT_EQ(r.requestTimeouts, c.code == 0 ? std::vector<double>{isSettle ? 14.0 : 2.0} : std::vector<double>{});
        }
    }
}

// A failed run exits with 1 and writes no report, just error text. Attempts are numbered per
// stage, so a failed attempt 1 on the previous registration is followed by attempt 1 of the
// replacement.
TEST(InstalledAgentCommands, SettleReplacesAStaleAgentVerifiesTheReplacementAndActivatesIt) {
    using Script = std::function<void(ScriptedLifecycle&)>;
    struct Case {
        const char* name;
        Script script;
        std::int32_t code;
        std::string output;
        // Attempt lines come here even when the run succeeds, so an expected error text does not
        // imply a failing code.
        std::string error;
        Calls calls;
    };
    // The closing steps of a successful run. They follow even when the first check found the agent
    // current, so that case expects build, digest, build, digest, activate.
    const Calls verifyAndActivate{"build", "digest", "activate"};
    // Takes the first list by value, so the append works on a copy and the shared tail stays
    // unchanged.
    const auto then = [](Calls a, const Calls& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string failed = "Installed background-agent handoff failed: ";
    // A scripted list that is shorter than the calls made goes on with its last entry: builds of
    // 41 and then a timeout serve three build calls, the last two timing out. A client timeout of
    // the replacement earns one more refresh and try, while Error::timedOut, a wrong build or a
    // wrong digest ends the run at once. previousBuild is left out when either the first build or
    // the first digest request fails, even if the build was already known.
    const Case cases[] = {
        {"not enabled: the agent is not contacted", [](auto& s) { s.enabled = {false}; }, 0,
         "{\"expectedBuild\":\"42\",\"status\":\"not-enabled\"}\n", "", {}},
        {"not enabled, no build known", [](auto& s) { s.enabled = {false}; s.expectedBuild.reset(); }, 0,
         "{\"expectedBuild\":\"development\",\"status\":\"not-enabled\"}\n", "", {}},
        {"current: verified and activated", {}, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"previousBuild\":\"42\",\"status\":\"already-current\"}\n", kPassed,
         then({"build", "digest"}, verifyAndActivate)},
        {"an older build: refreshed once", [](auto& s) { s.builds = {std::string("41"), std::string("42")}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"previousBuild\":\"41\",\"status\":\"refreshed\"}\n", kPassed,
         then({"build", "digest", "refresh"}, verifyAndActivate)},
        {"the same build, another digest", [](auto& s) { s.digests = {test::kOtherDigest, test::kExpectedDigest}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"previousBuild\":\"42\",\"status\":\"refreshed\"}\n", kPassed,
         then({"build", "digest", "refresh"}, verifyAndActivate)},
        {"the registered agent times out", [](auto& s) { s.builds = {test::clientTimedOut(), std::string("42")}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"status\":\"refreshed\"}\n",
         attemptLine(1, "failed", "startup-request-timeout", "previous-registration") + kPassed,
         then({"build", "refresh"}, verifyAndActivate)},
        // A broken agent, or one of another protocol version, is replaced as at launch.
        {"the registered agent cannot be spoken to", [](auto& s) { s.builds = {test::incompatibleAgent(), std::string("42")}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"status\":\"refreshed\"}\n",
         attemptLine(1, "failed", "non-retryable", "previous-registration") + kPassed, then({"build", "refresh"}, verifyAndActivate)},
        {"the digest of the registered agent times out", [](auto& s) { s.digests = {test::clientTimedOut(), test::kExpectedDigest}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"status\":\"refreshed\"}\n",
         attemptLine(1, "failed", "startup-request-timeout", "previous-registration") + kPassed,
         then({"build", "digest", "refresh"}, verifyAndActivate)},
        {"the replacement times out once", [](auto& s) { s.builds = {std::string("42"), test::clientTimedOut(), std::string("42")}; }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"previousBuild\":\"42\",\"status\":\"refreshed\"}\n",
         attemptLine(1, "failed", "startup-request-timeout", "replacement-startup") +
             attemptLine(2, "passed", nullptr, "replacement-startup"),
         then({"build", "digest", "build", "refresh"}, verifyAndActivate)},
        {"the replacement times out twice", [](auto& s) { s.builds = {std::string("41"), test::clientTimedOut()}; }, 1, "",
         attemptLine(1, "failed", "startup-request-timeout", "replacement-startup") +
             attemptLine(2, "failed", "startup-request-timeout", "replacement-startup") + failed + "timedOut\n",
         {"build", "digest", "refresh", "build", "refresh", "build"}},
        {"the bounded wait runs out: not retried", [](auto& s) { s.builds = {std::string("42"), Failure(Error::timedOut)}; }, 1, "",
         attemptLine(1, "failed", "non-retryable", "replacement-startup") + failed + "timedOut\n", {"build", "digest", "build"}},
        {"the replacement is another build", [](auto& s) { s.builds = {std::string("41"), std::string("43")}; }, 1, "",
         attemptLine(1, "failed", "non-retryable", "replacement-startup") + failed + "serviceDidNotRefresh\n",
         {"build", "digest", "refresh", "build"}},
        {"the replacement has another digest", [](auto& s) { s.builds = {std::string("41"), std::string("42")}; s.digests = {test::kOtherDigest}; },
         1, "", attemptLine(1, "failed", "non-retryable", "replacement-startup") + failed + "serviceDidNotRefresh\n",
         {"build", "digest", "refresh", "build", "digest"}},
        {"the refresh fails", [](auto& s) { s.builds = {std::string("41")}; s.refreshes = {kUnwritable}; }, 1, "",
         failed + "cannotWriteEntry: Permission denied (errno 13)\n", {"build", "digest", "refresh"}},
        {"not enabled after the refresh", [](auto& s) { s.builds = {std::string("41")}; s.enabled = {true, true, false}; }, 1, "",
         failed + "serviceDidNotRefresh\n", {"build", "digest", "refresh"}},
        {"activation leaves it unavailable", [](auto& s) { s.activations = {snapshot(State::unavailable)}; }, 1, "",
         kPassed + failed + "agentDidNotActivate\n", then({"build", "digest"}, verifyAndActivate)},
        {"no digest expected: builds alone", [](auto& s) { s.expectedDigest.reset(); }, 0,
         "{\"currentBuild\":\"42\",\"expectedBuild\":\"42\",\"previousBuild\":\"42\",\"status\":\"already-current\"}\n", kPassed,
         {"build", "build", "activate"}},
        {"a slash is written escaped", [](auto& s) { s.expectedBuild = "4/2"; s.builds = {std::string("4/2")}; }, 0,
         "{\"currentBuild\":\"4\\/2\",\"expectedBuild\":\"4\\/2\",\"previousBuild\":\"4\\/2\",\"status\":\"already-current\"}\n", kPassed,
         then({"build", "digest"}, verifyAndActivate)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full path in first place works like the bare name used in the other tests.
        const CommandRun r = run<InstalledAgentHandoffCommand>({"/usr/bin/tovrin", kSettle}, c.script);
        EXPECT_EQ(r.code, c.code);
        // An empty expected text means no write at all, not one empty write.
        EXPECT_EQ(r.output, c.output.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.output});
        EXPECT_EQ(r.error, c.error);
        // Compares order and number, so an extra refresh or an activation before verification
        // fails even if the report is right.
        EXPECT_EQ(r.calls, c.calls);
    }
}

// Removal comes after quiescing, so an agent that reports paused, or unavailable with work still
// active, stops the run before unregister and stays installed.
TEST(InstalledAgentCommands, DisableQuiescesAndRemovesUnlessTheAgentKeepsWorking) {
    struct Case {
        const char* name;
        std::function<void(ScriptedLifecycle&)> script;
        std::int32_t code;
        std::string output;
        std::string error;
        Calls calls;
    };
    const std::string failed = "Background Intelligence could not be disabled for installation: ";
    const Calls all{"build", "quiesce", "unregister"};
    // The enabled list is read before the work and again after the removal: true then false is a
    // success, while true throughout ends in serviceDidNotUnregister.
    const Case cases[] = {
        {"not enabled", [](auto& s) { s.enabled = {false}; }, 0, "{\"status\":\"already-disabled\"}\n", "", {}},
        {"quiesced and removed", [](auto& s) { s.enabled = {true, false}; }, 0, "{\"previousBuild\":\"42\",\"status\":\"disabled\"}\n", "",
         all},
        {"the agent does not answer", [](auto& s) {
             // A silent agent does not block the removal. The build timeout costs the report its
             // previousBuild, and the quiesce timeout is not counted as a failure.
             s.enabled = {true, false};
             s.builds = {test::clientTimedOut()};
             s.quiesces = {test::clientTimedOut()};
         },
         0, "{\"status\":\"disabled\"}\n", "", all},
        {"paused", [](auto& s) { s.quiesces = {snapshot(State::paused)}; }, 1, "", failed + "agentDidNotQuiesce\n", {"build", "quiesce"}},
        {"unavailable with active work", [](auto& s) { s.quiesces = {snapshot(State::unavailable, 1)}; }, 1, "",
         failed + "agentDidNotQuiesce\n", {"build", "quiesce"}},
        {"the removal fails", [](auto& s) { s.removals = {kUnwritable}; }, 1, "", failed + "cannotWriteEntry: Permission denied (errno 13)\n",
         all},
        {"still enabled after the removal", [](auto& s) { s.enabled = {true}; }, 1, "", failed + "serviceDidNotUnregister\n", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun r = run<InstalledBackgroundIntelligenceDisableCommand>({"tovrin", kDisable}, c.script);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.output, c.output.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.output});
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(InstalledAgentCommands, RecordsReadBackFromTheirJson) {
    using Attempt = InstalledAgentHandoffAttempt;
    // The rows cover the optional builds both present and absent, as an absent one must come back
    // as nullopt and not as an empty string.
    const InstalledAgentHandoffReport reports[] = {
        {InstalledAgentHandoffDisposition::notEnabled, "development", std::nullopt, std::nullopt},
        {InstalledAgentHandoffDisposition::alreadyCurrent, "42", "42", "42"},
        {InstalledAgentHandoffDisposition::refreshed, "42", std::nullopt, "42"},
    };
    for (const auto& report : reports) EXPECT_EQ(decodeInstalledAgentHandoffReport(encodeInstalledAgentHandoffReport(report)), report);
    const Attempt attempts[] = {
        {1, Attempt::Result::failed, Attempt::Reason::startupRequestTimeout, Attempt::Stage::previousRegistration},
        {2, Attempt::Result::passed, std::nullopt, Attempt::Stage::replacementStartup},
        {1, Attempt::Result::failed, Attempt::Reason::nonRetryable, Attempt::Stage::replacementStartup},
    };
    for (const auto& attempt : attempts) {
        // Goes through dumped text and a fresh parse, so the written form is tested and not just
        // the value in memory.
        const Json parsed = Json::parse(encodeInstalledAgentHandoffAttempt(attempt).dump());
        EXPECT_EQ(decodeInstalledAgentHandoffAttempt(parsed), attempt);
    }
    const InstalledBackgroundIntelligenceDisableReport disables[] = {
        {InstalledBackgroundIntelligenceDisableDisposition::alreadyDisabled, std::nullopt},
        {InstalledBackgroundIntelligenceDisableDisposition::disabled, "42"},
    };
    for (const auto& report : disables)
        EXPECT_EQ(decodeInstalledBackgroundIntelligenceDisableReport(encodeInstalledBackgroundIntelligenceDisableReport(report)), report);

    // Dispositions are their texts and nothing else.
    EXPECT_THROW(decodeInstalledAgentHandoffReport(Json::parse(R"({"expectedBuild":"1","status":"notEnabled"})")), json::DecodingError);
    // The accepted texts for this record are already-disabled and disabled; an unknown one must
    // throw instead of falling back to a default.
    EXPECT_THROW(decodeInstalledBackgroundIntelligenceDisableReport(Json::parse(R"({"status":"off"})")), json::DecodingError);
    // The result is what is wrong here: the missing reason is allowed, as the passed attempt above
    // decodes without one.
    EXPECT_THROW(decodeInstalledAgentHandoffAttempt(Json::parse(R"({"attempt":1,"result":"ok","stage":"replacement-startup"})")),
                 json::DecodingError);
    // The status is valid, but expectedBuild is required, unlike the other two builds.
    EXPECT_THROW(decodeInstalledAgentHandoffReport(Json::parse(R"({"status":"refreshed"})")), json::DecodingError);
}

}  // namespace
}  // namespace tovrin
