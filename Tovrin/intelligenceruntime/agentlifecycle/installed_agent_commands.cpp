/*
 * Carries out two installation-time commands on the registered agent: bringing it to the expected
 * build, and switching it off. Each command checks its arguments, builds one lifecycle, runs
 * blocking steps on it and turns the outcome into a line and an exit code; an unrelated argument
 * list yields no code. The handoff writes its attempt lines to the error output while it runs, and
 * the report goes to the regular output at the end. The steps depend on their order: the agent's
 * identity is confirmed before activation, and work is stopped before the registration is removed.
 */
#include "Tovrin/intelligenceruntime/agentlifecycle/installed_agent_commands.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <algorithm>
#include <unistd.h>

namespace tovrin {

namespace {

// These spellings are the output format and are read back by the decoders, so changing one makes
// earlier output unreadable. A new enumerator needs a row and a larger count in the type.
constexpr json::EnumNames<InstalledAgentHandoffDisposition, 3> kDispositionNames{{
    {InstalledAgentHandoffDisposition::notEnabled, "not-enabled"},
    {InstalledAgentHandoffDisposition::alreadyCurrent, "already-current"},
    {InstalledAgentHandoffDisposition::refreshed, "refreshed"},
}};
constexpr json::EnumNames<InstalledBackgroundIntelligenceDisableDisposition, 2> kDisableNames{{
    {InstalledBackgroundIntelligenceDisableDisposition::alreadyDisabled, "already-disabled"},
    {InstalledBackgroundIntelligenceDisableDisposition::disabled, "disabled"},
}};
constexpr json::EnumNames<InstalledAgentHandoffAttempt::Result, 2> kResultNames{{
    {InstalledAgentHandoffAttempt::Result::failed, "failed"},
    {InstalledAgentHandoffAttempt::Result::passed, "passed"},
}};
constexpr json::EnumNames<InstalledAgentHandoffAttempt::Reason, 2> kReasonNames{{
    {InstalledAgentHandoffAttempt::Reason::startupRequestTimeout, "startup-request-timeout"},
    {InstalledAgentHandoffAttempt::Reason::nonRetryable, "non-retryable"},
}};
constexpr json::EnumNames<InstalledAgentHandoffAttempt::Stage, 2> kStageNames{{
    {InstalledAgentHandoffAttempt::Stage::previousRegistration, "previous-registration"},
    {InstalledAgentHandoffAttempt::Stage::replacementStartup, "replacement-startup"},
}};

using Attempt = InstalledAgentHandoffAttempt;
using Failure = IntelligenceAgentLifecycleFailure;

template <typename T>
const Failure* handoffFailureOf(const IntelligenceAgentLifecycleResult<T>& result) {
    return std::get_if<Failure>(&result);
}

// The report as one line: compact, sorted keys, "/" written "\/".
std::string reportLine(const Json& report) { return json::encodeCompactEscapingSlashes(report) + "\n"; }

// The common argument rule: the flag exactly once, alone after the executable path.
enum class Request { absent = 1, malformed, valid };
// {path, flag} is valid; {path, flag, x} and {path, flag, flag} are malformed. The path itself is
// skipped in the search, and the size test comes first because begin() + 1 needs at least one
// element.
Request requestOf(const std::vector<std::string>& arguments, std::string_view flag) {
    if (arguments.size() < 2 || std::find(arguments.begin() + 1, arguments.end(), flag) == arguments.end()) return Request::absent;
    return arguments.size() == 2 ? Request::valid : Request::malformed;
}

// The report's line, or the text of what ended the command (its own failure
// or one in encoding the report).
struct CommandOutcome {
    std::optional<std::string> line;
    std::string failure;
};

// A std::exception from the encoder becomes failure text, so the command ends with code 1 instead
// of letting it escape.
template <typename Report, typename Encode>
CommandOutcome reportLineOr(const IntelligenceAgentLifecycleResult<Report>& result, Encode encode) {
    if (const auto* failure = handoffFailureOf(result)) return {std::nullopt, describeIntelligenceAgentLifecycleFailure(*failure)};
    try {
        return {reportLine(encode(std::get<Report>(result))), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

// The usage text is written as it stands and must end its own line; the failure prefix must not,
// because the failure text and a newline are appended to it.
struct CommandTexts {
    const char* flag;
    const char* usage;
    const char* failurePrefix;
    double requestTimeoutSeconds;
};

// Both commands: the argument check, one lifecycle for the run (dropped
// before anything is written), the report line or the failure line.
template <typename Run>
std::optional<std::int32_t> runInstalledCommand(const std::vector<std::string>& arguments, const InstalledCommandContext& context,
                                                const CommandTexts& texts, Run run) {
    // No value tells the caller that the command was not asked for. Otherwise the value is the
    // exit code: 2 for extra arguments, 1 for a failed command, 0 once the report has been handed
    // to the output.
    switch (requestOf(arguments, texts.flag)) {
    case Request::absent: return std::nullopt;
    case Request::malformed: context.writeError(texts.usage); return 2;
    case Request::valid: break;
    }
    CommandOutcome outcome;
    {
        const auto lifecycle = context.makeLifecycle(texts.requestTimeoutSeconds);
        outcome = run(lifecycle);
    }
    if (!outcome.line) {
        context.writeError(texts.failurePrefix + outcome.failure + "\n");
        return 1;
    }
    context.writeOutput(*outcome.line);
    return 0;
}

}  // namespace

const char* installedAgentHandoffDispositionText(InstalledAgentHandoffDisposition disposition) {
    return json::enumRaw(disposition, kDispositionNames);
}

const char* installedBackgroundIntelligenceDisableDispositionText(InstalledBackgroundIntelligenceDisableDisposition disposition) {
    return json::enumRaw(disposition, kDisableNames);
}

Json encodeInstalledAgentHandoffReport(const InstalledAgentHandoffReport& report) {
    Json object = {{"status", installedAgentHandoffDispositionText(report.status)}, {"expectedBuild", report.expectedBuild}};
    json::setOptional(object, "previousBuild", report.previousBuild);
    json::setOptional(object, "currentBuild", report.currentBuild);
    return object;
}

InstalledAgentHandoffReport decodeInstalledAgentHandoffReport(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for a handoff report");
    return {json::decodeEnum(json::require(object, "status"), kDispositionNames), json::requireString(object, "expectedBuild"),
            json::optionalString(object, "previousBuild"), json::optionalString(object, "currentBuild")};
}

// ordered_json keeps insertion order, so the line reads attempt, result, reason, stage rather than
// sorted by key; the order of these assignments is part of the output.
nlohmann::ordered_json encodeInstalledAgentHandoffAttempt(const InstalledAgentHandoffAttempt& attempt) {
    nlohmann::ordered_json object;
    object["attempt"] = attempt.attempt;
    object["result"] = json::enumRaw(attempt.result, kResultNames);
    if (attempt.reason) object["reason"] = json::enumRaw(*attempt.reason, kReasonNames);
    object["stage"] = json::enumRaw(attempt.stage, kStageNames);
    return object;
}

InstalledAgentHandoffAttempt decodeInstalledAgentHandoffAttempt(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for a handoff attempt");
    InstalledAgentHandoffAttempt attempt;
    attempt.attempt = json::requireInt64(object, "attempt");
    attempt.result = json::decodeEnum(json::require(object, "result"), kResultNames);
    // An absent reason and an explicit null both decode to no reason; the other three keys are
    // required.
    if (object.contains("reason") && !object.at("reason").is_null()) attempt.reason = json::decodeEnum(object.at("reason"), kReasonNames);
    attempt.stage = json::decodeEnum(json::require(object, "stage"), kStageNames);
    return attempt;
}

Json encodeInstalledBackgroundIntelligenceDisableReport(const InstalledBackgroundIntelligenceDisableReport& report) {
    Json object = {{"status", installedBackgroundIntelligenceDisableDispositionText(report.status)}};
    json::setOptional(object, "previousBuild", report.previousBuild);
    return object;
}

InstalledBackgroundIntelligenceDisableReport decodeInstalledBackgroundIntelligenceDisableReport(const Json& object) {
    if (!object.is_object()) throw json::DecodingError("expected an object for a disable report");
    return {json::decodeEnum(json::require(object, "status"), kDisableNames), json::optionalString(object, "previousBuild")};
}

// Only a client error of kind timedOut, two variants deep, is worth another try. Everything else,
// including a lifecycle error such as serviceDidNotRefresh, is final.
InstalledAgentHandoffAttempt::Reason installedAgentHandoffReason(const IntelligenceAgentLifecycleFailure& failure) {
    if (const auto* client = std::get_if<IntelligenceAgentClientFailure>(&failure)) {
        if (const auto* error = std::get_if<IntelligenceAgentClientError>(client); error && error->kind == IntelligenceAgentClientError::Kind::timedOut)
            return Attempt::Reason::startupRequestTimeout;
    }
    return Attempt::Reason::nonRetryable;
}

// Brings the registered agent to the expected build, or returns the failure that stopped it. With
// build 42 expected and 41 answering, it registers again, asks until 42 answers, activates it and
// reports refreshed with previousBuild 41 and currentBuild 42. The timeout is given to each
// blocking step on its own; when a digest is expected and a retry is needed, the longest path has
// nine such steps.
IntelligenceAgentLifecycleResult<InstalledAgentHandoffReport> settleInstalledAgent(const IntelligenceAgentLifecycle& lifecycle,
                                                                                   double timeoutSeconds,
                                                                                   const InstalledAgentHandoffAttemptLog& log) {
    using Lifecycle = IntelligenceAgentLifecycle;
    InstalledAgentHandoffReport report;
    // Without an expected build, the agent must itself answer "development" to count as current.
    report.expectedBuild = lifecycle.expectedAgentBuild.value_or("development");
    // A service that is off stays off: nothing is registered, and no attempt is logged.
    if (!lifecycle.isServiceEnabled()) return report;

    const auto& expectedDigest = lifecycle.expectedAgentExecutableSHA256;
    // Asks the running agent for its build and, when one is expected, its
    // digest; with requireBuild, another build fails before the digest is asked.
    struct Answer {
        std::optional<Failure> failure;
        std::string build;
        std::optional<std::string> digest;
    };
    // Stops at the first failure, so build may be filled while digest is empty; read them only
    // after checking failure.
    const auto ask = [&](bool requireBuild) {
        Answer answer;
        auto build = Lifecycle::runBlocking(timeoutSeconds, lifecycle.currentAgentBuild);
        if (auto* failure = handoffFailureOf(build)) {
            answer.failure = *failure;
            return answer;
        }
        answer.build = std::get<std::string>(build);
        if (requireBuild && answer.build != report.expectedBuild) {
            answer.failure = IntelligenceAgentLifecycleError::serviceDidNotRefresh;
            return answer;
        }
        // The digest is asked for only when it can be compared. Without an expected one both sides
        // stay empty and compare equal, so the build alone decides.
        if (expectedDigest) {
            auto digest = Lifecycle::runBlocking(timeoutSeconds, lifecycle.currentAgentExecutableSHA256);
            if (auto* failure = handoffFailureOf(digest))
                answer.failure = *failure;
            else
                answer.digest = std::get<std::string>(digest);
        }
        return answer;
    };
    bool reregistered = false;
    const auto reregister = [&]() -> std::optional<Failure> {
        // Checked on both sides of the refresh. A service turned off since the start is not
        // registered again, and a refresh that returns no failure but leaves the service off still
        // counts as failed.
        if (!lifecycle.isServiceEnabled()) return IntelligenceAgentLifecycleError::serviceDidNotRefresh;
        if (auto failure = Lifecycle::runBlocking(timeoutSeconds, lifecycle.refreshServiceRegistration)) return failure;
        if (!lifecycle.isServiceEnabled()) return IntelligenceAgentLifecycleError::serviceDidNotRefresh;
        // Set only after a refresh that worked; it decides between refreshed and alreadyCurrent at
        // the end, even when the refresh came from the retry.
        reregistered = true;
        return std::nullopt;
    };

    // The registered agent before anything changes. Whatever keeps it from
    // answering (a timeout, a broken agent, another protocol version) is a
    // reason to replace it, as at launch.
    const Answer previous = ask(false);
    bool current = false;
    if (previous.failure) {
        log({1, Attempt::Result::failed, installedAgentHandoffReason(*previous.failure), Attempt::Stage::previousRegistration});
    } else {
        report.previousBuild = previous.build;
        current = previous.build == report.expectedBuild && previous.digest == expectedDigest;
    }
    if (!current) {
        if (auto failure = reregister()) return *failure;
    }

    // The agent now running must be this build.
    for (std::int64_t attempt = 1;; ++attempt) {
        // Asked even when the previous answer already matched, so a successful report always rests
        // on a passed replacementStartup attempt.
        const Answer replacement = ask(true);
        std::optional<Failure> failure = replacement.failure;
        // ask() does not compare digests, so the same build number from a different executable is
        // caught here, and it is not retried.
        if (!failure && replacement.digest != expectedDigest) failure = IntelligenceAgentLifecycleError::serviceDidNotRefresh;
        if (!failure) {
            log({attempt, Attempt::Result::passed, std::nullopt, Attempt::Stage::replacementStartup});
            report.currentBuild = replacement.build;
            break;
        }
        const auto reason = installedAgentHandoffReason(*failure);
        log({attempt, Attempt::Result::failed, reason, Attempt::Stage::replacementStartup});
        // A timeout on attempt 1 leads to one more registration and attempt 2; a second timeout,
        // or a wrong build on either attempt, returns the failure. The loop therefore runs at most
        // twice.
        if (reason == Attempt::Reason::nonRetryable || attempt == 2) return *failure;
        if (auto refreshFailure = reregister()) return *refreshFailure;
    }

    const auto activated = Lifecycle::runBlocking(timeoutSeconds, lifecycle.activateAgent);
    if (auto* failure = handoffFailureOf(activated)) return *failure;
    // An answer is not enough: an agent that still reports unavailable after activation fails the
    // handoff, and a registration renewed above is left in place.
    if (std::get<IntelligenceAgentStatusSnapshot>(activated).state == IntelligenceAgentRunState::unavailable)
        return Failure(IntelligenceAgentLifecycleError::agentDidNotActivate);
    report.status = reregistered ? InstalledAgentHandoffDisposition::refreshed : InstalledAgentHandoffDisposition::alreadyCurrent;
    return report;
}

IntelligenceAgentLifecycleResult<InstalledBackgroundIntelligenceDisableReport> disableForInstallation(
    const IntelligenceAgentLifecycle& lifecycle, double timeoutSeconds) {
    using Lifecycle = IntelligenceAgentLifecycle;
    InstalledBackgroundIntelligenceDisableReport report;
    if (!lifecycle.isServiceEnabled()) return report;

    // An agent that does not answer does not stop the removal; one that
    // answers and keeps working does.
    if (auto build = Lifecycle::runBlocking(timeoutSeconds, lifecycle.currentAgentBuild); !handoffFailureOf(build))
        report.previousBuild = std::get<std::string>(build);
    const auto quiesced = Lifecycle::runBlocking(timeoutSeconds, lifecycle.quiesceAgent);
    // A failed quiesce call carries no snapshot and goes on to the removal. With a snapshot,
    // unavailable and no active work passes, while unavailable with activeWorkCount 1 does not;
    // because this comes before unregistering, the registration then stays as it was.
    if (const auto* snapshot = std::get_if<IntelligenceAgentStatusSnapshot>(&quiesced)) {
        if (snapshot->state != IntelligenceAgentRunState::unavailable || snapshot->activeWorkCount != 0)
            return Failure(IntelligenceAgentLifecycleError::agentDidNotQuiesce);
    }
    if (auto failure = Lifecycle::runBlocking(timeoutSeconds, lifecycle.unregisterService)) return *failure;
    // The state is read back, because an unregister call without a failure does not by itself
    // prove that the service is off.
    if (lifecycle.isServiceEnabled()) return Failure(IntelligenceAgentLifecycleError::serviceDidNotUnregister);
    report.status = InstalledBackgroundIntelligenceDisableDisposition::disabled;
    return report;
}

InstalledCommandContext InstalledCommandContext::standard() {
    return {[](double requestTimeoutSeconds) { return IntelligenceAgentLifecycle::production(requestTimeoutSeconds); },
            [](std::string_view text) { (void)writeAllToDescriptor(STDOUT_FILENO, text); },
            [](std::string_view text) { (void)writeAllToDescriptor(STDERR_FILENO, text); }};
}

void logHandoffAttempt(const InstalledAgentHandoffAttempt& attempt, const std::function<void(std::string_view)>& writeError) {
    std::string line;
    try {
        // Indent -1 keeps the object on one line, since each attempt is one log line. The replace
        // handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
        line = encodeInstalledAgentHandoffAttempt(attempt).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    } catch (const std::exception&) {
        return;  // an attempt that cannot be written is left out
    }
    writeError("Installed handoff attempt: ");
    writeError(line);
}

std::optional<std::int32_t> InstalledAgentHandoffCommand::runIfRequested(const std::vector<std::string>& arguments) {
    return runIfRequested(arguments, InstalledCommandContext::standard());
}

std::optional<std::int32_t> InstalledAgentHandoffCommand::runIfRequested(const std::vector<std::string>& arguments,
                                                                          const InstalledCommandContext& context) {
    // Two limits are at work: requestTimeoutSeconds goes into the lifecycle when it is made,
    // stepTimeoutSeconds is given to each blocking step of the run. The log callback is used only
    // during this call, so it can capture the context by reference.
    return runInstalledCommand(arguments, context,
                               {flag, "The installed-agent handoff accepts no additional arguments.\n",
                                "Installed background-agent handoff failed: ", requestTimeoutSeconds},
                               [&](const IntelligenceAgentLifecycle& lifecycle) {
                                   return reportLineOr(settleInstalledAgent(lifecycle, stepTimeoutSeconds,
                                                                            [&](const InstalledAgentHandoffAttempt& attempt) {
                                                                                logHandoffAttempt(attempt, context.writeError);
                                                                            }),
                                                       encodeInstalledAgentHandoffReport);
                               });
}

std::optional<std::int32_t> InstalledBackgroundIntelligenceDisableCommand::runIfRequested(const std::vector<std::string>& arguments) {
    return runIfRequested(arguments, InstalledCommandContext::standard());
}

std::optional<std::int32_t> InstalledBackgroundIntelligenceDisableCommand::runIfRequested(const std::vector<std::string>& arguments,
                                                                                          const InstalledCommandContext& context) {
    // The braces fill CommandTexts by position, so the usage and failure texts, both plain
    // strings, could be swapped without the compiler noticing.
    return runInstalledCommand(arguments, context,
                               {flag, "The background-intelligence disable command accepts no additional arguments.\n",
                                "Background Intelligence could not be disabled for installation: ", requestTimeoutSeconds},
                               [&](const IntelligenceAgentLifecycle& lifecycle) {
                                   return reportLineOr(disableForInstallation(lifecycle, stepTimeoutSeconds),
                                                       encodeInstalledBackgroundIntelligenceDisableReport);
                               });
}

}  // namespace tovrin
